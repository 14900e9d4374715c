#include "core/download/module_pass.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/download/file_table.h"
#include "core/download/flash_image.h"
#include "core/download/flash_reader.h"
#include "core/download/pass_writer.h"
#include "core/download/sector_repair.h"
#include "core/download/verification.h"
#include "core/link/module_commands.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint32_t kConfigSectorAddress = 0x000000;
constexpr int kConfigFrameAddressByte = 5;  // the page-program frame's address, high byte first
constexpr int kConfigFrameDataByte = 8;     // its 16 data bytes follow the address

// The recording (1-based number) and the name of what `address` holds.
void NameOwner(const LayoutPlan& plan, std::uint32_t address, ModuleEnd& end) {
    end.file = OwnerOf(plan, address);
    const PlannedRow* row = RowWriting(plan, address);
    end.recording = row ? row->number : 0;
}

}  // namespace

ModulePass::ModulePass(SerialPort& port, const DownloadJob& job, const LayoutPlan& plan,
                       bool noHandshake, PassFlags flags, StationObserver& observer, int station)
    : port_(port),
      job_(job),
      plan_(plan),
      noHandshake_(noHandshake),
      flags_(flags),
      observer_(observer),
      station_(station) {}

ModuleEnd ModulePass::Run(int module) {
    module_ = module;
    bytesWritten_ = 0;
    lineErrorRate_.reset();
    const auto started = std::chrono::steady_clock::now();
    // What sector 0 holds before the pass, so that a stray erase or write there is noticed.
    const std::optional<std::vector<std::uint8_t>> configBefore =
        job_.verify == VerifyMode::Off ? std::nullopt : ReadConfigCopies();

    observer_.PhaseChanged(station_, StationPhase::Writing);
    PassWriter writer(port_, plan_, &flags_.stop);
    writer.CheckEraseAnswers(!noHandshake_);
    ModuleEnd end = WritePass(writer);
    if (end.outcome == ModuleOutcome::Done) end = VerifyPass(writer, end);
    if (end.outcome == ModuleOutcome::Done && configBefore)
        end = CheckConfigSector(*configBefore, end);

    end.module = module;
    end.bytesWritten = bytesWritten_;
    end.lineErrorRate = lineErrorRate_;
    end.eraseMs = writer.TypicalEraseMs();
    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return end;
}

// Reads the block and its copies; nothing when the module does not answer (no-handshake).
std::optional<std::vector<std::uint8_t>> ModulePass::ReadConfigCopies() {
    FlashReadResult read = ReadConfigSector();
    if (!read.link.ok()) return std::nullopt;
    return std::move(read.bytes);
}

// Sector 0's copies as the module holds them: read until two readings agree, so that an answer
// garbled on the line is never taken for them (and never written back); a first reading equal to
// `expected` needs no second. Of three readings that all differ, each byte takes the value two
// of them give.
FlashReadResult ModulePass::ReadConfigSector(const std::vector<std::uint8_t>* expected) {
    FlashReadOptions options;
    options.stop = &flags_.stop;
    std::vector<std::vector<std::uint8_t>> readings;
    for (int i = 0; i < 3; ++i) {
        port_.PurgeInput();
        FlashReadResult read = ReadFlash(port_, kConfigSectorAddress, kConfigCopiesBytes, options);
        if (!read.link.ok()) return read;
        readings.push_back(std::move(read.bytes));
        if (i == 0 && expected != nullptr && readings[0] == *expected) break;
        if (i > 0 && readings[i] == readings[i - 1]) break;
    }
    FlashReadResult agreed;
    agreed.bytes = readings.back();
    if (readings.size() == 3)
        for (std::size_t i = 0; i < agreed.bytes.size(); ++i)
            if (readings[0][i] == readings[1][i] || readings[0][i] == readings[2][i])
                agreed.bytes[i] = readings[0][i];
    return agreed;
}

// Restores the configuration block after erasing sector 0. Without a held configuration frame
// sector 0 is left alone, so the module keeps the configuration it has.
LinkResult ModulePass::PrepareDownload() {
    if (!job_.configFrame) return LinkResult::Ok();
    PELLRUN_TRY(EnterProgramMode(port_, 50));
    PELLRUN_TRY(SendWriteEnable(port_));
    PELLRUN_TRY(EraseSector(port_, kConfigSectorAddress, kPassEraseWait));
    port_.Pause(90);
    PELLRUN_TRY(SendWriteEnable(port_, 50));
    return SendFrame(port_, *job_.configFrame);
}

