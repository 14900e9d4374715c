#include "gui/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QSpacerItem>
#include <QThread>
#include <mutex>

#include "core/link/os_reason_zh.h"
#include "gui/controls/dialog_frame.h"
#include "gui/rec_app.h"
#include "gui/window_thread.h"
#include "ui/convert_model.h"

namespace pellrun::gui {

QString OperatorText(ui::Text text) {
    return QString::fromUtf8(ui::TextOf(text));
}

namespace {

std::mutex hooksMutex;
OperatorHooks installedHooks;

// Returns a copy, so the lock is free again before a hook runs. A hook may then show another
// message or install other hooks without blocking on the mutex.
OperatorHooks CurrentHooks() {
    std::lock_guard lock(hooksMutex);
    return installedHooks;
}

// Runs `work` on the window thread and returns its result; the caller waits for it.
template <typename Result>
Result OnWindowThread(const std::function<Result()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no window thread to go to, so the work runs on the caller's.
    if (application == nullptr) return work();
    return CallOnWindow(application, work);
}

// Room for a title bar's icon and buttons beside its caption.
constexpr int kTitleBarRoom = 160;

// A box at least as wide as its caption needs: a narrow box has its title cut short ("Pe…n").
void FitCaption(QMessageBox& box) {
    // A caption 90 pixels wide asks for 90 + 160 = 250.
    const int needed = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    // The spacer goes into a new last row across all columns, which widens the box through its own
    // layout. A box without a grid layout keeps its width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

QString ApplicationTitle() {
    if (auto* application = CRecApp::Instance()) {
        return application->Title();
    }
    // Without the application object the program's file name serves, less its last extension.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

MessageKind MessageKindOf(ui::Severity severity) {
    switch (severity) {
        case ui::Severity::Information:
            return MessageKind::Information;
        case ui::Severity::Warning:
            return MessageKind::Warning;
        case ui::Severity::Error:
            break;
    }
    return MessageKind::Error;
}

QString WithChineseOsReasons(const QString& text) {
    return QString::fromStdString(pellrun::ChineseOsReasons(text.toStdString()));
}

void ShowMessage(QWidget* owner, const QString& shownText, MessageKind kind) {
    const QString text = WithChineseOsReasons(shownText);
    OnWindowThread<bool>([&] {
        const QString caption = ApplicationTitle();
        const auto hooks = CurrentHooks();
        if (hooks.messageKind) hooks.messageKind(text, kind);
        if (hooks.message) {
            hooks.message(text, caption);
            return true;
        }
        const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                       : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                      : QMessageBox::Information;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
        FitCaption(box);
        box.exec();
        return true;
    });
}

void ShowMessage(QWidget* owner, ui::Text text) {
    ShowMessage(owner, OperatorText(text), MessageKindOf(ui::KindOf(text)));
}

void ShowMessage(QWidget* owner, const ui::Notice& notice) {
    ShowMessage(owner, QString::fromStdString(notice.text), MessageKindOf(notice.severity));
}

bool AskOkCancel(QWidget* owner, const QString& text, const QString& caption,
                 DefaultAnswer defaultAnswer) {
    return OnWindowThread<bool>([&] {
        if (const auto hooks = CurrentHooks(); hooks.question) {
            return hooks.question(text, caption);
        }
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                        owner);
        box.setDefaultButton(defaultAnswer == DefaultAnswer::Ok ? QMessageBox::Ok
                                                                : QMessageBox::Cancel);
        FitCaption(box);
        return box.exec() == QMessageBox::Ok;
    });
}

QString ChooseFolder(QWidget* owner, const QString& startFolder, const QString& caption) {
    return OnWindowThread<QString>([&] {
        const auto hooks = CurrentHooks();
        if (hooks.folderAsked) hooks.folderAsked(caption, startFolder);
        if (hooks.chooseFolder) {
            return hooks.chooseFolder();
        }
        // Qt's own chooser, so that the recordings show inside the folders (the platform's folder
        // pickers show folders only).
        QFileDialog dialog(owner, caption, QDir(startFolder).exists() ? startFolder : QString());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.resize(760, 460);
        FitDialogOnShow(&dialog);
        dialog.setOptions(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilter(QStringLiteral("WAV 录音 (*.wav *.WAV *.Wav)"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return QString();
        }
        return dialog.selectedFiles().constFirst();
    });
}

QString ChooseTraceFile(QWidget* owner, const QString& suggested) {
    return OnWindowThread<QString>([&] {
        if (const auto hooks = CurrentHooks(); hooks.chooseTraceFile) {
            return hooks.chooseTraceFile();
        }
        // An existing file is accepted without an overwrite question.
        return QFileDialog::getSaveFileName(owner, QStringLiteral("记录通信到文件"), suggested,
                                            QStringLiteral("文本文件 (*.txt);;所有文件 (*)"),
                                            nullptr, QFileDialog::DontConfirmOverwrite);
    });
}

QStringList ChooseAudioFiles(QWidget* owner, const QString& startFolder) {
    return OnWindowThread<QStringList>([&] {
        if (const auto hooks = CurrentHooks(); hooks.chooseAudioFiles)
            return hooks.chooseAudioFiles(startFolder);
        const QString patterns = QString::fromUtf8(ui::kConvertFilesPatterns).replace(';', ' ');
        const QString filter = QString::fromUtf8(ui::kConvertFilesFilterName) + " (" + patterns +
                               ");;" + QStringLiteral("所有文件 (*)");
        return QFileDialog::getOpenFileNames(owner, QString::fromUtf8(ui::kConvertFilesCaption),
                                             startFolder, filter);
    });
}

namespace {

constexpr const char* kJobFilter = "作业 (*.job);;所有文件 (*)";

}  // namespace

QString ChooseJobFile(QWidget* owner) {
    return OnWindowThread<QString>([&] {
        if (const auto hooks = CurrentHooks(); hooks.chooseJobFile)
            return hooks.chooseJobFile(false);
        return QFileDialog::getOpenFileName(owner, QStringLiteral("打开作业"), QString(),
                                            QString::fromUtf8(kJobFilter));
    });
}

QString ChooseNewJobFile(QWidget* owner, const QString& suggested) {
    return OnWindowThread<QString>([&] {
        if (const auto hooks = CurrentHooks(); hooks.chooseJobFile)
            return hooks.chooseJobFile(true);
        return QFileDialog::getSaveFileName(owner, QStringLiteral("新建作业"), suggested,
                                            QString::fromUtf8(kJobFilter));
    });
}

// The swap leaves the previous hooks in the parameter, so a caller can put them back later. A call
// that already took its copy goes on with the old ones.
OperatorHooks SetOperatorHooks(OperatorHooks hooks) {
    std::lock_guard lock(hooksMutex);
    std::swap(installedHooks, hooks);
    return hooks;
}

}  // namespace pellrun::gui
