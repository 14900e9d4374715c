#include "core/settings/bench_entry.h"

#include <charconv>

#include "core/settings/private_profile.h"
#include "core/settings/remembered_choices.h"

namespace pellrun {

namespace {

constexpr const char* kOperatorKey = "RecordOperator";
constexpr const char* kBatchKey = "RecordBatch";
constexpr const char* kTargetKey = "RecordBatchTarget";

int TargetOf(const std::string& text) {
    int target = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), target);
    return error == std::errc() && end == text.data() + text.size() && target > 0 ? target : 0;
}

}  // namespace

BenchEntry LoadBenchEntry(const std::string& settingsPath) {
    return {ReadRememberedText(settingsPath, kOperatorKey),
            ReadRememberedText(settingsPath, kBatchKey),
            TargetOf(ReadRememberedText(settingsPath, kTargetKey))};
}

bool SaveBenchEntry(const std::string& settingsPath, const BenchEntry& entry) {
    if (HoldsControlCharacter(entry.operatorName) || HoldsControlCharacter(entry.batch))
        return false;
    return WriteRememberedText(settingsPath, kOperatorKey, entry.operatorName) &&
           WriteRememberedText(settingsPath, kBatchKey, entry.batch) &&
           WriteRememberedText(settingsPath, kTargetKey,
                               entry.target > 0 ? std::to_string(entry.target) : "");
}

std::string BatchProgressText(std::int64_t done, int target) {
    std::string text = "本批 " + std::to_string(done);
    if (target > 0) text += " / " + std::to_string(target);
    return text;
}

std::string SerialWrittenTwiceText(const std::string& serial, std::int64_t earlierRow) {
    return "序列号 " + serial + " 在本批已写过（记录 " + std::to_string(earlierRow) + "）";
}

}  // namespace pellrun
