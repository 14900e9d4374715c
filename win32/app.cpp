#include "win32/app.h"

#include "core/settings/counter.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

void InitControls() {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES |
                                                                          ICC_BAR_CLASSES |
                                                                          ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
}

std::string WindowSettingsPath() {
    return SettingsFilePath(GetExeDirectory());
}

}  // namespace pellrun::win32
