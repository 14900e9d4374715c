// POSIX serial port: termios in full raw mode, poll() deadlines, exclusive open.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "core/link/serial_port.h"
#include "core/link/serial_trace.h"

namespace pellrun {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxComNumber = 256;  // the highest COM port number Windows gives

std::mutex g_slotMutex;
int g_slot = -1;  // the open port's descriptor, or -1

speed_t SpeedFor(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B0;
    }
}

// Opens the device without waiting for carrier and takes it for this process alone.
int OpenExclusive(const char* path) {
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int heldElsewhere = 0;
#ifdef TIOCGEXCL
    // Root ignores another holder's TIOCEXCL, so ask whether it is set.
    if (::ioctl(fd, TIOCGEXCL, &heldElsewhere) != 0) heldElsewhere = 0;
#endif
    if (heldElsewhere || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Release(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

bool ConfigureRaw(int fd, int baud) {
    speed_t speed = SpeedFor(baud);
    termios tio{};
    if (speed == B0 || ::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);  // no echo, no signals, no CR/LF translation, 8 bits
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Moves up to n bytes within n + 100 ms. `transfer` is read() or write(); `events` what to poll.
template <typename Transfer>
int TransferWithin(int fd, int n, short events, Transfer transfer) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(n + 100);
    int done = 0;
    while (done < n) {
        ssize_t got = transfer(done);
        if (got > 0) {
            done += static_cast<int>(got);
            continue;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return done > 0 ? done : -1;
        int wait = MillisLeft(deadline);
        if (wait == 0) break;
        pollfd pfd{fd, events, 0};
        int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno != EINTR) return done > 0 ? done : -1;
        const bool failed = pfd.revents & (POLLERR | POLLNVAL);
        const bool hungUp = (pfd.revents & POLLHUP) && !(pfd.revents & events);
        if (ready > 0 && (failed || hungUp)) return done > 0 ? done : -1;
    }
    return done;
}

thread_local bool t_writeFailed = false;

// Lets what was written leave the line before the port is closed, then discards what arrived
// unread, so a frame sent just before a disconnect still reaches the module. Bounded: output
// that cannot leave within 500 ms is discarded too. (A pseudo-terminal reports no output queue,
// and flushing its output would throw away what the far end has not read yet.)
void DrainAndPurge(int fd) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    int queued = 0;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::tcflush(fd, queued > 0 ? TCIOFLUSH : TCIFLUSH);
}

void CloseSlot() {
    if (g_slot >= 0) {
        Release(g_slot);
        g_slot = -1;
    }
}

}  // namespace

int OpenComPort(const char* path, int baud) {
    std::lock_guard lock(g_slotMutex);
    CloseSlot();
    int fd = OpenExclusive(path);
    if (fd >= 0 && !ConfigureRaw(fd, baud)) {
        Release(fd);
        fd = -1;
    }
    if (fd >= 0) ::tcflush(fd, TCIOFLUSH);
    g_slot = fd;
    TraceSerial({TraceKind::Open, {}, {}, baud, fd >= 0 ? 1 : 0});
    return fd >= 0 ? 1 : 0;
}

void CloseComPort() {
    std::lock_guard lock(g_slotMutex);
    if (g_slot < 0) return;
    DrainAndPurge(g_slot);
    CloseSlot();
    TraceSerial({TraceKind::Close, {}, {}, 0, 0});
}

void PurgeComPort() {
    std::lock_guard lock(g_slotMutex);
    if (g_slot < 0) return;
    ::tcflush(g_slot, TCIOFLUSH);
    TraceSerial({TraceKind::Purge, {}, {}, 0, 0});
}

int WriteComPort(const std::uint8_t* bytes, int n) {
    std::lock_guard lock(g_slotMutex);
    int result = -1;
    if (g_slot >= 0 && n >= 0) {
        const int fd = g_slot;
        result = TransferWithin(fd, n, POLLOUT,
                                [&](int done) { return ::write(fd, bytes + done, n - done); });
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
    if (g_slot >= 0 && n >= 0) {
        const int fd = g_slot;
        result = TransferWithin(fd, n, POLLIN,
                                [&](int done) { return ::read(fd, buffer + done, n - done); });
    }
    std::vector<std::uint8_t> got;
    if (result > 0) got.assign(buffer, buffer + result);
    TraceSerial({TraceKind::Read, {}, std::move(got), n, result});
    return result;
}

int ProbePortName(const std::string& name) {
    int fd = OpenExclusive(PortPath(name).c_str());
    if (fd < 0) return 0;
    termios tio{};
    const bool isTerminal = ::tcgetattr(fd, &tio) == 0;
    Release(fd);
    return isTerminal ? 1 : 0;
}

int ProbeComPort(int k) {
    return ProbePortName("COM" + std::to_string(k));
}

std::string PortPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    // COMk names the k-th standard serial device, as other POSIX ports of Windows tools do. A
    // number out of range names no such device: the open then fails with the system's reason.
    if (name.size() > 3 && name.compare(0, 3, "COM") == 0) {
        int k = 0;
        const char* end = name.data() + name.size();
        const auto [stop, error] = std::from_chars(name.data() + 3, end, k);
        if (error == std::errc() && stop == end && k >= 1 && k <= kMaxComNumber) {
            return "/dev/ttyS" + std::to_string(k - 1);
        }
    }
    return "/dev/" + name;
}

std::vector<std::string> CandidatePorts() {
    static const char* const kPrefixes[] = {"ttyUSB", "ttyACM", "ttyS", "ttyAMA", "rfcomm"};
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        std::string name = entry.path().filename().string();
        bool candidate = std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                                     [&](const char* p) { return name.rfind(p, 0) == 0; });
        if (candidate && ProbePortName(name) == 1) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pellrun
