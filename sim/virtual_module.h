// zelmo-sim as a library: a virtual Zelmo module serving on a new pseudo-terminal.
//
// Written from the module's side of the protocol, on its own: it shares no frame builder or
// checksum with the tool, so a wrong frame cannot agree with itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelmo {

inline constexpr std::size_t kFlashSize = 8 * 1024 * 1024;

enum class FaultKind {
    Silent,             // answers nothing at all
    WrongHandshake,     // answers the mode-0 query with bytes that do not begin C0 06
    AnswerFromNth,      // answers the handshake only from the `count`-th query on
    ShortConfigAnswer,  // answers the configuration read with 22 bytes instead of 23
    DropByte,           // drops the `count`-th byte received (1-based)
    CorruptByte,        // inverts the `count`-th byte received (1-based)
    BlankByte,          // the `count`-th byte received arrives as 0xFF (its cleared bits lost)
    HangUpMidTransfer,  // closes the line after `count` bytes of stream-write data
    ReadDrop,           // the `count`-th SPI read answer (1-based) loses its last byte
    ReadDropFrom,       // every SPI read answer from the `count`-th on loses its last byte
    ReadCorrupt,        // the `count`-th SPI read answer has its address echo's first byte inverted
    ReadFlip,           // the `count`-th SPI read answer has its first flash byte inverted
    StuckByte,          // the flash byte at address `count` cannot be programmed (a worn cell)
    PullAfterErase,     // the module is unplugged once it has answered its `count`-th sector
                        // erase; a new one is plugged in Options::replugMs later
};

struct Fault {
    FaultKind kind;
    int count = 0;
};

// A noisy line (FaultKind::Noise).
struct NoiseSetting {
    double rate = 0;                    // the chance that a byte has one bit flipped (0 to 1)
    std::optional<std::uint64_t> seed;  // the same seed flips the same bits; none: a random one
};

struct Options {
    std::string linkPath;   // symlink to the pty slave; empty: none
    std::string imagePath;  // flash image to load; empty: all 0xFF
    std::string logPath;    // JSON-lines event log; empty: none
    int deviceId = 1;       // Modbus address it answers
    int baud = 115200;      // for pacing
    bool pace = false;      // deliver and accept bytes at the wire time (10 bits a byte)
    int eraseMs = 0;        // sector erase busy time
    int programMs = 0;      // busy time after each page program and each stream write's data
    int idleMs = 0;         // log an "idle" event once no frame came for this long; 0: never
    bool strict = false;    // record protocol violations
    int replugMs = -1;  // after a PullAfterErase: plug in a new module this much later; -1: never
    std::vector<Fault> faults;
    NoiseSetting noise;  // rate 0: a clean line
};

struct Event {
    double timeMs = 0;      // since start
    std::string direction;  // "in" or "out"
    std::vector<std::uint8_t> bytes;
    std::string meaning;  // decoded, e.g. "sector erase 0x002000", "play segment 3"
    std::vector<std::string> violations;
    // What a test waits for: "frame", "answer", "handshake" (a mode-0 query), "handshake-answer",
    // "unplug", "plug-in", "idle", "hang-up", "noise".
    std::string kind;
    int module = 0;  // the module attached when it happened; 0 while none is
};

class VirtualModule {
  public:
    explicit VirtualModule(Options options);
    ~VirtualModule();  // stops
    VirtualModule(const VirtualModule&) = delete;
    VirtualModule& operator=(const VirtualModule&) = delete;

    // Creates the pty (and the link), starts serving on a thread. False when that failed.
    bool Start();
    // Stops serving, closes the pty, removes the link. Safe to call twice.
    void Stop();

    // The path a client opens: the link when one was asked for, else the pty slave's path.
    std::string PortPath() const;
    // The pty slave itself (what the link points to).
    std::string SlavePath() const;

    std::vector<std::uint8_t> Flash() const;  // a copy of all 8 MiB
    std::vector<std::uint8_t> FlashAt(std::uint32_t address, std::size_t count) const;
    void WriteFlash(std::uint32_t address, const std::vector<std::uint8_t>& bytes);  // test set-up
    bool SaveImage(const std::string& path) const;

    std::vector<Event> Events() const;
    std::vector<std::string> Violations() const;  // strict mode
    std::vector<int> PlayedSegments() const;      // register-4 writes, in order
    int HandshakeCount() const;                   // mode-0 queries seen
    bool HungUp() const;                          // the hang-up fault has closed the line

    // The module exchange, with the line (the adapter) left as it is. Unplug takes the module
    // off: it hears and answers nothing, and keeps nothing that arrives; its flash stays
    // readable until PlugIn puts a new module on, whose flash holds the same old data the first
    // one started with.
    void Unplug();
    void PlugIn();
    // Both at once, with no moment in between when nothing is attached: the next module is on the
    // line before another byte is taken. The module that left as its flash, or nothing when none
    // was attached (then this is PlugIn).
    std::optional<std::vector<std::uint8_t>> Exchange();
    bool Attached() const;
    int ModuleNumber() const;  // 1 for the first module, 2 after the first exchange, ...

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zelmo
