/*
 * Runs downloads on a worker thread, one pass per module, until a pass fails, a stop is requested
 * or the completion prompt declines another. Each pass waits for a module, writes the table and
 * recordings from `plan_`, and reads them back if verification is on, all under the port's
 * exchange lock. `state_` tells callers whether a worker is running, while the worker polls
 * `stop_` between steps. Front calls made during a pass come from the worker thread.
 */
#include "core/download/download_engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/config/last_config_frame.h"
#include "core/download/file_table.h"
#include "core/download/flash_image.h"
#include "core/download/pass_writer.h"
#include "core/download/verification.h"
#include "core/link/frames.h"
#include "core/link/handshake.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

// The product is taken in 64 bits because 32 would overflow above 42,949,672 bytes. The result
// rounds down, so 4096 of 12288 gives "33 %"; `total` must not be 0.
std::string ProgressText(std::uint32_t done, std::uint32_t total) {
    return std::to_string(static_cast<std::uint64_t>(done) * 100 / total) + " %";
}

PassReport Failure(PassFailure failure, std::string why) {
    PassReport report;
    report.end = PassEnd::Failed;
    report.failure = failure;
    report.why = std::move(why);
    return report;
}

PassReport LinkFailure(const char* why) {
    return Failure(PassFailure::Link, why);
}

PassReport ReadFailure(std::uint32_t address) {
    char text[96];
    std::snprintf(text, sizeof text, "校验失败：模块没有回答地址 0x%06X 处的读取", address);
    PassReport report = Failure(PassFailure::Link, text);
    report.address = address;
    return report;
}

PassReport Stopped() {
    PassReport report;
    report.end = PassEnd::Stopped;
    report.why = kDownloadStoppedText;
    return report;
}

}  // namespace

// The first failing test decides the text: 256 rows without a connection ask for the connection,
// not for fewer files. An empty result means the download may go ahead.
std::string DownloadRefusal(int rowCount, bool connected) {
    if (rowCount <= 0) return "请先选择录音文件";
    if (!connected) return "请先进行设备连接";
    if (rowCount > kMaxRecordings) return "录音文件不能超过255个";
    return {};
}

DownloadEngine::DownloadEngine(DownloadFront& front, SerialPort& port)
    : front_(front), port_(port) {}

// The join waits for the worker to reach its next stop check, so the front and the port must
// outlive the engine.
DownloadEngine::~DownloadEngine() {
    stop_.store(1);
    if (worker_.joinable()) worker_.join();
}

DownloadPreflight PreflightDownload(const std::vector<ListedFile>& files, bool skipRefused) {
    DownloadPreflight preflight;
    preflight.plan = PlanLayout(files);
    preflight.refusal = CheckPlan(preflight.plan, skipRefused);
    preflight.text = PlanRefusalText(preflight.plan, preflight.refusal);
    return preflight;
}

bool DownloadEngine::Start(const DownloadJob& job, bool preview) {
    if (state_.load() == EngineState::Stopping) return false;
    // The plan is replaced only while idle, since a running worker reads `plan_` without a lock.
    if (state_.load() == EngineState::Idle) {
        // Nothing is sent for a job its plan refuses; the fronts ask or refuse before this.
        DownloadPreflight preflight = PreflightDownload(job.files, job.skipRefused);
        if (preflight.refusal != PlanRefusal::None) return false;
        // Assigning to a std::thread that is still joinable ends the program, so the finished one
        // is joined first.
        if (worker_.joinable()) worker_.join();  // a worker that ended by itself
        plan_ = std::move(preflight.plan);
    }
    preview_.store(preview ? 1 : 0);
    stop_.store(0);
    if (state_.load() != EngineState::Idle) return false;
    // Set before the thread exists; otherwise a worker that ended quickly could have its Idle
    // overwritten by Running. std::thread copies `job`, so the caller need not keep it.
    state_.store(EngineState::Running);
    worker_ = std::thread(&DownloadEngine::DownloadThread, this, job);
    return true;
}

