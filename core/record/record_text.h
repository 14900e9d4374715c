// Text as the record stores it: UTF-8 without NUL, which a PostgreSQL server insists on. Text
// that is not UTF-8 (a folder named in GBK, as Chinese Windows names them; an operator name with
// a stray byte) is read in the system's encoding where that is not UTF-8 (GBK on a Chinese
// Windows), and whatever still cannot be read becomes U+FFFD, so that one odd name can never
// make a row unstorable.
#pragma once

#include <string>
#include <string_view>

namespace pellrun {

std::string RecordText(std::string_view text);

// Every byte sequence is well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF) and holds no NUL.
bool IsRecordText(std::string_view text);

}  // namespace pellrun
