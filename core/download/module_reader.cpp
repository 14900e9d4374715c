#include "core/download/module_reader.h"

#include <algorithm>
#include <cstdio>

#include "core/download/file_table.h"
#include "core/download/wav_writer.h"

namespace pellrun {

namespace {

// Keeps every byte read, range after range.
class KeepingSink : public ReadBackSink {
  public:
    std::string Take(std::size_t, std::uint32_t, std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return {};
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

FlashReadResult ReadRanges(SerialPort& port, std::span<const FlashRange> ranges,
                           const FlashReadOptions& options) {
    KeepingSink sink;
    const ReadBackResult read = ReadBack(port, ranges, sink, options);
    FlashReadResult result;
    result.link = read.link;
    result.failedAddress = read.failedAddress;
    result.bytes = std::move(sink.Bytes());
    return result;
}

}  // namespace

// The header's count decides how many entries follow, so the table is two reads; only the
// entries' read reports progress.
TableRead ReadModuleTable(SerialPort& port, const FlashReadOptions& options) {
    TableRead result;
    FlashReadOptions headerOptions = options;
    headerOptions.progress = nullptr;
    const FlashRange header{kFileTableAddress, kTableHeaderBytes};
    FlashReadResult headerRead = ReadRanges(port, {&header, 1}, headerOptions);
    if (!headerRead.link) return {headerRead.link, headerRead.failedAddress, {}};
    result.table = DecodeFileTable(headerRead.bytes);
    if (result.table.count == 0) return result;
    const FlashRange entries{kFirstEntryAddress,
                             kTableEntryBytes * static_cast<std::uint32_t>(result.table.count)};
    FlashReadResult entriesRead = ReadRanges(port, {&entries, 1}, options);
    if (!entriesRead.link) return {entriesRead.link, entriesRead.failedAddress, result.table};
    std::vector<std::uint8_t> all = std::move(headerRead.bytes);
    all.insert(all.end(), entriesRead.bytes.begin(), entriesRead.bytes.end());
    result.table = DecodeFileTable(all);
    return result;
}

// The first failing check names the state, so addresses are judged only once the check byte, the
// copies and the format code have passed. An entry with end equal to start passes and counts as 0
// bytes.
EntryState JudgeEntry(const FileTable& table, const TableEntry& entry) {
    if (entry.erased) return EntryState::Empty;
    if (!entry.checkOk) return EntryState::CheckWrong;
    if (!entry.copiesAgree) return EntryState::CopiesDiffer;
    if (!FormatForCode(entry.formatCode)) return EntryState::UnknownFormat;
    if (entry.end > kFlashEndLimit) return EntryState::EndBeyondFlash;
    if (entry.end < entry.start) return EntryState::EndBeforeStart;
    if (entry.start < AudioStart(table.count)) return EntryState::StartInTable;
    return EntryState::Ok;
}

std::uint32_t EntryBytes(const TableEntry& entry) {
    return entry.end > entry.start ? entry.end - entry.start : 0;
}

std::uint32_t UsedEnd(const FileTable& table) {
    std::uint32_t end =
        kFirstEntryAddress + kTableEntryBytes * static_cast<std::uint32_t>(table.count);
    // Unusable entries are left out, as a garbled end address would otherwise stretch the used
    // range.
    for (const TableEntry& entry : table.entries)
        if (EntryUsable(table, entry)) end = std::max(end, entry.end);
    return end;
}

std::string RecordingFileName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.wav", number);
    return name;
}

namespace {

// Writes each recording as a WAV file once all its audio has been read.
class ExtractingSink : public ReadBackSink {
  public:
    ExtractingSink(
        std::vector<TableEntry> entries, const std::filesystem::path& folder, ExtractResult& result,
        const std::function<void(const TableEntry&, const std::filesystem::path&)>& wrote)
        : entries_(std::move(entries)), folder_(folder), result_(result), wrote_(wrote) {}

    std::string Take(std::size_t range, std::uint32_t,
                     std::span<const std::uint8_t> bytes) override {
        audio_.insert(audio_.end(), bytes.begin(), bytes.end());
        const TableEntry& entry = entries_[range];
        if (audio_.size() < EntryBytes(entry)) return {};
        const auto path = folder_ / RecordingFileName(entry.number);
        std::string error = WriteWavFile(path, entry.formatCode, audio_);
        audio_.clear();
        if (!error.empty()) return error;
        result_.written.push_back(entry.number);
        if (wrote_) wrote_(entry, path);
        return {};
    }

  private:
    std::vector<TableEntry> entries_;
    const std::filesystem::path& folder_;
    ExtractResult& result_;
    const std::function<void(const TableEntry&, const std::filesystem::path&)>& wrote_;
    std::vector<std::uint8_t> audio_;
};

}  // namespace

ExtractResult ExtractRecordings(
    SerialPort& port, const FileTable& table, const std::filesystem::path& folder,
    const FlashReadOptions& options,
    const std::function<void(const TableEntry&, const std::filesystem::path&)>& wrote) {
    ExtractResult result;
    std::vector<TableEntry> usable;
    std::vector<FlashRange> ranges;
    for (const TableEntry& entry : table.entries) {
        if (!EntryUsable(table, entry)) {
            result.skipped.push_back(entry.number);
            continue;
        }
        usable.push_back(entry);
        ranges.push_back({entry.start, EntryBytes(entry)});
    }
    ExtractingSink sink(std::move(usable), folder, result, wrote);
    const ReadBackResult read = ReadBack(port, ranges, sink, options);
    result.link = read.link;
    result.failedAddress = read.failedAddress;
    result.fileError = read.sinkError;
    return result;
}

FlashReadResult ReadRecording(SerialPort& port, const TableEntry& entry,
                              const FlashReadOptions& options) {
    const FlashRange audio{entry.start, EntryBytes(entry)};
    return ReadRanges(port, {&audio, 1}, options);
}

FlashReadResult DumpFlash(SerialPort& port, std::uint32_t length, const FlashReadOptions& options) {
    length = std::min(length, kFlashSize);
    const FlashRange all{0, length};
    FlashReadResult result = ReadRanges(port, {&all, 1}, options);
    result.bytes.resize(length, 0xFF);
    return result;
}

FolderComparison CompareWithPlan(SerialPort& port, const LayoutPlan& plan, VerifyMode mode,
                                 const FlashReadOptions& options) {
    FolderComparison result;
    const FlashImage image = BuildFlashImage(plan);
    if (!image.ok()) {
        result.file = image.file;
        result.fileError = image.error;
        return result;
    }
    result.verify = VerifyModule(port, plan, image.bytes, mode, options);
    if (result.verify.link.ok()) ConfirmDifferences(port, plan, result.verify, options.stop);
    if (!result.verify.comparison.differs) return result;
    const std::uint32_t address = result.verify.comparison.firstDifference;
    result.owner = OwnerOf(plan, address);
    if (const PlannedRow* row = RowWriting(plan, address)) result.recording = row->number;
    return result;
}

}  // namespace pellrun
