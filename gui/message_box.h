// Operator messages and the folder chooser, each through one function that tests can replace.
//
// Every call may come from any thread: a call from another thread is carried to the window
// thread and waits there until the operator has answered.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace pellrun::gui {

// A message box with an OK button, captioned with the application title.
void ShowMessage(QWidget* owner, const QString& text);

// A question with OK and Cancel and a question icon; true only for OK.
bool AskOkCancel(QWidget* owner, const QString& text, const QString& caption);

// The folder the operator chose, or an empty text when the choice was cancelled.
QString ChooseFolder(QWidget* owner);

// The executable's name without its extension: the caption of every operator message.
QString ApplicationTitle();

// What replaces the modal boxes and the chooser while a hook is installed. Each hook gets the
// texts the operator would have seen; a question hook gives the operator's answer.
struct OperatorHooks {
    std::function<void(const QString& text, const QString& caption)> message;
    std::function<bool(const QString& text, const QString& caption)> question;
    std::function<QString()> chooseFolder;
};

// Installs `hooks` (empty members keep the real dialogs) and returns the ones replaced.
OperatorHooks SetOperatorHooks(OperatorHooks hooks);

}  // namespace pellrun::gui
