// The exit codes of every pellrun-cli command.
#pragma once

namespace pellrun::cli {

inline constexpr int kExitOk = 0;            // every module done (and checked), or the job done
inline constexpr int kExitFailed = 1;        // anything else that failed (an output file, ...)
inline constexpr int kExitUsage = 2;         // the command line is wrong
inline constexpr int kExitRefused = 3;       // refused before anything was written
inline constexpr int kExitLinkFailed = 4;    // port, line or module failed
inline constexpr int kExitDifference = 5;    // the module's contents differ from what was written
inline constexpr int kExitSignalBase = 128;  // + SIGINT (130), SIGTERM (143), SIGHUP (129)

inline constexpr const char* kExitCodesHelp =
    "Exit codes:\n"
    "  0    every module done (downloads: written and verified)\n"
    "  1    another failure (for example an output file that cannot be written)\n"
    "  2    usage error\n"
    "  3    refused before anything was written (empty folder, more than 255 files, too large\n"
    "       for the module, files that cannot be downloaded without --skip-refused)\n"
    "  4    the link failed (port cannot be opened, line lost, write failed, no module answered\n"
    "       within --wait SECONDS, a configuration write whose read-back got no answer)\n"
    "  5    verification found a difference between the module and what was written (verify:\n"
    "       the module differs from the folder; config/channels read, list, extract, dump:\n"
    "       what the module holds is erased or not valid)\n"
    "  130, 143, 129   stopped by SIGINT, SIGTERM or SIGHUP (as \"下载停止\": the module is left\n"
    "       incomplete and says so)\n";

}  // namespace pellrun::cli
