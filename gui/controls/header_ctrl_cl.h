// CHeaderCtrlCl: a column header that paints each title on a vertical colour gradient and is
// taller than the style's own header by a factor.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QString>
#include <QStringList>

namespace pellrun::gui {

class CHeaderCtrlCl : public QHeaderView {
    Q_OBJECT
  public:
    explicit CHeaderCtrlCl(QWidget* parent = nullptr);

    // Appended by CListCtrlCl::InsertColumn: entry i belongs to column i.
    void AppendColumn(const QString& title, QChar alignmentCode);
    const QStringList& Titles() const { return titles_; }
    const QString& AlignmentCodes() const { return alignmentCodes_; }

    void SetHeightScale(float scale);
    void SetFontSize(int height, int width);
    void SetTextColor(const QColor& colour);
    QColor TextColor() const { return textColour_; }

    // The colour of pixel line k of a header cell (k = 0 at the top).
    QColor LineColour(int k) const;

    QSize sizeHint() const override;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void PaintGradient(QPainter& painter, int left, int right, int top, int bottom) const;

    QStringList titles_;
    QString alignmentCodes_;
    int startRed_ = 171;
    int startGreen_ = 199;
    int startBlue_ = 235;
    int step_ = 8;
    float heightScale_ = 1.0f;
    int fontHeight_ = 15;
    int fontWidth_ = 0;
    QColor textColour_ = QColor(0, 0, 0);
};

// The header height for the style's own height and a scale, truncated toward zero.
int ScaledHeaderHeight(int styleHeight, float scale);

// Qt alignment of an alignment code: '0' left, '2' right, anything else (or none) centred.
Qt::Alignment AlignmentOfCode(const QString& codes, int column);

}  // namespace pellrun::gui
