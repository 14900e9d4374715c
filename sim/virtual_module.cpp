#include "sim/virtual_module.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "sim/flash_chip.h"
#include "sim/line.h"
#include "sim/wire.h"

namespace zelmo {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Command codes, found in byte 3 of a programming frame.
constexpr std::uint8_t kModeQuery = 0x00;
constexpr std::uint8_t kModeWrite = 0x01;
constexpr std::uint8_t kSpiRead = 0x02;
constexpr std::uint8_t kSpiWrite = 0x03;
constexpr std::uint8_t kSectorErase = 0x07;
constexpr std::uint8_t kStreamWrite = 0x08;

// SPI instructions, found in byte 4 of an SPI read or write frame.
constexpr std::uint8_t kReadData = 0x03;
constexpr std::uint8_t kPageProgram = 0x02;
constexpr std::uint8_t kWriteDisable = 0x04;
constexpr std::uint8_t kWriteEnable = 0x06;

constexpr std::uint16_t kPlayRegister = 4;
constexpr int kModbusBroadcast = 0;
constexpr int kModbusWriteRegister = 0x06;
constexpr std::uint8_t kIllegalFunction = 0x01;

// The standard exception reply: address, function | 0x80, code, CRC.
Bytes ModbusException(const Bytes& request, std::uint8_t code) {
    Bytes reply = {request[0], static_cast<std::uint8_t>(request[1] | 0x80), code};
    const std::uint16_t crc = ModbusCrc(reply.data(), reply.size());
    reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    return reply;
}
// A stream write whose data stops coming for this long is given up, so that a client that died
// in the middle of one cannot have its next handshake taken as flash data.
constexpr auto kStreamDataTimeout = std::chrono::milliseconds(200);
const Bytes kPreamble = {0x01, 0x06, 0x00, 0x09, 0x00, 0x00, 0x59, 0xC8};
const Bytes kModeAnswer = {0xC0, 0x06, 0x04, 0x00};
const Bytes kWrongModeAnswer = {0x06, 0xC0, 0x04, 0x00};
const Bytes kEraseAnswer = {0xC0, 0x06, 0x04, 0x07};
constexpr const char* kModeAnswerMeaning = "mode answer";

// High byte first: 01 20 00 gives 0x012000. The frame must hold three bytes from `at` on.
std::uint32_t Address24(const Bytes& frame, std::size_t at) {
    return std::uint32_t{frame[at]} << 16 | std::uint32_t{frame[at + 1]} << 8 | frame[at + 2];
}

std::string HexBytes(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        if (!text.empty()) text += ' ';
        text += two;
    }
    return text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonLine(const Event& event) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", event.timeMs);
    std::string line = std::string("{\"time_ms\":") + time +
                       ",\"direction\":" + JsonString(event.direction) +
                       ",\"bytes\":" + JsonString(HexBytes(event.bytes)) +
                       ",\"meaning\":" + JsonString(event.meaning) + ",\"violations\":[";
    for (std::size_t i = 0; i < event.violations.size(); ++i) {
        if (i > 0) line += ',';
        line += JsonString(event.violations[i]);
    }
    return line + "],\"event\":" + JsonString(event.kind) +
           ",\"module\":" + std::to_string(event.module) + "}\n";
}

// The first fault of a kind wins, and a second one of the same kind has no effect. The result
// points into `options.faults`, so it is valid only while that list is unchanged.
const Fault* FindFault(const Options& options, FaultKind kind) {
    for (const Fault& fault : options.faults)
        if (fault.kind == kind) return &fault;
    return nullptr;
}

// A noisy line: each byte it carries has one bit flipped at a given rate. Its own generator and
// arithmetic, so that a seed flips the same bits on every platform.
class LineNoise {
  public:
    LineNoise() = default;
    LineNoise(double rate, std::uint64_t seed) : rate_(rate), seed_(seed), random_(seed) {}

    bool On() const { return rate_ > 0; }
    std::uint64_t Seed() const { return seed_; }

