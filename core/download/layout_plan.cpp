#include "core/download/layout_plan.h"

#include <algorithm>
#include <limits>

#include "core/download/recording_reader.h"
#include "core/download/wav_writer.h"

namespace pellrun {

namespace {

constexpr std::uint64_t kFirstChunkAfterErase = 240;
constexpr std::uint8_t kErased = 0xFF;

// The chunk rule on 64-bit positions, so a folder far larger than the flash is still laid out
// (to tell how much it needs) without the positions wrapping.
std::uint64_t ChunkCount(std::uint64_t position, std::uint64_t end) {
    // Needs position < end, as the unsigned difference would wrap otherwise. A 100-byte recording
    // at a sector start is one chunk of exactly 100 bytes, with no padding.
    if (position % kSectorSize == 0) return std::min(kFirstChunkAfterErase, end - position);
    return kPageSize - position % kPageSize;
}

// Gives the place where the next recording starts. With 256-byte pages and 4096-byte sectors, 1000
// bytes from 0x2000 end at 0x23E8 but go out as chunks of 240, 16, 256, 256 and 256, so the result
// is 0x2400. An empty recording returns its start.
std::uint64_t PositionAfter(std::uint64_t start, std::uint64_t end) {
    std::uint64_t position = start;
    while (position < end)
        position += ChunkCount(position, end);
    return position;
}

// Clamps instead of truncating: a position past 4 GiB cut to 32 bits could pass for a low flash
// address.
std::uint32_t Saturated(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

PlannedRow PlanRow(const ListedFile& file, int index) {
    PlannedRow row;
    row.file = file;
    row.number = index + 1;
    row.entryAddress = EntryAddress(index);
    if (const std::string why = NotAFileReason(file.path); !why.empty()) {
        row.verdict = Verdict::Unreadable;
        row.reason = why;
        return row;
    }
    Recording recording = OpenRecording(file.path, [](const std::string&) {});
    row.reason = recording.reason;
    switch (recording.outcome) {
        case RecordingOutcome::NotOpened:
            row.verdict = Verdict::Unreadable;
            break;
        case RecordingOutcome::Refused:
            row.verdict = Verdict::Refused;
            break;
        case RecordingOutcome::Accepted:
            row.verdict = Verdict::Accepted;
            row.formatCode = recording.formatCode;
            row.audioOffset = recording.audioOffset;
            row.audioLength = recording.dataLength;
            row.sampleCount = recording.sampleCount;
            break;
    }
    return row;
}

// A clock over one pass as the line sees it: writes queue behind each other on the wire while
// the tool goes on (pauses run meanwhile); an answer is waited for after everything before it
// has crossed the wire.
class LineClock {
  public:
    // Counts ten bit times per byte, so at 10000 baud a byte takes 1 ms.
    explicit LineClock(int baud) : byteSeconds_(10.0 / baud) {}

    // Moves only the line's time, not the tool's. At 10000 baud two writes of 10 bytes leave the
    // line busy until 20 ms with the tool still at 0; a 5 ms pause then ends at 25 ms.
    void Write(std::uint64_t bytes) {
        lineFree_ = std::max(lineFree_, now_) + static_cast<double>(bytes) * byteSeconds_;
    }
    // A pause begins once the bytes ahead of it have left the port.
    void Pause(int ms) { now_ = std::max(now_, lineFree_) + ms / 1000.0; }
    // Moves the tool's time to the end of the answer, which starts only after the queued writes
    // are out.
    void Answer(std::uint64_t bytes) {
        now_ = std::max(now_, lineFree_) + static_cast<double>(bytes) * byteSeconds_;
    }
    void Wait(int ms) { now_ += ms / 1000.0; }  // a read that runs to its time-out
    double Drained() const { return std::max(now_, lineFree_); }

  private:
    double byteSeconds_;
    double now_ = 0, lineFree_ = 0;
};

constexpr int kModeFrameSize = 4, kWriteEnableSize = 5, kEraseFrameSize = 7, kEraseAnswerSize = 4;
constexpr int kPageProgramSize = 24, kStreamHeaderSize = 9, kPreambleSize = 8;

// The flash erases once the frame has crossed the wire, then the module answers.
void EraseSectorTime(LineClock& clock, int eraseMs) {
    clock.Write(kWriteEnableSize);
    clock.Pause(5);
    clock.Write(kEraseFrameSize);
    clock.Pause(eraseMs);
    clock.Answer(kEraseAnswerSize);
}

}  // namespace

// Uses the same rule as ChunksOf, so stepping through a recording one chunk at a time gives the
// same sequence.
AudioChunk NextChunk(std::uint32_t position, std::uint32_t end) {
    return {position, static_cast<std::uint32_t>(ChunkCount(position, end)),
            position % kSectorSize == 0};
}

std::vector<AudioChunk> ChunksOf(const PlannedRow& row) {
    std::vector<AudioChunk> chunks;
    if (!row.accepted()) return chunks;
    // The position is 64-bit because row.end may be clamped to the 32-bit maximum; a 32-bit
    // position could wrap there and the loop would not end.
    for (std::uint64_t position = row.start; position < row.end;) {
        const std::uint64_t count = ChunkCount(position, row.end);
        chunks.push_back({static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(count),
                          position % kSectorSize == 0});
        position += count;
    }
    return chunks;
}

int LayoutPlan::acceptedCount() const {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const PlannedRow& r) { return r.accepted(); }));
}

