// Several ports on a terminal: one line per event, prefixed with its port ("[ttyUSB1] 03-door.wav
// 100%"); on a terminal also a compact live view, one line per port, kept below the events.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "core/download/factory_run.h"

namespace pellrun::cli {

class FactoryTerminal : public FactoryListener {
  public:
    // `ports` as the operator named them; `live`: draw the live view (stdout is a terminal).
    FactoryTerminal(const std::vector<std::string>& ports, bool live);

    void PortChanged(int port, const PortStatus& status) override;
    void PortEvent(int port, const std::string& text) override;

    // Takes the live view away and prints the table of modules done, failed and stopped.
    void PrintSummary(const std::vector<PortStatus>& statuses);

  private:
    void EraseView();  // under mutex_
    void DrawView();   // under mutex_

    std::vector<std::string> labels_;
    std::vector<PortStatus> statuses_;
    bool live_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::mutex mutex_;
};

// "[ttyUSB1]" for "/dev/ttyUSB1", "[COM3]" for "COM3", "[工位3]" for a port labelled so.
std::string PortLabel(const std::string& port);

}  // namespace pellrun::cli
