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
// "blank=N", "hangup=N", "read-drop=N", "read-drop-from=N", "read-corrupt=N", "read-flip=N",
// "stuck=ADDRESS" (decimal).
std::optional<Fault> ParseFault(const std::string& text);

// "noise=RATE[:SEED]": RATE above 0 and at most 1 (0.001, 1e-4), SEED a whole number.
std::optional<NoiseSetting> ParseNoise(const std::string& text);

// Empty, with a message in `error`, when the arguments are wrong.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

inline constexpr const char* kUsage =
    "usage: zelmo-sim --link PATH [--image FILE] [--save FILE] [--log FILE] [--device-id N]\n"
    "                 [--baud N --pace] [--erase-ms N] [--program-ms N] [--idle-ms N]\n"
    "                 [--strict] [--fault KIND ...] [--replug-ms N]\n"
    "SIGUSR1 unplugs the module; the next SIGUSR1 plugs in a new one holding the old data of\n"
    "--image again. SIGUSR2 exchanges it at once: the new module is there the moment the old one\n"
    "leaves. --save FILE keeps each module: FILE, FILE.1, FILE.2, ...\n"
    "--idle-ms N logs an \"idle\" event once no frame came for N ms and the flash is not busy.\n"
    "faults: silent, wrong-handshake, answer-from=K, short-config, drop=N, corrupt=N,\n"
    "        blank=N (the N-th byte received arrives as 0xFF), hangup=N,\n"
    "        read-drop=N, read-drop-from=N, read-corrupt=N, read-flip=N (the N-th SPI read\n"
    "        answer: its last byte dropped, its address echo or its first flash byte inverted),\n"
    "        stuck=ADDRESS (a flash byte that cannot be programmed),\n"
    "        pull-after-erase=N (the module is unplugged once it answered its N-th sector\n"
    "        erase; --replug-ms N plugs in a new one N ms later),\n"
    "        noise=RATE[:SEED] (each byte programmed or read back has one bit flipped at RATE,\n"
    "        0 < RATE <= 1; the same SEED flips the same bits)\n";

}  // namespace zelmo
