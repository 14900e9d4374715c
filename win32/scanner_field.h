// A text field a barcode scanner types into. A scanner ends each code with Enter: in such a field
// Enter ends the scan instead of pressing the dialog's default button.
#pragma once

#include <functional>

#include "win32/win32_api.h"

namespace pellrun::win32 {

// From now on Enter in `field` runs `scanned`, until the field is destroyed or StopTakingScans.
void TakeScansFrom(HWND field, std::function<void()> scanned);
// For an owner that goes before its field: Enter in `field` no longer reaches it.
void StopTakingScans(HWND field);

}  // namespace pellrun::win32
