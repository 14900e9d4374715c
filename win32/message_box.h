// Every box the window shows goes through here: an OK box (or OK and Cancel) captioned with the
// application's title. Tests put a recorder in place, so no modal box ever blocks them.
#pragma once

#include <functional>
#include <string>

#include "ui/operator_texts.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

// The executable's file name without its extension.
std::wstring ApplicationTitle();

// Shows `text`; `buttons` as MessageBoxW takes them; the application's title unless a caption is
// given. Returns the button pressed (IDOK, IDCANCEL).
int ShowMessage(HWND owner, const std::wstring& text, UINT buttons = MB_OK,
                const std::wstring& caption = {});

// A window-model notice, or one of the model's texts, in an OK box with the icon of its kind.
int ShowMessage(HWND owner, const ui::Notice& notice);
int ShowMessage(HWND owner, ui::Text text);

// While set, boxes go to `recorder` instead of the screen; it answers with the button pressed.
using MessageRecorder = std::function<int(const std::wstring& text, UINT buttons)>;
void SetMessageRecorder(MessageRecorder recorder);

}  // namespace pellrun::win32
