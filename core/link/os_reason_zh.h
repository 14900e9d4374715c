// The OS's reasons in Chinese, for operator texts: every message box and status line names why
// the system refused in the operator's language, whatever locale the program runs under.
#pragma once

#include <string>

namespace pellrun {

// The reason for an errno value: the system's own Chinese text where a zh_CN locale is
// installed, otherwise ours for the common values, otherwise the system's text as it stands.
std::string ChineseErrnoText(int number);

// `text` with every reason the C library gives (strerror / std::error_code, in the C locale or
// the current one) replaced by its Chinese text; everything else is left as it is.
std::string ChineseOsReasons(const std::string& text);

}  // namespace pellrun