int LayoutPlan::refusedCount() const {
    return static_cast<int>(rows.size()) - acceptedCount();
}

double LayoutPlan::EstimateSeconds(int baud, int eraseMs) const {
    LineClock clock(baud);
    // Handshake: preamble, 5 ms, mode query, 500 ms, then a read that runs to its time-out.
    clock.Write(kPreambleSize);
    clock.Pause(5);
    clock.Write(kModeFrameSize);
    clock.Pause(500);
    clock.Wait(227);
    // File table header.
    clock.Write(kModeFrameSize);
    clock.Pause(50);
    EraseSectorTime(clock, eraseMs);
    clock.Pause(35);
    clock.Write(kWriteEnableSize + kPageProgramSize);
    for (const PlannedRow& row : rows) {
        if (!row.accepted()) continue;
        clock.Write(kWriteEnableSize + kPageProgramSize);
        for (const AudioChunk& chunk : ChunksOf(row)) {
            clock.Pause(1);
            if (chunk.eraseFirst) EraseSectorTime(clock, eraseMs);
            clock.Write(kWriteEnableSize + kStreamHeaderSize + chunk.count);
            if (chunk.eraseFirst) clock.Pause(35);
        }
    }
    return clock.Drained();
}

const char* EraseTimeFromName(EraseTimeFrom from) {
    switch (from) {
        case EraseTimeFrom::Typical:
            return "typical";
        case EraseTimeFrom::Given:
            return "given";
        case EraseTimeFrom::Measured:
            break;
    }
    return "measured";
}

std::string EraseTimeNote(const EraseTime& erase) {
    const std::string ms = std::to_string(erase.ms) + " ms";
    switch (erase.from) {
        case EraseTimeFrom::Typical:
            return "（擦除按典型 " + ms + " 计）";
        case EraseTimeFrom::Given:
            return "（擦除按 " + ms + " 计）";
        case EraseTimeFrom::Measured:
            break;
    }
    return "（擦除按实测 " + ms + " 计）";
}

EraseTime EraseTimeAfter(const EraseTime& current, std::optional<int> measuredMs) {
    if (!measuredMs) return current;
    return {*measuredMs, EraseTimeFrom::Measured};
}

LayoutPlan PlanLayout(const std::vector<ListedFile>& files) {
    LayoutPlan plan;
    const auto count = static_cast<std::uint64_t>(files.size());
    // Every listed file takes a 16-byte entry, refused or not, so the table's size is known before
    // any file is opened.
    const std::uint64_t tableEnd = kFirstEntryAddress + 16 * count;
    // Audio starts at its fixed lowest address unless a long table reaches beyond it.
    std::uint64_t position = std::max<std::uint64_t>(tableEnd, kLowestAudioStart);
    plan.audioStart = Saturated(position);
    // Stands as the used size when no row is accepted.
    std::uint64_t lastEnd = tableEnd;
    for (std::size_t j = 0; j < files.size(); ++j) {
        PlannedRow row = PlanRow(files[j], static_cast<int>(j));
        // A row that is not accepted keeps its number and entry slot but takes no audio space.
        if (row.accepted()) {
            const std::uint64_t start = position;
            const std::uint64_t end = start + row.audioLength;
            row.start = Saturated(start);
            row.end = Saturated(end);
            position = PositionAfter(start, end);
            // Fit is judged by where the audio ends, not by the padded position: in the 1000-byte
            // example this is 0x23E8, while the next recording starts at 0x2400.
            lastEnd = end;
        }
        plan.rows.push_back(std::move(row));
    }
    plan.usedBytes = lastEnd;
    plan.fits = lastEnd <= kFlashEndLimit && !plan.tooMany();
    return plan;
}

double RecordingSeconds(int formatCode, std::uint64_t bytes) {
    switch (formatCode) {
        case kFormat11k8Bit:
            return static_cast<double>(bytes) / 11025;
        case kFormat11k16Bit:
            // Whole samples only: 22051 bytes are 11025 samples, exactly one second.
            return static_cast<double>(bytes / 2) / 11025;
        case kFormat22k16Bit:
            return static_cast<double>(bytes / 2) / 22050;
        case kFormat11k4Bit:
            return static_cast<double>(AdpcmSampleCount(bytes)) / 11025;
        default:
            return 0;
    }
}

