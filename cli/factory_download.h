// `download` with several ports, or with the hands-free exchange: one engine per port, all at
// once, from one listing of the folder.
#pragma once

#include <string>
#include <vector>

namespace pellrun::cli {

struct FactoryDownloadOptions {
    std::vector<std::string> ports;
    std::string folder;
    bool lowSpeed = false;
    bool autoExchange = false;
    int modules = 0;  // per port; 0 with autoExchange: until stopped
};

// The reason the options cannot run (a usage error), or empty.
std::string FactoryUsageError(const FactoryDownloadOptions& options, bool noHandshake, bool play);

// Runs to the end; the exit code: 0 every module on every port done, else the worst code.
int RunFactoryDownload(const FactoryDownloadOptions& options);

}  // namespace pellrun::cli
