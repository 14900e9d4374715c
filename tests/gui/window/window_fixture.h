// A window test's surroundings: the application fixture, a virtual module on a pty, a folder of
// recordings, and answers for the dialogs the window runs modally.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/link/serial_port.h"
#include "gui/connect_dlg.h"
#include "gui/controls/list_ctrl_cl.h"
#include "gui/download_done_dlg.h"
#include "gui/download_mode_dlg.h"
#include "gui/main_dlg.h"
#include "gui/sound_player.h"
#include "gui/window_exchanges.h"
#include "sim/virtual_module.h"
#include "tests/gui/app/app_fixture.h"
#include "tests/support/wav_fixture.h"

using namespace pellrun::gui;  // the window classes under test

namespace pellrun::testing {

// Answers the modal dialogs that come up, in order: each answer waits for a dialog of its type
// to be the active modal widget, then acts on it (and the action closes it). A modal dialog that
// is not the one the next answer is for would block the test for ever: after two seconds it is
// reported as a failure and rejected.
class ModalAnswers {
  public:
    ModalAnswers() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    template <typename Dialog>
    void Add(std::function<void(Dialog&)> action) {
        answers_.push_back({Dialog::staticMetaObject.className(),
                            [](QWidget* modal) { return qobject_cast<Dialog*>(modal) != nullptr; },
                            [action](QWidget* modal) { action(*qobject_cast<Dialog*>(modal)); }});
    }

    int Answered() const { return answered_; }
    // Forgets the answers no dialog came up for.
    void DropUnanswered() { answers_.clear(); }
    bool AllAnswered() const { return answers_.empty(); }

  private:
    struct Answer {
        const char* dialog;
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };

    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->property("answered").toBool()) return;
        // A dialog waiting for its exchange with the module takes no input, as an operator sees.
        if (!modal->isEnabled()) return;
        if (!answers_.empty() && answers_.front().matches(modal)) {
            // Marked and taken first: the action may dispatch events, and so this poll again.
            modal->setProperty("answered", true);
            const Answer answer = answers_.front();
            answers_.erase(answers_.begin());
            ++answered_;
            unexpected_ = nullptr;
            answer.act(modal);
            return;
        }
        if (modal != unexpected_) {
            unexpected_ = modal;
            unexpectedSince_.start();
            return;
        }
        if (unexpectedSince_.elapsed() < 2000) return;
        ADD_FAILURE() << "a modal " << modal->metaObject()->className() << " came up while "
                      << (answers_.empty() ? "no answer was left"
                                           : std::string("waiting for ") + answers_.front().dialog);
        modal->setProperty("answered", true);
        unexpected_ = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QTimer timer_;
    std::vector<Answer> answers_;
    int answered_ = 0;
    QPointer<QWidget> unexpected_;
    QElapsedTimer unexpectedSince_;
};

class WindowTest : public AppFixture {
  protected:
    void TearDown() override {
        window_.reset();
        port_.CloseComPort();
        if (module_) module_->Stop();
        AppFixture::TearDown();
    }

    void StartModule(zelmo::Options options = {}) {
        module_ = std::make_unique<zelmo::VirtualModule>(options);
        ASSERT_TRUE(module_->Start());
    }

    CMainDlg& Window() {
        if (!window_) {
            window_ = std::make_unique<CMainDlg>();
            // The test machine has no sound card; its player plays to nowhere all the same.
            window_->SoundPlayer().SetOutputProbe([] { return true; });
            window_->show();
        }
        return *window_;
    }

    // Runs "设备连接" with the connect dialog filled in and confirmed.
    void Connect(const QString& port, bool lowSpeed = false, bool noHandshake = false) {
        answers_.Add<CConnectDlg>([=](CConnectDlg& dialog) {
            dialog.PortList()->setEditText(port);
            dialog.LowSpeedBox()->setChecked(lowSpeed);
            dialog.NoHandshakeBox()->setChecked(noHandshake);
            dialog.OkButton()->click();
        });
        // After a failure the connect dialog comes back: cancelled.
        answers_.Add<CConnectDlg>([](CConnectDlg& dialog) { dialog.CancelButton()->click(); });
        RunConnectCommand();
        answers_.DropUnanswered();
    }

