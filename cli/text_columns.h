// Columns of a terminal table whose cells may hold Chinese text: a terminal gives a CJK (wide)
// character two columns and a combining mark none, so cells are padded by what they show, not by
// their bytes.
#pragma once

#include <string>
#include <string_view>

namespace pellrun::cli {

// The columns `utf8` takes on a terminal. A byte that is not valid UTF-8 counts as one column.
int DisplayWidth(std::string_view utf8);

// `text` as a terminal may show it: every control character (C0, DEL, C1) and every byte that is
// not UTF-8 written as \xNN, so a file name can neither move the cursor nor change the screen.
std::string TerminalSafe(std::string_view text);

// `utf8` followed by spaces up to `columns` (unchanged when it is already as wide or wider).
std::string PadToWidth(std::string_view utf8, int columns);

}  // namespace pellrun::cli
