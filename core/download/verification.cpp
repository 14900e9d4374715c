#include "core/download/verification.h"

#include <algorithm>

#include "core/download/pass_read_plan.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

// Quick verification's samples. A sector's head shows an erase that was still running when its
// first chunks came. Every chunk is sampled at its head or its tail, which shows a chunk that was
// lost or shifted (a byte dropped on the line moves the rest of its chunk and costs the next
// chunk its write enable); the samples straddle every second page boundary, so one short frame
// samples two pages. A recording's tail shows that it was written to its end.
constexpr std::uint32_t kSectorHeadBytes = 16;
constexpr std::uint32_t kEdgeBytes = 4;  // on each side of a sampled boundary
constexpr std::uint32_t kPairOfPages = 2 * kPageSize;
constexpr std::uint32_t kRecordingTailBytes = 16;
// Ranges closer than this are read in one frame: the header of a second frame costs as much.
constexpr std::uint32_t kMergeGap = 16;
constexpr std::uint8_t kErasedByte = 0xFF;

std::uint32_t TableLength(const LayoutPlan& plan) {
    return 16 + 16 * static_cast<std::uint32_t>(plan.rows.size());
}

std::vector<FlashRange> Merged(std::vector<FlashRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const FlashRange& a, const FlashRange& b) { return a.address < b.address; });
    std::vector<FlashRange> merged;
    for (const FlashRange& range : ranges) {
        if (range.length == 0) continue;
        if (!merged.empty()) {
            FlashRange& last = merged.back();
            const std::uint32_t lastEnd = last.address + last.length;
            if (range.address <= lastEnd + kMergeGap) {
                last.length = std::max(lastEnd, range.address + range.length) - last.address;
                continue;
            }
        }
        merged.push_back(range);
    }
    return merged;
}

// Where the chunks of a row end: past its end up to the page boundary, as the pass writes.
std::uint32_t WrittenEnd(const PlannedRow& row) {
    const std::vector<AudioChunk> chunks = ChunksOf(row);
    return chunks.empty() ? row.start : chunks.back().address + chunks.back().count;
}

// The sample of a chunk: across the pair boundary it starts or ends on, else its own tail.
FlashRange ChunkSample(const AudioChunk& chunk) {
    const std::uint32_t end = chunk.address + chunk.count;
    if (chunk.address % kPairOfPages == 0) return {chunk.address - kEdgeBytes, 2 * kEdgeBytes};
    if (end % kPairOfPages == 0) return {end - kEdgeBytes, 2 * kEdgeBytes};
    const std::uint32_t tail = std::min(kEdgeBytes, chunk.count);
    return {end - tail, tail};
}

std::vector<FlashRange> Clipped(std::vector<FlashRange> ranges, std::uint32_t from,
                                std::uint32_t to) {
    for (FlashRange& range : ranges) {
        const std::uint32_t start = std::clamp(range.address, from, to);
        const std::uint32_t end = std::clamp(range.address + range.length, from, to);
        range = {start, end - start};
    }
    return ranges;
}

// Compares bytes read at `address` with the expected bytes of the same range.
void CompareRange(std::uint32_t address, std::span<const std::uint8_t> read,
                  std::span<const std::uint8_t> expected, Comparison& comparison) {
    for (std::size_t i = 0; i < read.size(); ++i) {
        const std::uint8_t wanted = i < expected.size() ? expected[i] : kErasedByte;
        if (i < expected.size() && read[i] == wanted) continue;
        comparison.Note(address + static_cast<std::uint32_t>(i), read[i], wanted);
    }
}

template <typename T>
void InsertSorted(std::vector<T>& values, const T& value) {
    auto place = std::lower_bound(values.begin(), values.end(), value);
    if (place == values.end() || *place != value) values.insert(place, value);
}

std::uint32_t SectorOf(std::uint32_t address) {
    return address - address % kSectorSize;
}

// The wait between a read frame's last byte and its answer's first on the tool's side: the
// module answers at once, but a USB adapter hands bytes over in 1 ms frames (measured against
// the paced virtual module: 1.1 to 1.4 ms an exchange).
constexpr double kAnswerTurnaroundSeconds = 0.001;

// The time of reading `length` bytes: each frame of up to 247 flash bytes goes out with its
// header, and its answer comes back as long after the turnaround.
double ReadSeconds(std::uint32_t length, int baud) {
    double seconds = 0;
    for (std::uint32_t done = 0; done < length; done += kMaxReadChunk) {
        const std::uint32_t frame = kReadFrameHeader + std::min(kMaxReadChunk, length - done);
        seconds += 2.0 * frame * 10.0 / baud + kAnswerTurnaroundSeconds;
    }
    return seconds;
}

// Listed bytes this close are read again in one frame.
constexpr std::uint32_t kReadTogetherGap = 16;