    // Flips bits in `count` bytes; how many bytes were hit.
    std::size_t Apply(std::uint8_t* bytes, std::size_t count) {
        // No random numbers are drawn while the noise is off.
        if (!On()) return 0;
        std::size_t hit = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1, so a
            // rate of 1 hits every byte. A draw with only its top bit set gives 0.5.
            const double chance = static_cast<double>(random_() >> 11) * 0x1.0p-53;
            // Drawn for each byte, hit or not. Every byte thus uses up two numbers, and its place
            // in the sequence depends only on how many bytes came before it.
            const auto bit = static_cast<int>(random_() >> 61);  // 0 to 7
            if (chance >= rate_) continue;
            // Bit 3 turns 0x41 into 0x49.
            bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ (1u << bit));
            ++hit;
        }
        return hit;
    }

  private:
    double rate_ = 0;
    std::uint64_t seed_ = 0;
    std::mt19937_64 random_;
};

LineNoise NoiseOf(const NoiseSetting& setting) {
    if (setting.rate <= 0) return {};
    // Without a given seed one is drawn at random. Start records it, and passing it as SEED with
    // the same traffic repeats the same flips.
    return {setting.rate, setting.seed ? *setting.seed : std::random_device{}()};
}

// Empty when nothing was hit, so callers can append it to a meaning without a test.
std::string NoiseNote(std::size_t hit) {
    if (hit == 0) return "";
    return " (noise: " + std::to_string(hit) + (hit == 1 ? " byte" : " bytes") + " flipped)";
}

}  // namespace

struct VirtualModule::Impl : LineListener {
    // Members are initialised in the order of their declaration, so `options` has to stay above
    // `line` and `noise`, which are built from it.
    explicit Impl(Options o)
        : options(std::move(o)), line(options.baud, options.pace), noise(NoiseOf(options.noise)) {}

    // Set up.
    Options options;
    Clock::time_point start = Clock::now();
    std::FILE* log = nullptr;
    Line line;
    std::thread server;

    // Guarded by `mutex`: everything a caller may look at while serving.
    mutable std::mutex mutex;
    FlashChip flash;
    std::vector<Event> events;
    std::vector<std::string> violations;
    std::vector<int> played;
    // This and `reads` count on over an exchange, so the N of a handshake or read fault refers to
    // the whole run and not to one module.
    int handshakes = 0;
    int reads = 0;
    // The module exchange: the first module's flash as it started, for every new one.
    Bytes startImage;
    bool attached = true;
    // Goes up when a new module is plugged in, not when one leaves: after an unplug it still names
    // the module that left, which can then be saved under its number.
    int moduleNumber = 1;

    // Used by the serving thread only.
    FrameParser parser;
    std::size_t bytesReceived = 0;
    std::size_t streamDataTotal = 0;
    struct Stream {
        std::uint32_t address = 0;
        std::size_t count = 0;
        // Data bytes taken so far, and so the place of the next one.
        std::size_t offset = 0;
        // Stays false when the chip refuses the write or is busy: the data is then consumed and
        // recorded but not programmed.
        bool accepted = false;
        Bytes data;
        std::vector<std::string> violations;
        std::size_t noiseHits = 0;
    } stream;
    Clock::time_point lastStreamByte{};
    Clock::time_point busyUntil{};
    const char* busyWith = "";     // "erasing" or "programming"
    std::string arrivedWhileBusy;  // the violation of the frame being handled, if any
    Clock::time_point lastActivity = Clock::now();
    bool idleLogged = false;
    int erases = 0;
    Clock::time_point pullAt = Clock::time_point::max();    // PullAfterErase
    Clock::time_point replugAt = Clock::time_point::max();  // and its new module
    LineNoise noise;
    int servedModule = 1;  // 0 while none is attached

    // What the line calls, on the serving thread.
    void Receive(Bytes bytes, Clock::time_point now) override;
    void Tick(Clock::time_point now) override;
    Clock::time_point NextDeadline() const override;
    void Sending(const Bytes& bytes, const std::string& meaning) override;

    // Under `mutex`.
    void FollowExchange();
    void PullOrReplug(Clock::time_point now);
    void PlugInNew(const std::string& how);
    int AttachedNumber() const { return attached ? moduleNumber : 0; }
    void Record(std::string direction, Bytes bytes, std::string meaning,
                std::vector<std::string> broken = {}, std::string kind = {});
    void RecordExchange(const std::string& how);
    void MarkBusy(Clock::time_point until, const char* with);
    Clock::time_point IdleAt() const;
    void RecordIn(const Bytes& bytes, std::string meaning, std::vector<std::string> broken = {});
    void Answer(Bytes bytes, std::string meaning, Clock::time_point at);
    void HangUp();
    void Handle(const Piece& piece, Clock::time_point now);
    void HandleProgramming(const Bytes& frame, Clock::time_point now);
    void HandleSpiRead(const Bytes& frame, Clock::time_point now);
    void KeepStuckByteErased();
    void HandleSpiWrite(const Bytes& frame, Clock::time_point now);
    void HandleErase(const Bytes& frame, Clock::time_point now);
    void BeginStream(const Bytes& header);
    void HandleStreamHeader(const Bytes& frame);
    void HandleStreamData(Bytes data, Clock::time_point now);
    void HandleModbus(const Bytes& frame, Clock::time_point now);
};