// Returns once the worker is idle and joined. `whileWaiting` runs on the calling thread about
// every millisecond and must hold a callable.
void DownloadEngine::StopDownloadThread(const std::function<void()>& whileWaiting) {
    EngineState running = EngineState::Running;
    // A failed exchange loads the actual state into `running`. Idle needs just the join, while
    // Stopping falls through and waits like the first caller.
    if (!state_.compare_exchange_strong(running, EngineState::Stopping) &&
        running == EngineState::Idle) {
        if (worker_.joinable()) worker_.join();
        return;
    }
    stop_.store(1);
    while (state_.load() != EngineState::Idle) {
        whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (worker_.joinable()) worker_.join();
}

void DownloadEngine::DownloadThread(const DownloadJob& job) {
    // Every pass starts from "0%": the next module's rows must not show the last one's "100%".
    while (stop_.load() != 1) {
        for (std::size_t row = 0; row < job.files.size(); ++row)
            front_.SetRowProgress(static_cast<int>(row), "0%");
        if (!RunPass(job)) break;
    }
    // Must stay the worker's last step, as Start and StopDownloadThread take Idle to mean that it
    // is done with the shared members.
    state_.store(EngineState::Idle);
}

// Returns true when another pass should follow. A pass that never got a module ends without a pass
// report.
bool DownloadEngine::RunPass(const DownloadJob& job) {
    PassReport report;
    {
        // The lock ends with this block, so the messages and the completion prompt below do not
        // keep other users off the port.
        const auto exchange = port_.LockExchange();
        if (!WaitForModule(job)) return false;
        ShowHandshakeStatus(1);
        PassWriter writer(port_, plan_);
        report = WritePass(writer);
        if (report.end == PassEnd::Done) report = VerifyPass(job, writer);
    }
    if (report.end != PassEnd::Done) {
        front_.ShowMessage(report.why);
        front_.ReportPassEnd(report);
        return false;
    }
    return FinishPass(report) == 1 && stop_.load() != 1;
}

// Reopens the port and repeats the handshake, 2 s apart, until a module answers or a stop.
bool DownloadEngine::WaitForModule(const DownloadJob& job) {
    for (;;) {
        if (!OpenPort(job)) return false;
        auto show = [this](const std::string& text) { front_.ShowMessage(text); };
        // Asked again on every try, so a changed choice takes effect at the next handshake;
        // VerifyPass later uses the value that was in force here.
        noHandshake_ = noHandshakeSource_ ? noHandshakeSource_() : job.noHandshake;
        if (Handshake(port_, noHandshake_, show) == 1) return true;
        ShowHandshakeStatus(0);
        port_.Pause(2000);
        if (stop_.load() == 1) return false;
    }
}

bool DownloadEngine::OpenPort(const DownloadJob& job) {
    port_.CloseComPort();
    const LinkResult opened = port_.OpenComPort(job.portPath, job.baud);
    if (opened) return true;
    front_.ConnectionLost();
    front_.ShowLinkFailure(opened);
    return false;
}

// 0 shows the waiting text and 1 clears it; other values change nothing.
void DownloadEngine::ShowHandshakeStatus(int k) {
    if (k == 0) front_.ShowHandshakeText(kHandshakeWaitText);
    if (k == 1) front_.ShowHandshakeText("");
}

// Restores the configuration block after erasing sector 0. Without a held configuration frame
// sector 0 is left alone, so the module keeps the configuration it has.
void DownloadEngine::PrepareDownload() {
    if (!HoldsLastConfigFrame()) return;
    SendFrame(port_, ModeFrame(kModeWrite));
    port_.Pause(50);
    // The erase and the frame that rewrites the block each get a write enable of their own, with
    // pauses between the steps.
    SendWriteEnable(port_);
    EraseSector(port_, kConfigSector);
    port_.Pause(90);
    SendWriteEnable(port_);
    port_.Pause(50);
    SendFrame(port_, LastConfigFrame());
}

PassReport DownloadEngine::WritePass(PassWriter& writer) {
    port_.TakeWriteFailure();  // only this pass's writes count from here on
    PrepareDownload();
    writer.WriteTableHeader();
    if (port_.TakeWriteFailure()) return LinkFailure(kDownloadFailedText);

    for (std::size_t j = 0; j < plan_.rows.size(); ++j) {
        const PlannedRow& row = plan_.rows[j];
        const int n = static_cast<int>(j);
        front_.SelectRow(n);
        if (row.accepted() && preview_.load() == 1 && front_.PlayPreview(row.file.path))
            previewPlaying_.store(1);
        // A refused row counts as written: it is selected and deselected in turn, but nothing is
        // sent for it.
        const RecordingResult result =
            row.accepted() ? DownloadRecording(writer, n) : RecordingResult::Written;
        if (result == RecordingResult::WriteFailed || result == RecordingResult::FileFailed) {
            // The exchange makes sure that the preview is closed only if it was still marked as
            // playing.
            if (previewPlaying_.exchange(0) == 1) front_.ClosePreview();
            if (result == RecordingResult::WriteFailed) return LinkFailure(kDownloadFailedText);
            return Failure(PassFailure::File, "下载失败：无法读取文件 " + fileFailure_);
        }
        // Holds the next row back until the preview ends. After a stop this call closes the
        // preview, and the check below then ends the pass.
        if (preview_.load() == 1 && previewPlaying_.load() == 1) WaitForPreview();
        front_.DeselectRow(n);
        if (stop_.load() == 1) return Stopped();
    }
    return {};
}

// Sends the row's table entry first and then its audio chunk by chunk. On FileFailed,
// `fileFailure_` holds the file name and system error for WritePass to show.
DownloadEngine::RecordingResult DownloadEngine::DownloadRecording(PassWriter& writer, int n) {
    const PlannedRow& row = plan_.rows[static_cast<std::size_t>(n)];
    FilePointer file = OpenForReading(row.file.path);
    if (!file) {
        fileFailure_ = row.file.name + "：" + std::strerror(errno);
        return RecordingResult::FileFailed;
    }
    writer.WriteEntry(row);
    if (port_.TakeWriteFailure()) return RecordingResult::WriteFailed;

    for (const AudioChunk& chunk : ChunksOf(row)) {
        front_.SetRowProgress(n, ProgressText(chunk.address - row.start, row.end - row.start));
        port_.Pause(1);
        // Checked between chunks, so a stop does not cut one short.
        if (stop_.load() == 1) return RecordingResult::Stopped;
        if (!writer.WriteChunk(row, chunk, file.get())) {
            fileFailure_ = row.file.name + "：" + std::strerror(errno);
            return RecordingResult::FileFailed;
        }
        // WriteChunk's result covers the file side; failed port writes are collected by the port
        // and have to be fetched separately.
        if (port_.TakeWriteFailure()) return RecordingResult::WriteFailed;
    }
    // The loop reports progress before each chunk is written, so the full figure has to be set
    // here.
    front_.SetRowProgress(n, "100%");
    return RecordingResult::Written;
}

// Reads the module back once the line has drained; a difference is repaired once by rewriting
// its sectors as the pass wrote them, then read back again.
PassReport DownloadEngine::VerifyPass(const DownloadJob& job, PassWriter& writer) {
    const VerifyMode mode = noHandshake_ ? VerifyMode::Off : job.verify;
    PassReport done;
    done.verified = mode;
    // Drained even with verification off, so that a pass is not reported as done while bytes are
    // still waiting to go out.
    if (!port_.DrainOutput()) return LinkFailure(kDownloadFailedText);
    if (mode == VerifyMode::Off) return done;

    front_.ShowHandshakeText(kVerifyingText);
    // The lambda gives its many exits one way out, so the verifying text is cleared whatever the
    // result.
    const PassReport report = [&]() -> PassReport {
        const FlashImage image = BuildFlashImage(plan_);
        if (!image.ok()) return Failure(PassFailure::File, "下载失败：无法读取文件 " + image.error);
        VerifyResult result = ReadBack(image, mode);
        // Only differing bytes are worth a rewrite; when the read itself failed, the link error is
        // reported below instead.
        if (!result.ok() && result.link.ok()) {
            const std::string failure = writer.RewriteSectors(result.comparison.sectors, &stop_);
            if (!failure.empty())
                return Failure(PassFailure::File, "下载失败：无法读取文件 " + failure);
            if (port_.TakeWriteFailure()) return LinkFailure(kDownloadFailedText);
            if (stop_.load() == 1) return Stopped();
            if (!port_.DrainOutput()) return LinkFailure(kDownloadFailedText);
            done.repaired = true;
            result = ReadBack(image, mode);
        }
        // A stop during reading arrives as a link error, so it is sorted out before the real link
        // failures.
        if (result.link.error == LinkError::Stopped) return Stopped();
        if (!result.link.ok()) return ReadFailure(result.failedAddress);
        if (result.comparison.differs) {
            PassReport failed = Failure(PassFailure::Verification,
                                        VerifyFailureText(result.comparison.firstDifference));
            failed.address = result.comparison.firstDifference;
            failed.file = OwnerOf(plan_, failed.address);
            return failed;
        }
        return done;
    }();
    front_.ShowHandshakeText("");
    return report;
}

// Answers to earlier frames (an erase answer that came late) are dropped before the reads.
VerifyResult DownloadEngine::ReadBack(const FlashImage& image, VerifyMode mode) {
    port_.PurgeInput();
    FlashReadOptions options;
    // Lets a long read end early; VerifyPass sees that as LinkError::Stopped.
    options.stop = &stop_;
    return VerifyModule(port_, plan_, image.bytes, mode, options);
}

// Polls about every 100 ms. Apart from a stop, the loop only watches `previewPlaying_`, so it must
// be cleared from elsewhere when playback ends.
void DownloadEngine::WaitForPreview() {
    for (;;) {
        if (stop_.load() == 1) {
            front_.ClosePreview();
            previewPlaying_.store(0);
            return;
        }
        port_.Pause(100);
        if (previewPlaying_.load() != 1) return;
    }
}

// Counts and reports the pass before prompting, so both are done even if the answer is to end.
// Only a prompt result of 1 asks for another module.
int DownloadEngine::FinishPass(const PassReport& report) {
    front_.CountPassCompleted();
    front_.ReportPassEnd(report);
    return front_.RunCompletionPrompt() == 1 ? 1 : 0;
}

}  // namespace pellrun
