// Not run by default: how long the window thread goes without dispatching events while a
// download runs (--gtest_also_run_disabled_tests), and screenshots for a look at the layout
// (PELLRUN_SHOTS names the folder; run on a real display server such as Xvfb).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <algorithm>
#include <iostream>

#include "gui/device_set_dlg.h"
#include "tests/gui/window/window_fixture.h"

namespace pellrun::testing {
namespace {

using WindowBench = WindowTest;

TEST_F(WindowBench, DISABLED_LongestGapWithoutEventsDuringADownload) {
    StartModule();
    ConnectToModule();
    AddRecordings({200000, 200000, 200000});
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    AnswerPrompt(false);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    std::vector<qint64> gaps;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last != 0) gaps.push_back(now - last);
        last = now;
    });
    clock.start();
    tick.start(1);
    Window().CommandAction(kCmdDownload)->trigger();
    // The window's own event loop, as the program runs it, until the worker has ended.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!Window().HasWorker()) loop.quit();
    });
    poll.start(10);
    loop.exec();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    tick.stop();
    for (qint64 gap : gaps)
        longest = std::max(longest, gap);
    std::sort(gaps.begin(), gaps.end());
    const auto percentile = [&](double p) {
        return static_cast<double>(
                   gaps[static_cast<std::size_t>(p * static_cast<double>(gaps.size() - 1))]) /
               1e6;
    };
    std::cout << "download of 600000 bytes through the window: " << seconds << " s, " << gaps.size()
              << " ticks of 1 ms; gap median " << percentile(0.5) << " ms, p99 " << percentile(0.99)
              << " ms, longest " << static_cast<double>(longest) / 1e6 << " ms\n";
    EXPECT_EQ(Progress(2), QStringLiteral("100%"));
}

// The window thread's longest time without dispatching events around a press of 设置 in the
// device settings dialog (the write with its pauses and the read-back).
TEST_F(WindowBench, DISABLED_LongestStallDuringASettingsWrite) {
    StartModule();
    ConnectToModule();
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });
    qint64 pressed = 0;
    qint64 answered = 0;
    answers_.Add<CDeviceSetDlg>([&](CDeviceSetDlg& dialog) {
        pressed = clock.nsecsElapsed();
        dialog.SetButton()->click();
        answered = clock.nsecsElapsed();
        dialog.reject();
    });
    clock.start();
    ticks.push_back(0);
    tick.start(1);
    Window().CommandAction(kCmdDeviceSet)->trigger();
    QTest::qWait(20);
    tick.stop();
    qint64 longest = 0;
    // The part of each gap between two dispatches that lies between the press and its answer.
    for (std::size_t i = 1; i < ticks.size(); ++i)
        longest = std::max(longest, std::min(ticks[i], answered) - std::max(ticks[i - 1], pressed));
    std::cout << "settings write: " << static_cast<double>(answered - pressed) / 1e6
              << " ms from press to answer; longest stall of the window thread "
              << static_cast<double>(longest) / 1e6 << " ms\n";
    EXPECT_TRUE(messages_.contains(QStringLiteral("设置完成")))
        << messages_.join(" ").toStdString();
}

TEST_F(WindowBench, DISABLED_Screenshots) {
    const QString folder = qEnvironmentVariable("PELLRUN_SHOTS", QStringLiteral("/tmp"));
    {
        CConnectDlg dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(200);
        dialog.grab().save(folder + "/connect_dlg.png");
    }
    StartModule();
    ConnectToModule();
    AddRecordings({30000, 90000, 40000, 5000});
    AnswerMode(CDownloadModeDlg::kFullSpeed);
    AnswerPrompt(false);
    bool shot = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!shot && Progress(1).endsWith(QStringLiteral(" %")) && Progress(1).size() > 3) {
            shot = true;
            Window().grab().save(folder + "/main_dlg_downloading.png");
        }
    });
    watch.start(5);
    Window().CommandAction(kCmdDownload)->trigger();
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_TRUE(shot);
}

}  // namespace
}  // namespace pellrun::testing
