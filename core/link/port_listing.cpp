/*
 * Orders port names the way people count and finds a port by any of its identifiers.
 */
#include "core/link/port_listing.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace pellrun {

namespace {

constexpr const char* kDigits = "0123456789";

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The number in `digits` without its leading zeros ("0" stays).
std::string_view WithoutLeadingZeros(std::string_view digits) {
    // An all-zero run finds no other digit, so the minimum keeps its last zero: "000" gives "0".
    // The run must not be empty, or size() - 1 wraps around.
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    return digits.substr(first);
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (!IsDigit(a[i]) || !IsDigit(b[j])) {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
            continue;
        }
        const std::size_t iEnd = std::min(a.find_first_not_of(kDigits, i), a.size());
        const std::size_t jEnd = std::min(b.find_first_not_of(kDigits, j), b.size());
        const auto x = WithoutLeadingZeros(std::string_view(a).substr(i, iEnd - i));
        const auto y = WithoutLeadingZeros(std::string_view(b).substr(j, jEnd - j));
        // Without leading zeros the longer run is the larger number, so "2" comes before "10";
        // equal lengths compare as text. Nothing is converted, so long runs cannot overflow.
        if (x.size() != y.size()) return x.size() < y.size();
        if (x != y) return x < y;
        i = iEnd;
        j = jEnd;
    }
    // At least one name is used up here, and the one with less left goes first.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // equal but for leading zeros: still a strict order
}

const PortInfo* FindPort(const std::vector<PortInfo>& ports, const std::string& text) {
    for (const PortInfo& port : ports) {
        // Without the emptiness check, an empty text would match a port that has no stable path.
        if (text == port.name || text == port.devicePath ||
            (!port.stablePath.empty() && text == port.stablePath)) {
            return &port;
        }
    }
    return nullptr;
}

}  // namespace pellrun
