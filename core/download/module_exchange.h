// Hands-free module exchange on one port: after a module is written, wait until it is taken
// away (it stops answering the handshake), then until the next one answers.
#pragma once

#include <atomic>
#include <functional>

namespace pellrun {

inline constexpr const char* kWaitingForExchangeText = "等待更换模块";
inline constexpr const char* kNewModuleText = "检测到新模块";

// What one handshake on the port found.
enum class ProbeResult {
    Answered,  // an answer beginning C0 06
    Silent,    // nothing came back
    Failed,    // the port could not be opened or written, or something else answered
};

struct ExchangeTiming {
    int pauseMs = 2000;  // between two probes, as the download worker retries its handshake
    // A module counts as removed only after this many silent probes in a row, so that one lost
    // answer never has a module that is still attached written a second time.
    int silentProbesForRemoval = 2;
};

// Sleeps `ms` in short steps; false as soon as `stop` is 1 (then it returns early).
bool PauseUnlessStopped(int ms, const std::atomic<int>& stop);

class ModuleExchange {
  public:
    using Probe = std::function<ProbeResult()>;

    ModuleExchange(Probe probe, const std::atomic<int>& stop, ExchangeTiming timing = {})
        : probe_(std::move(probe)), stop_(stop), timing_(timing) {}

    // Probes until a module answers: true then, false on a stop.
    bool WaitForModule();
    // Probes until the attached module has stopped answering: true then, false on a stop.
    bool WaitForRemoval();

  private:
    bool Stopped() const { return stop_.load() == 1; }

    Probe probe_;
    const std::atomic<int>& stop_;
    ExchangeTiming timing_;
};

}  // namespace pellrun