// ---- what the line hands over ----

Clock::time_point VirtualModule::Impl::NextDeadline() const {
    std::lock_guard lock(mutex);
    Clock::time_point next = IdleAt();
    if (parser.DataOwed() > 0) next = std::min(next, lastStreamByte + kStreamDataTimeout);
    return std::min({next, pullAt, replugAt});
}

// When the line will count as idle: no frame for idleMs and the flash not busy. Never when that
// is not asked for or was logged already.
Clock::time_point VirtualModule::Impl::IdleAt() const {
    if (options.idleMs <= 0 || idleLogged) return Clock::time_point::max();
    // With an idleMs of 500, a frame at 1000 ms and an erase that lasts until 1800 ms, the line is
    // idle at 1800 and not at 1500.
    return std::max(lastActivity + std::chrono::milliseconds(options.idleMs), busyUntil);
}

// A stream write whose data stopped coming is given up; a quiet line is logged as idle.
void VirtualModule::Impl::Tick(Clock::time_point now) {
    std::lock_guard lock(mutex);
    PullOrReplug(now);
    FollowExchange();
    if (now >= IdleAt() && parser.DataOwed() == 0) {
        idleLogged = true;
        Record("state", {},
               "idle: no frame for " + std::to_string(options.idleMs) +
                   " ms and the flash is not busy",
               {}, "idle");
    }
    if (parser.DataOwed() == 0 || now < lastStreamByte + kStreamDataTimeout) return;
    RecordIn(stream.data,
             "stream write abandoned: " + std::to_string(stream.offset) + " of " +
                 std::to_string(stream.count) + " data bytes came",
             {"stream write data stopped short"});
    parser.AbandonData();
    stream = Stream{};
}

// Applies the byte faults, then hands the frames to the module.
void VirtualModule::Impl::Receive(Bytes bytes, Clock::time_point now) {
    std::lock_guard lock(mutex);
    PullOrReplug(now);
    FollowExchange();
    lastActivity = now;
    idleLogged = false;
    if (!attached) {
        RecordIn(bytes, "lost: no module attached");
        return;
    }
    const Fault* drop = FindFault(options, FaultKind::DropByte);
    const Fault* corrupt = FindFault(options, FaultKind::CorruptByte);
    const Fault* blank = FindFault(options, FaultKind::BlankByte);
    Bytes kept;
    for (std::uint8_t byte : bytes) {
        const std::size_t number = ++bytesReceived;
        if (drop && number == static_cast<std::size_t>(drop->count)) {
            RecordIn({byte}, "byte " + std::to_string(number) + " dropped (fault)");
            continue;
        }
        if (corrupt && number == static_cast<std::size_t>(corrupt->count)) {
            byte = static_cast<std::uint8_t>(~byte);
            RecordIn({byte}, "byte " + std::to_string(number) + " inverted (fault)");
        }
        if (blank && number == static_cast<std::size_t>(blank->count)) {
            byte = 0xFF;
            RecordIn({byte}, "byte " + std::to_string(number) + " arrived as FF (fault)");
        }
        kept.push_back(byte);
    }
    for (const Piece& piece : parser.Feed(kept.data(), kept.size())) {
        Handle(piece, now);
        if (line.HungUp()) return;
    }
}

void VirtualModule::Impl::Sending(const Bytes& bytes, const std::string& meaning) {
    std::lock_guard lock(mutex);
    // An answer that starts to leave is activity as well, so after a long erase the idle time runs
    // from its answer and not from the request.
    lastActivity = Clock::now();
    idleLogged = false;
    Record("out", bytes, meaning, {},
           meaning == kModeAnswerMeaning ? "handshake-answer" : "answer");
}

// ---- the module ----

