#include "cli/commands.h"

namespace pellrun::cli {

void AddConfigCommands(CLI::App&) {}

}  // namespace pellrun::cli
