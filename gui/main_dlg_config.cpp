// The main window's configuration commands: the device settings and per-channel settings dialogs.
#include "core/config/config_block.h"
#include "gui/channel_set_dlg.h"
#include "gui/device_set_dlg.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"

namespace pellrun::gui {

namespace {

// Refused while a download runs, so that no configuration frame mixes with the worker's.
bool RefuseDuringDownload(CMainDlg* window) {
    if (!window->HasWorker()) return false;
    ShowMessage(window, QStringLiteral("正在下载，请先停止下载"));
    return true;
}

}  // namespace

void CMainDlg::OnDeviceSet() {
    if (RefuseDuringDownload(this)) return;
    CDeviceSetDlg dialog(Port(), this);
    dialog.exec();
    // The play test addresses the whole integer, as the ID text reads, not its low byte.
    if (dialog.Written() == 1)
        SetCurrentDeviceId(pellrun::DeviceIdValue(dialog.DeviceIdText().toStdString()));
}

void CMainDlg::OnChannelSet() {
    if (RefuseDuringDownload(this)) return;
    CChannelSetDlg dialog(Port(), this);
    dialog.exec();
}

}  // namespace pellrun::gui
