#include "win32/app.h"

#include <vector>

#include "core/settings/counter.h"
#include "win32/win32_api.h"

namespace pellrun::win32 {

void InitControls() {
    const INITCOMMONCONTROLSEX controls{
        sizeof(INITCOMMONCONTROLSEX),
        ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
}

std::string WindowSettingsPath() {
    return SettingsFilePath(GetExeDirectory());
}

namespace {

// A command number of 32768 and up; 0 (none) for anything else.
int CommandNumber(const std::wstring& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return 0;
    const int number = std::stoi(text);
    return number >= 32768 ? number : 0;
}

// The words of `commandLine` as Windows splits them; the program's name in front keeps the first
// word from being taken as one.
std::vector<std::wstring> Words(const std::wstring& commandLine) {
    int count = 0;
    const std::wstring whole = L"pellrun.exe " + commandLine;
    wchar_t** words = CommandLineToArgvW(whole.c_str(), &count);
    if (words == nullptr) return {};
    std::vector<std::wstring> split(words + 1, words + count);
    LocalFree(words);
    return split;
}

}  // namespace

StartArguments ParseStartArguments(const std::wstring& commandLine) {
    StartArguments arguments;
    const std::vector<std::wstring> words = Words(commandLine);
    for (size_t i = 0; i < words.size(); ++i) {
        const bool valueFollows = i + 1 < words.size();
        if (words[i] == L"--version")
            arguments.version = true;
        else if (words[i] == L"--check-window")
            arguments.checkWindow = true;
        else if (words[i] == L"--command" && valueFollows)
            arguments.command = CommandNumber(words[++i]);
        else if (words[i] == L"--job" && valueFollows)
            arguments.job = words[++i];
    }
    return arguments;
}

}  // namespace pellrun::win32
