// The model of 设备连接 (the connect dialog): the ports to offer, the options, and what 确定
// confirms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/settings/remembered_choices.h"
#include "ui/module_controller.h"
#include "ui/operator_texts.h"

namespace pellrun::ui {

inline constexpr const char* kModuleModelText = "Zelmo型";

class ConnectDialogModel {
  public:
    // At each opening: the candidate ports found, and the port and options of the last confirmed
    // connection, so the operator need not retype them. A remembered port that is not among those
    // found (a path, an adapter not plugged in) is put into the field as typed.
    ConnectDialogModel(std::vector<std::string> candidatePorts,
                       const RememberedChoices& remembered);

    const std::vector<std::string>& Ports() const { return ports_; }
    // The list position to select, -1 when the field shows PortText() instead.
    int PortPosition() const { return portPosition_; }
    const std::string& PortText() const { return portText_; }
    bool LowSpeed() const { return lowSpeed_; }
    bool NoHandshake() const { return noHandshake_; }

    // "确定" with the field's text and the boxes: the request, or the refusal of an empty field.
    std::optional<Text> Confirm(const std::string& portField, bool lowSpeed, bool noHandshake);
    const ConnectRequest& Request() const { return request_; }
    // The choices to remember after a confirmed request.
    void Remember(RememberedChoices& choices) const;

  private:
    std::vector<std::string> ports_;
    int portPosition_ = -1;
    std::string portText_;
    bool lowSpeed_ = false;
    bool noHandshake_ = false;
    ConnectRequest request_;
};

}  // namespace pellrun::ui
