#include "ui/module_controller.h"

#include "ui/operator_texts.h"

namespace pellrun::ui {

ModuleController::ModuleController(SerialPort& port, Post post)
    : port_(port), post_(std::move(post)) {}

ModuleController::~ModuleController() {
    alive_.reset();
    Stop();
    if (thread_.joinable()) thread_.join();
}

bool ModuleController::Start(std::function<std::function<void()>()> work) {
    if (inFlight_) return false;
    // The last exchange has delivered its end, so its thread is ending or has ended.
    if (thread_.joinable()) thread_.join();
    inFlight_ = true;
    stop_.store(0);
    std::weak_ptr<int> alive = alive_;
    thread_ = std::thread([this, work = std::move(work), alive] {
        std::function<void()> end = work();
        post_([this, end = std::move(end), alive] {
            if (alive.expired()) return;
            inFlight_ = false;
            end();
        });
    });
    return true;
}

bool ModuleController::Connect(const ConnectRequest& request,
                               std::function<void(const ConnectOutcome&)> done) {
    return Start([this, request, done = std::move(done)]() mutable {
        ConnectOutcome outcome;
        // The handshake's messages are told once the attempt has ended, unless it was given up.
        const auto keep = [&outcome] { outcome.messages.push_back(Text::HandshakeFailed); };
        outcome.connection = ConnectModule(port_, request.portName, request.lowSpeed,
                                           request.noHandshake, keep, &stop_);
        outcome.cancelled = stop_.load() == 1;
        if (outcome.cancelled) outcome.messages.clear();
        return [outcome = std::move(outcome), done = std::move(done)] { done(outcome); };
    });
}

bool ModuleController::WriteSettings(SettingsLayout layout, const ConfigBlock& block,
                                     bool noHandshake, Done<ConfigWriteResult> done) {
    return Start([this, layout, block, noHandshake, done = std::move(done)]() mutable {
        Exchanged<ConfigWriteResult> end = Exclusive<ConfigWriteResult>([&] {
            return layout == SettingsLayout::Device ? SetDeviceSettings(port_, block, noHandshake)
                                                    : SetChannelSettings(port_, block, noHandshake);
        });
        return [this, layout, block, end = std::move(end), done = std::move(done)] {
            // A write that failed or does not read back changes nothing the window remembers.
            if (!end.lineBusy && end.value.Applied()) {
                restoreFrame_ = end.value.restoreFrame;
                lastWritten_ = WrittenSettings{layout, block};
            }
            done(end);
        };
    });
}

bool ModuleController::ReadSettings(bool noHandshake, Done<ConfigReadResult> done) {
    return Start([this, noHandshake, done = std::move(done)]() mutable {
        Exchanged<ConfigReadResult> end =
            Exclusive<ConfigReadResult>([&] { return ReadConfigBlock(port_, noHandshake); });
        if (end.lineBusy) end.value.status = ConfigReadStatus::Skipped;
        return [end = std::move(end), done = std::move(done)] { done(end); };
    });
}

bool ModuleController::PlayTest(int address, int segment, Done<PlayTestResult> done) {
    return Start([this, address, segment, done = std::move(done)]() mutable {
        Exchanged<PlayTestResult> end =
            Exclusive<PlayTestResult>([&] { return RunPlayTest(port_, address, segment); });
        return [end = std::move(end), done = std::move(done)] { done(end); };
    });
}

bool ModuleController::Identify(SerialPort& port, const IdentifyRequest& request,
                                Done<IdentifyResult> done) {
    return Start([&port, request, done = std::move(done)]() mutable {
        Exchanged<IdentifyResult> end{false, IdentifyModule(port, request)};
        return [end = std::move(end), done = std::move(done)] { done(end); };
    });
}

}  // namespace pellrun::ui
