// The main window's configuration commands: the device settings and per-channel settings dialogs.
#include "gui/channel_set_dlg.h"
#include "gui/device_set_dlg.h"
#include "gui/main_dlg.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

// Once the dialog is up, a connected module's block fills its fields.
template <typename Dialog>
void FillFromModuleOnOpening(CMainDlg* window, Dialog& dialog) {
    if (!window->Connected()) return;
    PostToWindow(&dialog, [&dialog] { dialog.FillFromModule(); });
}

}  // namespace

void CMainDlg::OnDeviceSet() {
    if (Refused(ui::Command::DeviceSet) || JobRefusesSettings(ui::SettingsLayout::Device)) return;
    CDeviceSetDlg dialog(Module(), this);
    if (!HoldSettingsToJob(dialog)) FillFromModuleOnOpening(this, dialog);
    dialog.exec();
    // Only an ID the module was given: a text typed afterwards, or refused, addresses no module.
    if (dialog.Written()) SetCurrentDeviceId(dialog.WrittenDeviceId());
}

void CMainDlg::OnChannelSet() {
    if (Refused(ui::Command::ChannelSet) || JobRefusesSettings(ui::SettingsLayout::Channels))
        return;
    CChannelSetDlg dialog(Module(), this);
    if (!HoldSettingsToJob(dialog)) FillFromModuleOnOpening(this, dialog);
    dialog.exec();
}

}  // namespace pellrun::gui
