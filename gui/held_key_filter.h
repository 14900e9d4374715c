// A key held down answers one box only. While Return (or Enter, Esc) stays down the system
// repeats its press; each repeat would answer whatever box or prompt came up next (a stuck or
// synthetic Return once confirmed every later box and the completion prompt, and a module was
// rewritten again and again). Repeated presses of those keys are dropped inside dialogs; the
// first press of each keystroke still answers its box.
#pragma once

#include <QObject>

namespace pellrun::gui {

class HeldKeyFilter : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Puts one filter on the running application (its parent); nothing more when there is one.
    static void InstallOnApplication();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace pellrun::gui
