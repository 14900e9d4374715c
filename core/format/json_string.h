// Text as a JSON string: the one escaper of every JSON the tool prints or exports.
#pragma once

#include <cstdio>
#include <string>

namespace pellrun {

// `text` (UTF-8) quoted, with quotes, backslashes and control characters escaped; other bytes,
// UTF-8 sequences included, pass as they are.
inline std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace pellrun
