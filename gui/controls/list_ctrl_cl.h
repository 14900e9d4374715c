// CListCtrlCl: the recording list. Every cell is drawn by the list itself with a fixed row height,
// its own font and the alignment of its column; the header is a CHeaderCtrlCl.
#pragma once

#include <QColor>
#include <QString>
#include <QTableWidget>

#include "gui/controls/header_ctrl_cl.h"

class QPainter;
class QStyleOptionViewItem;

namespace pellrun::gui {

class CListCtrlCl : public QTableWidget {
    Q_OBJECT
  public:
    explicit CListCtrlCl(QWidget* parent = nullptr);

    // Every row, also those that exist already, becomes h pixels high (h <= 0: the style's).
    void SetRowHeight(int h);
    int RowHeight() const { return rowHeight_; }
    void SetHeaderHeightScale(float scale);
    void SetHeaderFontSize(int height, int width) { header_->SetFontSize(height, width); }
    void SetHeaderTextColor(const QColor& colour) { header_->SetTextColor(colour); }
    void SetCellFontSize(int height, int width);

    // Appends the title and an alignment code to the header ('0' for Qt::AlignLeft, '2' for
    // Qt::AlignRight, '1' for anything else) and inserts the column, `width` pixels wide.
    // Returns the index the column got.
    int InsertColumn(int index, const QString& title, Qt::Alignment format, int width, int subItem);

    CHeaderCtrlCl* Header() const { return header_; }

    // The list operations the rest of the program uses.
    int GetItemCount() const { return rowCount(); }
    void DeleteAllItems() { setRowCount(0); }
    // Inserts a row at `row` (at the end when beyond it) with `text` in column 0.
    int InsertItem(int row, const QString& text);
    void SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;

    // Draws one cell: background or highlight, then the text in the cell font and alignment.
    void DrawItem(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const;

    // At most this many characters of a cell are drawn.
    static constexpr int kMaxCellText = 255;

  private:
    CHeaderCtrlCl* header_;
    int rowHeight_ = 0;
    QColor textColour_ = QColor(0, 0, 0);
    int cellFontHeight_ = 12;
    int cellFontWidth_ = 0;
};

}  // namespace pellrun::gui
