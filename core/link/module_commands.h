// The module's commands, one function each: every function sends its frames, makes the pauses
// the module needs after them and awaits the answer where the module gives one, and returns what
// came of it. Nothing else in the tool sends a programming frame. The caller holds the port's
// exchange lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/link/frames.h"
#include "core/link/link_result.h"

namespace pellrun {

class SerialPort;

// The link of any result of this layer or of the port.
inline const LinkResult& LinkOf(const LinkResult& result) {
    return result;
}
template <typename Result>
const LinkResult& LinkOf(const Result& result) {
    return result.link;
}

// Returns a failed result's link from the enclosing function, which returns a LinkResult (or
// something made from one): PELLRUN_TRY(SendWriteEnable(port));
#define PELLRUN_TRY(expression)                                                             \
    do {                                                                                    \
        if (const auto& pellrunTried = (expression); !::pellrun::LinkOf(pellrunTried).ok()) \
            return ::pellrun::LinkOf(pellrunTried);                                         \
    } while (false)

// How long an erase is given for its answer of up to 4 bytes, and whether the line is settled
// first (what was written has left it, unread input is dropped), so that the answer read is this
// erase's own and the time counts from its frame.
struct EraseWait {
    bool settleFirst = false;
    int answerMs = 104;
};
// Inside a pass: the answer read's own time, n + 100 ms.
inline constexpr EraseWait kPassEraseWait{false, 104};
// Mending a sector: a flash that is slow to erase is one cause of a wrong sector.
inline constexpr EraseWait kRepairEraseWait{true, 500};
// Sector 0 under a configuration write: no copy may reach a flash that is still erasing.
inline constexpr EraseWait kConfigEraseWait{true, 1000};

struct [[nodiscard]] EraseResult {
    EraseResult(LinkResult linkResult, bool answeredInTime = false,
                std::optional<int> flashMs = std::nullopt)
        : link(linkResult), answered(answeredInTime), eraseMs(flashMs) {}

    LinkResult link;        // the frames' writes and the answer's read
    bool answered = false;  // the module's whole answer came within the wait
    // When it answered: the milliseconds the flash took, from the erase frame's handing over to
    // the whole answer's arrival less the wire time of both.
    std::optional<int> eraseMs;
};

// Where the answer to a read frame is looked for.
struct ReadWait {
    bool settleFirst = false;           // drain the line and drop unread input before the frame
    int pauseMs = 0;                    // after the frame, before the answer is read
    std::size_t strayBytesSkipped = 0;  // bytes before the echo that are passed over (late
                                        // answers to earlier frames)
};
// The read-back of flash: the answer follows its frame at once.
inline constexpr ReadWait kFlashReadWait{false, 0, 0};
// The configuration reads of the dialogs.
inline constexpr ReadWait kConfigReadWait{true, 5, 16};

struct [[nodiscard]] ReadAnswer {
    LinkResult link;  // TimedOut when the answer was short, Garbled when it did not echo the frame
    std::vector<Byte> answer;  // the whole answer (its header, then the flash bytes) when ok;
                               // otherwise what came
    std::span<const Byte> Data() const {
        return std::span<const Byte>(answer).subspan(
            std::min<std::size_t>(answer.size(), kReadFrameHeader));
    }
};

// Writes a whole frame. A short write fails with the port's reason.
[[nodiscard]] LinkResult SendFrame(SerialPort& port, std::span<const Byte> frame);

// Each command stops at its first write that fails, without its pauses, and returns that
// write's reason.

// The mode frame 0x01 that starts every flash-writing sequence, then `pauseMs`.
[[nodiscard]] LinkResult EnterProgramMode(SerialPort& port, int pauseMs);

// The write-enable frame, then `pauseMs`.
[[nodiscard]] LinkResult SendWriteEnable(SerialPort& port, int pauseMs = 0);

// Write enable, 5 ms, the sector-erase frame, then the module's answer of up to 4 bytes, awaited
// as `wait` says (answers that came before the erase frame are dropped). With `stop`, the wait
// ends once *stop is 1: the link says Stopped, and nothing may then be sent while the flash may
// still be erasing.
[[nodiscard]] EraseResult EraseSector(SerialPort& port, std::uint32_t address,
                                      const EraseWait& wait,
                                      const std::atomic<int>* stop = nullptr);

// The answer of an erase that did not come within its wait, looked for once more after the line
// has drained (it may have waited behind bytes still on their way), for up to `answerMs`.
[[nodiscard]] EraseResult AwaitLateEraseAnswer(SerialPort& port, int answerMs,
                                               const std::atomic<int>* stop = nullptr);

// Write enable, then the page-program frame with 16 bytes at `address`.
[[nodiscard]] LinkResult ProgramPage(SerialPort& port, std::uint32_t address,
                                     std::span<const Byte, 16> data);

// Write enable, the stream-write frame, then the data (1 to 256 bytes, inside one page) as a
// write of its own.
[[nodiscard]] LinkResult StreamWrite(SerialPort& port, std::uint32_t address,
                                     std::span<const Byte> data);

// The SPI read frame for `count` (up to 247) bytes at `address` and its answer, as `wait` says.
// With `stop`, the read ends once *stop is 1 and the link says Stopped.
[[nodiscard]] ReadAnswer ReadFlashFrame(SerialPort& port, std::uint32_t address,
                                        std::uint32_t count, const ReadWait& wait,
                                        const std::atomic<int>* stop = nullptr);

// The SPI read frame alone, then `pauseMs`: for a module whose answers are not read.
[[nodiscard]] LinkResult SendUnansweredRead(SerialPort& port, std::uint32_t address,
                                            std::uint32_t count, int pauseMs);

}  // namespace pellrun