// A module taken off or put on the line drops whatever frame its predecessor was in.
void VirtualModule::Impl::FollowExchange() {
    const int current = attached ? moduleNumber : 0;
    // Comparing numbers, and not just whether a module is there, catches an exchange at once: 1
    // becomes 2 although a module was attached in both rounds.
    if (current == servedModule) return;
    servedModule = current;
    // The write-enable latch needs no reset here, because plugging in replaces the whole chip.
    parser = FrameParser{};
    stream = Stream{};
    busyUntil = {};
}

// The module pulled by PullAfterErase, and the one plugged in after it.
void VirtualModule::Impl::PullOrReplug(Clock::time_point now) {
    if (now >= pullAt) {
        pullAt = Clock::time_point::max();
        if (attached) {
            attached = false;
            RecordExchange(" pulled after erase " + std::to_string(erases) + " (fault)");
        }
        if (options.replugMs >= 0) replugAt = now + std::chrono::milliseconds(options.replugMs);
    }
    if (now >= replugAt) {
        replugAt = Clock::time_point::max();
        if (!attached) PlugInNew(" plugged in");
    }
}

void VirtualModule::Impl::PlugInNew(const std::string& how) {
    attached = true;
    ++moduleNumber;
    flash = FlashChip{};
    flash.Store(0, startImage);
    RecordExchange(how);
}

void VirtualModule::Impl::MarkBusy(Clock::time_point until, const char* with) {
    // The end is only moved later, so a short operation cannot cut a longer one. With a duration
    // of 0 ms the flash is ready at once, since `now < busyUntil` is false.
    if (until <= busyUntil) return;
    busyUntil = until;
    busyWith = with;
}

void VirtualModule::Impl::Record(std::string direction, Bytes bytes, std::string meaning,
                                 std::vector<std::string> broken, std::string kind) {
    Event event;
    event.timeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Has to come before `direction` is moved into the event, because it still reads it.
    event.kind = !kind.empty() ? std::move(kind) : direction == "out" ? "answer" : "frame";
    event.direction = std::move(direction);
    event.bytes = std::move(bytes);
    event.meaning = std::move(meaning);
    event.violations = std::move(broken);
    event.module = AttachedNumber();
    // Outside strict mode the broken rules are dropped here, so the log, the events and Violations
    // show none of them, though the checks themselves still run.
    if (!options.strict) event.violations.clear();
    violations.insert(violations.end(), event.violations.begin(), event.violations.end());
    if (log) {
        std::fputs(JsonLine(event).c_str(), log);
        // Flushed after each event, so the log does not lag behind if the process ends abruptly.
        std::fflush(log);
    }
    events.push_back(std::move(event));
}

// The first record of a frame that came while the flash was busy carries that violation.
void VirtualModule::Impl::RecordIn(const Bytes& bytes, std::string meaning,
                                   std::vector<std::string> broken) {
    if (!arrivedWhileBusy.empty()) broken.insert(broken.begin(), std::move(arrivedWhileBusy));
    // A moved-from string has no guaranteed content; without this the violation could turn up
    // again on the next frame.
    arrivedWhileBusy.clear();
    Record("in", bytes, std::move(meaning), std::move(broken));
}

void VirtualModule::Impl::Answer(Bytes bytes, std::string meaning, Clock::time_point at) {
    // Only the answer is held back: the request has been recorded and carried out as usual.
    if (FindFault(options, FaultKind::Silent)) return;
    line.Schedule(at, std::move(bytes), std::move(meaning));
}

void VirtualModule::Impl::HangUp() {
    Record("out", {}, "hang-up (fault)", {}, "hang-up");
    // Serve leaves its loop after this, so answers still waiting are not sent.
    line.HangUp();
}

// Any frame that begins while the flash is busy breaks the protocol; flash commands are not even
// heard (below), the others are answered as usual.
void VirtualModule::Impl::Handle(const Piece& piece, Clock::time_point now) {
    // Stream data is left out, because its header was already judged when it came.
    if (piece.kind != Piece::Kind::StreamData && now < busyUntil)
        arrivedWhileBusy = std::string("frame while the flash is busy ") + busyWith;
    switch (piece.kind) {
        case Piece::Kind::Programming:
            HandleProgramming(piece.bytes, now);
            break;
        case Piece::Kind::StreamData:
            HandleStreamData(piece.bytes, now);
            break;
        case Piece::Kind::Modbus:
            HandleModbus(piece.bytes, now);
            break;
        case Piece::Kind::ModbusBadCrc:
            RecordIn(piece.bytes, "Modbus request with a bad CRC: ignored",
                     {"Modbus request with a bad CRC"});
            break;
        case Piece::Kind::Unknown:
            RecordIn(piece.bytes, "unknown bytes", {"unknown frame"});
            break;
    }
}

