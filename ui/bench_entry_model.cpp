#include "ui/bench_entry_model.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/settings/private_profile.h"

namespace pellrun::ui {

namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

BenchEntryModel::BenchEntryModel(std::string settingsPath, BenchRecordQueries queries)
    : settingsPath_(std::move(settingsPath)), queries_(std::move(queries)) {
    if (!settingsPath_.empty()) entry_ = LoadBenchEntry(settingsPath_);
    RecountBatch();
}

void BenchEntryModel::SetQueries(BenchRecordQueries queries) {
    queries_ = std::move(queries);
    RecountBatch();
}

bool BenchEntryModel::SetEntry(BenchEntry entry) {
    entry.operatorName = Trimmed(entry.operatorName);
    entry.batch = Trimmed(entry.batch);
    entry.target = std::max(entry.target, 0);
    if (HoldsControlCharacter(entry.operatorName) || HoldsControlCharacter(entry.batch)) {
        refusal_ = kControlCharacterRefusal;
        return false;
    }
    if (!settingsPath_.empty() && !SaveBenchEntry(settingsPath_, entry)) {
        refusal_ = kEntryNotSavedRefusal;
        return false;
    }
    refusal_.clear();
    if (entry.batch != entry_.batch) done_.reset();
    entry_ = std::move(entry);
    Notify();
    RecountBatch();
    return true;
}

std::optional<int> BenchEntryModel::ParseTarget(const std::string& text) {
    const std::string digits = Trimmed(text);
    if (digits.empty()) return 0;
    int target = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), target);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (target < 1 || target > kMaxTarget) return std::nullopt;
    return target;
}

void BenchEntryModel::RecountBatch() {
    if (queries_.countBatch && !entry_.batch.empty()) queries_.countBatch(entry_.batch);
}

void BenchEntryModel::BatchCounted(const std::string& batch, std::optional<std::int64_t> done) {
    if (batch != entry_.batch) return;
    done_ = done;
    Notify();
}

std::string BenchEntryModel::StatusText() const {
    std::vector<std::string> parts;
    if (!entry_.operatorName.empty()) parts.push_back("操作员：" + entry_.operatorName);
    if (!entry_.batch.empty()) parts.push_back("批次：" + entry_.batch);
    if (done_) parts.push_back(BatchProgressText(*done_, entry_.target));
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "　") + part;
    return text;
}

void BenchEntryModel::ScanSerial(const std::string& text, int slot) {
    const std::string serial = Trimmed(text);
    if (HoldsControlCharacter(serial)) return;
    {
        std::lock_guard lock(serialMutex_);
        pendingSerials_[slot] = serial;
        for (const auto& [other, held] : pendingSerials_)
            if (other != slot && !serial.empty() && held == serial)
                warning_ = SerialScannedTwiceText(serial, other);
    }
    Notify();
    if (!serial.empty() && queries_.lookUpSerial) queries_.lookUpSerial(entry_.batch, serial);
}

void BenchEntryModel::SerialLookedUp(const std::string& batch, const std::string& serial,
                                     std::optional<std::int64_t> row) {
    if (!row || batch != entry_.batch) return;
    warning_ = SerialWrittenTwiceText(serial, *row);
    Notify();
}

std::string BenchEntryModel::TakeWarning() {
    return std::exchange(warning_, std::string());
}

std::string BenchEntryModel::PendingSerial(int slot) const {
    std::lock_guard lock(serialMutex_);
    const auto held = pendingSerials_.find(slot);
    return held != pendingSerials_.end() ? held->second : std::string();
}

std::string BenchEntryModel::TakeSerial(int slot) {
    std::lock_guard lock(serialMutex_);
    const auto held = pendingSerials_.find(slot);
    if (held == pendingSerials_.end()) return {};
    std::string serial = std::move(held->second);
    pendingSerials_.erase(held);
    return serial;
}

void BenchEntryModel::ForgetSocketSerials() {
    {
        std::lock_guard lock(serialMutex_);
        std::erase_if(pendingSerials_,
                      [](const auto& held) { return held.first != kWindowSerial; });
    }
    Notify();
}

void BenchEntryModel::Notify() {
    for (const auto& observer : observers_)
        observer();
}

std::string SerialScannedTwiceText(const std::string& serial, int otherSlot) {
    if (otherSlot == BenchEntryModel::kWindowSerial)
        return "序列号 " + serial + " 已扫入主窗口的序列号栏";
    return "序列号 " + serial + " 已扫给第 " + std::to_string(otherSlot) + " 路的模块";
}

}  // namespace pellrun::ui
