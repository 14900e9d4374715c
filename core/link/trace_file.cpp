#include "core/link/trace_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/format/iso_time.h"

namespace pellrun {

namespace {

constexpr const char* kSymlinkRefusal = "a symbolic link: the trace is not written through it";

// Opens `path` for appending, creating it; never through a symbolic link, whose target could be
// any file the user may write. Null with the reason in `error`.
std::FILE* OpenForAppending(const std::string& path, std::string& error) {
#ifdef _WIN32
    // The name is UTF-8; the narrow calls would read it in the ANSI code page.
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    std::error_code ignored;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(name, ignored))) {
        error = kSymlinkRefusal;
        return nullptr;
    }
    std::FILE* file = ::_wfopen(name.c_str(), L"ab");
    if (file == nullptr) error = std::strerror(errno);
    return file;
#else
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        error = errno == ELOOP ? kSymlinkRefusal : std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "ab");
    if (file == nullptr) {
        error = std::strerror(errno);
        ::close(descriptor);
    }
    return file;
#endif
}

constexpr std::uint8_t kStart0 = 0xC0;
constexpr std::uint8_t kStart1 = 0x06;
constexpr std::uint8_t kModbusWriteRegister = 0x06;
constexpr std::uint8_t kPlayRegister = 4;
constexpr std::uint8_t kHandshakePreamble[] = {0x01, 0x06, 0x00, 0x09, 0x00, 0x00, 0x59, 0xC8};

// Text beyond 127 characters is cut, so only short pieces go through here; hex dumps and whole
// lines are joined as strings.
std::string Format(const char* format, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Highest byte first: 01 20 00 gives 0x012000. The caller must have checked that at + 2 lies
// inside the bytes.
std::uint32_t Address24(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 16) | (std::uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
}

// The size check also lets OfWrite read bytes[2] and bytes[3] without another test.
bool IsProgrammingFrame(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == kStart0 && bytes[1] == kStart1;
}

// The Modbus RTU checksum: start value 0xFFFF, lowest bit first, with the reflected polynomial
// 0xA001.
std::uint16_t ModbusCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

// The checksum travels low byte first: 0xC859 is sent as 59 C8. Checking it keeps other 8-byte
// writes from passing as register writes.
bool IsModbusWrite(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 8 || bytes[1] != kModbusWriteRegister) return false;
    const std::uint16_t crc = ModbusCrc(bytes.first(6));
    return bytes[6] == (crc & 0xFF) && bytes[7] == (crc >> 8);
}

}  // namespace

std::string TraceHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string FrameMeaning::OfWrite(std::span<const std::uint8_t> bytes) {
    // Must come before the frame tests, since stream data is arbitrary and could look like a
    // frame. The exchange makes just one write count as the data. If 256 bytes were announced and
    // 128 come, the text ends in "(256 announced)".
    if (streamDataDue_ > 0) {
        const int due = std::exchange(streamDataDue_, 0);
        awaiting_ = Awaiting::Nothing;
        return Format("stream data %zu bytes for 0x%06X", bytes.size(), streamAddress_) +
               (static_cast<int>(bytes.size()) == due ? "" : Format(" (%d announced)", due));
    }
    // A new write drops the answer expected from the previous one; the branches below set it again
    // where a read should follow.
    awaiting_ = Awaiting::Nothing;
    // Tested before IsModbusWrite because these bytes carry a valid checksum and would otherwise
    // be named as a write of 0 to register 9.
    if (std::equal(bytes.begin(), bytes.end(), std::begin(kHandshakePreamble),
                   std::end(kHandshakePreamble))) {
        return "handshake preamble";
    }
    if (IsModbusWrite(bytes)) {
        awaiting_ = Awaiting::ModbusAnswer;
        const int value = (bytes[4] << 8) | bytes[5];
        // Both register bytes count: 0x0104 ends in 4 too, but goes to the general text below.
        if (bytes[3] == kPlayRegister && bytes[2] == 0)
            return Format("play segment %d at address %d", value, bytes[0]);
        return Format("modbus write register %d = %d at address %d", (bytes[2] << 8) | bytes[3],
                      value, bytes[0]);
    }
    if (!IsProgrammingFrame(bytes)) return "bytes that are no frame";
    const std::size_t size = bytes.size();
    const std::uint8_t command = bytes[3];
    if (size == 4 && bytes[2] == 4) {
        if (command == 0x00) awaiting_ = Awaiting::HandshakeAnswer;
        return Format("mode frame 0x%02X", command);
    }
    // Only four bytes are certain here, so each test checks the size before it looks at bytes[4]
    // or beyond.
    if (command == 0x03 && size == 5 && bytes[4] == 0x06) return "write enable";
    // Eight bytes come before the data, the last three of them the address: a write of 264 bytes
    // is a page program of 256.
    if (command == 0x03 && size >= 8 && bytes[4] == 0x02)
        return Format("page program %zu bytes at 0x%06X", size - 8, Address24(bytes, 5));
    if (command == 0x02 && size >= 8 && bytes[4] == 0x03) {
        awaiting_ = Awaiting::ReadAnswer;
        return Format("read %zu bytes at 0x%06X", size - 8, Address24(bytes, 5));
    }
    if (command == 0x07 && size == 7) {
        awaiting_ = Awaiting::EraseAnswer;
        return Format("erase sector 0x%06X", Address24(bytes, 4));
    }
    if (command == 0x08 && size == 9) {
        streamAddress_ = Address24(bytes, 4);
        // High byte first: 01 00 announces 256 bytes. The next OfWrite call takes them as data;
        // with 0 announced it looks for a frame as usual.
        streamDataDue_ = (bytes[7] << 8) | bytes[8];
        return Format("stream write %d bytes at 0x%06X", streamDataDue_, streamAddress_);
    }
    return Format("programming frame 0x%02X", command);
}