ModuleEnd ModulePass::WritePass(PassWriter& writer) {
    if (const LinkResult prepared = PrepareDownload(); !prepared) return LinkFailure(prepared);
    if (const LinkResult header = writer.WriteTableHeader(); !header) return LinkFailure(header);
    bytesWritten_ += kTableHeaderBytes;

    for (std::size_t j = 0; j < plan_.rows.size(); ++j) {
        const PlannedRow& row = plan_.rows[j];
        const int n = static_cast<int>(j);
        observer_.RowStarted(station_, n);
        if (row.accepted() && flags_.preview.load() == 1 &&
            observer_.PlayPreview(station_, row.file.path))
            flags_.previewPlaying.store(1);
        // A stopped recording still ends its row and its preview; the stop is seen below.
        const PassWrite written = row.accepted() ? DownloadRecording(writer, n) : PassWrite{};
        if (!written.ok() && written.link.error != LinkError::Stopped) {
            if (flags_.previewPlaying.exchange(0) == 1) observer_.ClosePreview(station_);
            if (!written.link) return LinkFailure(written.link);
            return FileFailure(row.file.name, written.fileError);
        }
        if (flags_.preview.load() == 1 && flags_.previewPlaying.load() == 1) WaitForPreview();
        observer_.RowEnded(station_, n);
        if (Stopped()) return StoppedEnd();
    }
    ModuleEnd done;
    done.outcome = ModuleOutcome::Done;
    return done;
}

// Stopped when a stop came before the recording was whole.
PassWrite ModulePass::DownloadRecording(PassWriter& writer, int n) {
    const PlannedRow& row = plan_.rows[static_cast<std::size_t>(n)];
    FilePointer file(nullptr, &std::fclose);
    if (!row.audio) file = OpenForReading(row.file.path);
    if (!row.audio && !file) return PassWrite::FileFailed(row.file.name);
    if (const LinkResult entry = writer.WriteEntry(row); !entry) return PassWrite::Of(entry);
    bytesWritten_ += kTableEntryBytes;

    const std::uint64_t total = row.end - row.start;
    for (const AudioChunk& chunk : ChunksOf(row)) {
        observer_.RowProgress(station_, n,
                              std::min<std::uint64_t>(chunk.address - row.start, total), total);
        if (!port_.PauseUnlessStopped(1, flags_.stop))
            return PassWrite::Of(LinkResult::Fail(LinkError::Stopped));
        PassWrite written = writer.WriteChunk(row, chunk, file.get());
        if (!written.ok()) return written;
        // A stop may have kept the chunk from being sent: only chunks of an unstopped pass count.
        if (Stopped()) return PassWrite::Of(LinkResult::Fail(LinkError::Stopped));
        bytesWritten_ += chunk.count;
    }
    observer_.RowProgress(station_, n, total, total);
    return {};
}

void ModulePass::WaitForPreview() {
    for (;;) {
        if (Stopped()) {
            observer_.ClosePreview(station_);
            flags_.previewPlaying.store(0);
            return;
        }
        (void)port_.PauseUnlessStopped(100, flags_.stop);  // a stop is seen at the loop's top
        if (flags_.previewPlaying.load() != 1) return;
    }
}

// Reads the module back once the line has drained, mends what differs, and decides the end.
ModuleEnd ModulePass::VerifyPass(PassWriter& writer, ModuleEnd done) {
    if (const LinkResult drained = port_.DrainOutput(&flags_.stop); !drained)
        return LinkFailure(drained);
    Checked checked;
    if (job_.verify == VerifyMode::Off) {
        checked.unanswered = noHandshake_;
        return DecideEnd(checked, done);
    }
    SectorRepair repair(port_, plan_, writer, flags_.stop);
    checked = ReadBackAndConfirm(repair);
    if (!checked.unanswered && !checked.beyondRepair) MendRounds(repair, checked);
    return DecideEnd(checked, done);
}

