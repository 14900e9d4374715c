#include "core/settings/remembered_choices.h"

#include <filesystem>
#include <optional>

#include "core/settings/private_profile.h"

namespace pellrun {
namespace {

// Loading and saving share these names; renaming one leaves the value stored under the old name
// unread.
constexpr const char* kPort = "Port";
constexpr const char* kLowSpeed = "LowSpeed";
constexpr const char* kNoHandshake = "NoHandshake";
constexpr const char* kFolder = "Folder";
constexpr const char* kVerification = "Verification";
constexpr const char* kTraceFile = "TraceFile";
constexpr const char* kConvertFolder = "ConvertFolder";

void ReadText(const std::string& path, const char* key, std::string& member) {
    if (auto value = ReadProfileString(path, kRememberedSection, key)) member = std::move(*value);
}

// Only "1" means true; "true" or "yes" reads as false. A missing entry leaves the member alone.
void ReadFlag(const std::string& path, const char* key, bool& member) {
    if (auto value = ReadProfileString(path, kRememberedSection, key)) member = *value == "1";
}

// Quoted, so that blanks at either end of a path survive the reader's trimming.
bool WriteText(const std::string& path, const char* key, const std::string& value) {
    // The reader removes one outer pair only, so a value that itself contains quotes comes back
    // unchanged.
    return WriteProfileString(path, kRememberedSection, key, "\"" + value + "\"").ok;
}

bool WriteFlag(const std::string& path, const char* key, bool value) {
    return WriteProfileString(path, kRememberedSection, key, value ? "1" : "0").ok;
}

}  // namespace

RememberedChoices LoadRememberedChoices(const std::string& settingsPath) {
    RememberedChoices choices;
    ReadText(settingsPath, kPort, choices.port);
    ReadFlag(settingsPath, kLowSpeed, choices.lowSpeed);
    ReadFlag(settingsPath, kNoHandshake, choices.noHandshake);
    ReadText(settingsPath, kFolder, choices.folder);
    ReadText(settingsPath, kVerification, choices.verification);
    ReadText(settingsPath, kTraceFile, choices.traceFile);
    ReadText(settingsPath, kConvertFolder, choices.convertFolder);
    return choices;
}

bool SaveRememberedChoices(const std::string& settingsPath, const RememberedChoices& choices) {
    // A folder that could not be created shows up as a failed write below.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path(), ignored);
    // Stops at the first failure; entries written before it stay in the file.
    return WriteText(settingsPath, kPort, choices.port) &&
           WriteFlag(settingsPath, kLowSpeed, choices.lowSpeed) &&
           WriteFlag(settingsPath, kNoHandshake, choices.noHandshake) &&
           WriteText(settingsPath, kFolder, choices.folder) &&
           WriteText(settingsPath, kVerification, choices.verification) &&
           WriteText(settingsPath, kTraceFile, choices.traceFile) &&
           // Written once a conversion has chosen it: files without a conversion stay as they were.
           (choices.convertFolder.empty() ||
            WriteText(settingsPath, kConvertFolder, choices.convertFolder));
}

std::string ReadRememberedText(const std::string& settingsPath, const char* key) {
    return ReadProfileString(settingsPath, kRememberedSection, key).value_or(std::string());
}

bool WriteRememberedText(const std::string& settingsPath, const char* key,
                         const std::string& value) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path(), ignored);
    return WriteProfileString(settingsPath, kRememberedSection, key, "\"" + value + "\"").ok;
}

}  // namespace pellrun
