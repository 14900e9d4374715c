// What the download worker asks of the front that shows it (the window, the terminal, a test).
// Every call comes from the worker thread; the front marshals it to wherever its widgets live.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/download/verify_mode.h"
#include "core/link/link_result.h"

namespace pellrun {

inline constexpr const char* kOpenFailedText = "打开串口失败";
inline constexpr const char* kDownloadFailedText = "下载失败，请检查设备连接";

// The operator's text for a pass that ended on a link failure: "打开串口失败" when the port could
// not be reopened, "下载失败，请检查设备连接" when a write did not reach the module.
inline const char* DownloadFailureText(const LinkResult& failure) {
    return IsOpenFailure(failure.error) ? kOpenFailedText : kDownloadFailedText;
}
// How a pass over one module ended, for fronts that report each module (the terminal, factory
// mode). The operator messages themselves also come through ShowMessage.
enum class PassEnd { Done, Stopped, Failed };
enum class PassFailure { None, Link, File, Verification };

struct PassReport {
    PassEnd end = PassEnd::Done;
    PassFailure failure = PassFailure::None;
    VerifyMode verified = VerifyMode::Off;  // how a done pass was checked
    bool repaired = false;                  // a verification found a difference, mended once
    std::string why;                        // the operator message of a stop or failure
    std::uint32_t address = 0;              // verification: the first differing address
    std::string file;                       // verification: what that address holds
};

class DownloadFront {
  public:
    virtual ~DownloadFront() = default;

    // The recording list's rows are the job's files, in order. Progress texts (column 2):
    virtual void SetRowProgress(int row, const std::string& text) = 0;
    // Selects and focuses the row and sets the selection mark to it.
    virtual void SelectRow(int row) = 0;
    // Clears the row's selected state and sets the selection mark to -1.
    virtual void DeselectRow(int row) = 0;

    virtual void ShowHandshakeText(const std::string& text) = 0;
    // An operator message with an OK button; returns once the operator has answered.
    virtual void ShowMessage(const std::string& text) = 0;
    // The port could not be reopened: the front is no longer connected.
    virtual void ConnectionLost() = 0;
    // The pass ended because the link failed (`failure` says how, with the system's reason); the
    // worker ends next. Tells the operator with DownloadFailureText unless a front says more.
    virtual void ShowLinkFailure(const LinkResult& failure) {
        ShowMessage(DownloadFailureText(failure));
    }

    // A module is done: pass count and completion counter go up, the counter label shows the
    // counter, and the counter is saved so no way of ending the program loses it.
    virtual void CountPassCompleted() = 0;
    // The completion prompt; 1 for "继续下载", 0 for "结束下载" and every other way of closing.
    virtual int RunCompletionPrompt() = 0;
    // A pass has ended: done (after CountPassCompleted, before the prompt), stopped or failed.
    virtual void ReportPassEnd(const PassReport& report) { (void)report; }

    // Starts playing the recording on the PC; false (after showing the player's message) when it
    // cannot. The front calls DownloadEngine::PreviewEnded when the playback has finished.
    virtual bool PlayPreview(const std::filesystem::path& path) = 0;
    virtual void ClosePreview() = 0;
};

}  // namespace pellrun
