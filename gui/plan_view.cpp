#include "gui/plan_view.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QTableWidgetItem>

#include "gui/controls/list_ctrl_cl.h"
#include "gui/download_preflight.h"
#include "gui/main_dlg.h"
#include "ui/plan_model.h"

namespace pellrun::gui {

namespace {

constexpr int kLineHeight = 20;
const QColor kRefusedColour(200, 0, 0);
// Dark enough to read on white (about 5:1), light enough to tell from the black of other rows.
const QColor kUnreadableColour(112, 112, 112);

#ifdef PELLRUN_HAS_AUDIO
constexpr bool kConvertOffered = true;
#else
constexpr bool kConvertOffered = false;
#endif

}  // namespace

CPlanView::CPlanView(CMainDlg& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("planView"));
    CListCtrlCl* list = window.RecordingList();
    const QRect listRect = list->geometry();
    list->setGeometry(listRect.adjusted(0, 0, 0, -kLineHeight));
    line_ = new QLabel(list->parentWidget());
    line_->setObjectName(QStringLiteral("capacityLine"));
    line_->setToolTip(QString::fromStdString(ui::ColoursText(kConvertOffered)));
    line_->setGeometry(listRect.left(), listRect.bottom() - kLineHeight + 2, listRect.width(),
                       kLineHeight - 2);
    ui::MainWindowModel& model = window.Model();
    model.Observe([this](ui::Change change) {
        if (change == ui::Change::Folder) MarkRows();
        if (change == ui::Change::Capacity) UpdateLine();
    });
    connect(&VerifyChoiceNotifier::Instance(), &VerifyChoiceNotifier::Remembered, this,
            [&model](pellrun::VerifyMode mode) { model.SetVerifyMode(mode); });
    model.SetVerifyMode(RememberedVerifyMode());
}

// Reuses an attached view, because a second one would shrink the list again. The window is the new
// view's parent and deletes it.
CPlanView& CPlanView::AttachTo(CMainDlg& window) {
    if (CPlanView* view = Of(window)) return *view;
    return *new CPlanView(window);
}

// Finds the view by the object name set in the constructor, so the two strings must stay equal;
// null when none is attached.
CPlanView* CPlanView::Of(const CMainDlg& window) {
    return window.findChild<CPlanView*>(QStringLiteral("planView"), Qt::FindDirectChildrenOnly);
}

void CPlanView::UpdateLine() {
    const ui::CapacityLine line = window_.Model().Capacity();
    line_->setText(QString::fromStdString(line.text));
    // A folder the module cannot take at all is said in red before anyone presses "录音下载".
    QPalette colours = window_.palette();
    if (line.refused) colours.setColor(QPalette::WindowText, kRefusedColour);
    line_->setPalette(colours);
}

void CPlanView::MarkRows() {
    const ui::MainWindowModel& model = window_.Model();
    CListCtrlCl* list = window_.RecordingList();
    const int rows = std::min(static_cast<int>(model.Plan().rows.size()), list->GetItemCount());
    for (int row = 0; row < rows; ++row) {
        const ui::PlanCells cells = model.RowCells(static_cast<std::size_t>(row));
        if (list->columnCount() > ui::kFormatColumn) {
            list->SetItemText(row, ui::kNumberColumn, QString::fromStdString(cells.number));
            list->SetItemText(row, ui::kFormatColumn, QString::fromStdString(cells.format));
        }
        if (cells.ink == ui::RowInk::Normal) continue;
        const QColor colour = cells.ink == ui::RowInk::Refused ? kRefusedColour : kUnreadableColour;
        const QString tip = QString::fromStdString(cells.tip);
        for (int column = 0; column < list->columnCount(); ++column) {
            if (QTableWidgetItem* cell = list->item(row, column)) {
                cell->setForeground(colour);
                cell->setToolTip(tip);
            }
        }
    }
}

}  // namespace pellrun::gui
