// "模块内容": what the connected module holds.
#include <QMenu>
#include <QMenuBar>

#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/module_contents_dlg.h"

namespace pellrun::gui {

namespace {

constexpr const char* kDownloadBusyText = "正在下载，请先停止下载";
constexpr const char* kNotConnectedText = "请先进行设备连接";

}  // namespace

void CMainDlg::OnModuleContents() {
    if (HasWorker()) {
        ShowMessage(this, QString::fromUtf8(kDownloadBusyText));
        return;
    }
    if (!Connected()) {
        ShowMessage(this, QString::fromUtf8(kNotConnectedText));
        return;
    }
    // The dialog borrows the window's port and player, so a preview there uses the same player as
    // the main window.
    CModuleContentsDlg dialog(Port(), CurrentDeviceId(), &SoundPlayer(), this);
    // Only starts the read on the dialog's worker; the rows arrive through the event loop that
    // exec() runs.
    dialog.ReadTable();
    dialog.exec();
}

void CMainDlg::EnableModuleContents(bool enabled) {
    CommandAction(kCmdModuleContents)->setEnabled(enabled);
}

}  // namespace pellrun::gui
