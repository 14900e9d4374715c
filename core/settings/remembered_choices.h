// What the operator chose last time, kept in settings.ini in a section of our own ("Pellrun")
// beside the completion counter's section DATA: the connect dialog's port and options, the last
// recording folder, the verification choice, the trace file and the conversion's folder.
#pragma once

#include <string>

namespace pellrun {

inline constexpr const char* kRememberedSection = "Pellrun";

struct RememberedChoices {
    std::string port;           // the connect dialog's port field, as typed or chosen
    bool lowSpeed = false;      // "低速"
    bool noHandshake = false;   // "无握手"
    std::string folder;         // the last recording folder (the OS's path bytes)
    std::string verification;   // "quick", "full" or "off"; empty until chosen once
    std::string traceFile;      // the support trace's file, chosen once in the window
    std::string convertFolder;  // the folder the window last converted recordings into
};

// The remembered choices; a missing file, section or key keeps that member's default.
RememberedChoices LoadRememberedChoices(const std::string& settingsPath);

// Writes every member, creating the file and its folder when needed; other lines (the counter
// among them) stay as they are. False when the file could not be written.
bool SaveRememberedChoices(const std::string& settingsPath, const RememberedChoices& choices);

// One remembered text of the section by its key; empty when it is missing.
std::string ReadRememberedText(const std::string& settingsPath, const char* key);
// Writes one remembered text, quoted so that blanks at either end survive the reader's trimming,
// creating the file and its folder when needed. False when the file could not be written.
bool WriteRememberedText(const std::string& settingsPath, const char* key,
                         const std::string& value);

// Changes one remembered choice: loads, lets `change` edit, saves.
template <typename Change>
bool UpdateRememberedChoices(const std::string& settingsPath, Change change) {
    RememberedChoices choices = LoadRememberedChoices(settingsPath);
    change(choices);
    return SaveRememberedChoices(settingsPath, choices);
}

}  // namespace pellrun
