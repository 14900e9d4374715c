// The main window's 转换格式…: the list's rows, and files from any folder, converted into a folder
// the operator chooses (opening where the last conversion went); that folder is then listed,
// ready to download, with a word on the recordings whose number changed. The operator's original
// files are only read.
#include "win32/main_dlg.h"

#ifdef PELLRUN_HAS_AUDIO
#include "core/download/layout_plan.h"
#include "core/settings/remembered_choices.h"
#include "ui/convert_model.h"
#include "win32/message_box.h"
#include "win32/text.h"
#endif

namespace pellrun::win32 {

#ifdef PELLRUN_HAS_AUDIO

void CMainDlg::OnConvert() {
    if (Refused(ui::Command::Convert)) return;
    // A copy: listing the converted folder replaces the model's plan.
    const LayoutPlan plan = model_.Plan();
    const std::string lastOutput = LoadRememberedChoices(settingsPath_).convertFolder;
    const std::optional<std::filesystem::path> output =
        convertChoosers_.folder(window_, ui::ConvertFolderStart(Wide(lastOutput), folder_));
    if (!output) return;
    if (ui::IsRecordingFolder(*output, folder_)) {
        ShowMessage(window_, Wide(ui::kConvertSameFolderText));
        return;
    }
    static_cast<void>(UpdateRememberedChoices(settingsPath_, [&](RememberedChoices& choices) {
        choices.convertFolder = Utf8(output->wstring());
    }));

    CConvertDlg dialog(
        ui::ConvertSources(plan), *output, folder_,
        [this](std::function<void()> event) { PostEvent(std::move(event)); }, convertChoosers_);
    dialog.RunModal(window_);
    if (dialog.Model().ReadyCount() == 0 || JobHoldsFolder()) return;
    folder_ = *output;
    model_.ShowFolder(Utf8(folder_.wstring()), ScanFolder(folder_));
    if (const auto moved =
            ui::MovedNumbersText(plan, dialog.Model().Outcomes(), model_.ListedFiles()))
        ShowMessage(window_, Wide(*moved));
}

#else

void CMainDlg::OnConvert() {}  // a build without audio conversion has no 转换格式

#endif

}  // namespace pellrun::win32
