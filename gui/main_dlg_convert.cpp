// "转换格式…": converts the recordings the module cannot play for their format into a folder the
// operator chooses, copies the accepted ones beside them unchanged, and opens that folder, ready
// to download. The operator's original files are only read.
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <map>

#include "core/download/layout_plan.h"
#include "gui/convert_dlg.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/plan_view.h"
#include "gui/refused_files_dlg.h"
#include "gui/remembered.h"

namespace pellrun::gui {

namespace {

constexpr const char* kSameFolderText = "请选择另一个文件夹：转换格式不改动原来的文件";
constexpr const char* kMovedHeading = "注意：新文件夹中以下录音的编号与原来不同：";
constexpr const char* kChooseCaption = "选择转换后的文件夹";

std::filesystem::path FolderPath(const QString& folder) {
    return QFile::encodeName(folder).toStdString();
}

// The recordings whose number in the converted folder differs from the one they had, each named
// by the file it now is: a file that could not be converted leaves no file behind, so the ones
// after it move up, and files already in the chosen folder take numbers too.
QStringList MovedNumbers(const LayoutPlan& before,
                         const std::vector<audio::ConvertResult>& outcomes,
                         const std::vector<ListedFile>& after) {
    std::map<std::filesystem::path, std::filesystem::path> outputOf;
    for (const audio::ConvertResult& result : outcomes)
        if (result.outcome == audio::ConvertOutcome::Converted ||
            result.outcome == audio::ConvertOutcome::Copied)
            outputOf[result.source] = result.output.filename();
    std::map<std::filesystem::path, int> numberOf;
    for (std::size_t i = 0; i < after.size(); ++i)
        numberOf[after[i].path.filename()] = static_cast<int>(i) + 1;
    QStringList lines;
    for (const PlannedRow& row : before.rows) {
        const auto output = outputOf.find(row.file.path);
        if (output == outputOf.end()) continue;
        const auto number = numberOf.find(output->second);
        if (number == numberOf.end() || number->second == row.number) continue;
        QString name = QString::fromStdString(DisplayName(output->second));
        if (output->second != row.file.path.filename())
            name += QStringLiteral("（原 %1）").arg(QString::fromStdString(row.file.name));
        lines << QStringLiteral("%1：%2 → %3").arg(name).arg(row.number).arg(number->second);
    }
    return lines;
}

}  // namespace

void CMainDlg::OnConvert() {
    if (Refused(ui::Command::Convert)) return;
    ConvertForDownload(CPlanView::Of(*this)->Plan());
}

void CMainDlg::ConvertForDownload(const LayoutPlan& shownPlan) {
    // A copy: `shownPlan` may be the plan view's own, which listing the new folder replaces.
    const LayoutPlan plan = shownPlan;
    const QString folder =
        ChooseFolder(this, QFile::decodeName(LoadRemembered().convertFolder.c_str()),
                     QString::fromUtf8(kChooseCaption));
    if (folder.isEmpty()) {
        return;
    }
    if (QFileInfo(folder).canonicalFilePath() == QFileInfo(RecordingFolder()).canonicalFilePath()) {
        ShowMessage(this, QString::fromUtf8(kSameFolderText));
        return;
    }
    UpdateRemembered(
        [&](auto& choices) { choices.convertFolder = QFile::encodeName(folder).toStdString(); });

    std::vector<std::filesystem::path> sources;
    for (const PlannedRow& row : plan.rows)
        if (row.verdict != Verdict::Unreadable) sources.push_back(row.file.path);
    CConvertDlg dialog(std::move(sources), FolderPath(folder), this);
    dialog.exec();
    if (dialog.ReadyCount() == 0) {
        return;
    }
    ShowRecordingFolder(folder);
    const QStringList moved = MovedNumbers(plan, dialog.Outcomes(), ListedFiles());
    if (!moved.isEmpty())
        ShowMessage(this, QString::fromUtf8(kMovedHeading) + QLatin1Char('\n') + moved.join('\n'));
}

}  // namespace pellrun::gui