    // "设备连接" until its attempts have ended (the handshake runs off the window thread).
    void RunConnectCommand() {
        Window().CommandAction(kCmdDeviceConnect)->trigger();
        ASSERT_TRUE(WaitFor([this] { return !Window().Connecting(); }));
    }

    void ConnectToModule() {
        Connect(QString::fromStdString(module_->PortPath()));
        ASSERT_TRUE(Window().Connected());
    }

    // Writes mono 11025 Hz 8-bit recordings of the given sizes and lists them in the window.
    std::vector<std::vector<std::uint8_t>> AddRecordings(const std::vector<std::size_t>& sizes) {
        std::vector<std::vector<std::uint8_t>> audios;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            WavLayout wav;
            wav.audio = PatternAudio(sizes[i], static_cast<std::uint8_t>(i * 31));
            AddFile(i, WavBytes(wav));
            audios.push_back(wav.audio);
        }
        OpenFolder();
        return audios;
    }

    void AddFile(std::size_t index, const std::vector<std::uint8_t>& bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "rec%03zu.wav", index);
        folder_.Write(name, bytes);
    }

    void OpenFolder() {
        chosenFolder_ = QString::fromStdString(folder_.Path().string());
        Window().CommandAction(kCmdOpenFolder)->trigger();
    }

    void AnswerMode(CDownloadModeDlg::Mode mode) {
        answers_.Add<CDownloadModeDlg>([mode](CDownloadModeDlg& dialog) {
            if (mode == CDownloadModeDlg::kFullSpeed) dialog.FullSpeedButton()->click();
            if (mode == CDownloadModeDlg::kPlayWhileDownloading) dialog.PlayButton()->click();
            if (mode == CDownloadModeDlg::kNoMode) dialog.reject();
        });
    }

    // Answers the next completion prompt, noting the count it was given; with exchangeAtPrompt_
    // the module is exchanged first, as the prompt asks.
    void AnswerPrompt(bool goOn) {
        answers_.Add<CDownloadDoneDlg>([this, goOn](CDownloadDoneDlg& dialog) {
            promptCounts_.push_back(dialog.Count());
            if (goOn && exchangeAtPrompt_) module_->Exchange();
            (goOn ? dialog.ContinueButton() : dialog.FinishButton())->click();
        });
    }

    // Dispatches events until `done` holds or the time runs out.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs) return false;
            QTest::qWait(5);
        }
        return true;
    }

    bool WaitForWorkerEnd() {
        const bool ended = WaitFor([this] { return !Window().HasWorker(); });
        QCoreApplication::sendPostedEvents();
        return ended;
    }

    QString Progress(int row) { return Window().RecordingList()->GetItemText(row, 2); }

    // The row is being written: its progress shows a percentage past "0 %".
    bool Writing(int row) {
        const QString progress = Progress(row);
        return progress.endsWith(QStringLiteral(" %")) && progress != QStringLiteral("0 %");
    }

    // Runs "录音下载", then `act` once on the window thread as soon as `when` holds, as an
    // operator's click would; false when `when` never held.
    bool DownloadAndActWhen(const std::function<bool()>& when, const std::function<void()>& act) {
        bool acted = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (acted || !when()) return;
            acted = true;
            act();
        });
        watch.start(2);
        Window().CommandAction(kCmdDownload)->trigger();
        return WaitFor([&] { return acted; });
    }

    pellrun::SerialPort port_;  // for dialogs tested on their own, without the window
    WindowExchanges controller_{port_};
    std::unique_ptr<zelmo::VirtualModule> module_;
    TempFolder folder_;
    ModalAnswers answers_;
    std::vector<int> promptCounts_;
    bool exchangeAtPrompt_ = false;
    std::unique_ptr<CMainDlg> window_;
};

}  // namespace pellrun::testing
