// Win32 serial port: the communication calls with the time-outs and queue sizes the module expects.
#include <windows.h>
// windows.h first: the multimedia timer header needs its types.
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/link/native_port.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

// The ABORT flags end transfers still pending and the CLEAR flags empty the driver's queues.
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
// Has no TX flags, so output already written keeps leaving the line.
constexpr DWORD kPurgeInput = PURGE_RXABORT | PURGE_RXCLEAR;

HANDLE HandleOf(NativePort port) {
    return reinterpret_cast<HANDLE>(port);
}

// The system's text for an error code, in UTF-8 and without the trailing line break.
std::string SystemMessage(DWORD code) {
    wchar_t* wide = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer; LocalFree below releases it. IGNORE_INSERTS is needed because no arguments are
    // passed for messages that contain placeholders.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&wide), 0, nullptr);
    std::string text;
    if (length > 0 && wide != nullptr) {
        // The first call only measures, the second fills. Passing the length explicitly keeps a
        // terminator out of the count, so the string gets exactly the text.
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr,
                                               0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(std::max(size, 0)));
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), size,
                              nullptr, nullptr);
    }
    if (wide != nullptr) ::LocalFree(wide);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // A code without a system text still gives a readable reason, such as "error 1234".
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

LinkResult FailWithLastError(LinkError error) {
    // Must come first: the calls inside SystemMessage can replace the thread's last error.
    const DWORD code = ::GetLastError();
    return LinkResult::Fail(error, SystemMessage(code));
}

// Codes not listed count as a missing port, so each failed open gets a definite reason.
LinkError OpenErrorFor(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return LinkError::PortMissing;
        case ERROR_ACCESS_DENIED:  // what a COM port held by another program gives
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return LinkError::PortBusy;
        default:
            return LinkError::PortMissing;
    }
}

// Codes that mean the device or its handle is gone, or the transfer was aborted, become LineLost;
// others keep the caller's choice. Read passes LineLost itself, so its failures are LineLost
// either way.
LinkError TransferErrorFor(DWORD code, LinkError otherwise) {
    return (code == ERROR_BAD_COMMAND || code == ERROR_DEVICE_REMOVED ||
            code == ERROR_GEN_FAILURE || code == ERROR_INVALID_HANDLE ||
            code == ERROR_OPERATION_ABORTED)
               ? LinkError::LineLost
               : otherwise;
}

// Share mode 0 makes the open exclusive, also against a second open in this process. Without the
// overlapped flag ReadFile and WriteFile block, so the limits from SetTimeouts decide how long
// they take.
HANDLE OpenExclusive(const char* path) {
    return ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Writes within n + 100 ms; reads within `readMs` in all, or (0) with only what has arrived.
void SetTimeouts(HANDLE handle, int readMs) {
    // SetCommTimeouts replaces the whole set, so the write limits are given again each time a read
    // changes its own. Fields left at 0 set no limit.
    COMMTIMEOUTS timeouts{};
    if (readMs <= 0) {
        timeouts.ReadIntervalTimeout = MAXDWORD;  // with both totals 0: return at once
    } else {
        timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(readMs);
    }
    // The multiplier counts per byte: a write of 20 bytes gets 20 * 1 + 100 = 120 ms.
    timeouts.WriteTotalTimeoutMultiplier = 1;
    timeouts.WriteTotalTimeoutConstant = 100;
    ::SetCommTimeouts(handle, &timeouts);
}

LinkResult Configure(HANDLE handle, int baud) {
    // The read limit here is only a start value; Read sets its own before each transfer.
    SetTimeouts(handle, 100);

    DCB dcb{};
    // GetCommState needs the size filled in before the call.
    dcb.DCBlength = sizeof(dcb);
    ::GetCommState(handle, &dcb);
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!::SetCommState(handle, &dcb)) return FailWithLastError(LinkError::BadSetting);
    if (!::SetupComm(handle, 102400, 512)) return FailWithLastError(LinkError::BadSetting);
    return LinkResult::Ok();
}

}  // namespace

