// Columns of a terminal table whose cells may hold Chinese text: a terminal gives a CJK (wide)
// character two columns and a combining mark none, so cells are padded by what they show, not by
// their bytes.
#pragma once

#include <string>
#include <string_view>

namespace pellrun::cli {

// The columns `utf8` takes on a terminal. A byte that is not valid UTF-8 counts as one column.
int DisplayWidth(std::string_view utf8);

// `utf8` followed by spaces up to `columns` (unchanged when it is already as wide or wider).
std::string PadToWidth(std::string_view utf8, int columns);

}  // namespace pellrun::cli
