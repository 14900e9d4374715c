// The COM ports as Windows' device manager knows them: SetupAPI lists the Ports class, the
// configuration manager walks up to the USB device each one belongs to.
#include <windows.h>
// clang-format off
#include <setupapi.h>
#include <cfgmgr32.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <string>

#include "core/link/port_listing.h"

namespace pellrun {

namespace {

// The device setup class "Ports (COM & LPT)".
const GUID kPortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

std::wstring DeviceId(DEVINST node) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    return id;
}

// A text property of a device node (the first string of a list).
std::wstring NodeText(DEVINST node, ULONG property) {
    wchar_t text[512] = {};
    ULONG size = sizeof text - sizeof(wchar_t);
    ULONG type = 0;
    if (::CM_Get_DevNode_Registry_PropertyW(node, property, &type, text, &size, 0) != CR_SUCCESS)
        return {};
    return text;
}

std::wstring PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& data) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read =
        ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    ::RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_SZ ? name : L"";
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The four hex digits after `tag` ("VID_") in a device ID, in lower case as Linux shows them.
std::string HexAfter(const std::string& id, const char* tag) {
    const auto at = Upper(id).find(tag);
    if (at == std::string::npos || at + 8 > id.size()) return {};
    std::string hex = id.substr(at + 4, 4);
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

bool IsUsbDevice(const std::string& id) {
    const std::string upper = Upper(id);
    return upper.rfind("USB\\", 0) == 0 && upper.find("&MI_") == std::string::npos;
}

// The USB device a port belongs to: the port's own node (a CDC-ACM adapter), or the nearest
// above it (an FTDI port, an interface of a composite device). False when there is none.
bool FindUsbDevice(DEVINST node, DEVINST& usb) {
    for (int depth = 0; depth < 4; ++depth) {
        if (IsUsbDevice(Utf8(DeviceId(node)))) {
            usb = node;
            return true;
        }
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return false;
        node = parent;
    }
    return false;
}

void AddUsbDetails(DEVINST port, PortInfo& info) {
    DEVINST usb = 0;
    if (!FindUsbDevice(port, usb)) return;
    const std::string id = Utf8(DeviceId(usb));
    info.vendorId = HexAfter(id, "VID_");
    info.productId = HexAfter(id, "PID_");
    // The last part of a USB device's ID is its serial number, unless Windows made one up
    // from the socket (it then holds '&').
    const auto slash = id.find_last_of('\\');
    const std::string last = slash == std::string::npos ? "" : id.substr(slash + 1);
    if (last.find('&') == std::string::npos) info.serialNumber = last;
    info.location = Utf8(NodeText(usb, CM_DRP_LOCATION_INFORMATION));
    info.manufacturer = Utf8(NodeText(usb, CM_DRP_MFG));
}

}  // namespace

std::vector<PortInfo> ListPorts(const PortListingRoots&) {
    std::vector<PortInfo> ports;
    HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &data); ++index) {
        const std::string name = Utf8(PortNameOf(set, data));
        if (Upper(name).rfind("COM", 0) != 0) continue;  // printer ports share the class
        PortInfo info;
        info.name = name;
        info.devicePath = "\\\\.\\" + name;
        info.stablePath = name;  // Windows keeps an adapter's COM number per socket
        info.product = Utf8(NodeText(data.DevInst, CM_DRP_DEVICEDESC));
        AddUsbDetails(data.DevInst, info);
        ports.push_back(std::move(info));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return NaturalLess(a.name, b.name); });
    return ports;
}

}  // namespace pellrun