std::string FrameMeaning::OfRead(std::span<const std::uint8_t> bytes, int asked) {
    // Only the first read after a request is named as its answer, even if it brought nothing;
    // later ones are "bytes received".
    const Awaiting answered = std::exchange(awaiting_, Awaiting::Nothing);
    std::string what;
    switch (answered) {
        case Awaiting::HandshakeAnswer:
            what = "handshake answer";
            break;
        case Awaiting::EraseAnswer:
            what = "erase answer";
            break;
        case Awaiting::ReadAnswer:
            what = "read answer";
            break;
        case Awaiting::ModbusAnswer:
            what = "modbus answer";
            break;
        case Awaiting::Nothing:
            what = "bytes received";
            break;
    }
    if (bytes.empty()) return what + Format(": nothing (%d asked)", asked);
    // A short answer shows both counts, as in "modbus answer (3 of 8 asked)".
    if (static_cast<int>(bytes.size()) < asked)
        what += Format(" (%zu of %d asked)", bytes.size(), asked);
    return what;
}

TraceFileWriter::~TraceFileWriter() {
    Close();
}

bool TraceFileWriter::Open(const std::string& path, std::string& error) {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = OpenForAppending(path, error);
    if (file_ == nullptr) return false;
    start_ = std::chrono::steady_clock::now();
    startUtc_ = std::chrono::system_clock::now();
    meaning_ = FrameMeaning{};
    writeFailed_ = false;
    WriteLine("# Pellrun serial trace, started " + IsoUtc(startUtc_));
    return true;
}

// The handler runs with the lock held, on the thread whose line failed, so it must be brief and
// not call back into this writer.
void TraceFileWriter::OnWriteFailure(std::function<void(const std::string& reason)> report) {
    std::lock_guard lock(mutex_);
    reportWriteFailure_ = std::move(report);
}

// The caller holds the lock. Each line is flushed at once, so the file is current up to the last
// event.
void TraceFileWriter::WriteLine(const std::string& line) {
    if (file_ == nullptr || writeFailed_) return;
    // Cleared so that an old error is not reported as the reason for this failure.
    errno = 0;
    const bool written = std::fprintf(file_, "%s\n", line.c_str()) >= 0;
    if (std::fflush(file_) == 0 && written) return;
    // Silences later lines, so the handler is called at most once for each Open.
    writeFailed_ = true;
    const std::string reason = errno != 0 ? std::strerror(errno) : "write error";
    if (reportWriteFailure_) reportWriteFailure_(reason);
}

void TraceFileWriter::Close() {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

bool TraceFileWriter::IsOpen() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

std::string TraceFileWriter::Line(const TraceEvent& event) {
    // Times are taken on the steady clock and told in UTC from the trace's start, so a clock
    // change during the trace cannot reorder its lines.
    const auto since = event.time - start_;
    const auto utc =
        startUtc_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(since);
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    const std::string time = IsoUtc(utc) + "\t" + std::to_string(ms);
    const auto transfer = [&](const char* direction, const std::string& meaning) {
        return time + "\t" + direction + "\t" + std::to_string(event.bytes.size()) + "\t" +
               meaning + "\t" + TraceHex(event.bytes);
    };
    const auto portEvent = [&](const std::string& meaning) {
        return time + "\t--\t\t" + meaning + "\t";
    };
    const std::span<const std::uint8_t> bytes(event.bytes);
    switch (event.kind) {
        case TraceKind::Write: {
            std::string meaning = meaning_.OfWrite(bytes);
            if (event.result < 0)
                meaning += " (write failed)";
            else if (event.result < event.asked)
                meaning += Format(" (only %d written)", event.result);
            return transfer("->", meaning);
        }
        case TraceKind::Read:
            return transfer("<-", event.result < 0 ? std::string("read failed")
                                                   : meaning_.OfRead(bytes, event.asked));
        case TraceKind::Pause:
            return portEvent(Format("pause %d ms", event.asked));
        case TraceKind::Drain:
            return portEvent(Format(event.result > 0 ? "waited %d ms for the line to drain"
                                                     : "line not drained after %d ms",
                                    event.asked));
        case TraceKind::Open:
            return portEvent(
                Format(event.result > 0 ? "port opened at %d baud" : "port open at %d baud failed",
                       event.asked));
        case TraceKind::Close:
            return portEvent("port closed");
        case TraceKind::Purge:
            return portEvent("port purged");
    }
    return time;
}

void TraceFileWriter::OnEvent(const TraceEvent& event) {
    std::lock_guard lock(mutex_);
    // Tested before Line so that no text is built in vain.
    if (file_ == nullptr || writeFailed_) return;
    WriteLine(Line(event));
}

}  // namespace pellrun
