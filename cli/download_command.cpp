#include "cli/commands.h"

namespace pellrun::cli {

void AddDownloadCommand(CLI::App&) {}

}  // namespace pellrun::cli
