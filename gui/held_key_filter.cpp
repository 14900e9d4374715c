#include "gui/held_key_filter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace pellrun::gui {

namespace {

bool AnswersABox(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

}  // namespace

void HeldKeyFilter::InstallOnApplication() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || application->findChild<HeldKeyFilter*>()) return;
    application->installEventFilter(new HeldKeyFilter(application));
}

bool HeldKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!key->isAutoRepeat() || !AnswersABox(key->key())) return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget != nullptr && qobject_cast<const QDialog*>(widget->window()) != nullptr;
}

}  // namespace pellrun::gui