// The listed bytes of one sector read again, a frame for each group of near ones.
Comparison ConfirmListed(SerialPort& port, const Comparison& first, std::uint32_t sector,
                         const std::atomic<int>* stop, VerifyResult& result) {
    const Comparison found = first.OfSector(sector);
    FlashReadOptions options;
    options.stop = stop;
    Comparison confirmed;
    const std::vector<ByteDifference>& listed = found.listed;
    for (std::size_t from = 0; from < listed.size();) {
        std::size_t to = from + 1;
        while (to < listed.size() &&
               listed[to].address <= listed[to - 1].address + kReadTogetherGap)
            ++to;
        const std::uint32_t start = listed[from].address;
        const std::uint32_t length = listed[to - 1].address + 1 - start;
        const FlashReadResult read = ReadFlash(port, start, length, options);
        if (read.link.error == LinkError::Stopped) {
            result.link = read.link;
            return found;
        }
        for (std::size_t i = from; i < to; ++i) {
            const ByteDifference& difference = listed[i];
            if (!read.link.ok()) {
                confirmed.Note(difference.address, difference.read, difference.expected);
                continue;
            }
            const std::uint8_t now = read.bytes[difference.address - start];
            if (now != difference.expected)
                confirmed.Note(difference.address, now, difference.expected);
        }
        from = to;
    }
    return confirmed;
}

}  // namespace

double VerifySeconds(const LayoutPlan& plan, VerifyMode mode, int baud) {
    if (mode == VerifyMode::Off || baud <= 0) return 0;
    const PassReadPlan reads = PassReads(plan, mode);
    double seconds = (reads.configReadsBefore + reads.configReadsAfter) *
                     ReadSeconds(reads.configCopies.length, baud);
    for (const FlashRange& range : reads.readBack)
        seconds += ReadSeconds(range.length, baud);
    return seconds;
}

std::vector<FlashRange> VerificationRanges(const LayoutPlan& plan, VerifyMode mode) {
    if (mode == VerifyMode::Off || plan.rows.empty()) return {};
    std::uint32_t written = kFileTableAddress + TableLength(plan);
    for (const PlannedRow& row : plan.rows)
        if (row.accepted()) written = std::max(written, WrittenEnd(row));
    if (mode == VerifyMode::Full) {
        std::uint32_t end = kFileTableAddress + TableLength(plan);
        for (const PlannedRow& row : plan.rows)
            if (row.accepted()) end = std::max(end, row.end);
        return {{kFileTableAddress, end - kFileTableAddress}};
    }
    std::vector<FlashRange> ranges = {{kFileTableAddress, TableLength(plan)}};
    for (const PlannedRow& row : plan.rows) {
        for (const AudioChunk& chunk : ChunksOf(row)) {
            if (chunk.eraseFirst) ranges.push_back({chunk.address, kSectorHeadBytes});
            ranges.push_back(ChunkSample(chunk));
        }
        if (row.accepted() && row.end > row.start) {
            const std::uint32_t tail = std::min(kRecordingTailBytes, row.end - row.start);
            ranges.push_back({row.end - tail, tail});
        }
    }
    // Only the sectors the pass erased hold nothing but what it wrote.
    const std::uint32_t erasedEnd = (written + kSectorSize - 1) / kSectorSize * kSectorSize;
    return Merged(Clipped(std::move(ranges), kFileTableAddress, erasedEnd));
}

void CompareWithImage(std::uint32_t address, std::span<const std::uint8_t> read,
                      std::span<const std::uint8_t> image, Comparison& comparison) {
    CompareRange(address, read, image.subspan(std::min<std::size_t>(address, image.size())),
                 comparison);
}

void Comparison::Note(std::uint32_t address, std::uint8_t read, std::uint8_t expected) {
    firstDifference = differs ? std::min(firstDifference, address) : address;
    differs = true;
    ++differingBytes;
    const std::uint32_t sector = SectorOf(address);
    InsertSorted(sectors, sector);
    const auto byAddress = [](const ByteDifference& a, std::uint32_t at) { return a.address < at; };
    const auto from = std::lower_bound(listed.begin(), listed.end(), sector, byAddress);
    const auto to = std::lower_bound(from, listed.end(), sector + kSectorSize, byAddress);
    if (static_cast<std::size_t>(to - from) >= kListedPerSector) {
        InsertSorted(crowded, sector);
        return;
    }
    const auto place = std::lower_bound(from, to, address, byAddress);
    if (place != to && place->address == address) return;
    listed.insert(place, {address, read, expected});
}

void Comparison::Merge(const Comparison& other) {
    if (!other.differs) return;
    const std::uint32_t bytes = differingBytes + other.differingBytes;
    for (const ByteDifference& difference : other.listed)
        Note(difference.address, difference.read, difference.expected);
    for (const std::uint32_t sector : other.crowded)
        InsertSorted(crowded, sector);
    for (const std::uint32_t sector : other.sectors)
        InsertSorted(sectors, sector);
    firstDifference =
        differs ? std::min(firstDifference, other.firstDifference) : other.firstDifference;
    differs = true;
    differingBytes = bytes;
}

