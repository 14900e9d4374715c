// The module's end of the serial line: a pseudo-terminal (with an optional link to its slave
// side) that takes bytes in and sends answers out, at the wire time of the baud rate when paced.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zelmo {

using Clock = std::chrono::steady_clock;

// What sits behind the line: it hears the bytes and may want to be woken at a time of its own.
class LineListener {
  public:
    virtual ~LineListener() = default;
    // Bytes that have arrived, at the time the last of them finished on the wire.
    virtual void Receive(std::vector<std::uint8_t> bytes, Clock::time_point now) = 0;
    // Called after each round of input, also when nothing came.
    virtual void Tick(Clock::time_point now) = 0;
    // The next time Tick must run even without input; Clock::time_point::max() for none.
    virtual Clock::time_point NextDeadline() const = 0;
    // A scheduled answer starts to leave.
    virtual void Sending(const std::vector<std::uint8_t>& bytes, const std::string& meaning) = 0;
};

class Line {
  public:
    Line(int baud, bool pace) : baud_(baud), pace_(pace) {}
    ~Line() { Close(); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Creates the pty and, when `linkPath` is not empty, a symlink to its slave.
    bool Open(const std::string& linkPath);
    // Closes the pty and removes the link if it still points to this line's slave.
    void Close();
    // Closes the pty as a pulled cable would; Serve returns.
    void HangUp();
    bool HungUp() const { return hungUp_; }
    bool IsOpen() const { return master_ >= 0; }

    // Serves until Wake() or a hang-up. Runs on one thread; everything below but Wake() is for
    // that thread (the listener's calls included).
    void Serve(LineListener& listener);
    void Wake();  // from any thread

    // Sends `bytes` from `at` on, after whatever is already going out.
    void Schedule(Clock::time_point at, std::vector<std::uint8_t> bytes, std::string meaning);

    const std::string& SlavePath() const { return slavePath_; }

  private:
    using Bytes = std::vector<std::uint8_t>;
    struct Scheduled {
        Clock::time_point at;
        Bytes bytes;
        std::string meaning;
    };

    Clock::duration Wire(std::size_t count) const;
    int NextTimeoutMs(const LineListener& listener, Clock::time_point now) const;
    void ReadInput(LineListener& listener, Clock::time_point now);
    void WriteOutput(LineListener& listener, Clock::time_point now);

    int baud_;
    bool pace_;
    int master_ = -1;
    int heldSlave_ = -1;  // keeps the line up while no client has it open
    int wake_ = -1;
    std::string slavePath_;
    std::string linkPath_;
    std::atomic<bool> hungUp_{false};

    std::deque<Scheduled> scheduled_;
    std::deque<std::uint8_t> outgoing_;
    Clock::time_point outNextAt_{};
    Bytes heldInput_;
    Clock::time_point heldInputDue_{};
    Clock::time_point inNextAt_{};
};

}  // namespace zelmo
