// "转换格式…": converts the recordings the module cannot play for their format into a folder the
// operator chooses, copies the accepted ones beside them unchanged, and opens that folder, ready
// to download. The operator's original files are only read.
#include <QFile>
#include <QFileInfo>

#include "gui/convert_dlg.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/plan_view.h"

namespace pellrun::gui {

namespace {

constexpr const char* kBusyText = "正在下载，请先停止下载";
constexpr const char* kNothingToConvertText = "没有需要转换格式的录音";
constexpr const char* kSameFolderText = "请选择另一个文件夹：转换格式不改动原来的文件";

std::filesystem::path FolderPath(const QString& folder) {
    return QFile::encodeName(folder).toStdString();
}

}  // namespace

void CMainDlg::OnConvert() {
    if (HasWorker()) {
        ShowMessage(this, QString::fromUtf8(kBusyText));
        return;
    }
    const CPlanView* view = CPlanView::Of(*this);
    if (view == nullptr || view->RefusedByFormat().empty()) {
        ShowMessage(this, QString::fromUtf8(kNothingToConvertText));
        return;
    }
    const QString folder = ChooseFolder(this);
    if (folder.isEmpty()) {
        return;
    }
    if (QFileInfo(folder).canonicalFilePath() == QFileInfo(RecordingFolder()).canonicalFilePath()) {
        ShowMessage(this, QString::fromUtf8(kSameFolderText));
        return;
    }

    std::vector<std::filesystem::path> sources;
    for (const PlannedRow& row : view->Plan().rows)
        if (row.verdict != Verdict::Unreadable) sources.push_back(row.file.path);
    CConvertDlg dialog(std::move(sources), FolderPath(folder), this);
    dialog.exec();
    if (dialog.ReadyCount() == 0) {
        return;
    }
    ScanFolder(folder);
    pathText_ = folder;
    recordingFolder_ = folder;
    PushMembersToControls();
}

}  // namespace pellrun::gui
