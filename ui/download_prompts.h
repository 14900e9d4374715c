// The two prompts around the window's download: the mode asked before it starts (全速下载 or
// 播放下载, and how each module is read back), and the prompt after each module (继续下载 or
// 结束下载), whose headline says what the module came to.
#pragma once

#include <string>

#include "core/download/station_events.h"
#include "core/download/verify_mode.h"

namespace pellrun::ui {

enum class DownloadMode { None, FullSpeed, PlayWhileDownloading };

// What the mode prompt opens with and what it was closed with. Every way of closing it other
// than its two buttons chooses nothing.
class DownloadModeModel {
  public:
    // `remembered`: the verification choice kept from the last download.
    explicit DownloadModeModel(VerifyMode remembered)
        : remembered_(remembered), verify_(remembered) {}

    VerifyMode Verify() const { return verify_; }
    void ChooseVerify(VerifyMode mode) { verify_ = mode; }

    void Choose(DownloadMode mode) { mode_ = mode; }
    void Close() { mode_ = DownloadMode::None; }

    DownloadMode Mode() const { return mode_; }
    bool Chosen() const { return mode_ != DownloadMode::None; }
    bool Preview() const { return mode_ == DownloadMode::PlayWhileDownloading; }
    // A download was chosen with another verification than the remembered one: keep it.
    bool VerifyToRemember() const { return Chosen() && verify_ != remembered_; }

  private:
    VerifyMode remembered_;
    VerifyMode verify_;
    DownloadMode mode_ = DownloadMode::None;
};

// The verification choices as the mode prompt lists them, first to last.
struct VerifyChoice {
    VerifyMode mode;
    const char* text;
};
inline constexpr VerifyChoice kVerifyChoices[] = {
    {VerifyMode::Full, "完整校验"},
    {VerifyMode::Quick, "快速校验（只核对文件表与各段首尾）"},
    {VerifyMode::Off, "不校验"},
};

// The prompt after a module. Only a module read back as written is greeted with
// "恭喜你，下载完成!"; one written without a read-back, or sent to a module that never answered,
// says so instead.
class CompletionPromptModel {
  public:
    // `end`: the module's end; `passCount`: the run's passes so far, kept but never shown.
    CompletionPromptModel(const ModuleEnd& end, int passCount);

    const std::string& Headline() const { return headline_; }
    // How the module was checked ("完整校验，修复 1 次"); empty when the headline says it all.
    const std::string& CheckedText() const { return checked_; }
    static const char* Advice();
    int Count() const { return count_; }
    // The module was read back as written.
    bool Verified() const { return verified_; }

    // 继续下载 gives true, 结束下载 and every other way of closing false.
    void Choose(bool continueDownload) { continue_ = continueDownload; }
    void Close() { continue_ = false; }
    bool ContinueResult() const { return continue_; }

  private:
    std::string headline_;
    std::string checked_;
    int count_ = 0;
    bool verified_ = false;
    bool continue_ = false;
};

}  // namespace pellrun::ui
