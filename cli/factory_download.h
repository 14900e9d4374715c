// `download` with several ports, or with the hands-free exchange: one engine per port, all at
// once, from one listing of the folder.
#pragma once

#include <string>
#include <vector>

#include "core/download/verify_mode.h"

namespace pellrun::cli {

struct FactoryDownloadOptions {
    std::vector<std::string> ports;
    std::string folder;
    bool lowSpeed = false;
    bool autoExchange = false;
    int modules = 0;                        // per port; 0 with autoExchange: until stopped
    VerifyMode verify = VerifyMode::Quick;  // how each module is read back
    bool skipRefused = false;  // leave the numbers of files that cannot be written empty
};

// The reason the options cannot run (a usage error), or empty.
std::string FactoryUsageError(const FactoryDownloadOptions& options, bool noHandshake, bool play,
                              int waitSeconds);

// Checks the folder once for every port (exit 3 and the list of what is refused, before any port
// is opened), then runs to the end; the exit code: 0 every module on every port done, else the
// worst code.
int RunFactoryDownload(const FactoryDownloadOptions& options);

}  // namespace pellrun::cli