// The first read-back, its differences read a second time. A quick check that finds anything,
// or had to ask again, reads everything.
ModulePass::Checked ModulePass::ReadBackAndConfirm(SectorRepair& repair) {
    observer_.PhaseChanged(station_, StationPhase::Verifying);
    Checked checked;
    checked.mode = job_.verify;
    int retries = 0;
    checked.result = ReadBack(checked.mode, &retries);
    VerifyResult& result = checked.result;
    if (noHandshake_ && !result.link.ok() && result.link.error != LinkError::Stopped) {
        checked.unanswered = true;
        return checked;
    }
    if (result.link.ok() && checked.mode == VerifyMode::Quick &&
        (result.comparison.differs || retries > 0)) {
        checked.mode = VerifyMode::Full;
        result = ReadBack(checked.mode, nullptr);
    }
    if (!result.link.ok()) return checked;
    repair.Confirm(result);
    if (result.link.ok()) lineErrorRate_ = LineErrorRate(result.comparison, checked.mode);
    checked.beyondRepair = lineErrorRate_ && LineBeyondRepair(result.comparison, *lineErrorRate_);
    return checked;
}

// Mends the differing sectors and reads the whole module back, round after round while each
// round leaves fewer differing bytes.
void ModulePass::MendRounds(SectorRepair& repair, Checked& checked) {
    VerifyResult& result = checked.result;
    while (!result.ok() && result.link.ok() && result.fileError.empty() &&
           checked.repairs < kMaxRepairRounds) {
        observer_.PhaseChanged(station_, StationPhase::Repairing);
        checked.mendFailed = repair.Mend(result.comparison);
        if (checked.mendFailed.ok() && Stopped())
            checked.mendFailed = PassWrite::Of(LinkResult::Fail(LinkError::Stopped));
        if (checked.mendFailed.ok())
            checked.mendFailed = PassWrite::Of(port_.DrainOutput(&flags_.stop));
        if (!checked.mendFailed.ok()) return;
        ++checked.repairs;
        observer_.PhaseChanged(station_, StationPhase::Rechecking);
        checked.mode = VerifyMode::Full;
        const std::uint32_t before = result.comparison.differingBytes;
        result = ReadBack(checked.mode, nullptr);
        if (result.link.ok()) repair.Confirm(result);
        if (result.comparison.differingBytes >= before) return;  // a round that mends nothing
    }
}

// The module's end from what its reads and repairs found.
ModuleEnd ModulePass::DecideEnd(const Checked& checked, ModuleEnd done) const {
    const VerifyResult& result = checked.result;
    if (checked.unanswered) {
        done.outcome = ModuleOutcome::Unverified;
        done.verified = VerifyMode::Off;
        return done;
    }
    if (checked.beyondRepair) return DifferenceFailure(FailureKind::LineErrors, checked);
    if (!checked.mendFailed.link) return LinkFailure(checked.mendFailed.link);
    if (!checked.mendFailed.ok())
        return FileFailure(checked.mendFailed.file, checked.mendFailed.fileError);
    if (!result.fileError.empty() && result.link.error != LinkError::Stopped)
        return FileFailure(result.file, result.fileError);
    if (!result.link.ok()) {
        ModuleEnd failed = LinkFailure(result.link);
        if (failed.outcome == ModuleOutcome::Failed) failed.unreadAddress = result.failedAddress;
        return failed;
    }
    if (result.comparison.differs) return DifferenceFailure(FailureKind::Verification, checked);
    done.verified = checked.mode;
    done.repairs = checked.repairs;
    return done;
}

// A module that still differs, where it first does.
ModuleEnd ModulePass::DifferenceFailure(FailureKind kind, const Checked& checked) const {
    ModuleEnd failed = Failure(kind);
    failed.verified = checked.mode;
    failed.repairs = checked.repairs;
    failed.firstDifference = checked.result.comparison.firstDifference;
    NameOwner(plan_, *failed.firstDifference, failed);
    return failed;
}

// Bytes that differed in both readings per byte read back.
double ModulePass::LineErrorRate(const Comparison& confirmed, VerifyMode mode) const {
    std::uint64_t read = 0;
    for (const FlashRange& range : VerificationRanges(plan_, mode))
        read += range.length;
    return read == 0 ? 0
                     : static_cast<double>(confirmed.differingBytes) / static_cast<double>(read);
}