namespace native {

// While a port is open, sleeps last 1 ms instead of the default 15 ms tick. The system counts
// the requests, so each open port holds one.
LinkResult Open(const std::string& path, int baud, NativePort& port) {
    // Set first, so each failing return below leaves the caller without a port.
    port = kNoNativePort;
    HANDLE handle = OpenExclusive(path.c_str());
    if (handle == INVALID_HANDLE_VALUE) {
        // Kept in a variable because it is used twice and SystemMessage may change the last error.
        const DWORD code = ::GetLastError();
        return LinkResult::Fail(OpenErrorFor(code), SystemMessage(code));
    }
    LinkResult result = Configure(handle, baud);
    // A failed setup closes the handle before the timer request is made, so only a successful Open
    // owes a timeEndPeriod.
    if (!result) {
        ::CloseHandle(handle);
        return result;
    }
    ::PurgeComm(handle, kPurgeAll);
    ::timeBeginPeriod(1);
    port = reinterpret_cast<NativePort>(handle);
    return result;
}

// Written output is flushed to the line first; only the input queue is purged, so the last
// frames sent before a disconnect still reach the module.
void DrainAndClose(NativePort port, int) {
    // Call once for each successful Open: it ends the handle and the one timer request made there.
    const HANDLE handle = HandleOf(port);
    ::FlushFileBuffers(handle);
    ::PurgeComm(handle, kPurgeInput);
    ::CloseHandle(handle);
    ::timeEndPeriod(1);
}

void Purge(NativePort port) {
    ::PurgeComm(HandleOf(port), kPurgeAll);
}

void PurgeInput(NativePort port) {
    ::PurgeComm(HandleOf(port), kPurgeInput);
}

// FlushFileBuffers itself waits for the buffered output, so the rate is not used here.
LinkResult Drain(NativePort port, int) {
    if (!::FlushFileBuffers(HandleOf(port))) {
        const DWORD code = ::GetLastError();
        return LinkResult::Fail(TransferErrorFor(code, LinkError::WriteFailed),
                                SystemMessage(code));
    }
    return LinkResult::Ok();
}

int Write(NativePort port, const std::uint8_t* bytes, int n, LinkResult& failure) {
    // Goes in as the count asked and comes back as the count written. Running out of time is no
    // error to WriteFile, so the caller then sees a smaller count, not -1.
    DWORD count = static_cast<DWORD>(n);
    if (!::WriteFile(HandleOf(port), bytes, count, &count, nullptr)) {
        const DWORD code = ::GetLastError();
        failure =
            LinkResult::Fail(TransferErrorFor(code, LinkError::WriteFailed), SystemMessage(code));
        return -1;
    }
    return static_cast<int>(count);
}

int Read(NativePort port, std::uint8_t* buffer, int n, int timeoutMs, LinkResult& failure) {
    // The limit belongs to the handle, not to the call, so it is set before each read. A silent
    // line makes ReadFile succeed with a count of 0.
    SetTimeouts(HandleOf(port), timeoutMs);
    DWORD count = static_cast<DWORD>(n);
    if (!::ReadFile(HandleOf(port), buffer, count, &count, nullptr)) {
        const DWORD code = ::GetLastError();
        failure =
            LinkResult::Fail(TransferErrorFor(code, LinkError::LineLost), SystemMessage(code));
        return -1;
    }
    return static_cast<int>(count);
}

}  // namespace native

int ProbePortName(const std::string& name) {
    // The port is opened and closed without Configure, so its settings stay as they are. A port
    // this process holds open gives 0 too.
    HANDLE handle = OpenExclusive(PortPath(name).c_str());
    if (handle == INVALID_HANDLE_VALUE) return 0;
    ::CloseHandle(handle);
    return 1;
}

int ProbeComPort(int k) {
    char path[128];
    // Numbers from 10 up open only with the device prefix; k = 12 gives \\.\COM12.
    std::snprintf(path, sizeof path, "\\\\.\\COM%d", k);
    HANDLE handle = OpenExclusive(path);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    ::CloseHandle(handle);
    return 1;
}

std::string PortPath(const std::string& name) {
    // A full device path passes unchanged, so applying this function twice does no harm.
    if (name.find('\\') != std::string::npos) return name;
    return "\\\\.\\" + name;
}

std::string PortName(const std::string& path) {
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    return path.starts_with(kDevicePrefix) ? path.substr(kDevicePrefix.size()) : path;
}

std::vector<std::string> CandidatePorts() {
    std::vector<std::string> names;
    // Looks at COM1 to COM29 only, by opening each one, so ports in use are left out.
    for (int k = 1; k <= 29; ++k) {
        if (ProbeComPort(k) == 1) names.push_back("COM" + std::to_string(k));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pellrun
