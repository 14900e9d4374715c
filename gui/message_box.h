// Operator messages and the folder chooser, each through one function that tests can replace.
//
// Every call may come from any thread: a call from another thread is carried to the window
// thread and waits there until the operator has answered.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

#include "ui/download_texts.h"
#include "ui/operator_texts.h"

namespace pellrun::gui {

// One of the window's operator texts.
QString OperatorText(ui::Text text);

// What a message reports, and so which icon its box carries.
enum class MessageKind {
    Information,  // "设置完成", "读取完成"
    Warning,      // a refusal or a failure the operator can put right
    Error,        // the link or the module failed
};

// The box of a text whose severity the window model gave.
MessageKind MessageKindOf(ui::Severity severity);

// `text` with the system's reasons in it ("Permission denied") in Chinese. Every message box
// does this itself; status lines that show a reason call it.
QString WithChineseOsReasons(const QString& text);

// A message box with an OK button ("确定"), captioned with the application title, with the icon
// of `kind`.
void ShowMessage(QWidget* owner, const QString& text, MessageKind kind);
// The operator text `text` in the box of its kind.
void ShowMessage(QWidget* owner, ui::Text text);
// A model's or the core's message in the box its writer gave it.
void ShowMessage(QWidget* owner, const ui::Notice& notice);

// The button Return presses in a question.
enum class DefaultAnswer { Ok, Cancel };

// A question with OK and Cancel and a question icon; true only for OK.
bool AskOkCancel(QWidget* owner, const QString& text, const QString& caption,
                 DefaultAnswer defaultAnswer = DefaultAnswer::Ok);

// The folder the operator chose, or an empty text when the choice was cancelled. The chooser,
// captioned `caption`, opens in `startFolder` (when it exists) and shows the WAV files inside
// the folders.
QString ChooseFolder(QWidget* owner, const QString& startFolder = QString(),
                     const QString& caption = QString::fromUtf8(ui::kRecordingFolderCaption));

// Audio files to convert, from any folder; none when the choice was cancelled. The chooser opens
// in `startFolder`.
QStringList ChooseAudioFiles(QWidget* owner, const QString& startFolder);

// The file the support trace is written to, or an empty text when the choice was cancelled.
QString ChooseTraceFile(QWidget* owner, const QString& suggested);

// A production job file: one to open, or where to save a new one; an empty text when the choice
// was cancelled.
QString ChooseJobFile(QWidget* owner);
QString ChooseNewJobFile(QWidget* owner, const QString& suggested);

// The application's title, "Pellrun": the caption of every operator message.
QString ApplicationTitle();

// What replaces the modal boxes and the chooser while a hook is installed. Each hook gets the
// texts the operator would have seen; a question hook gives the operator's answer.
struct OperatorHooks {
    std::function<void(const QString& text, const QString& caption)> message;
    std::function<void(const QString& text, MessageKind kind)> messageKind;  // may stay empty
    std::function<bool(const QString& text, const QString& caption)> question;
    std::function<QString()> chooseFolder;
    // Told the caption and the start folder of each folder choice; may stay empty.
    std::function<void(const QString& caption, const QString& startFolder)> folderAsked;
    std::function<QString()> chooseTraceFile;  // may stay empty
    // Both job choices; told whether the file is to be saved. May stay empty.
    std::function<QString(bool save)> chooseJobFile;
    // The audio files to convert; told the start folder. May stay empty.
    std::function<QStringList(const QString& startFolder)> chooseAudioFiles;
};

// Installs `hooks` (empty members keep the real dialogs) and returns the ones replaced.
OperatorHooks SetOperatorHooks(OperatorHooks hooks);

}  // namespace pellrun::gui