void VirtualModule::Impl::HandleProgramming(const Bytes& frame, Clock::time_point now) {
    const std::uint8_t command = frame[3];
    const bool flashCommand = command == kSpiRead || command == kSpiWrite ||
                              command == kSectorErase || command == kStreamWrite;
    // An ignored command gets no answer and changes neither the flash nor its write-enable latch.
    // A stream write still has to be set up, since its data follows regardless.
    if (flashCommand && now < busyUntil) {
        if (command == kStreamWrite) BeginStream(frame);
        RecordIn(frame, std::string("ignored: the flash is busy ") + busyWith);
        return;
    }
    switch (command) {
        case kModeQuery: {
            const int number = ++handshakes;
            std::vector<std::string> broken;
            // This event needs a kind of its own, which RecordIn cannot pass on, so the busy
            // violation is taken over here. The exchange leaves the string empty for the next
            // frame.
            if (!arrivedWhileBusy.empty()) broken.push_back(std::exchange(arrivedWhileBusy, {}));
            Record("in", frame, "mode 0x00 (handshake query " + std::to_string(number) + ")",
                   std::move(broken), "handshake");
            const Fault* from = FindFault(options, FaultKind::AnswerFromNth);
            // With answer-from=3, queries 1 and 2 get no answer and query 3 is the first to get
            // one.
            if (from && number < from->count) return;
            if (FindFault(options, FaultKind::WrongHandshake))
                Answer(kWrongModeAnswer, "wrong handshake answer (fault)", now);
            else
                Answer(kModeAnswer, kModeAnswerMeaning, now);
            return;
        }
        case kModeWrite:
            RecordIn(frame, "mode 0x01");
            return;
        case kSpiRead:
            HandleSpiRead(frame, now);
            return;
        case kSpiWrite:
            HandleSpiWrite(frame, now);
            return;
        case kSectorErase:
            HandleErase(frame, now);
            return;
        case kStreamWrite:
            HandleStreamHeader(frame);
            return;
        default:
            RecordIn(frame, "unknown programming command", {"unknown frame"});
    }
}

void VirtualModule::Impl::HandleSpiRead(const Bytes& frame, Clock::time_point now) {
    // The address ends at byte 7, so a shorter frame has none to read.
    if (frame.size() < 8 || frame[4] != kReadData) {
        RecordIn(frame, "SPI read frame not understood", {"unknown frame"});
        return;
    }
    const std::uint32_t address = Address24(frame, 5);
    // The client asks for a length by padding the frame: one of 24 bytes asks for 24 - 8 = 16.
    const std::size_t count = frame.size() - 8;
    RecordIn(frame, "read " + std::to_string(count) + " bytes at " + Hex24(address));
    // The answer is as long as the request: its first eight bytes echoed, then flash data where
    // the padding was.
    Bytes answer(frame.begin(), frame.begin() + 8);
    Bytes data = flash.Read(address, count);
    answer.insert(answer.end(), data.begin(), data.end());
    const int number = ++reads;
    // This damages a copy, echoed header included. The flash keeps its content, so reading again
    // can give the right bytes.
    const std::size_t flipped = noise.Apply(answer.data(), answer.size());
    if (flipped > 0)
        Record("state", {}, "read answer " + std::to_string(number) + NoiseNote(flipped), {},
               "noise");
    // The read faults are tried in a fixed order and the first that fits sends the answer, so two
    // of them on the same read do not add up.
    if (FindFault(options, FaultKind::ShortConfigAnswer)) {
        answer.pop_back();
        Answer(std::move(answer), "read answer, one byte short (fault)", now);
        return;
    }
    const Fault* drop = FindFault(options, FaultKind::ReadDrop);
    const Fault* dropFrom = FindFault(options, FaultKind::ReadDropFrom);
    // With N = 3, read-drop shortens read 3 alone, and read-drop-from shortens read 3 and those
    // after it.
    if ((drop && number == drop->count) || (dropFrom && number >= dropFrom->count)) {
        answer.pop_back();
        Answer(std::move(answer),
               "read answer " + std::to_string(number) + ", last byte dropped (fault)", now);
        return;
    }
    const Fault* flip = FindFault(options, FaultKind::ReadFlip);
    // An answer of 8 bytes is header only and has no flash byte to invert.
    if (flip && number == flip->count && answer.size() > 8) {
        answer[8] = static_cast<std::uint8_t>(~answer[8]);
        Answer(std::move(answer),
               "read answer " + std::to_string(number) + ", first flash byte inverted (fault)",
               now);
        return;
    }
    const Fault* corrupt = FindFault(options, FaultKind::ReadCorrupt);
    if (corrupt && number == corrupt->count) {
        // Byte 5 is the high byte of the address: an echo of 0x012000 comes back as 0xFE2000.
        answer[5] = static_cast<std::uint8_t>(~answer[5]);
        Answer(std::move(answer),
               "read answer " + std::to_string(number) + ", address echo inverted (fault)", now);
        return;
    }
    Answer(std::move(answer), "read answer", now);
}

