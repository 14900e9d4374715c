// 帮助 → "记录通信到文件…": the support trace of everything the window's ports send and receive.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

#include "core/link/serial_port.h"
#include "core/link/serial_trace.h"
#include "core/link/trace_file.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/remembered.h"

namespace pellrun::gui {

namespace {

constexpr const char* kTraceItemText = "记录通信到文件…";
constexpr const char* kHelpMenuTitle = "帮助";

}  // namespace

void CMainDlg::AddTraceMenuItem() {
    for (QAction* popup : menu_->actions()) {
        if (popup->menu() == nullptr || popup->text() != QString::fromUtf8(kHelpMenuTitle))
            continue;
        traceAction_ = popup->menu()->addAction(QString::fromUtf8(kTraceItemText));
        traceAction_->setObjectName(QStringLiteral("traceToFile"));
        traceAction_->setCheckable(true);
        connect(traceAction_, &QAction::toggled, this, &CMainDlg::OnTraceToFile);
    }
}

// The file is asked for once and then remembered; a file that cannot be opened is asked for again.
// The writer lives as long as the window: a transfer on the worker's thread may still be reporting
// to it while the item is switched off, so it is closed, never destroyed, then.
void CMainDlg::OnTraceToFile(bool on) {
    if (!trace_) trace_ = std::make_unique<pellrun::TraceFileWriter>();
    if (!on) {
        AttachTrace(nullptr);
        trace_->Close();
        return;
    }
    QString path = QFile::decodeName(LoadRemembered().traceFile.c_str());
    std::string error;
    if (path.isEmpty() || !trace_->Open(QFile::encodeName(path).toStdString(), error)) {
        const QString suggested =
            path.isEmpty() ? QDir::home().filePath(QStringLiteral("pellrun-trace.txt")) : path;
        path = ChooseTraceFile(this, suggested);
        if (path.isEmpty() || !trace_->Open(QFile::encodeName(path).toStdString(), error)) {
            if (!path.isEmpty()) {
                ShowMessage(this,
                            QStringLiteral("无法打开记录文件 %1（%2）")
                                .arg(path, QString::fromLocal8Bit(error.c_str())),
                            MessageKind::Warning);
            }
            const QSignalBlocker blocker(traceAction_);
            traceAction_->setChecked(false);
            return;
        }
        UpdateRemembered(
            [&](auto& choices) { choices.traceFile = QFile::encodeName(path).toStdString(); });
    }
    AttachTrace(trace_.get());
}

void CMainDlg::AttachTrace(pellrun::SerialTrace* sink) {
    if (sink != nullptr || device_) Port().SetTrace(sink);
}

pellrun::SerialTrace* CMainDlg::TraceSink() const {
    return trace_ && trace_->IsOpen() ? trace_.get() : nullptr;
}

}  // namespace pellrun::gui
