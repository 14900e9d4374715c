// The zelmo-sim program's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/virtual_module.h"

namespace zelmo {

struct CommandLine {
    Options options;
    std::string savePath;  // flash image written at the end; empty: none
};

// "silent", "wrong-handshake", "answer-from=K", "short-config", "drop=N", "corrupt=N",
// "hangup=N", "stuck=ADDRESS" (decimal).
std::optional<Fault> ParseFault(const std::string& text);

// Empty, with a message in `error`, when the arguments are wrong.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

inline constexpr const char* kUsage =
    "usage: zelmo-sim --link PATH [--image FILE] [--save FILE] [--log FILE] [--device-id N]\n"
    "                 [--baud N --pace] [--erase-ms N] [--strict] [--fault KIND ...]\n"
    "faults: silent, wrong-handshake, answer-from=K, short-config, drop=N, corrupt=N, hangup=N,\n"
    "        stuck=ADDRESS (a flash byte that cannot be programmed)\n";

}  // namespace zelmo
