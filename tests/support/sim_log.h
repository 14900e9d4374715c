// The virtual module's event log (zelmo-sim --log FILE) as a test reads it: one JSON object a
// line, and a wait for the line a test needs ("handshake-answer", "idle", "plug-in", ...) that
// wakes up whenever the log grows.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellrun::testing {

struct SimLogLine {
    double timeMs = 0;
    std::string direction;  // "in", "out" or "state"
    std::string bytes;      // "C0 06 04 00"
    std::string meaning;
    std::vector<std::string> violations;
    std::string kind;  // the "event" field: "frame", "answer", "handshake", "idle", ...
    int module = 0;
    std::string text;  // the line as written
};

namespace sim_log_detail {

// A JSON string starting at text[at] == '"'; `at` moves past it.
inline std::optional<std::string> ReadString(const std::string& text, std::size_t& at) {
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    std::string out;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= text.size()) return std::nullopt;
        if (text[at] == 'u' && at + 4 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(at + 1, 4).c_str(), nullptr, 16));
            at += 4;
        } else {
            out += text[at];
        }
    }
    return std::nullopt;
}

}  // namespace sim_log_detail

// The fields of one log line; nothing when it is not one.
inline std::optional<SimLogLine> ParseSimLogLine(const std::string& text) {
    using sim_log_detail::ReadString;
    SimLogLine line;
    line.text = text;
    std::size_t at = text.find('{');
    if (at == std::string::npos) return std::nullopt;
    ++at;
    while (at < text.size() && text[at] != '}') {
        if (text[at] == ',') ++at;
        const auto key = ReadString(text, at);
        if (!key || at >= text.size() || text[at] != ':') return std::nullopt;
        ++at;
        if (text[at] == '"') {
            const auto value = ReadString(text, at);
            if (!value) return std::nullopt;
            if (*key == "direction") line.direction = *value;
            if (*key == "bytes") line.bytes = *value;
            if (*key == "meaning") line.meaning = *value;
            if (*key == "event") line.kind = *value;
        } else if (text[at] == '[') {
            for (++at; at < text.size() && text[at] != ']';) {
                if (text[at] == ',') ++at;
                const auto value = ReadString(text, at);
                if (!value) return std::nullopt;
                line.violations.push_back(*value);
            }
            ++at;
        } else {
            const std::size_t end = text.find_first_of(",}", at);
            if (end == std::string::npos) return std::nullopt;
            const std::string number = text.substr(at, end - at);
            if (*key == "time_ms") line.timeMs = std::strtod(number.c_str(), nullptr);
            if (*key == "module") line.module = std::atoi(number.c_str());
            at = end;
        }
    }
    return line;
}

// Follows a log from its beginning: each wait takes the lines up to the one it waited for, so
// the next wait sees only what came after.
class SimLogFollower {
  public:
    explicit SimLogFollower(std::filesystem::path path) : path_(std::move(path)) {
        notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notify_ >= 0)
            ::inotify_add_watch(notify_, path_.parent_path().c_str(),
                                IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
    }
    ~SimLogFollower() {
        if (notify_ >= 0) ::close(notify_);
    }
    SimLogFollower(const SimLogFollower&) = delete;
    SimLogFollower& operator=(const SimLogFollower&) = delete;

    // The first line from here on that `wanted` accepts, waiting up to `timeout` for it to be
    // written; nothing when it did not come in time.
    std::optional<SimLogLine> WaitFor(const std::function<bool(const SimLogLine&)>& wanted,
                                      std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (auto line = NextLine()) {
                if (wanted(*line)) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            WaitForChange(static_cast<int>(std::min<long long>(left.count(), 100)));
        }
    }

    // Every line from here on that is already written.
    std::vector<SimLogLine> Rest() {
        std::vector<SimLogLine> lines;
        while (auto line = NextLine())
            lines.push_back(*line);
        return lines;
    }

  private:
    // The next whole line written since the last, parsed.
    std::optional<SimLogLine> NextLine() {
        for (;;) {
            const auto end = pending_.find('\n');
            if (end == std::string::npos) {
                if (!ReadMore()) return std::nullopt;
                continue;
            }
            const std::string text = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (auto line = ParseSimLogLine(text)) return line;
        }
    }

    bool ReadMore() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return false;
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset_ += more.size();
        pending_ += more;
        return !more.empty();
    }

    // Returns when the log's folder changed, or after `ms` (the folder watch is a wake-up call,
    // not a promise: a change is looked for again either way).
    void WaitForChange(int ms) {
        if (notify_ < 0) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, std::min(ms, 10));
            return;
        }
        pollfd pfd{notify_, POLLIN, 0};
        if (::poll(&pfd, 1, ms) > 0) {
            char events[4096];
            while (::read(notify_, events, sizeof events) > 0) {
            }
        }
    }

    std::filesystem::path path_;
    std::size_t offset_ = 0;
    std::string pending_;
    int notify_ = -1;
};

// The first line of the log at `path` that `wanted` accepts, waiting up to `timeout`.
inline std::optional<SimLogLine> WaitForLogLine(
    const std::filesystem::path& path, const std::function<bool(const SimLogLine&)>& wanted,
    std::chrono::milliseconds timeout) {
    SimLogFollower follower(path);
    return follower.WaitFor(wanted, timeout);
}

// Predicates for the waits tests need most.
inline std::function<bool(const SimLogLine&)> IsEvent(std::string kind) {
    return [kind = std::move(kind)](const SimLogLine& line) { return line.kind == kind; };
}

}  // namespace pellrun::testing
