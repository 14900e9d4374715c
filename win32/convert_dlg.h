// CConvertDlg: 转换格式 (template 163), converts recordings into a chosen folder with a progress
// bar and a line per file; 添加文件… adds files from any folder. It draws a ui::ConvertModel; the
// conversion runs on a thread of its own, and the originals are only read.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ui/convert_model.h"
#include "win32/dialog_base.h"

namespace pellrun::win32 {

// The two choices 转换格式 asks for, each opening in `start`. The shell's folder browser and the
// system's open box by default; tests put their own in place.
struct ConvertChoosers {
    // The output folder; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(HWND owner,
                                                       const std::filesystem::path& start)>
        folder;
    // Audio files from any folder; none when cancelled.
    std::function<std::vector<std::filesystem::path>(HWND owner,
                                                     const std::filesystem::path& start)>
        files;
};
ConvertChoosers SystemConvertChoosers();

class CConvertDlg : public CDialogBase {
  public:
    using Post = std::function<void(std::function<void()>)>;
    // `post` runs an event on the window thread; `chooseFiles` serves 添加文件…, opening first in
    // `pickFolder`.
    CConvertDlg(std::vector<std::filesystem::path> sources, std::filesystem::path folder,
                std::filesystem::path pickFolder, Post post, ConvertChoosers choosers);
    ~CConvertDlg() override;

    const ui::ConvertModel& Model() const { return model_; }

  private:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;  // the format list's choice
    // 关闭, Esc and the close box: ignored while the conversion runs.
    void OnCancel() override;
    void OnAddFiles();
    void OnStart();
    void OnFinished(std::vector<audio::ConvertResult> results);
    void ShowLines(const std::vector<std::string>& lines);
    void ShowState();

    ui::ConvertModel model_;
    Post post_;
    ConvertChoosers choosers_;
    std::shared_ptr<CConvertDlg*> self_;  // what the conversion posts back finds the dialog by
    std::thread worker_;
};

}  // namespace pellrun::win32
