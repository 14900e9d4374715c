/*
 * A table widget that draws its own cells and owns a gradient header. A delegate passes each
 * cell's painting back to DrawItem, which takes the text and row colour from the model and the
 * alignment from the header's codes. InsertColumn therefore has to feed both the header and the
 * table. Row height is applied to existing rows when set and to new rows as they are inserted.
 */
#include "gui/controls/list_ctrl_cl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "gui/controls/songti_font.h"

namespace pellrun::gui {

namespace {

// The first column's text starts this far in, as a report view places its label.
constexpr int kFirstColumnIndent = 2;

// Adapter from Qt's delegate interface to the list's DrawItem. The list is also its QObject parent
// and deletes it, so list_ stays valid for the painter's lifetime.
class CellPainter : public QStyledItemDelegate {
  public:
    explicit CellPainter(CListCtrlCl* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        list_->DrawItem(painter, option, index);
    }

  private:
    CListCtrlCl* list_;
};

QChar AlignmentCode(Qt::Alignment format) {
    // The mask drops vertical flags, so AlignLeft combined with AlignVCenter still gives '0'.
    switch (format & Qt::AlignHorizontal_Mask) {
        case Qt::AlignLeft:
            return QLatin1Char('0');
        case Qt::AlignRight:
            return QLatin1Char('2');
        default:
            return QLatin1Char('1');
    }
}

}  // namespace

CListCtrlCl::CListCtrlCl(QWidget* parent) : QTableWidget(parent), header_(new CHeaderCtrlCl(this)) {
    setHorizontalHeader(header_);
    header_->setSectionsMovable(true);
    header_->setHighlightSections(false);
    header_->setStretchLastSection(false);
    header_->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // setItemDelegate does not take ownership; the parent passed to CellPainter does.
    setItemDelegate(new CellPainter(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
}

void CListCtrlCl::SetRowHeight(int h) {
    // Stored even when zero or negative, which tells InsertItem to leave new rows at the default
    // height.
    rowHeight_ = h;
    if (h <= 0) {
        verticalHeader()->setMinimumSectionSize(-1);
        verticalHeader()->setDefaultSectionSize(
            style()->pixelMetric(QStyle::PM_HeaderDefaultSectionSizeVertical));
        return;
    }
    verticalHeader()->setMinimumSectionSize(h);
    verticalHeader()->setDefaultSectionSize(h);
    for (int row = 0; row < rowCount(); ++row) {
        verticalHeader()->resizeSection(row, h);
    }
}

void CListCtrlCl::SetHeaderHeightScale(float scale) {
    header_->SetHeightScale(scale);
    // Makes the table lay out its header again from the new size hint.
    updateGeometries();
}

void CListCtrlCl::SetCellFontSize(int height, int width) {
    cellFontHeight_ = height;
    cellFontWidth_ = width;
    viewport()->update();
}

int CListCtrlCl::InsertColumn(int index, const QString& title, Qt::Alignment format, int width,
                              int /*subItem*/) {
    // Title and code go to the end of the header's lists whatever the index is, so columns have to
    // be inserted from left to right for entry i to match column i.
    header_->AppendColumn(title, AlignmentCode(format));
    // With three columns, index 99 becomes 3 and a negative index becomes 0.
    const int column = std::clamp(index, 0, columnCount());
    insertColumn(column);
    setHorizontalHeaderItem(column, new QTableWidgetItem(title));
    setColumnWidth(column, width);
    return column;
}

int CListCtrlCl::InsertItem(int row, const QString& text) {
    const int at = std::clamp(row, 0, rowCount());
    insertRow(at);
    if (rowHeight_ > 0) {
        verticalHeader()->resizeSection(at, rowHeight_);
    }
    // Needs a column 0 to exist; without columns SetItemText ignores the call and the row stays
    // empty.
    SetItemText(at, 0, text);
    return at;
}

void CListCtrlCl::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return;
    }
    // An existing cell keeps its flags and colour, and only its text changes.
    if (QTableWidgetItem* cell = item(row, column)) {
        cell->setText(text);
        return;
    }
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The table takes ownership of the cell.
    setItem(row, column, cell);
}

QString CListCtrlCl::GetItemText(int row, int column) const {
    // item() gives null for a cell never filled or out of range, which reads as an empty string.
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

void CListCtrlCl::DrawItem(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    painter->save();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& colours = palette();
    // The Active group is used for the highlight, so a selection looks the same when the window
    // loses focus.
    painter->fillRect(option.rect, selected ? colours.color(QPalette::Active, QPalette::Highlight)
                                            : colours.color(QPalette::Base));
    // A row may carry its own text colour (a recording that cannot be downloaded).
    const QVariant rowColour = index.data(Qt::ForegroundRole);
    // An unset role cannot convert to a brush, so the list's own text colour applies. Selection
    // overrides both.
    const QColor rowText =
        rowColour.canConvert<QBrush>() ? rowColour.value<QBrush>().color() : textColour_;
    painter->setPen(selected ? colours.color(QPalette::Active, QPalette::HighlightedText)
                             : rowText);

    QRect textRect = option.rect;
    if (index.column() == 0) {
        textRect.setLeft(textRect.left() + kFirstColumnIndent);
    }
    // The vertical offset comes from the application font, not the cell font: a 30-pixel row and a
    // 16-pixel line move the text down by 7.
    const int guiLineHeight = QFontMetrics(QApplication::font()).height();
    textRect.translate(0, (textRect.height() - guiLineHeight) / 2);

    const Qt::Alignment alignment = AlignmentOfCode(header_->AlignmentCodes(), index.column());
    painter->setFont(SongtiFont(cellFontHeight_, cellFontWidth_));
    // The shifted text rectangle reaches past the bottom of the cell; clipping keeps the text out
    // of the next row.
    painter->setClipRect(option.rect);
    const QString text = index.data(Qt::DisplayRole).toString().left(kMaxCellText);
    painter->drawText(textRect, static_cast<int>(alignment | Qt::AlignTop | Qt::TextSingleLine),
                      text);
    painter->restore();
}

}  // namespace pellrun::gui
