// What the operator enters at the bench and every record row of the bench's downloads carries:
// who runs it and which batch (or 工单), with how many modules the batch is to make. Kept in
// settings.ini's own section beside the remembered choices, so the window and the record read
// one entry.
#pragma once

#include <cstdint>
#include <string>

namespace pellrun {

struct BenchEntry {
    std::string operatorName;
    std::string batch;
    int target = 0;  // modules the batch is to make; 0: none given
};

// The entry as last saved; missing keys leave their member empty (0).
BenchEntry LoadBenchEntry(const std::string& settingsPath);

// Saves all three, or nothing when a text holds a control character (an operator kept with
// another batch's name would mislabel rows). False when refused or the file cannot be written.
bool SaveBenchEntry(const std::string& settingsPath, const BenchEntry& entry);

// "本批 312 / 500", or "本批 312" without a target.
std::string BatchProgressText(std::int64_t done, int target);

// "序列号 SN-0042 在本批已写过（记录 418）": the warning before a module is written twice.
std::string SerialWrittenTwiceText(const std::string& serial, std::int64_t earlierRow);

}  // namespace pellrun