Comparison Comparison::OfSector(std::uint32_t sector) const {
    Comparison part;
    for (const ByteDifference& difference : listed)
        if (SectorOf(difference.address) == sector)
            part.Note(difference.address, difference.read, difference.expected);
    if (Crowded(sector)) {
        part.crowded = {sector};
        part.sectors = {sector};
        part.differs = true;
        if (part.listed.empty()) part.firstDifference = sector;
    }
    return part;
}

bool Comparison::Crowded(std::uint32_t sector) const {
    return std::binary_search(crowded.begin(), crowded.end(), sector);
}

std::string OwnerOf(const LayoutPlan& plan, std::uint32_t address) {
    if (address >= kFileTableAddress && address < kFileTableAddress + TableLength(plan))
        return "文件表";
    const PlannedRow* row = RowWriting(plan, address);
    return row ? row->file.name : std::string();
}

const PlannedRow* RowWriting(const LayoutPlan& plan, std::uint32_t address) {
    for (const PlannedRow& row : plan.rows)
        if (row.accepted() && address >= row.start && address < WrittenEnd(row)) return &row;
    return nullptr;
}

namespace {

// Compares each piece the read-back reads with what the pass leaves there: the given image, or
// else the bytes built from the files for that piece alone.
class ComparingSink : public ReadBackSink {
  public:
    ComparingSink(const LayoutPlan& plan, std::span<const std::uint8_t> image, VerifyResult& result)
        : plan_(plan), image_(image), result_(result) {}

    std::string Expect(std::size_t, FlashRange piece) override {
        if (!image_.empty()) return {};
        expected_ = BuildFlashRange(plan_, piece);
        result_.file = expected_.file;
        return expected_.error;
    }
    std::string Take(std::size_t, std::uint32_t address,
                     std::span<const std::uint8_t> bytes) override {
        if (image_.empty())
            CompareRange(address, bytes, expected_.bytes, result_.comparison);
        else
            CompareWithImage(address, bytes, image_, result_.comparison);
        return {};
    }

  private:
    const LayoutPlan& plan_;
    std::span<const std::uint8_t> image_;
    VerifyResult& result_;
    FlashImage expected_;
};

VerifyResult ReadBackAndCompare(SerialPort& port, const LayoutPlan& plan,
                                std::span<const FlashRange> ranges,
                                std::span<const std::uint8_t> image,
                                const FlashReadOptions& options) {
    VerifyResult result;
    ComparingSink sink(plan, image, result);
    const ReadBackResult read = ReadBack(port, ranges, sink, options);
    result.link = read.link;
    result.failedAddress = read.failedAddress;
    result.fileError = read.sinkError;
    return result;
}

}  // namespace

VerifyResult VerifyModule(SerialPort& port, const LayoutPlan& plan,
                          std::span<const std::uint8_t> image, VerifyMode mode,
                          const FlashReadOptions& options) {
    return ReadBackAndCompare(port, plan, VerificationRanges(plan, mode), image, options);
}

VerifyResult VerifyModule(SerialPort& port, const LayoutPlan& plan, VerifyMode mode,
                          const FlashReadOptions& options) {
    return VerifyRanges(port, plan, VerificationRanges(plan, mode), options);
}

VerifyResult VerifyRanges(SerialPort& port, const LayoutPlan& plan,
                          std::span<const FlashRange> ranges, const FlashReadOptions& options) {
    return ReadBackAndCompare(port, plan, ranges, {}, options);
}

VerifyResult VerifyRange(SerialPort& port, const LayoutPlan& plan, FlashRange range,
                         VerifyMode mode, const FlashReadOptions& options) {
    std::vector<FlashRange> inside;
    for (const FlashRange& wanted : VerificationRanges(plan, mode)) {
        const std::uint32_t from = std::max(wanted.address, range.address);
        const std::uint32_t to =
            std::min(wanted.address + wanted.length, range.address + range.length);
        if (from < to) inside.push_back({from, to - from});
    }
    return VerifyRanges(port, plan, inside, options);
}

void ConfirmDifferences(SerialPort& port, const LayoutPlan& plan, VerifyResult& result,
                        const std::atomic<int>* stop) {
    if (!result.comparison.differs) return;
    port.PurgeInput();
    FlashReadOptions options;
    options.stop = stop;
    Comparison confirmed;
    for (const std::uint32_t sector : result.comparison.sectors) {
        if (!result.comparison.Crowded(sector)) {
            confirmed.Merge(ConfirmListed(port, result.comparison, sector, stop, result));
        } else {
            const VerifyResult again =
                VerifyRange(port, plan, {sector, kSectorSize}, VerifyMode::Full, options);
            if (again.link.error == LinkError::Stopped || !again.fileError.empty()) {
                result.link = again.link;
                result.file = again.file;
                result.fileError = again.fileError;
            }
            confirmed.Merge(again.link.ok() && again.fileError.empty()
                                ? again.comparison
                                : result.comparison.OfSector(sector));
        }
        if (result.link.error == LinkError::Stopped || !result.fileError.empty()) return;
    }
    result.comparison = confirmed;
}

}  // namespace pellrun
