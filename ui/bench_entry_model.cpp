#include "ui/bench_entry_model.h"

#include <algorithm>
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
    if (HoldsControlCharacter(entry.operatorName) || HoldsControlCharacter(entry.batch))
        return false;
    if (!settingsPath_.empty() && !SaveBenchEntry(settingsPath_, entry)) return false;
    if (entry.batch != entry_.batch) done_.reset();
    entry_ = std::move(entry);
    Notify();
    RecountBatch();
    return true;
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

void BenchEntryModel::ScanSerial(const std::string& text) {
    const std::string serial = Trimmed(text);
    if (HoldsControlCharacter(serial)) return;
    {
        std::lock_guard lock(serialMutex_);
        pendingSerial_ = serial;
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

std::string BenchEntryModel::PendingSerial() const {
    std::lock_guard lock(serialMutex_);
    return pendingSerial_;
}

std::string BenchEntryModel::TakeSerial() {
    std::lock_guard lock(serialMutex_);
    return std::exchange(pendingSerial_, std::string());
}

void BenchEntryModel::Notify() {
    for (const auto& observer : observers_)
        observer();
}

}  // namespace pellrun::ui
