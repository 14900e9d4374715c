#include "core/download/flash_reader.h"

#include <algorithm>

#include "core/download/file_table.h"
#include "core/link/frames.h"
#include "core/link/module_commands.h"

namespace pellrun {

namespace {

// High byte first: 00 12 34 gives 0x001234. The span must hold at least three bytes.
std::uint32_t Address24(std::span<const std::uint8_t> bytes) {
    return std::uint32_t{bytes[0]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[2];
}

bool AllErased(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// An entry copy keeps its check byte last, over the seven bytes before it.
bool CheckByteRight(std::span<const std::uint8_t> record) {
    return Sum8(record.first(7)) == record[7];
}

// The header is the other way round from an entry: its check byte comes first and covers the seven
// bytes after it.
bool HeaderCheckRight(std::span<const std::uint8_t> record) {
    return Sum8(record.subspan(1, 7)) == record[0];
}

// Addresses and format come from the first copy even when the copies differ or the check fails, so
// ok() has to be consulted before they are used. An erased entry decodes as format 255 with both
// addresses 0xFFFFFF.
TableEntry DecodeEntry(int index, std::span<const std::uint8_t, 16> both) {
    const auto first = std::span<const std::uint8_t>(both).first(8);
    const auto second = std::span<const std::uint8_t>(both).subspan(8, 8);
    TableEntry entry;
    entry.number = index + 1;
    entry.formatCode = first[0];
    entry.start = Address24(first.subspan(1, 3));
    entry.end = Address24(first.subspan(4, 3));
    entry.copiesAgree = std::equal(first.begin(), first.end(), second.begin());
    entry.checkOk = CheckByteRight(first);
    entry.erased = AllErased(both);
    return entry;
}

}  // namespace

FileTable DecodeFileTable(std::span<const std::uint8_t> bytes) {
    FileTable table;
    // Too few bytes for a header gives the default table: count 0 and no entries.
    if (bytes.size() < kTableHeaderBytes) return table;
    const auto first = bytes.first(8);
    const auto second = bytes.subspan(8, 8);
    table.headerErased = AllErased(bytes.first(kTableHeaderBytes));
    const bool copiesAgree = std::equal(first.begin(), first.end(), second.begin());
    table.headerOk = copiesAgree && HeaderCheckRight(first);
    // One good copy is enough to learn the count, so entries can be decoded even when headerOk is
    // false.
    if (HeaderCheckRight(first))
        table.count = first[1];
    else if (HeaderCheckRight(second))
        table.count = second[1];
    for (int n = 0; n < table.count; ++n) {
        const std::size_t at = kTableHeaderBytes + kTableEntryBytes * static_cast<std::size_t>(n);
        // The count comes from the module and may exceed what was read: 48 bytes with a count of 5
        // give two entries, so entries.size() can be less than count.
        if (at + kTableEntryBytes > bytes.size()) break;
        table.entries.push_back(DecodeEntry(n, bytes.subspan(at).first<16>()));
    }
    return table;
}

namespace {

bool StopAsked(const FlashReadOptions& options) {
    return options.stop && options.stop->load() == 1;
}

bool WorthAskingAgain(const LinkResult& result) {
    return result.error == LinkError::TimedOut || result.error == LinkError::Garbled;
}

}  // namespace

FlashReadResult ReadFlash(SerialPort& port, std::uint32_t address, std::uint32_t length,
                          const FlashReadOptions& options) {
    FlashReadResult result;
    result.bytes.reserve(length);
    if (options.progress) options.progress(0, length);
    for (std::uint32_t done = 0; done < length;) {
        const std::uint32_t at = address + done;
        if (StopAsked(options)) {
            result.link = LinkResult::Fail(LinkError::Stopped);
            result.failedAddress = at;
            return result;
        }
        const std::uint32_t count = std::min(kMaxReadChunk, length - done);
        ReadAnswer read = ReadFlashFrame(port, at, count, kFlashReadWait, options.stop);
        for (int retry = 0; retry < options.retries && WorthAskingAgain(read.link); ++retry) {
            port.PurgeComPort();  // a late tail of the failed answer must not start the next one
            if (options.retried) ++*options.retried;
            read = ReadFlashFrame(port, at, count, kFlashReadWait, options.stop);
        }
        if (!read.link) {
            result.link = read.link;
            result.failedAddress = at;
            return result;
        }
        const std::span<const std::uint8_t> data = read.Data();
        result.bytes.insert(result.bytes.end(), data.begin(), data.end());
        done += count;
        if (options.progress) options.progress(done, length);
    }
    return result;
}

ReadBackResult ReadBack(SerialPort& port, std::span<const FlashRange> ranges, ReadBackSink& sink,
                        const FlashReadOptions& options) {
    std::uint64_t total = 0;
    for (const FlashRange& range : ranges)
        total += range.length;
    std::uint64_t before = 0;  // bytes of the earlier pieces
    FlashReadOptions pieceOptions = options;
    if (options.progress) {
        options.progress(0, static_cast<std::uint32_t>(total));
        pieceOptions.progress = [&](std::uint32_t done, std::uint32_t) {
            if (done > 0)
                options.progress(static_cast<std::uint32_t>(before + done),
                                 static_cast<std::uint32_t>(total));
        };
    }
    ReadBackResult result;
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        const FlashRange& range = ranges[index];
        // An empty range is handed over as one empty piece, so the sink sees every range.
        for (std::uint32_t done = 0; done == 0 || done < range.length; done += kReadPieceBytes) {
            const FlashRange piece{range.address + done,
                                   std::min(kReadPieceBytes, range.length - done)};
            result.sinkError = sink.Expect(index, piece);
            if (!result.sinkError.empty()) return result;
            const FlashReadResult read = ReadFlash(port, piece.address, piece.length, pieceOptions);
            if (!read.link.ok()) {
                result.link = read.link;
                result.failedAddress = read.failedAddress;
                return result;
            }
            result.sinkError = sink.Take(index, piece.address, read.bytes);
            if (!result.sinkError.empty()) return result;
            before += piece.length;
        }
    }
    return result;
}

}  // namespace pellrun
