#include "gui/message_box.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <mutex>

#include "gui/rec_app.h"

namespace pellrun::gui {

namespace {

std::mutex hooksMutex;
OperatorHooks installedHooks;

OperatorHooks CurrentHooks() {
    std::lock_guard lock(hooksMutex);
    return installedHooks;
}

// Runs `work` on the window thread and returns its result; the caller waits for it.
template <typename Result>
Result OnWindowThread(const std::function<Result()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        return work();
    }
    Result result{};
    QMetaObject::invokeMethod(
        application, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace

QString ApplicationTitle() {
    if (auto* application = CRecApp::Instance()) {
        return application->Title();
    }
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void ShowMessage(QWidget* owner, const QString& text) {
    OnWindowThread<bool>([&] {
        const QString caption = ApplicationTitle();
        if (const auto hooks = CurrentHooks(); hooks.message) {
            hooks.message(text, caption);
        } else {
            QMessageBox::information(owner, caption, text, QMessageBox::Ok);
        }
        return true;
    });
}

bool AskOkCancel(QWidget* owner, const QString& text, const QString& caption) {
    return OnWindowThread<bool>([&] {
        if (const auto hooks = CurrentHooks(); hooks.question) {
            return hooks.question(text, caption);
        }
        return QMessageBox::question(owner, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Ok) == QMessageBox::Ok;
    });
}

QString ChooseFolder(QWidget* owner) {
    return OnWindowThread<QString>([&] {
        if (const auto hooks = CurrentHooks(); hooks.chooseFolder) {
            return hooks.chooseFolder();
        }
        return QFileDialog::getExistingDirectory(owner);
    });
}

OperatorHooks SetOperatorHooks(OperatorHooks hooks) {
    std::lock_guard lock(hooksMutex);
    std::swap(installedHooks, hooks);
    return hooks;
}

}  // namespace pellrun::gui
