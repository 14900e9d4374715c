// JSON strings for the commands that print JSON: the core's escaper, which the production
// record's export uses too.
#pragma once

#include "core/format/json_string.h"

namespace pellrun::cli {

using pellrun::JsonString;

}  // namespace pellrun::cli
