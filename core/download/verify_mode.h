// How a pass is checked after it has been written: quick (the default), full, or not at all.
#pragma once

#include <optional>
#include <string_view>

namespace pellrun {

enum class VerifyMode { Off, Quick, Full };

// "off", "quick", "full": the CLI's --verify values and the remembered choice.
constexpr const char* VerifyModeName(VerifyMode mode) {
    switch (mode) {
        case VerifyMode::Off:
            return "off";
        case VerifyMode::Full:
            return "full";
        case VerifyMode::Quick:
            break;
    }
    return "quick";
}

constexpr std::optional<VerifyMode> ParseVerifyMode(std::string_view text) {
    for (VerifyMode mode : {VerifyMode::Off, VerifyMode::Quick, VerifyMode::Full})
        if (text == VerifyModeName(mode)) return mode;
    return std::nullopt;
}

}  // namespace pellrun