void VirtualModule::Impl::HandleSpiWrite(const Bytes& frame, Clock::time_point now) {
    if (frame.size() < 5) {
        RecordIn(frame, "empty SPI write frame", {"unknown frame"});
        return;
    }
    const std::uint8_t instruction = frame[4];
    if (instruction == kWriteEnable) {
        // Sets the latch that the next page program, stream write or erase uses up.
        flash.WriteEnable();
        RecordIn(frame, "write enable");
    } else if (instruction == kWriteDisable) {
        RecordIn(frame, "write disable");
    } else if (instruction == kPageProgram && frame.size() >= 8) {
        const std::uint32_t address = Address24(frame, 5);
        Bytes data(frame.begin() + 8, frame.end());
        // Noise hits the copy that is programmed; the event below keeps the bytes of the frame as
        // they were received.
        const std::size_t flipped = noise.Apply(data.data(), data.size());
        std::vector<std::string> broken;
        // Read before PageProgram, which clears the latch and does not return whether the write
        // was taken.
        const bool accepted = flash.WriteEnabled();
        flash.PageProgram(address, data, broken);
        KeepStuckByteErased();
        RecordIn(frame,
                 "page program " + std::to_string(data.size()) + " bytes at " + Hex24(address) +
                     NoiseNote(flipped),
                 std::move(broken));
        // A page program gets no answer, so the client has to allow for the busy time by itself.
        if (accepted) MarkBusy(now + std::chrono::milliseconds(options.programMs), "programming");
    } else {
        RecordIn(frame, "SPI write frame not understood", {"unknown frame"});
    }
}

// A worn cell: whatever is programmed, the byte keeps its erased value.
void VirtualModule::Impl::KeepStuckByteErased() {
    // Runs after the programming and restores just this one byte. No violation is reported, so the
    // client can notice it only by reading back.
    const Fault* stuck = FindFault(options, FaultKind::StuckByte);
    // An address beyond the flash is ignored, because Store would wrap it onto some other byte. A
    // negative one becomes a huge unsigned number and is ignored too.
    if (stuck && static_cast<std::size_t>(stuck->count) < kFlashSize)
        flash.Store(static_cast<std::uint32_t>(stuck->count), {0xFF});
}

void VirtualModule::Impl::HandleErase(const Bytes& frame, Clock::time_point now) {
    if (frame.size() != 7) {
        RecordIn(frame, "sector erase frame of a wrong length", {"unknown frame"});
        return;
    }
    const std::uint32_t address = Address24(frame, 4);
    std::vector<std::string> broken;
    if (address % kSectorSize != 0)
        broken.push_back("sector erase address " + Hex24(address) + " is not a sector start");
    const bool erased = flash.EraseSector(address, broken);
    RecordIn(frame, "sector erase " + Hex24(address) + (erased ? "" : ": refused"),
             std::move(broken));
    const auto done = now + std::chrono::milliseconds(erased ? options.eraseMs : 0);
    if (erased) MarkBusy(done, "erasing");
    Answer(kEraseAnswer, "erase answer", done);
    const Fault* pull = FindFault(options, FaultKind::PullAfterErase);
    if (pull && ++erases == pull->count) pullAt = done;  // its answer is on the line already
}

// The data that follows the header is taken even when the write is refused.
void VirtualModule::Impl::BeginStream(const Bytes& header) {
    stream = Stream{};
    // The data timeout starts with the header, so a header that no data follows is given up as
    // well.
    lastStreamByte = Clock::now();
    stream.address = Address24(header, 4);
    // High byte first: 01 00 announces 256 data bytes.
    stream.count = std::size_t{header[7]} << 8 | header[8];
}

