#include "core/download/download_engine.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>

#include "core/config/last_config_frame.h"
#include "core/download/file_table.h"
#include "core/link/frames.h"
#include "core/link/handshake.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr std::uint32_t kFirstChunkAfterErase = 240;
constexpr std::uint8_t kFiller = 0xFF;

std::string ProgressText(std::uint32_t done, std::uint32_t total) {
    return std::to_string(static_cast<std::uint64_t>(done) * 100 / total) + " %";
}

}  // namespace

std::string DownloadRefusal(int rowCount, bool connected) {
    if (rowCount <= 0) return "请先选择录音文件";
    if (!connected) return "请先进行设备连接";
    if (rowCount > kMaxRecordings) return "录音文件不能超过255个";
    return {};
}

DownloadEngine::DownloadEngine(DownloadFront& front, SerialPort& port)
    : front_(front), port_(port) {}

DownloadEngine::~DownloadEngine() {
    stop_.store(1);
    if (worker_.joinable()) worker_.join();
}

bool DownloadEngine::Start(const DownloadJob& job, bool preview) {
    if (state_.load() == EngineState::Stopping) return false;
    preview_.store(preview ? 1 : 0);
    stop_.store(0);
    if (state_.load() != EngineState::Idle) return false;
    if (worker_.joinable()) worker_.join();  // a worker that ended by itself
    state_.store(EngineState::Running);
    worker_ = std::thread(&DownloadEngine::DownloadThread, this, job);
    return true;
}

void DownloadEngine::StopDownloadThread(const std::function<void()>& whileWaiting) {
    EngineState running = EngineState::Running;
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
    state_.store(EngineState::Idle);
}

bool DownloadEngine::RunPass(const DownloadJob& job) {
    {
        const auto exchange = port_.LockExchange();
        if (!WaitForModule(job)) return false;
        ShowHandshakeStatus(1);

        port_.TakeWriteFailure();  // only this pass's writes count from here on
        PrepareDownload();
        endLimit_ = kFlashEndLimit;
        const int rows = static_cast<int>(job.files.size());
        WriteFileTableHeader(rows);
        writePosition_ = AudioStart(rows);
        if (port_.TakeWriteFailure()) {
            Fail();
            return false;
        }

        for (int j = 0; j < rows; ++j) {
            const ListedFile& file = job.files[static_cast<std::size_t>(j)];
            front_.SelectRow(j);
            if (preview_.load() == 1 && front_.PlayPreview(file.path)) previewPlaying_.store(1);
            if (DownloadRecording(j, file.path) == RecordingResult::WriteFailed) {
                if (previewPlaying_.exchange(0) == 1) front_.ClosePreview();
                Fail();
                return false;
            }
            if (preview_.load() == 1 && previewPlaying_.load() == 1) WaitForPreview();
            front_.DeselectRow(j);
            if (stop_.load() == 1) break;
        }
    }
    return FinishPass() == 1 && stop_.load() != 1;
}

// Reopens the port and repeats the handshake, 2 s apart, until a module answers or a stop.
bool DownloadEngine::WaitForModule(const DownloadJob& job) {
    for (;;) {
        if (!OpenPort(job)) return false;
        auto show = [this](const std::string& text) { front_.ShowMessage(text); };
        const bool noHandshake = noHandshakeSource_ ? noHandshakeSource_() : job.noHandshake;
        if (Handshake(port_, noHandshake, show) == 1) return true;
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
    SendWriteEnable(port_);
    EraseSector(port_, kConfigSector);
    port_.Pause(90);
    SendWriteEnable(port_);
    port_.Pause(50);
    SendFrame(port_, LastConfigFrame());
}

void DownloadEngine::WriteFileTableHeader(int rowCount) {
    SendFrame(port_, ModeFrame(kModeWrite));
    port_.Pause(50);
    EraseSector(port_, kFileTableAddress);
    port_.Pause(35);
    SendWriteEnable(port_);
    SendFrame(port_, PageProgramFrame(kFileTableAddress, Twice(HeaderRecord(rowCount))));
}

DownloadEngine::RecordingResult DownloadEngine::DownloadRecording(
    int n, const std::filesystem::path& path) {
    Recording recording =
        OpenRecording(path, [this](const std::string& text) { front_.ShowMessage(text); });
    if (recording.outcome != RecordingOutcome::Accepted) return RecordingResult::Written;

    const std::uint32_t start = writePosition_;
    const std::uint32_t end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{start} + recording.dataLength, endLimit_));
    WriteEntry(n, recording, start, end);
    if (port_.TakeWriteFailure()) return RecordingResult::WriteFailed;

    while (start < end && writePosition_ < end) {
        front_.SetRowProgress(n, ProgressText(writePosition_ - start, end - start));
        port_.Pause(1);
        if (stop_.load() == 1) return RecordingResult::Stopped;
        std::uint32_t count = 0;
        if (writePosition_ % kSectorSize == 0) {
            EraseSector(port_, writePosition_);
            SendWriteEnable(port_);
            count = std::min(kFirstChunkAfterErase, end - writePosition_);
            WriteChunk(recording, count);
            port_.Pause(35);
        } else {
            SendWriteEnable(port_);
            count = kPageSize - writePosition_ % kPageSize;
            WriteChunk(recording, count);
        }
        if (port_.TakeWriteFailure()) return RecordingResult::WriteFailed;
        writePosition_ += count;
    }
    front_.SetRowProgress(n, "100%");
    return RecordingResult::Written;
}

void DownloadEngine::WriteEntry(int n, const Recording& recording, std::uint32_t start,
                                std::uint32_t end) {
    SendWriteEnable(port_);
    SendFrame(port_, PageProgramFrame(EntryAddress(n),
                                      Twice(EntryRecord(recording.formatCode, start, end))));
}

// One stream write at the write position: its header, then `count` bytes of the file, with the
// erased value where the file has ended.
void DownloadEngine::WriteChunk(Recording& recording, std::uint32_t count) {
    std::array<std::uint8_t, kPageSize> data;
    data.fill(kFiller);
    recording.Read(data.data(), count);
    SendFrame(port_, StreamWriteFrame(writePosition_, static_cast<int>(count)));
    port_.WriteComPort(data.data(), static_cast<int>(count));
}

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

int DownloadEngine::FinishPass() {
    front_.CountPassCompleted();
    return front_.RunCompletionPrompt() == 1 ? 1 : 0;
}

// A write of this pass did not reach the module.
void DownloadEngine::Fail() {
    front_.ShowLinkFailure(port_.LastError());
}

}  // namespace pellrun
