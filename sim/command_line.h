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

// Where module `number` (1, 2, ...) of a run is saved: FILE, then FILE.1, FILE.2, ...
std::string ModuleImagePath(const std::string& savePath, int number);

// "silent", "wrong-handshake", "answer-from=K", "short-config", "drop=N", "corrupt=N",
// "hangup=N", "read-drop=N", "read-drop-from=N", "read-corrupt=N", "stuck=ADDRESS" (decimal).
std::optional<Fault> ParseFault(const std::string& text);

// Empty, with a message in `error`, when the arguments are wrong.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

inline constexpr const char* kUsage =
    "usage: zelmo-sim --link PATH [--image FILE] [--save FILE] [--log FILE] [--device-id N]\n"
    "                 [--baud N --pace] [--erase-ms N] [--strict] [--fault KIND ...]\n"
    "SIGUSR1 unplugs the module; the next SIGUSR1 plugs in a new one holding the old data of\n"
    "--image again. --save FILE keeps each module: FILE, FILE.1, FILE.2, ...\n"
    "faults: silent, wrong-handshake, answer-from=K, short-config, drop=N, corrupt=N, hangup=N,\n"
    "        read-drop=N, read-drop-from=N, read-corrupt=N (the N-th SPI read answer),\n"
    "        stuck=ADDRESS (a flash byte that cannot be programmed)\n";

}  // namespace zelmo