void VirtualModule::Impl::HandleStreamHeader(const Bytes& frame) {
    BeginStream(frame);
    std::vector<std::string> broken;
    if (frame[2] != 9) broken.push_back("stream-write length byte is not 9");
    // The latch and the page limit are checked once for the whole write, as the data may come in
    // several pieces.
    stream.accepted = flash.BeginProgram(stream.address, stream.count, broken);
    RecordIn(frame,
             "stream write " + std::to_string(stream.count) + " bytes at " + Hex24(stream.address) +
                 (stream.accepted ? "" : ": refused"),
             std::move(broken));
}

void VirtualModule::Impl::HandleStreamData(Bytes data, Clock::time_point now) {
    lastStreamByte = Clock::now();
    // Hits add up over the pieces for the one event at the end.
    stream.noiseHits += noise.Apply(data.data(), data.size());
    std::size_t take = data.size();
    const Fault* hangUp = FindFault(options, FaultKind::HangUpMidTransfer);
    const auto limit = hangUp ? static_cast<std::size_t>(std::max(0, hangUp->count)) : 0;
    // Only bytes up to the limit are taken: with hangup=300 and 256 bytes taken so far, 44 of the
    // next 256 are left. The inner minimum keeps the unsigned difference from going below zero.
    if (hangUp) take = std::min(take, limit - std::min(limit, streamDataTotal));
    if (stream.accepted) {
        // Passing the start address and the offset separately lets the chip wrap within the page
        // the write began in, whichever piece this is.
        flash.ProgramBytes(stream.address, stream.offset, data.data(), take, stream.violations);
        KeepStuckByteErased();
    }
    stream.data.insert(stream.data.end(), data.begin(), data.begin() + static_cast<long>(take));
    stream.offset += take;
    streamDataTotal += take;
    // Tested before completion, so a limit that falls on the last byte of a write still hangs up.
    // Bytes programmed until then stay in the flash.
    if (hangUp && streamDataTotal >= limit) {
        RecordIn(stream.data, "stream data, cut short", std::move(stream.violations));
        HangUp();
        return;
    }
    // The event and the busy time wait for the last piece. No answer is sent for a stream write.
    if (stream.offset < stream.count) return;
    RecordIn(stream.data,
             "stream data " + std::to_string(stream.count) + " bytes" +
                 (stream.accepted ? "" : ": not written") + NoiseNote(stream.noiseHits),
             std::move(stream.violations));
    if (stream.accepted)
        MarkBusy(now + std::chrono::milliseconds(options.programMs), "programming");
    stream = Stream{};
}

void VirtualModule::Impl::HandleModbus(const Bytes& frame, Clock::time_point now) {
    if (frame == kPreamble) {
        RecordIn(frame, "handshake preamble");
        return;
    }
    const int address = frame[0];
    const int function = frame[1];
    const bool broadcast = address == kModbusBroadcast;
    if (!broadcast && address != (options.deviceId & 0xFF)) {
        RecordIn(frame, "Modbus request for address " + std::to_string(address) + ": not ours");
        return;
    }
    if (function != kModbusWriteRegister) {
        RecordIn(frame, "Modbus function " + std::to_string(function) + ": not supported");
        if (!broadcast)
            Answer(ModbusException(frame, kIllegalFunction), "Modbus exception 01", now);
        return;
    }
    const int reg = frame[2] << 8 | frame[3];
    const int value = frame[4] << 8 | frame[5];
    const std::string to = broadcast ? " (broadcast)" : "";
    if (reg == kPlayRegister) {
        played.push_back(value & 0xFF);
        RecordIn(frame, "play segment " + std::to_string(value & 0xFF) + to);
    } else {
        RecordIn(frame,
                 "write register " + std::to_string(reg) + " = " + std::to_string(value) + to);
    }
    // A broadcast is carried out and never answered.
    if (!broadcast) Answer(frame, "Modbus echo", now);
}

// ---- the interface ----

