// Win32 serial port: the communication calls with the time-outs and queue sizes the module expects.
#include <windows.h>
// windows.h first: the multimedia timer header needs its types.
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "core/link/serial_port.h"
#include "core/link/serial_trace.h"

namespace pellrun {

namespace {

std::mutex g_slotMutex;
HANDLE g_slot = INVALID_HANDLE_VALUE;

constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

HANDLE OpenExclusive(const char* path) {
    return ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool Configure(HANDLE handle, int baud) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 1;
    timeouts.ReadTotalTimeoutConstant = 100;
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant = 100;
    ::SetCommTimeouts(handle, &timeouts);

    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    ::GetCommState(handle, &dcb);
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!::SetCommState(handle, &dcb)) return false;
    return ::SetupComm(handle, 102400, 512) != FALSE;
}

// 1 ms sleeps instead of the default 15 ms tick while a port is open.
void HoldTimerResolution(bool hold) {
    static bool held = false;
    if (hold == held) return;
    if (hold)
        ::timeBeginPeriod(1);
    else
        ::timeEndPeriod(1);
    held = hold;
}

thread_local bool t_writeFailed = false;

void CloseSlot() {
    if (g_slot != INVALID_HANDLE_VALUE) {
        ::CloseHandle(g_slot);
        g_slot = INVALID_HANDLE_VALUE;
        HoldTimerResolution(false);
    }
}

}  // namespace

int OpenComPort(const char* path, int baud) {
    std::lock_guard lock(g_slotMutex);
    CloseSlot();
    HANDLE handle = OpenExclusive(path);
    if (handle != INVALID_HANDLE_VALUE && !Configure(handle, baud)) {
        ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    if (handle != INVALID_HANDLE_VALUE) {
        ::PurgeComm(handle, kPurgeAll);
        g_slot = handle;
        HoldTimerResolution(true);
    }
    TraceSerial({TraceKind::Open, {}, {}, baud, g_slot != INVALID_HANDLE_VALUE ? 1 : 0});
    return g_slot != INVALID_HANDLE_VALUE ? 1 : 0;
}

void CloseComPort() {
    std::lock_guard lock(g_slotMutex);
    if (g_slot == INVALID_HANDLE_VALUE) return;
    ::PurgeComm(g_slot, kPurgeAll);
    CloseSlot();
    TraceSerial({TraceKind::Close, {}, {}, 0, 0});
}

void PurgeComPort() {
    std::lock_guard lock(g_slotMutex);
    if (g_slot == INVALID_HANDLE_VALUE) return;
    ::PurgeComm(g_slot, kPurgeAll);
    TraceSerial({TraceKind::Purge, {}, {}, 0, 0});
}

int WriteComPort(const std::uint8_t* bytes, int n) {
    std::lock_guard lock(g_slotMutex);
    int result = -1;
    DWORD count = static_cast<DWORD>(std::max(n, 0));
    if (g_slot != INVALID_HANDLE_VALUE && n >= 0 &&
        ::WriteFile(g_slot, bytes, count, &count, nullptr)) {
        result = static_cast<int>(count);
    }
    if (result != n) t_writeFailed = true;
    TraceSerial({TraceKind::Write,
                 {},
                 std::vector<std::uint8_t>(bytes, bytes + std::max(n, 0)),
                 n,
                 result});
    return result;
}

bool TakeWriteFailure() {
    return std::exchange(t_writeFailed, false);
}

int ReadComPort(std::uint8_t* buffer, int n) {
    std::lock_guard lock(g_slotMutex);
    int result = -1;
    DWORD count = static_cast<DWORD>(std::max(n, 0));
    if (g_slot != INVALID_HANDLE_VALUE && n >= 0 &&
        ::ReadFile(g_slot, buffer, count, &count, nullptr)) {
        result = static_cast<int>(count);
    }
    std::vector<std::uint8_t> got;
    if (result > 0) got.assign(buffer, buffer + result);
    TraceSerial({TraceKind::Read, {}, std::move(got), n, result});
    return result;
}

int ProbePortName(const std::string& name) {
    HANDLE handle = OpenExclusive(PortPath(name).c_str());
    if (handle == INVALID_HANDLE_VALUE) return 0;
    ::CloseHandle(handle);
    return 1;
}

int ProbeComPort(int k) {
    char path[128];
    std::snprintf(path, sizeof path, "\\\\.\\COM%d", k);
    HANDLE handle = OpenExclusive(path);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    ::CloseHandle(handle);
    return 1;
}

std::string PortPath(const std::string& name) {
    if (name.find('\\') != std::string::npos) return name;
    return "\\\\.\\" + name;
}

std::vector<std::string> CandidatePorts() {
    std::vector<std::string> names;
    for (int k = 1; k <= 29; ++k) {
        if (ProbeComPort(k) == 1) names.push_back("COM" + std::to_string(k));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pellrun
