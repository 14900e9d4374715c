// "模块内容": what the connected module holds.
#include <QMenu>
#include <QMenuBar>

#include "gui/main_dlg.h"
#include "gui/module_contents_dlg.h"
#include "gui/window_exchanges.h"

namespace pellrun::gui {

void CMainDlg::OnModuleContents() {
    if (Refused(ui::Command::ModuleContents)) return;
    CModuleContentsDlg dialog(Module().Controller(), CurrentDeviceId(), &SoundPlayer(), this);
    dialog.SetRecordingFolder(RecordingFolder());
    dialog.ReadTable();
    dialog.exec();
}

void CMainDlg::EnableModuleContents(bool enabled) {
    CommandAction(kCmdModuleContents)->setEnabled(enabled);
}

}  // namespace pellrun::gui
