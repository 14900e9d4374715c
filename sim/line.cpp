/*
 * Runs a pseudo-terminal as a serial line in one poll loop. Each round of Serve takes input, lets
 * the listener tick and then writes what is due; answers go from `scheduled_` to `outgoing_` and
 * from there to the pty. With pacing, input is held until its wire time is over and output leaves
 * at the speed of the baud rate. Open must succeed before Serve, and the serving thread must have
 * ended before Close, as both use the same descriptors.
 */
#include "sim/line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace zelmo {

bool Line::Open(const std::string& linkPath) {
    termios raw{};
    ::cfmakeraw(&raw);
    char name[256] = {};
    if (::openpty(&master_, &heldSlave_, name, &raw, nullptr) != 0) return false;
    slavePath_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(heldSlave_, F_SETFD, FD_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return false;
    if (!linkPath.empty()) {
        struct stat info {};
        // lstat looks at the link itself: an old symlink is replaced, while a real file stays and
        // makes symlink fail.
        if (::lstat(linkPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            ::unlink(linkPath.c_str());
        if (::symlink(slavePath_.c_str(), linkPath.c_str()) != 0) return false;
        linkPath_ = linkPath;
    }
    return true;
}

void Line::Close() {
    for (int* fd : {&master_, &heldSlave_, &wake_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!linkPath_.empty() && !slavePath_.empty()) {
        char target[256] = {};
        // readlink adds no terminator, so the length it returns bounds the name.
        ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
        if (n > 0 && slavePath_ == std::string(target, static_cast<std::size_t>(n)))
            ::unlink(linkPath_.c_str());
    }
    linkPath_.clear();
}

void Line::HangUp() {
    // `wake_` stays open, since another thread may still call Wake; Close ends it.
    for (int* fd : {&master_, &heldSlave_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    hungUp_ = true;
}

void Line::Wake() {
    std::uint64_t one = 1;
    // Serve does not read the counter back, so a wake-up sent before Serve starts also ends it.
    [[maybe_unused]] ssize_t ignored = ::write(wake_, &one, sizeof one);
}

void Line::Schedule(Clock::time_point at, std::vector<std::uint8_t> bytes, std::string meaning) {
    scheduled_.push_back({at, std::move(bytes), std::move(meaning)});
}

Clock::duration Line::Wire(std::size_t count) const {
    // Ten bit times a byte: at 115200 baud one byte takes 87 us and 100 bytes take 8681 us,
    // rounded once for the whole count.
    const double byteTimeUs = 10e6 / std::max(1, baud_);
    return std::chrono::microseconds(
        static_cast<long long>(std::llround(byteTimeUs * static_cast<double>(count))));
}

int Line::NextTimeoutMs(const LineListener& listener, Clock::time_point now) const {
    Clock::time_point next = listener.NextDeadline();
    if (!heldInput_.empty()) next = std::min(next, heldInputDue_);
    // Only the front counts, as answers leave in the order they were scheduled.
    if (!scheduled_.empty()) next = std::min(next, scheduled_.front().at);
    if (!outgoing_.empty() && pace_) next = std::min(next, outNextAt_ + Wire(1));
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    // Rounded up, because a wait of 0.2 ms cut to 0 would spin. The cap only costs an extra round.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::min<long long>(ms, 1000));
}

void Line::Serve(LineListener& listener) {
    while (!hungUp_) {
        const auto now = Clock::now();
        pollfd fds[2] = {{wake_, POLLIN, 0}, {master_, 0, 0}};
        // While a held chunk waits for its time, unread input would end each poll at once.
        if (heldInput_.empty()) fds[1].events |= POLLIN;
        const bool paced = pace_ && now < outNextAt_ + Wire(1);
        if (!outgoing_.empty() && !paced) fds[1].events |= POLLOUT;
        if (::poll(fds, 2, NextTimeoutMs(listener, now)) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) break;
        ReadInput(listener, Clock::now());
        if (hungUp_) break;
        listener.Tick(Clock::now());
        WriteOutput(listener, Clock::now());
    }
}

void Line::ReadInput(LineListener& listener, Clock::time_point now) {
    if (heldInput_.empty()) {
        // Paced: take a few milliseconds of wire time at once and let them land at their time.
        std::size_t chunk = pace_ ? std::max(1, baud_ / 10 / 200) : 4096;
        std::uint8_t buffer[4096];
        ssize_t got = ::read(master_, buffer, std::min(chunk, sizeof buffer));
        if (got <= 0) return;
        heldInput_.assign(buffer, buffer + got);
        heldInputDue_ = now;
        if (pace_) {
            // A chunk starts on the wire where the last one ended, or now if the wire was quiet.
            inNextAt_ = std::max(inNextAt_, now) + Wire(heldInput_.size());
            heldInputDue_ = inNextAt_;
        }
    }
    if (now < heldInputDue_) return;
    Bytes bytes = std::move(heldInput_);
    heldInput_.clear();
    listener.Receive(std::move(bytes), now);
}

void Line::WriteOutput(LineListener& listener, Clock::time_point now) {
    while (!scheduled_.empty() && scheduled_.front().at <= now) {
        Scheduled& next = scheduled_.front();
        // Quiet time earns no credit: the answer starts now, not when the last one ended.
        if (outgoing_.empty()) outNextAt_ = std::max(outNextAt_, now);
        listener.Sending(next.bytes, next.meaning);
        outgoing_.insert(outgoing_.end(), next.bytes.begin(), next.bytes.end());
        scheduled_.pop_front();
    }
    if (outgoing_.empty() || master_ < 0) return;
    std::size_t allowed = outgoing_.size();
    if (pace_) {
        if (now < outNextAt_) return;
        // Whole bytes whose wire time has passed: 1 ms at 115200 baud allows 1000 / 87 = 11.
        allowed =
            std::min<std::size_t>(allowed, static_cast<std::size_t>((now - outNextAt_) / Wire(1)));
        if (allowed == 0) return;
    }
    Bytes chunk(outgoing_.begin(), outgoing_.begin() + static_cast<long>(allowed));
    ssize_t sent = ::write(master_, chunk.data(), chunk.size());
    if (sent <= 0) return;
    // After a short write the rest stays for the next round.
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + sent);
    if (pace_) outNextAt_ += Wire(static_cast<std::size_t>(sent));
}

}  // namespace zelmo
