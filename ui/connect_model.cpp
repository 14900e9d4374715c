#include "ui/connect_model.h"

#include <algorithm>

namespace pellrun::ui {

namespace {

std::string Trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(begin), blank).base();
    return std::string(begin, end);
}

}  // namespace

ConnectDialogModel::ConnectDialogModel(std::vector<std::string> candidatePorts,
                                       const RememberedChoices& remembered)
    : ports_(std::move(candidatePorts)),
      lowSpeed_(remembered.lowSpeed),
      noHandshake_(remembered.noHandshake) {
    if (!ports_.empty()) portPosition_ = 0;
    if (!remembered.port.empty()) {
        const auto found = std::find(ports_.begin(), ports_.end(), remembered.port);
        portPosition_ = found != ports_.end() ? static_cast<int>(found - ports_.begin()) : -1;
    }
    portText_ =
        portPosition_ >= 0 ? ports_[static_cast<std::size_t>(portPosition_)] : remembered.port;
}

std::optional<Text> ConnectDialogModel::Confirm(const std::string& portField, bool lowSpeed,
                                                bool noHandshake) {
    lowSpeed_ = lowSpeed;
    noHandshake_ = noHandshake;
    const std::string port = Trimmed(portField);
    if (port.empty()) return Text::NoPort;
    portText_ = port;
    request_ = {port, lowSpeed, noHandshake};
    return std::nullopt;
}

void ConnectDialogModel::Remember(RememberedChoices& choices) const {
    choices.port = request_.portName;
    choices.lowSpeed = request_.lowSpeed;
    choices.noHandshake = request_.noHandshake;
}

}  // namespace pellrun::ui