// A line that garbles more than about one byte in kMendableOneIn, spread over the module (most
// of the sectors read differ, few of them throughout), brings into each sector a repair rewrites
// about as many new differences as it mends: repairing is futile, the line is at fault.
bool ModulePass::LineBeyondRepair(const Comparison& confirmed, double rate) const {
    if (rate * kMendableOneIn <= 1) return false;
    std::size_t sectorsRead = 0;
    for (const FlashRange& range : VerificationRanges(plan_, VerifyMode::Full))
        sectorsRead +=
            (range.address + range.length - 1) / kSectorSize - range.address / kSectorSize + 1;
    const bool spread = confirmed.sectors.size() * 2 > sectorsRead;
    const bool throughout = confirmed.crowded.size() * 4 > confirmed.sectors.size();
    return spread && !throughout;
}

// Answers to earlier frames (an erase answer that came late) are dropped before the reads.
VerifyResult ModulePass::ReadBack(VerifyMode mode, int* retries) {
    port_.PurgeInput();
    FlashReadOptions options;
    options.stop = &flags_.stop;
    options.retried = retries;
    options.progress = [this](std::uint32_t done, std::uint32_t total) {
        observer_.VerifyProgress(station_, done, total);
    };
    return VerifyModule(port_, plan_, mode, options);
}

// After the pass sector 0 holds what it held, or what the preparation wrote there; anything
// else is restored from what was read before the pass.
ModuleEnd ModulePass::CheckConfigSector(const std::vector<std::uint8_t>& before, ModuleEnd done) {
    const std::vector<std::uint8_t> expected = ConfigSectorAfterPreparation(before);
    FlashReadResult read = ReadConfigSector(&expected);
    if (read.link.ok() && read.bytes == expected) return done;
    if (read.link.error == LinkError::Stopped) return StoppedEnd();

    observer_.PhaseChanged(station_, StationPhase::Repairing);
    PassWriter writer(port_, plan_);
    if (const LinkResult restored = writer.RestoreSectorZero(expected); !restored)
        return LinkFailure(restored);
    if (const LinkResult drained = port_.DrainOutput(); !drained) return LinkFailure(drained);
    read = ReadConfigSector(&expected);
    if (read.link.error == LinkError::Stopped) return StoppedEnd();
    if (read.link.ok() && read.bytes == expected) {
        ++done.repairs;
        return done;
    }
    ModuleEnd failed = Failure(FailureKind::SettingsDamaged);
    failed.verified = done.verified;
    failed.repairs = done.repairs + 1;
    failed.firstDifference = kConfigSectorAddress;
    failed.link = read.link;
    return failed;
}

std::vector<std::uint8_t> ModulePass::ConfigSectorAfterPreparation(
    const std::vector<std::uint8_t>& before) const {
    if (!job_.configFrame) return before;
    const ConfigFrame& frame = *job_.configFrame;
    std::vector<std::uint8_t> sector(kConfigCopiesBytes, kErased);
    const std::uint32_t address = static_cast<std::uint32_t>(frame[kConfigFrameAddressByte]) << 16 |
                                  static_cast<std::uint32_t>(frame[kConfigFrameAddressByte + 1])
                                      << 8 |
                                  frame[kConfigFrameAddressByte + 2];
    for (std::uint32_t i = 0; i < 16; ++i)
        if (address + i < sector.size()) sector[address + i] = frame[kConfigFrameDataByte + i];
    return sector;
}

ModuleEnd ModulePass::Failure(FailureKind kind) const {
    ModuleEnd end;
    end.outcome = ModuleOutcome::Failed;
    end.failure = kind;
    return end;
}

ModuleEnd ModulePass::LinkFailure(const LinkResult& link) const {
    if (link.error == LinkError::Stopped) return StoppedEnd();
    // A missing erase answer and no answer after it: the module has gone from its socket.
    ModuleEnd end =
        Failure(link.error == LinkError::NoModule ? FailureKind::ModuleGone : FailureKind::Link);
    end.link = link;
    return end;
}

ModuleEnd ModulePass::FileFailure(const std::string& file, const std::string& reason) const {
    ModuleEnd end = Failure(FailureKind::File);
    end.file = file;
    end.fileError = reason;
    return end;
}

ModuleEnd ModulePass::StoppedEnd() const {
    ModuleEnd end;
    end.outcome = ModuleOutcome::Stopped;
    return end;
}

}  // namespace pellrun