VirtualModule::VirtualModule(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// The thread works on `*impl_`, so it has to end before that is destroyed; destroying a joinable
// std::thread would also terminate the program.
VirtualModule::~VirtualModule() {
    Stop();
}

// The order matters: the image is loaded before its copy is kept for later modules, the log is
// opened before the first Record, and the thread starts last, so the set-up needs no lock.
bool VirtualModule::Start() {
    Impl& m = *impl_;
    // After a hang-up the line is closed but the thread is still to be joined, so Stop has to come
    // before another Start.
    if (m.server.joinable() || m.line.IsOpen()) return false;
    if (!m.options.imagePath.empty() && !m.flash.LoadImage(m.options.imagePath)) return false;
    m.startImage = m.flash.Bytes();
    if (!m.options.logPath.empty()) {
        m.log = std::fopen(m.options.logPath.c_str(), "w");
        if (!m.log) return false;
    }
    if (!m.line.Open(m.options.linkPath)) {
        // Closes the log and whatever Open had created before it failed.
        Stop();
        return false;
    }
    m.start = Clock::now();
    m.lastActivity = m.start;
    if (m.noise.On())
        m.Record("state", {}, "noise seed " + std::to_string(m.noise.Seed()), {}, "noise");
    m.server = std::thread([&m] { m.line.Serve(m); });
    return true;
}

// The thread is woken and joined before the line and the log it uses are closed. A second call,
// such as the destructor's, finds no thread, no open line and no log.
void VirtualModule::Stop() {
    Impl& m = *impl_;
    if (m.server.joinable()) {
        m.line.Wake();
        m.server.join();
    }
    m.line.Close();
    if (m.log) std::fclose(m.log);
    m.log = nullptr;
}

std::string VirtualModule::PortPath() const {
    return impl_->options.linkPath.empty() ? impl_->line.SlavePath() : impl_->options.linkPath;
}

std::string VirtualModule::SlavePath() const {
    return impl_->line.SlavePath();
}

// Returns a copy, because the serving thread may change the flash as soon as the lock is released.
std::vector<std::uint8_t> VirtualModule::Flash() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->flash.Bytes();
}

std::vector<std::uint8_t> VirtualModule::FlashAt(std::uint32_t address, std::size_t count) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->flash.Read(address, count);
}

// Goes past the chip's rules: it needs no write enable, can turn 0 bits into 1 and records no
// event.
void VirtualModule::WriteFlash(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->flash.Store(address, bytes);
}

// The lock is held while the file is written, so the serving thread waits as soon as it needs the
// shared state.
bool VirtualModule::SaveImage(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->flash.SaveImage(path);
}

std::vector<Event> VirtualModule::Events() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->events;
}

std::vector<std::string> VirtualModule::Violations() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->violations;
}

std::vector<int> VirtualModule::PlayedSegments() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->played;
}

int VirtualModule::HandshakeCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->handshakes;
}

// Callers change `attached` and `moduleNumber` first. An unplug event therefore carries module 0
// while its text names the module that left, and a plug-in carries the new number.
void VirtualModule::Impl::RecordExchange(const std::string& how) {
    Record("in", {}, "module " + std::to_string(moduleNumber) + how, {},
           attached ? "plug-in" : "unplug");
}

// Changes only the shared state, and FollowExchange makes the serving thread follow. The flash is
// left alone, so it can still be saved after the module has gone.
void VirtualModule::Unplug() {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->attached) return;
    impl_->attached = false;
    impl_->RecordExchange(" unplugged");
}

void VirtualModule::PlugIn() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->attached) return;
    impl_->attached = true;
    ++impl_->moduleNumber;
    // A new chip also starts with its write-enable latch clear.
    impl_->flash = FlashChip{};
    impl_->flash.Store(0, impl_->startImage);
    impl_->RecordExchange(" plugged in");
}

// Both halves happen under one lock, so the serving thread cannot see a moment without a module
// and no bytes are lost in between. With none attached it just plugs one in and returns nothing.
std::optional<std::vector<std::uint8_t>> VirtualModule::Exchange() {
    Impl& m = *impl_;
    std::lock_guard lock(m.mutex);
    std::optional<Bytes> left;
    if (m.attached) {
        // Copied before the chip is replaced below, as nothing else keeps what the old module
        // held.
        left = m.flash.Bytes();
        m.attached = false;
        m.RecordExchange(" unplugged (exchanged at once)");
    }
    m.attached = true;
    ++m.moduleNumber;
    m.flash = FlashChip{};
    m.flash.Store(0, m.startImage);
    m.RecordExchange(" plugged in");
    return left;
}

bool VirtualModule::Attached() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->attached;
}

int VirtualModule::ModuleNumber() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->moduleNumber;
}

// Takes no lock, because the line keeps this flag in an atomic.
bool VirtualModule::HungUp() const {
    return impl_->line.HungUp();
}

}  // namespace zelmo
