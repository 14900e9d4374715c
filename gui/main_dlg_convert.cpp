// "转换格式…": converts the recordings the module cannot play for their format into a folder the
// operator chooses, copies the accepted ones beside them unchanged, and opens that folder, ready
// to download. The operator's original files are only read.
#include <QFile>

#include "core/download/layout_plan.h"
#include "gui/convert_dlg.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/paths.h"
#include "gui/refused_files_dlg.h"
#include "gui/remembered.h"
#include "ui/convert_model.h"

namespace pellrun::gui {

void CMainDlg::OnConvert() {
    if (Refused(ui::Command::Convert)) return;
    ConvertForDownload(model_.Plan());
}

void CMainDlg::ConvertForDownload(const LayoutPlan& shownPlan) {
    // A copy: `shownPlan` may be the window model's own, which listing the new folder replaces.
    const LayoutPlan plan = shownPlan;
    const std::filesystem::path start =
        ui::ConvertFolderStart(PathOf(QFile::decodeName(LoadRemembered().convertFolder.c_str())),
                               PathOf(RecordingFolder()));
    const QString folder =
        ChooseFolder(this, TextOf(start), QString::fromUtf8(ui::kConvertFolderCaption));
    if (folder.isEmpty()) {
        return;
    }
    if (ui::IsRecordingFolder(PathOf(folder), PathOf(RecordingFolder()))) {
        ShowMessage(this, QString::fromUtf8(ui::kConvertSameFolderText), MessageKind::Warning);
        return;
    }
    UpdateRemembered(
        [&](auto& choices) { choices.convertFolder = QFile::encodeName(folder).toStdString(); });

    CConvertDlg dialog(ui::ConvertSources(plan), PathOf(folder), PathOf(RecordingFolder()), this);
    dialog.exec();
    if (dialog.ReadyCount() == 0) {
        return;
    }
    ShowRecordingFolder(folder);
    if (const auto moved = ui::MovedNumbersText(plan, dialog.Outcomes(), ListedFiles()))
        ShowMessage(this, ui::Notice::Inform(*moved));
}

}  // namespace pellrun::gui
