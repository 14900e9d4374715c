// The main window's configuration commands: the device settings and per-channel settings dialogs.
#include "core/config/config_block.h"
#include "gui/channel_set_dlg.h"
#include "gui/device_set_dlg.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

// Refused while a download runs, so that no configuration frame mixes with the worker's.
bool RefuseDuringDownload(CMainDlg* window) {
    if (window->Connecting()) {
        ShowMessage(window, QStringLiteral("正在连接，请稍候"));
        return true;
    }
    if (!window->HasWorker()) return false;
    ShowMessage(window, QStringLiteral("正在下载，请先停止下载"));
    return true;
}

// Once the dialog is up, a connected module's block fills its fields.
template <typename Dialog>
void FillFromModuleOnOpening(CMainDlg* window, Dialog& dialog) {
    if (!window->Connected()) return;
    PostToWindow(&dialog, [&dialog] { dialog.FillFromModule(); });
}

}  // namespace

void CMainDlg::OnDeviceSet() {
    if (RefuseDuringDownload(this)) return;
    CDeviceSetDlg dialog(Module(), this);
    FillFromModuleOnOpening(this, dialog);
    dialog.exec();
    // The text as last exchanged when it is an ID at all, else the ID last written.
    if (dialog.Written())
        SetCurrentDeviceId(pellrun::AdoptedDeviceId(dialog.DeviceIdText().toStdString(),
                                                    dialog.WrittenDeviceId()));
}

void CMainDlg::OnChannelSet() {
    if (RefuseDuringDownload(this)) return;
    CChannelSetDlg dialog(Module(), this);
    FillFromModuleOnOpening(this, dialog);
    dialog.exec();
}

}  // namespace pellrun::gui
