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
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/link/native_port.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxComNumber = 256;  // the highest COM port number Windows gives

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

LinkResult FailWithErrno(LinkError error, int number) {
    return LinkResult::Fail(error, std::strerror(number));
}

LinkError OpenErrorFor(int number) {
    switch (number) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return LinkError::PortMissing;
        case EACCES:
        case EPERM:
        case EROFS:
            return LinkError::NoPermission;
        case EBUSY:
        case EWOULDBLOCK:
            return LinkError::PortBusy;
        default:
            return LinkError::PortMissing;
    }
}

// A transfer error: the device vanished, or the OS refused the transfer itself.
LinkError TransferErrorFor(int number, LinkError otherwise) {
    return (number == EIO || number == ENXIO || number == ENODEV || number == EBADF)
               ? LinkError::LineLost
               : otherwise;
}

void Release(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// Opens the device without waiting for carrier and takes it for this process alone (the lock
// also keeps a second port object of this process away).
LinkResult OpenExclusive(const char* path, int& fd) {
    fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FailWithErrno(OpenErrorFor(errno), errno);
    int heldElsewhere = 0;
#ifdef TIOCGEXCL
    // Root ignores another holder's TIOCEXCL, so ask whether it is set.
    if (::ioctl(fd, TIOCGEXCL, &heldElsewhere) != 0) heldElsewhere = 0;
#endif
    LinkResult result;
    if (heldElsewhere) {
        result = FailWithErrno(LinkError::PortBusy, EBUSY);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result = FailWithErrno(LinkError::PortBusy, errno);
    } else if (::ioctl(fd, TIOCEXCL) != 0) {
        result =
            FailWithErrno(errno == ENOTTY ? LinkError::BadSetting : LinkError::PortBusy, errno);
    }
    if (!result) {
        ::close(fd);
        fd = -1;
    }
    return result;
}

LinkResult ConfigureRaw(int fd, int baud) {
    const speed_t speed = SpeedFor(baud);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return FailWithErrno(LinkError::BadSetting, errno);
    ::cfmakeraw(&tio);  // no echo, no signals, no CR/LF translation, 8 bits
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        return FailWithErrno(LinkError::BadSetting, errno);
    }
    return LinkResult::Ok();
}

int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Moves up to n bytes within `timeoutMs`. `transfer` is read() or write(); `events` what to
// poll. A failure before any byte moved gives -1 with `failure` saying why.
template <typename Transfer>
int TransferWithin(int fd, int n, int timeoutMs, short events, LinkError otherwise,
                   LinkResult& failure, Transfer transfer) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int done = 0;
    const auto fail = [&](LinkError error, int number) {
        failure = FailWithErrno(error, number);
        return done > 0 ? done : -1;
    };
    while (done < n) {
        ssize_t got = transfer(done);
        if (got > 0) {
            done += static_cast<int>(got);
            continue;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return fail(TransferErrorFor(errno, otherwise), errno);
        int wait = MillisLeft(deadline);
        if (wait == 0) break;
        pollfd pfd{fd, events, 0};
        int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno != EINTR) return fail(otherwise, errno);
        const bool failed = pfd.revents & (POLLERR | POLLNVAL);
        const bool hungUp = (pfd.revents & POLLHUP) && !(pfd.revents & events);
        if (ready > 0 && (failed || hungUp)) return fail(LinkError::LineLost, EIO);
    }
    return done;
}

// How long `bytes` take on the line at `baud` (10 bits a byte), plus a margin for the adapter.
std::chrono::milliseconds LineTime(int bytes, int baud) {
    return std::chrono::milliseconds(500 + static_cast<long long>(bytes) * 10 * 1000 * 2 /
                                               std::max(baud, 1));
}

// Waits until the output queue is empty, within the time the queued bytes need. True when it
// emptied. (A pseudo-terminal reports no output queue, so it counts as drained at once.)
bool WaitOutputEmpty(int fd, int baud) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
    const auto deadline = Clock::now() + LineTime(queued, baud);
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return queued <= 0;
}

}  // namespace

namespace native {

LinkResult Open(const std::string& path, int baud, NativePort& port) {
    int fd = -1;
    LinkResult result = OpenExclusive(path.c_str(), fd);
    if (result) result = ConfigureRaw(fd, baud);
    if (!result) {
        if (fd >= 0) Release(fd);
        port = kNoNativePort;
        return result;
    }
    ::tcflush(fd, TCIOFLUSH);
    port = fd;
    return result;
}

// Lets what was written leave the line before the port is closed, then discards what arrived
// unread, so a frame sent just before a disconnect still reaches the module. Output that cannot
// leave in time is discarded too, so closing never hangs on a stuck line.
void DrainAndClose(NativePort port, int baud) {
    const int fd = static_cast<int>(port);
    const bool drained = WaitOutputEmpty(fd, baud);
    ::tcflush(fd, drained ? TCIFLUSH : TCIOFLUSH);
    Release(fd);
}

void Purge(NativePort port) {
    ::tcflush(static_cast<int>(port), TCIOFLUSH);
}

void PurgeInput(NativePort port) {
    ::tcflush(static_cast<int>(port), TCIFLUSH);
}

LinkResult Drain(NativePort port, int baud) {
    const int fd = static_cast<int>(port);
    if (!WaitOutputEmpty(fd, baud))
        return LinkResult::Fail(LinkError::TimedOut, "output did not leave the port");
    // The driver's queue is empty; tcdrain also waits for the adapter's own buffer.
    if (::tcdrain(fd) != 0 && errno != ENOTTY && errno != EINVAL)
        return FailWithErrno(TransferErrorFor(errno, LinkError::WriteFailed), errno);
    return LinkResult::Ok();
}

int Write(NativePort port, const std::uint8_t* bytes, int n, LinkResult& failure) {
    const int fd = static_cast<int>(port);
    return TransferWithin(fd, n, n + 100, POLLOUT, LinkError::WriteFailed, failure,
                          [&](int done) { return ::write(fd, bytes + done, n - done); });
}

int Read(NativePort port, std::uint8_t* buffer, int n, int timeoutMs, LinkResult& failure) {
    const int fd = static_cast<int>(port);
    return TransferWithin(fd, n, timeoutMs, POLLIN, LinkError::LineLost, failure,
                          [&](int done) { return ::read(fd, buffer + done, n - done); });
}

}  // namespace native

int ProbePortName(const std::string& name) {
    int fd = -1;
    if (!OpenExclusive(PortPath(name).c_str(), fd)) return 0;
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

std::string PortName(const std::string& path) {
    return path;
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
