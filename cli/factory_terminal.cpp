#include "cli/factory_terminal.h"

#include "cli/port_names.h"

#include <cstdio>
#include <iostream>

namespace pellrun::cli {

namespace {

std::string Percent(const PortStatus& status) {
    if (status.phase != PortPhase::Downloading || status.bytesTotal == 0) return "";
    return "  " + std::to_string(status.bytesDone * 100 / status.bytesTotal) + "%";
}

}  // namespace

std::string PortLabel(const std::string& port) {
    return "[" + PortShownName(port) + "]";
}

FactoryTerminal::FactoryTerminal(const std::vector<std::string>& ports, bool live)
    : statuses_(ports.size()), live_(live) {
    for (const std::string& port : ports)
        labels_.push_back(PortLabel(port));
}

void FactoryTerminal::PortChanged(int port, const PortStatus& status) {
    std::lock_guard lock(mutex_);
    const bool phaseChanged = statuses_[port].phase != status.phase;
    statuses_[port] = status;
    if (!live_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!phaseChanged && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    EraseView();
    DrawView();
}

void FactoryTerminal::PortEvent(int port, const std::string& text) {
    std::lock_guard lock(mutex_);
    EraseView();
    std::cout << labels_[port] << " " << text << "\n";
    DrawView();
    std::cout << std::flush;
}

void FactoryTerminal::EraseView() {
    if (!live_ || !drawn_) return;
    std::cout << "\x1b[" << statuses_.size() << "F\x1b[J";
    drawn_ = false;
}

void FactoryTerminal::DrawView() {
    if (!live_) return;
    for (std::size_t i = 0; i < statuses_.size(); ++i) {
        const PortStatus& s = statuses_[i];
        std::cout << "\x1b[2K" << labels_[i] << " " << PortStateText(s) << Percent(s) << "  (完成 "
                  << s.done << "，失败 " << s.failed << ")\n";
    }
    std::cout << std::flush;
    drawn_ = true;
    lastDraw_ = std::chrono::steady_clock::now();
}

void FactoryTerminal::PrintSummary(const std::vector<PortStatus>& statuses) {
    std::lock_guard lock(mutex_);
    EraseView();
    live_ = false;
    std::size_t width = 4;
    for (const std::string& label : labels_)
        width = std::max(width, label.size());
    char line[256];
    std::snprintf(line, sizeof line, "%-*s %6s %6s %7s\n", static_cast<int>(width), "port", "done",
                  "failed", "stopped");
    std::cout << line;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        std::snprintf(line, sizeof line, "%-*s %6d %6d %7d\n", static_cast<int>(width),
                      labels_[i].c_str(), statuses[i].done, statuses[i].failed,
                      statuses[i].stopped);
        std::cout << line;
    }
    std::cout << std::flush;
}

}  // namespace pellrun::cli
