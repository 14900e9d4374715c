/*
 * Reads flash over the serial link in small request and answer exchanges, and decodes the file
 * table from bytes already read. A read is split into frames; each answer must echo its frame's
 * header before its data is appended, and answers that fail this or come up short are asked again.
 * Decoding needs no port, so it works equally on bytes from another source.
 */
#include "core/download/flash_reader.h"

#include <algorithm>

#include "core/download/file_table.h"
#include "core/link/frames.h"

namespace pellrun {

namespace {

constexpr std::uint8_t kSpiReadCommand = 0x02;
constexpr std::uint8_t kReadDataInstruction = 0x03;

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

std::vector<std::uint8_t> SpiReadFrame(std::uint32_t address, std::uint32_t count) {
    // Keeps the length byte within range: 8 + 247 = 255. A larger count yields a shorter read, so
    // the caller has to split long ranges itself, as ReadFlash does.
    count = std::min(count, kMaxReadChunk);
    // The zero bytes make the frame as long as its answer, which is what IsReadAnswer compares.
    std::vector<std::uint8_t> frame(kReadFrameHeader + count, 0x00);
    frame[0] = 0xC0;
    frame[1] = 0x06;
    frame[2] = static_cast<std::uint8_t>(kReadFrameHeader + count);
    frame[3] = kSpiReadCommand;
    frame[4] = kReadDataInstruction;
    // Only the low 24 bits of the address are sent, high byte first: 0x012345 becomes 01 23 45.
    frame[5] = static_cast<std::uint8_t>(address >> 16);
    frame[6] = static_cast<std::uint8_t>(address >> 8);
    frame[7] = static_cast<std::uint8_t>(address);
    return frame;
}

bool IsReadAnswer(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> answer) {
    // The size tests come first so that the header comparison cannot run past either span. The
    // data bytes after the header are not examined.
    return answer.size() == frame.size() && frame.size() >= kReadFrameHeader &&
           std::equal(frame.begin(), frame.begin() + kReadFrameHeader, answer.begin());
}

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

// Sends one read frame and collects its whole answer. A slow line may bring the answer in
// pieces: reading goes on until it is complete or the line stays silent.
LinkResult ExchangeReadFrame(SerialPort& port, const std::vector<std::uint8_t>& frame,
                             std::vector<std::uint8_t>& answer, const FlashReadOptions& options) {
    const int size = static_cast<int>(frame.size());
    if (port.WriteComPort(frame.data(), size) != size) {
        // A short write must not be returned as success: if the port reports no error, WriteFailed
        // takes its place; otherwise the port's own error is passed on.
        const LinkResult error = port.LastError();
        return error ? LinkResult::Fail(LinkError::WriteFailed) : error;
    }
    answer.assign(frame.size(), 0);
    int got = 0;
    while (got < size) {
        const int n = port.ReadComPort(answer.data() + got, size - got, options.stop);
        // Checked before the byte count, so a stop during the read is reported as Stopped rather
        // than as a time-out or port error.
        if (StopAsked(options)) return LinkResult::Fail(LinkError::Stopped);
        if (n < 0) return port.LastError();
        if (n == 0) break;
        got += n;
    }
    if (got < size)
        return LinkResult::Fail(LinkError::TimedOut, "read answer of " + std::to_string(got) +
                                                         " of " + std::to_string(size) + " bytes");
    // A wrong echo is reported as TimedOut because that is the error WorthAskingAgain lets
    // ReadFlash retry.
    if (!IsReadAnswer(frame, answer))
        return LinkResult::Fail(LinkError::TimedOut, "read answer does not echo its frame");
    return LinkResult::Ok();
}

// Stops, failed writes and other port errors end the read at once.
bool WorthAskingAgain(const LinkResult& result) {
    return result.error == LinkError::TimedOut;
}

}  // namespace

FlashReadResult ReadFlash(SerialPort& port, std::uint32_t address, std::uint32_t length,
                          const FlashReadOptions& options) {
    FlashReadResult result;
    result.bytes.reserve(length);
    std::vector<std::uint8_t> answer;
    if (options.progress) options.progress(0, length);
    // A length of 600 is read as 247, 247 and 106 bytes. On a stop or failure the chunks already
    // collected stay in result.bytes, and failedAddress tells where they end.
    for (std::uint32_t done = 0; done < length;) {
        const std::uint32_t at = address + done;
        if (StopAsked(options)) {
            result.link = LinkResult::Fail(LinkError::Stopped);
            result.failedAddress = at;
            return result;
        }
        const std::uint32_t count = std::min(kMaxReadChunk, length - done);
        const std::vector<std::uint8_t> frame = SpiReadFrame(at, count);
        LinkResult exchange = ExchangeReadFrame(port, frame, answer, options);
        // The first exchange is not counted as a retry, so retries = 2 allows three attempts per
        // chunk.
        for (int retry = 0; retry < options.retries && WorthAskingAgain(exchange); ++retry) {
            port.PurgeComPort();  // a late tail of the failed answer must not start the next one
            if (options.retried) ++*options.retried;
            exchange = ExchangeReadFrame(port, frame, answer, options);
        }
        if (!exchange) {
            result.link = exchange;
            result.failedAddress = at;
            return result;
        }
        // Drops the echoed header, leaving flash data contiguous across chunks.
        result.bytes.insert(result.bytes.end(), answer.begin() + kReadFrameHeader, answer.end());
        done += count;
        if (options.progress) options.progress(done, length);
    }
    return result;
}

}  // namespace pellrun
