// The core and the window model speak UTF-8; the Win32 views speak UTF-16.
#pragma once

#include <string>

namespace pellrun::win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

}  // namespace pellrun::win32
