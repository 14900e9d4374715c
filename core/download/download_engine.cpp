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
#include "core/link/serial_trace.h"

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

DownloadEngine::DownloadEngine(DownloadFront& front) : front_(front) {}

DownloadEngine::~DownloadEngine() {
    stop_.store(1);
    if (worker_.joinable()) worker_.join();
}

bool DownloadEngine::Start(const DownloadJob& job, bool preview) {
    preview_.store(preview ? 1 : 0);
    stop_.store(0);
    if (workerExists_.load()) return false;
    if (worker_.joinable()) worker_.join();  // a worker that ended by itself
    workerExists_.store(true);
    worker_ = std::thread(&DownloadEngine::DownloadThread, this, job);
    return true;
}

void DownloadEngine::StopDownloadThread(const std::function<void()>& whileWaiting) {
    if (!workerExists_.load()) return;
    stop_.store(1);
    while (workerExists_.load()) {
        whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (worker_.joinable()) worker_.join();
}

void DownloadEngine::DownloadThread(DownloadJob job) {
    const int rows = front_.RowCount();
    for (int row = 0; row < rows; ++row)
        front_.SetRowProgress(row, "0%");
    while (stop_.load() != 1 && RunPass(job)) {
    }
    workerExists_.store(false);
}

bool DownloadEngine::RunPass(const DownloadJob& job) {
    if (!WaitForModule(job)) return false;
    ShowHandshakeStatus(1);

    TakeWriteFailure();  // only this pass's writes count from here on
    PrepareDownload();
    endLimit_ = kFlashEndLimit;
    const int tableRows = front_.RowCount();
    WriteFileTableHeader(tableRows);
    writePosition_ = AudioStart(tableRows);
    if (TakeWriteFailure()) {
        Fail(kDownloadFailedText);
        return false;
    }

    const int rows = front_.RowCount();
    for (int j = 0; j < rows; ++j) {
        const std::string name = front_.RowFileName(j);
        front_.SelectRow(j);
        const std::string path = (std::filesystem::path(job.folder) / name).string();
        if (preview_.load() == 1 && front_.PlayPreview(path)) previewPlaying_.store(1);
        if (DownloadRecording(j, path) == RecordingResult::WriteFailed) {
            if (previewPlaying_.exchange(0) == 1) front_.ClosePreview();
            Fail(kDownloadFailedText);
            return false;
        }
        if (preview_.load() == 1 && previewPlaying_.load() == 1) WaitForPreview();
        front_.DeselectRow(j);
        if (stop_.load() == 1) break;
    }
    return FinishPass() == 1 && stop_.load() != 1;
}

// Reopens the port and repeats the handshake, 2 s apart, until a module answers or a stop.
bool DownloadEngine::WaitForModule(const DownloadJob& job) {
    for (;;) {
        if (!OpenPort(job)) return false;
        auto show = [this](const std::string& text) { front_.ShowMessage(text); };
        const bool noHandshake = noHandshakeSource_ ? noHandshakeSource_() : job.noHandshake;
        if (Handshake(noHandshake, show) == 1) return true;
        ShowHandshakeStatus(0);
        Pause(2000);
        if (stop_.load() == 1) return false;
    }
}

bool DownloadEngine::OpenPort(const DownloadJob& job) {
    CloseComPort();
    if (OpenComPort(job.portPath.c_str(), job.baud) == 1) return true;
    front_.ConnectionLost();
    front_.ShowMessage("打开串口失败");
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
    SendFrame(ModeFrame(kModeWrite));
    Pause(50);
    SendWriteEnable();
    EraseSector(kConfigSector);
    Pause(90);
    SendWriteEnable();
    Pause(50);
    SendFrame(LastConfigFrame());
}

void DownloadEngine::WriteFileTableHeader(int rowCount) {
    SendFrame(ModeFrame(kModeWrite));
    Pause(50);
    EraseSector(kFileTableAddress);
    Pause(35);
    SendWriteEnable();
    SendFrame(PageProgramFrame(kFileTableAddress, Twice(HeaderRecord(rowCount))));
}

DownloadEngine::RecordingResult DownloadEngine::DownloadRecording(int n, const std::string& path) {
    Recording recording =
        OpenRecording(path, [this](const std::string& text) { front_.ShowMessage(text); });
    if (recording.outcome != RecordingOutcome::Accepted) return RecordingResult::Written;

    const std::uint32_t start = writePosition_;
    const std::uint32_t end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{start} + recording.dataLength, endLimit_));
    WriteEntry(n, recording, start, end);
    if (TakeWriteFailure()) return RecordingResult::WriteFailed;

    while (start < end && writePosition_ < end) {
        front_.SetRowProgress(n, ProgressText(writePosition_ - start, end - start));
        Pause(1);
        if (stop_.load() == 1) return RecordingResult::Stopped;
        std::uint32_t count = 0;
        if (writePosition_ % kSectorSize == 0) {
            EraseSector(writePosition_);
            SendWriteEnable();
            count = std::min(kFirstChunkAfterErase, end - writePosition_);
            WriteChunk(recording, count);
            Pause(35);
        } else {
            SendWriteEnable();
            count = kPageSize - writePosition_ % kPageSize;
            WriteChunk(recording, count);
        }
        if (TakeWriteFailure()) return RecordingResult::WriteFailed;
        writePosition_ += count;
    }
    front_.SetRowProgress(n, "100%");
    return RecordingResult::Written;
}

void DownloadEngine::WriteEntry(int n, const Recording& recording, std::uint32_t start,
                                std::uint32_t end) {
    SendWriteEnable();
    SendFrame(
        PageProgramFrame(EntryAddress(n), Twice(EntryRecord(recording.formatCode, start, end))));
}

// One stream write at the write position: its header, then `count` bytes of the file, with the
// erased value where the file has ended.
void DownloadEngine::WriteChunk(Recording& recording, std::uint32_t count) {
    std::array<std::uint8_t, kPageSize> data;
    data.fill(kFiller);
    recording.Read(data.data(), count);
    SendFrame(StreamWriteFrame(writePosition_, static_cast<int>(count)));
    WriteComPort(data.data(), static_cast<int>(count));
}

void DownloadEngine::WaitForPreview() {
    for (;;) {
        if (stop_.load() == 1) {
            front_.ClosePreview();
            previewPlaying_.store(0);
            return;
        }
        Pause(100);
        if (previewPlaying_.load() != 1) return;
    }
}

int DownloadEngine::FinishPass() {
    front_.CountPassCompleted();
    return front_.RunCompletionPrompt() == 1 ? 1 : 0;
}

void DownloadEngine::Fail(const std::string& message) {
    front_.ShowMessage(message);
}

}  // namespace pellrun
