// A window test's surroundings: the application fixture, a virtual module on a pty, a folder of
// recordings, and answers for the dialogs the window runs modally.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "core/link/serial_port.h"
#include "gui/connect_dlg.h"
#include "gui/controls/list_ctrl_cl.h"
#include "gui/download_done_dlg.h"
#include "gui/download_mode_dlg.h"
#include "gui/main_dlg.h"
#include "sim/virtual_module.h"
#include "tests/gui/app/app_fixture.h"
#include "tests/support/wav_fixture.h"

using namespace pellrun::gui;  // the window classes under test

namespace pellrun::testing {

// Answers the modal dialogs that come up, in order: each answer waits for a dialog of its type
// to be the active modal widget, then acts on it (and the action closes it).
class ModalAnswers {
  public:
    ModalAnswers() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    template <typename Dialog>
    void Add(std::function<void(Dialog&)> action) {
        answers_.push_back([action](QWidget* modal) {
            auto* dialog = qobject_cast<Dialog*>(modal);
            if (dialog == nullptr) return false;
            action(*dialog);
            return true;
        });
    }

    int Answered() const { return answered_; }
    // Forgets the answers no dialog came up for.
    void DropUnanswered() { answers_.clear(); }
    bool AllAnswered() const { return answers_.empty(); }

  private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || answers_.empty() || modal->property("answered").toBool()) return;
        modal->setProperty("answered", true);
        if (answers_.front()(modal)) {
            answers_.erase(answers_.begin());
            ++answered_;
        }
    }

    QTimer timer_;
    std::vector<std::function<bool(QWidget*)>> answers_;
    int answered_ = 0;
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
        Window().OnCommand(kCmdDeviceConnect);
        answers_.DropUnanswered();
    }

    void ConnectToModule() {
        Connect(QString::fromStdString(module_->PortPath()));
        ASSERT_EQ(Window().Connected(), 1);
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
        Window().OnCommand(kCmdOpenFolder);
    }

    void AnswerMode(int mode) {
        answers_.Add<CDownloadModeDlg>([mode](CDownloadModeDlg& dialog) {
            if (mode == CDownloadModeDlg::kFullSpeed) dialog.FullSpeedButton()->click();
            if (mode == CDownloadModeDlg::kPlayWhileDownloading) dialog.PlayButton()->click();
            if (mode == CDownloadModeDlg::kNoMode) dialog.reject();
        });
    }

    // Answers the next completion prompt, noting the count it was given.
    void AnswerPrompt(bool goOn) {
        answers_.Add<CDownloadDoneDlg>([this, goOn](CDownloadDoneDlg& dialog) {
            promptCounts_.push_back(dialog.Count());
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

    pellrun::SerialPort port_;  // for dialogs tested on their own, without the window
    std::unique_ptr<zelmo::VirtualModule> module_;
    TempFolder folder_;
    ModalAnswers answers_;
    std::vector<int> promptCounts_;
    std::unique_ptr<CMainDlg> window_;
};

}  // namespace pellrun::testing
