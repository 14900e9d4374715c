/*
 * Reads a module's flash over the serial port and turns it into a file table, WAV files, a raw
 * image or a comparison with a layout plan. The table comes first: each entry is judged against
 * it, and the entries that pass decide both what extraction reads and where the used flash ends.
 * No state is kept between calls, so the caller hands the table on. Errors travel in the returned
 * structs, next to whatever was gathered before them.
 */
#include "core/download/module_reader.h"

#include <algorithm>
#include <cstdio>

#include "core/download/file_table.h"
#include "core/download/wav_writer.h"

namespace pellrun {

namespace {

// Progress of one read as part of a larger whole.
FlashReadOptions PartOf(const FlashReadOptions& options, std::uint64_t before,
                        std::uint64_t total) {
    // The callback keeps a reference to `options`, so `options` must outlive the returned copy.
    // The read's own total is ignored: with 3000 bytes before it and 10000 in all, 500 bytes done
    // are reported as 3500 of 10000.
    FlashReadOptions part = options;
    if (options.progress)
        part.progress = [&options, before, total](std::uint32_t done, std::uint32_t) {
            options.progress(static_cast<std::uint32_t>(before + done),
                             static_cast<std::uint32_t>(total));
        };
    return part;
}

}  // namespace

TableRead ReadModuleTable(SerialPort& port, const FlashReadOptions& options) {
    TableRead result;
    FlashReadResult header = ReadFlash(port, kFileTableAddress, kTableHeaderBytes, options);
    if (!header.link) return {header.link, header.failedAddress, {}};
    result.table = DecodeFileTable(header.bytes);
    if (result.table.count == 0) return result;
    const std::uint32_t entryBytes =
        kTableEntryBytes * static_cast<std::uint32_t>(result.table.count);
    FlashReadResult entries = ReadFlash(port, kFirstEntryAddress, entryBytes, options);
    // The header's table goes back with the failure, so the entry count is still known when the
    // entries could not be read.
    if (!entries.link) return {entries.link, entries.failedAddress, result.table};
    // The second decoding needs header and entries as one run of bytes; the first served only to
    // learn the count.
    std::vector<std::uint8_t> all = std::move(header.bytes);
    all.insert(all.end(), entries.bytes.begin(), entries.bytes.end());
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

ExtractResult ExtractRecordings(
    SerialPort& port, const FileTable& table, const std::filesystem::path& folder,
    const FlashReadOptions& options,
    const std::function<void(const TableEntry&, const std::filesystem::path&)>& wrote) {
    ExtractResult result;
    std::uint64_t total = 0;
    // Summed beforehand with the same test as the loop below, so that progress ends exactly at the
    // total.
    for (const TableEntry& entry : table.entries)
        if (EntryUsable(table, entry)) total += EntryBytes(entry);
    std::uint64_t before = 0;
    for (const TableEntry& entry : table.entries) {
        if (!EntryUsable(table, entry)) {
            result.skipped.push_back(entry.number);
            continue;
        }
        FlashReadResult audio =
            ReadFlash(port, entry.start, EntryBytes(entry), PartOf(options, before, total));
        if (!audio.link) {
            result.link = audio.link;
            result.failedAddress = audio.failedAddress;
            return result;
        }
        const auto path = folder / RecordingFileName(entry.number);
        result.fileError = WriteWavFile(path, entry.formatCode, audio.bytes);
        // A recording enters `written` and is announced only after its file succeeded; earlier
        // files stay on disk and listed.
        if (!result.fileError.empty()) return result;
        result.written.push_back(entry.number);
        if (wrote) wrote(entry, path);
        before += EntryBytes(entry);
    }
    return result;
}

FlashReadResult DumpFlash(SerialPort& port, std::uint32_t length, const FlashReadOptions& options) {
    length = std::min(length, kFlashSize);
    FlashReadResult result = ReadFlash(port, 0, length, options);
    // After a failed read the size is still `length`, so only the link result tells padding from
    // data that was read.
    result.bytes.resize(length, 0xFF);
    return result;
}

FolderComparison CompareWithPlan(SerialPort& port, const LayoutPlan& plan, VerifyMode mode,
                                 const FlashReadOptions& options) {
    FolderComparison result;
    const FlashImage image = BuildFlashImage(plan);
    if (!image.ok()) {
        result.fileError = image.error;
        return result;
    }
    result.verify = VerifyModule(port, plan, image.bytes, mode, options);
    // Runs before the difference is looked at, because the second reading may change the result.
    if (result.verify.link.ok()) ConfirmDifferences(port, plan, result.verify, options.stop);
    if (!result.verify.comparison.differs) return result;
    const std::uint32_t address = result.verify.comparison.firstDifference;
    result.owner = OwnerOf(plan, address);
    if (const PlannedRow* row = RowWriting(plan, address)) result.recording = row->number;
    return result;
}

}  // namespace pellrun
