// A one-line label that fits its text by leaving out the middle ("正在下载 03-门…开门.wav"),
// so that a long file name keeps both its beginning and its extension. text() stays the whole
// text, which the tooltip also shows.
#pragma once

#include <QLabel>

namespace pellrun::gui {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    // The text as it is drawn in the label's present width.
    QString ShownText() const;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pellrun::gui
