/*
 * Paints a table header by hand: gradient cells with titles on top, and the same gradient across
 * the space right of the last column. Titles and alignment codes are kept in two parallel lists
 * indexed by logical column, so they follow a column that is dragged elsewhere. The height scale
 * acts through sizeHint, while font and colour changes only need a repaint.
 */
#include "gui/controls/header_ctrl_cl.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "gui/controls/songti_font.h"

namespace pellrun::gui {

namespace {

constexpr int kTitleInset = 3;

}  // namespace

// A style height of 25 at scale 1.5 gives 37.
int ScaledHeaderHeight(int styleHeight, float scale) {
    return static_cast<int>(static_cast<float>(styleHeight) * scale);
}

Qt::Alignment AlignmentOfCode(const QString& codes, int column) {
    // With codes "02", column 0 is left, column 1 right, and column 2 falls back to '1', centred.
    const QChar code = column >= 0 && column < codes.size() ? codes.at(column) : QChar('1');
    if (code == QLatin1Char('0')) {
        return Qt::AlignLeft;
    }
    if (code == QLatin1Char('2')) {
        return Qt::AlignRight;
    }
    return Qt::AlignHCenter;
}

CHeaderCtrlCl::CHeaderCtrlCl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

void CHeaderCtrlCl::AppendColumn(const QString& title, QChar alignmentCode) {
    titles_.append(title);
    alignmentCodes_.append(alignmentCode);
}

void CHeaderCtrlCl::SetHeightScale(float scale) {
    heightScale_ = scale;
    updateGeometry();
}

void CHeaderCtrlCl::SetFontSize(int height, int width) {
    fontHeight_ = height;
    fontWidth_ = width;
    viewport()->update();
}

void CHeaderCtrlCl::SetTextColor(const QColor& colour) {
    textColour_ = colour;
    viewport()->update();
}

QColor CHeaderCtrlCl::LineColour(int k) const {
    const auto channel = [&](int start) { return std::max(start - step_ * k, 0); };
    return QColor(channel(startRed_), channel(startGreen_), channel(startBlue_));
}

QSize CHeaderCtrlCl::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(ScaledHeaderHeight(size.height(), heightScale_));
    return size;
}

void CHeaderCtrlCl::PaintGradient(QPainter& painter, int left, int right, int top,
                                  int bottom) const {
    // Both bounds are inclusive, so callers pass the last pixel line, not the height.
    for (int y = top; y <= bottom; ++y) {
        painter.fillRect(QRect(QPoint(left, y), QPoint(right, y)), LineColour(y - top));
    }
}

void CHeaderCtrlCl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) {
        return;
    }
    painter->save();
    // The leftmost pixel column stays the header's background: a thin separator.
    PaintGradient(*painter, rect.left() + 1, rect.right(), rect.top(), rect.bottom());

    const QFont font = SongtiFont(fontHeight_, fontWidth_);
    painter->setFont(font);
    painter->setPen(textColour_);
    const Qt::Alignment alignment = AlignmentOfCode(alignmentCodes_, logicalIndex);
    QRect textRect = rect;
    if (alignment == Qt::AlignLeft) {
        textRect.setLeft(textRect.left() + kTitleInset);
    } else if (alignment == Qt::AlignRight) {
        textRect.setRight(textRect.right() - kTitleInset);
    }
    // Centres the line by shifting the rectangle, since the text is drawn with AlignTop. A
    // 30-pixel cell and a 16-pixel font give a shift of 7.
    textRect.translate(0, (textRect.height() - QFontMetrics(font).height()) / 2);
    const QString title = logicalIndex < titles_.size() ? titles_.at(logicalIndex) : QString();
    painter->drawText(textRect, static_cast<int>(alignment | Qt::AlignTop | Qt::TextSingleLine),
                      title);
    painter->restore();
}

void CHeaderCtrlCl::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    const int height = viewport()->height();
    int fillerLeft = 0;
    if (count() > 0) {
        // Sections can be moved, so the rightmost one is found by visual position and converted to
        // its logical index.
        const int last = logicalIndex(count() - 1);
        // A section at 100 that is 50 wide ends at pixel 149; the filler starts at 151 and leaves
        // pixel 150 as a separator. Without columns it covers the whole width.
        fillerLeft = sectionViewportPosition(last) + sectionSize(last) + 1;
    }
    if (fillerLeft < viewport()->width()) {
        PaintGradient(painter, fillerLeft, viewport()->width() - 1, 0, height - 1);
    }
}

}  // namespace pellrun::gui
