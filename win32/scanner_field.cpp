#include "win32/scanner_field.h"

namespace pellrun::win32 {

namespace {

constexpr UINT_PTR kScannerSubclass = 0x5CA7;
// The field's handler is held under this property too, so that it can be let go of.
constexpr const wchar_t* kScannedProperty = L"PellrunScanned";

using Scanned = std::function<void()>;

LRESULT CALLBACK ScannerKeys(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR data) {
    switch (message) {
        case WM_GETDLGCODE:
            if (wParam == VK_RETURN)
                return DLGC_WANTALLKEYS | DefSubclassProc(field, message, wParam, lParam);
            break;
        case WM_KEYDOWN:
            if (wParam != VK_RETURN) break;
            (*reinterpret_cast<Scanned*>(data))();
            return 0;
        case WM_CHAR:
            if (wParam == L'\r') return 0;  // no beep
            break;
        case WM_NCDESTROY:
            StopTakingScans(field);
            break;
        default:
            break;
    }
    return DefSubclassProc(field, message, wParam, lParam);
}

}  // namespace

void TakeScansFrom(HWND field, std::function<void()> scanned) {
    StopTakingScans(field);
    auto* held = new Scanned(std::move(scanned));
    if (!SetWindowSubclass(field, ScannerKeys, kScannerSubclass,
                           reinterpret_cast<DWORD_PTR>(held))) {
        delete held;
        return;
    }
    SetPropW(field, kScannedProperty, held);
}

void StopTakingScans(HWND field) {
    auto* held = static_cast<Scanned*>(RemovePropW(field, kScannedProperty));
    if (held == nullptr) return;
    RemoveWindowSubclass(field, ScannerKeys, kScannerSubclass);
    delete held;
}

}  // namespace pellrun::win32
