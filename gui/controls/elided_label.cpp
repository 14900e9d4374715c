/*
 * Draws a label's text shortened to the present width, computed afresh at each paint, so resizing
 * needs no extra bookkeeping.
 */
#include "gui/controls/elided_label.h"

#include <QPainter>

namespace pellrun::gui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Keeps a name containing markup characters from being read as rich text.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetFullText(const QString& text) {
    setText(text);
    setToolTip(text);
}

QString ElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

// Any width will do: the text gives way, not the layout.
QSize ElidedLabel::minimumSizeHint() const {
    // Width of two ellipsis characters, whatever the text's length.
    return {fontMetrics().horizontalAdvance(QStringLiteral("……")),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine,
                     ShownText());
}

}  // namespace pellrun::gui
