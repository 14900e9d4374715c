// Keeps Ctrl-C, SIGTERM and SIGHUP from cutting a sequence that must not be cut (a configuration
// write between its erase and its last copy): while a DeferredSignals lives they are only noted.
#pragma once

namespace pellrun::cli {

class DeferredSignals {
  public:
    DeferredSignals();
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;

    // The first signal noted meanwhile (SIGINT for Ctrl-C on Windows), or 0.
    int Noted() const;
};

}  // namespace pellrun::cli
