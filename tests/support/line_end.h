// One end of a serial line in a test: raw bytes in and out of a file descriptor, either the
// master side of a pseudo-terminal (see pty_pair.h) or a port path opened in raw mode, as the
// far end of the line would use it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pellrun::testing {

class LineEnd {
  public:
    // Opens `path` (a pty's slave, a link to one) in raw mode, without blocking.
    explicit LineEnd(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~LineEnd() {
        if (fd_ >= 0) ::close(fd_);
    }
    LineEnd(const LineEnd&) = delete;
    LineEnd& operator=(const LineEnd&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // False when the line refused the bytes (hung up).
    bool Send(const std::vector<std::uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN) return false;
            pollfd pfd{fd_, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
        }
        return true;
    }

    // What arrives until `count` bytes came, `ms` passed or the line hung up.
    std::vector<std::uint8_t> Receive(std::size_t count, int ms) {
        std::vector<std::uint8_t> got;
        hungUp_ = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd pfd{fd_, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
            std::uint8_t buffer[4096];
            ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
            } else if (n == 0 || errno != EAGAIN) {
                hungUp_ = true;
                break;
            }
        }
        return got;
    }
    bool HungUp() const { return hungUp_; }

  protected:
    // Takes over a descriptor that is already open (a pty's master).
    struct Adopt {
        int fd;
    };
    explicit LineEnd(Adopt adopted) : fd_(adopted.fd) {}

  private:
    int fd_ = -1;
    bool hungUp_ = false;
};

}  // namespace pellrun::testing
