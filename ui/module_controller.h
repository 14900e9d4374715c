// ModuleController: runs every exchange the window starts with a module (connect, settings write
// and read, play test, identify, module read) on a thread of its own, one at a time, and reports
// each end as an event delivered through the window's `post` (so it runs on the window thread).
// The window thread never waits on the line: it stays painted while a write takes its pauses.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config_block.h"
#include "core/config/identify_module.h"
#include "core/config/play_test.h"
#include "core/link/connection.h"
#include "ui/operator_texts.h"

namespace pellrun {
class SerialPort;
}

namespace pellrun::ui {

// The two layouts the configuration block is written in.
enum class SettingsLayout { Device, Channels };

// An exchange's end. `lineBusy`: another exchange (a download) held the port, so nothing was sent
// and `value` is its default.
template <typename Value>
struct Exchanged {
    bool lineBusy = false;
    Value value{};
};

// A settings write the module took: its layout and the block as written.
struct WrittenSettings {
    SettingsLayout layout = SettingsLayout::Device;
    ConfigBlock block{};
};

struct ConnectRequest {
    std::string portName;
    bool lowSpeed = false;
    bool noHandshake = false;
};

struct ConnectOutcome {
    Connection connection;
    std::vector<Text> messages;  // the handshake's own failure messages, in order
    bool cancelled = false;      // 取消连接 ended it
};

class ModuleController {
  public:
    // Delivers an event to the window thread; may drop it once the window is gone.
    using Post = std::function<void(std::function<void()>)>;
    template <typename Value>
    using Done = std::function<void(const Exchanged<Value>&)>;

    // `port` must outlive the controller.
    ModuleController(SerialPort& port, Post post);
    // Stops what runs and waits for it; no event is delivered afterwards.
    ~ModuleController();
    ModuleController(const ModuleController&) = delete;
    ModuleController& operator=(const ModuleController&) = delete;

    // Each starts its exchange and returns at once, false when another is still under way (its
    // end not yet delivered). Call them on the window thread.
    bool Connect(const ConnectRequest& request, std::function<void(const ConnectOutcome&)> done);
    bool WriteSettings(SettingsLayout layout, const ConfigBlock& block, bool noHandshake,
                       Done<ConfigWriteResult> done);
    bool ReadSettings(bool noHandshake, Done<ConfigReadResult> done);
    bool PlayTest(int address, int segment, Done<PlayTestResult> done);
    // On a port of its own (a row of 多路下载), not the window's.
    bool Identify(SerialPort& port, const IdentifyRequest& request, Done<IdentifyResult> done);
    // Any other exchange on the window's port, such as a module read. `work` is told to give up
    // when the stop flag turns 1.
    template <typename Value>
    bool Run(std::function<Value(SerialPort& port, const std::atomic<int>& stop)> work,
             Done<Value> done) {
        return Start([this, work = std::move(work), done = std::move(done)]() mutable {
            Exchanged<Value> end = Exclusive<Value>([&] { return work(port_, stop_); });
            return [end = std::move(end), done = std::move(done)] { done(end); };
        });
    }

    // What delivers the controller's events to the window thread, for an exchange's own events
    // (a read's progress) that come before its end.
    const Post& Poster() const { return post_; }

    // An exchange is under way (its end not yet delivered).
    bool Busy() const { return inFlight_; }
    // Asks what runs to end early: the handshake's waits end at once, a read gives up. A settings
    // write runs to its end, since stopping after its erase would leave the module without any.
    void Stop() { stop_.store(1); }

    // The configuration frame a download restores after erasing sector 0: the first copy of the
    // last device-settings write applied, none after a per-channel write.
    const std::optional<ConfigFrame>& RestoreFrame() const { return restoreFrame_; }
    // The last settings write applied, in either layout: what 新建作业… saves.
    const std::optional<WrittenSettings>& LastWritten() const { return lastWritten_; }

  private:
    // Runs `work` on the controller's thread; what it returns runs on the window thread.
    bool Start(std::function<std::function<void()>()> work);
    // `work` under the port's exchange lock, or lineBusy when another exchange holds it.
    template <typename Value, typename Work>
    Exchanged<Value> Exclusive(Work work);

    SerialPort& port_;
    Post post_;
    std::thread thread_;
    std::atomic<int> stop_{0};
    bool inFlight_ = false;
    std::optional<ConfigFrame> restoreFrame_;
    std::optional<WrittenSettings> lastWritten_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // events check it before running
};

}  // namespace pellrun::ui

#include "core/link/serial_port.h"

namespace pellrun::ui {

template <typename Value, typename Work>
Exchanged<Value> ModuleController::Exclusive(Work work) {
    auto exchange = port_.TryLockExchange();
    if (!exchange.owns_lock()) return {true, Value{}};
    return {false, work()};
}

}  // namespace pellrun::ui
