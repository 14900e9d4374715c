// Times as the record stores them and the JSON events print them.
#pragma once

#include <chrono>
#include <string>

namespace pellrun {

// "2026-12-16T11:48:01.123Z": UTC, with milliseconds.
std::string IsoUtc(std::chrono::system_clock::time_point time);

}  // namespace pellrun
