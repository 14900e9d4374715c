#include "gui/plan_view.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QTableWidgetItem>
#include <cmath>

#include "core/download/verification.h"
#include "gui/controls/list_ctrl_cl.h"
#include "gui/download_preflight.h"
#include "gui/main_dlg.h"

namespace pellrun::gui {

namespace {

constexpr int kLineHeight = 20;
const QColor kRefusedColour(200, 0, 0);
// Dark enough to read on white (about 5:1), light enough to tell from the black of other rows.
const QColor kUnreadableColour(112, 112, 112);

#ifdef PELLRUN_HAS_AUDIO
constexpr const char* kColoursText =
    "红色：格式不能下载，可用“转换格式…”转换；灰色：文件不能读取。鼠标停在文件上可看原因";
#else
constexpr const char* kColoursText =
    "红色：格式不能下载；灰色：文件不能读取。鼠标停在文件上可看原因";
#endif

QString RowTip(const PlannedRow& row) {
    const QString reason = QString::fromStdString(row.reason);
    return row.verdict == Verdict::Unreadable ? QStringLiteral("不能读取：") + reason : reason;
}

// "%d 分 %02d 秒".
QString MinutesAndSeconds(double time) {
    const auto seconds = static_cast<int>(std::lround(time));
    return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

}  // namespace

QString CapacityText(const LayoutPlan& plan, int baud, VerifyMode verify, const EraseTime& erase) {
    const auto usedKb = static_cast<int>((plan.usedBytes + 1023) / 1024);
    QString text = QStringLiteral("共 %1 个录音，%2 个不能下载，已用 %3 KB / 8192 KB，预计下载 %4")
                       .arg(plan.rows.size())
                       .arg(plan.refusedCount())
                       .arg(usedKb)
                       .arg(MinutesAndSeconds(plan.EstimateSeconds(baud, erase.ms)) +
                            QString::fromStdString(EraseTimeNote(erase)));
    if (verify != VerifyMode::Off)
        text += QStringLiteral("，%1 %2")
                    .arg(verify == VerifyMode::Full ? QStringLiteral("完整校验")
                                                    : QStringLiteral("快速校验"))
                    .arg(MinutesAndSeconds(VerifySeconds(plan, verify, baud)));
    return text;
}

CPlanView::CPlanView(CMainDlg& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("planView"));
    CListCtrlCl* list = window.RecordingList();
    const QRect listRect = list->geometry();
    list->setGeometry(listRect.adjusted(0, 0, 0, -kLineHeight));
    line_ = new QLabel(list->parentWidget());
    line_->setObjectName(QStringLiteral("capacityLine"));
    line_->setToolTip(QString::fromUtf8(kColoursText));
    line_->setGeometry(listRect.left(), listRect.bottom() - kLineHeight + 2, listRect.width(),
                       kLineHeight - 2);
    connect(&VerifyChoiceNotifier::Instance(), &VerifyChoiceNotifier::Remembered, this,
            &CPlanView::UpdateLine);
}

CPlanView& CPlanView::AttachTo(CMainDlg& window) {
    if (CPlanView* view = Of(window)) return *view;
    return *new CPlanView(window);
}

CPlanView* CPlanView::Of(const CMainDlg& window) {
    return window.findChild<CPlanView*>(QStringLiteral("planView"), Qt::FindDirectChildrenOnly);
}

void CPlanView::ShowFolder(const std::vector<ListedFile>& files) {
    plan_ = PlanLayout(files);
    MarkRows();
    UpdateLine();
}

void CPlanView::UpdateLine() {
    if (plan_.rows.empty()) {
        line_->clear();
        return;
    }
    const int baud = window_.Connected() ? window_.PortBaud() : kBaudWhenNotConnected;
    const bool measuredHere = window_.Connected() && window_.PortPath() == erasePort_;
    line_->setText(CapacityText(plan_, baud > 0 ? baud : kBaudWhenNotConnected,
                                RememberedVerifyMode(), measuredHere ? erase_ : EraseTime{}));
    // A folder the module cannot take at all is said in red before anyone presses "录音下载".
    QPalette colours = window_.palette();
    if (!plan_.fits || plan_.tooMany()) colours.setColor(QPalette::WindowText, kRefusedColour);
    line_->setPalette(colours);
}

void CPlanView::ModuleEnded(const std::string& port, std::optional<int> measuredMs) {
    if (port != erasePort_) erase_ = {};
    erasePort_ = port;
    erase_ = EraseTimeAfter(erase_, measuredMs);
    UpdateLine();
}

QString RecordingFormatText(int formatCode) {
    switch (formatCode) {
        case 0:
            return QStringLiteral("11025 Hz 8 位");
        case 1:
            return QStringLiteral("11025 Hz 16 位");
        case 2:
            return QStringLiteral("22050 Hz 16 位");
        case 3:
            return QStringLiteral("11025 Hz 4 位 ADPCM");
        default:
            return QStringLiteral("未知格式 %1").arg(formatCode);
    }
}

void CPlanView::MarkRows() {
    CListCtrlCl* list = window_.RecordingList();
    for (std::size_t i = 0; i < plan_.rows.size() && int(i) < list->GetItemCount(); ++i) {
        const PlannedRow& row = plan_.rows[i];
        const int at = static_cast<int>(i);
        if (list->columnCount() > kFormatColumn) {
            list->SetItemText(at, kNumberColumn, QString::number(row.number));
            list->SetItemText(at, kFormatColumn,
                              row.accepted() ? RecordingFormatText(row.formatCode) : RowTip(row));
        }
        if (row.accepted()) continue;
        const QColor colour = row.verdict == Verdict::Refused ? kRefusedColour : kUnreadableColour;
        const QString tip = RowTip(row);
        for (int column = 0; column < list->columnCount(); ++column) {
            if (QTableWidgetItem* cell = list->item(static_cast<int>(i), column)) {
                cell->setForeground(colour);
                cell->setToolTip(tip);
            }
        }
    }
}

std::vector<std::filesystem::path> CPlanView::RefusedByFormat() const {
    std::vector<std::filesystem::path> sources;
    for (const PlannedRow& row : plan_.rows)
        if (row.verdict == Verdict::Refused) sources.push_back(row.file.path);
    return sources;
}

}  // namespace pellrun::gui
