/*
 * Splits a time point into whole UTC seconds and a millisecond rest and prints both as fixed-width
 * text.
 */
#include "core/format/iso_time.h"

#include <cstdio>
#include <ctime>

namespace pellrun {

std::string IsoUtc(std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    // Floor, not truncation, keeps times before 1970 right: -1 ms becomes second -1 with rest -1,
    // which the +1000 below turns into .999.
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(since).count());
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(milliseconds < 0 ? milliseconds + 1000 : milliseconds));
    return text;
}

}  // namespace pellrun