double RowSeconds(const PlannedRow& row) {
    if (row.formatCode == kFormat11k4Bit && row.sampleCount > 0)
        return static_cast<double>(row.sampleCount) / 11025;
    return RecordingSeconds(row.formatCode, row.audioLength);
}

const char* FormatDescription(int formatCode) {
    switch (formatCode) {
        case kFormat11k8Bit:
            return "11025 Hz 8-bit";
        case kFormat11k16Bit:
            return "11025 Hz 16-bit";
        case kFormat22k16Bit:
            return "22050 Hz 16-bit";
        case kFormat11k4Bit:
            return "11025 Hz 4-bit ADPCM";
        default:
            return "?";
    }
}

namespace {

// Skips the seek when the file is already in place, the usual case since a row's chunks follow
// each other without gaps. The 64-bit calls on Windows keep offsets past 2 GiB usable.
bool SeekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    if (_ftelli64(file) == static_cast<long long>(offset)) return true;
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    if (::ftello(file) == static_cast<off_t>(offset)) return true;
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

bool ReadChunkBytes(std::FILE* file, const PlannedRow& row, const AudioChunk& chunk,
                    std::uint8_t* out) {
    std::fill(out, out + chunk.count, kErased);
    if (row.audio) {
        const std::size_t from = chunk.address - row.start;
        if (from < row.audio->size()) {
            const std::size_t count = std::min<std::size_t>(chunk.count, row.audio->size() - from);
            std::copy_n(row.audio->begin() + static_cast<std::ptrdiff_t>(from), count, out);
        }
        return true;
    }
    if (!SeekTo(file, row.audioOffset + (chunk.address - row.start))) return false;
    const std::size_t got = std::fread(out, 1, chunk.count, file);
    return got == chunk.count || !std::ferror(file);
}

// The order picks the reason shown. TooMany comes before TooLarge because too many rows also clear
// plan.fits, and refused rows come last as the only refusal skipRefused can lift.
PlanRefusal CheckPlan(const LayoutPlan& plan, bool skipRefused) {
    if (plan.rows.empty()) return PlanRefusal::Empty;
    if (plan.tooMany()) return PlanRefusal::TooMany;
    if (!plan.fits) return PlanRefusal::TooLarge;
    if (plan.refusedCount() > 0 && !skipRefused) return PlanRefusal::HasRefusedRows;
    return PlanRefusal::None;
}

// Each line ends in a newline, the last one included; a plan with no refused rows gives an empty
// text.
std::string RefusedRowsText(const LayoutPlan& plan) {
    std::string text;
    for (const PlannedRow& row : plan.rows)
        if (!row.accepted()) text += row.file.name + "：" + row.reason + "\n";
    return text;
}

namespace {

// "需要 12293 KB，容量 8192 KB"; in bytes when whole KB would show the two alike (a folder that
// ends a few bytes past the end limit still needs 8192 KB).
std::string NeededAndCapacity(std::uint64_t usedBytes) {
    // Rounds up: 8388609 bytes give 8193 KB and take the KB text, while 8388600 give 8192, equal
    // to the capacity, and fall through to bytes.
    const std::uint64_t neededKb = (usedBytes + 1023) / 1024;
    const std::uint64_t capacityKb = kFlashCapacity / 1024;
    if (neededKb > capacityKb) {
        return "需要 " + std::to_string(neededKb) + " KB，容量 " + std::to_string(capacityKb) +
               " KB";
    }
    return "需要 " + std::to_string(usedBytes) + " 字节，容量 " + std::to_string(kFlashEndLimit) +
           " 字节";
}

}  // namespace

// Tests in the same order as CheckPlan but passes over empty plans and refused rows, which are not
// questions of space.
std::string DoesNotFitText(const LayoutPlan& plan) {
    if (plan.tooMany()) return PlanRefusalText(plan, PlanRefusal::TooMany);
    if (!plan.fits) return PlanRefusalText(plan, PlanRefusal::TooLarge);
    return {};
}

std::string PlanRefusalText(const LayoutPlan& plan, PlanRefusal refusal) {
    switch (refusal) {
        case PlanRefusal::None:
            return {};
        case PlanRefusal::Empty:
            return "请先选择录音文件";
        case PlanRefusal::TooMany:
            return "录音文件不能超过255个";
        case PlanRefusal::TooLarge:
            return "录音总长度超出模块容量（" + NeededAndCapacity(plan.usedBytes) +
                   "），未写入任何数据";
        case PlanRefusal::HasRefusedRows:
            return std::string(kRefusedRowsHeading) + "\n" + RefusedRowsText(plan);
    }
    // Reached only for a value outside the enumerators, as each case above returns.
    return {};
}

}  // namespace pellrun
