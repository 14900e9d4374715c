#include "gui/controls/dialog_frame.h"

#include <algorithm>

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include "gui/controls/songti_font.h"
#include "gui/dialog_units.h"

namespace pellrun::gui {

QFont DialogFont() {
    QFont font = SongtiFont();
    font.setPointSize(9);
    return font;
}

void SetUpDialogFrame(QDialog* dialog, const QString& caption, int widthUnits, int heightUnits) {
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setFont(DialogFont());
    dialog->setFixedSize(DialogUnitsToPixels(widthUnits), DialogUnitsToPixels(heightUnits));
    FitDialogOnShow(dialog);
}

namespace {

constexpr const char* kScrolledContent = "scrolledContent";

// The dialog's controls move, at their places, onto a page of the dialog's size that a scroll
// area as large as `room` shows.
void ScrollControls(QDialog* dialog, const QSize& room) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(kScrolledContent));
    page->setFixedSize(dialog->size());
    for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow()) continue;
        const bool hidden = control->isHidden();
        control->setParent(page);
        control->setVisible(!hidden);
    }
    auto* area = new QScrollArea(dialog);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    // Room for the bar across the side that scrolls, where the screen has it.
    const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize fitted = dialog->size();
    if (fitted.width() > room.width()) fitted.rheight() += bar;
    if (fitted.height() > room.height()) fitted.rwidth() += bar;
    fitted = fitted.boundedTo(room);
    dialog->setFixedSize(fitted);
    area->setGeometry(0, 0, fitted.width(), fitted.height());
    area->show();
}

// The dialog's layout, items and all, moves onto a page that a scroll area fills the dialog
// with; the page keeps the layout's smallest size, the dialog takes `room`.
void ScrollLayout(QDialog* dialog, QBoxLayout* layout, const QSize& room) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(kScrolledContent));
    auto* moved = new QBoxLayout(layout->direction(), page);
    moved->setContentsMargins(layout->contentsMargins());
    moved->setSpacing(layout->spacing());
    while (layout->count() > 0) {
        const int stretch = layout->stretch(0);
        QLayoutItem* item = layout->takeAt(0);
        if (QLayout* inner = item->layout()) {
            inner->setParent(nullptr);
            moved->addLayout(inner, stretch);
        } else if (QWidget* widget = item->widget()) {
            moved->addWidget(widget, stretch, item->alignment());
            delete item;
        } else {
            moved->addItem(item);  // a spacing or a stretch
        }
    }
    delete layout;
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    auto* frame = new QVBoxLayout(dialog);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(area);
    dialog->setMinimumSize(QSize(0, 0));
    dialog->resize(dialog->size().boundedTo(room));
}

class ScreenFit : public QObject {
  public:
    explicit ScreenFit(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != dialog_ || event->type() != QEvent::Show) return false;
        const QScreen* screen = dialog_->screen();
        if (screen == nullptr) return false;
        const QRect available = screen->availableGeometry();
        FitDialogToScreen(dialog_, available.size());
        // Placed over its owner, a dialog made smaller may still reach past the screen's edge.
        const QSize frame = dialog_->size() + kDialogFrameAllowance;
        const QPoint at(std::max(available.left(),
                                 std::min(dialog_->x(), available.right() + 1 - frame.width())),
                        std::max(available.top(),
                                 std::min(dialog_->y(), available.bottom() + 1 - frame.height())));
        if (at != dialog_->pos()) dialog_->move(at);
        return false;
    }

  private:
    QDialog* dialog_;
};

}  // namespace

void FitDialogToScreen(QDialog* dialog, const QSize& available) {
    const QSize room = available - kDialogFrameAllowance;
    if (dialog->width() <= room.width() && dialog->height() <= room.height()) return;
    QLayout* layout = dialog->layout();
    if (layout == nullptr) {
        ScrollControls(dialog, room);
        return;
    }
    const QSize smallest = layout->minimumSize();
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (box != nullptr && (smallest.width() > room.width() || smallest.height() > room.height())) {
        ScrollLayout(dialog, box, room);
        return;
    }
    dialog->setMinimumSize(smallest.boundedTo(room));
    dialog->resize(dialog->size().boundedTo(room).expandedTo(smallest));
}

void FitDialogOnShow(QDialog* dialog) {
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) return;
    dialog->installEventFilter(new ScreenFit(dialog));
}

}  // namespace pellrun::gui
