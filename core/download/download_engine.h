// The download worker: one pass per module, writing the file table and every listed recording
// into the module's flash, then asking whether to go on with the next module.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/download/download_front.h"
#include "core/download/folder_listing.h"
#include "core/download/recording_reader.h"

namespace pellrun {

class SerialPort;

inline constexpr const char* kHandshakeWaitText = "正在握手，等待硬件连接...";

// Where and how the worker reaches the module, and the files it writes.
struct DownloadJob {
    std::string portPath;
    int baud = 115200;
    bool noHandshake = false;
    std::filesystem::path folder;
    std::vector<ListedFile> files;  // taken when the folder was opened; the worker reads no widget
};

// The message that refuses "录音下载" before anything starts, or empty when it may go on.
std::string DownloadRefusal(int rowCount, bool connected);

// Idle: no worker. Running: a worker exists. Stopping: a stop waits for the worker to end.
enum class EngineState { Idle, Running, Stopping };

class DownloadEngine {
  public:
    DownloadEngine(DownloadFront& front, SerialPort& port);
    ~DownloadEngine();  // stops a running worker and waits for it
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // Idle: sets the preview flag, clears the stop flag, sets every row to "0%" and starts a
    // worker on `job`; returns true. Running: the worker goes on with the new preview flag and a
    // cleared stop flag; returns false. Stopping: refused, the stop stands; returns false.
    bool Start(const DownloadJob& job, bool preview);

    // Raises the stop flag and waits for the worker, calling `whileWaiting` repeatedly so the
    // front can serve the worker's blocking calls; then joins it. Nothing when Idle.
    void StopDownloadThread(const std::function<void()>& whileWaiting);

    // Where the worker asks for the no-handshake flag before each handshake, instead of taking
    // the job's: the connect command may change the flag while a download runs.
    void SetNoHandshakeSource(std::function<bool()> source) {
        noHandshakeSource_ = std::move(source);
    }

    EngineState State() const { return state_.load(); }
    bool WorkerExists() const { return state_.load() != EngineState::Idle; }
    // The preview has finished playing (the front's end-of-playback report).
    void PreviewEnded() { previewPlaying_.store(0); }

    int StopFlag() const { return stop_.load(); }
    int PreviewFlag() const { return preview_.load(); }

  private:
    enum class RecordingResult { Written, Stopped, WriteFailed };

    void DownloadThread(const DownloadJob& job);
    bool RunPass(const DownloadJob& job);  // false when the worker must end
    bool OpenPort(const DownloadJob& job);
    bool WaitForModule(const DownloadJob& job);
    void ShowHandshakeStatus(int k);
    void PrepareDownload();
    void WriteFileTableHeader(int rowCount);
    RecordingResult DownloadRecording(int n, const std::filesystem::path& path);
    void WriteEntry(int n, const Recording& recording, std::uint32_t start, std::uint32_t end);
    void WriteChunk(Recording& recording, std::uint32_t count);
    void WaitForPreview();
    int FinishPass();
    void Fail();

    DownloadFront& front_;
    SerialPort& port_;
    std::thread worker_;
    std::atomic<EngineState> state_{EngineState::Idle};
    std::atomic<int> stop_{0};
    std::atomic<int> preview_{0};
    std::atomic<int> previewPlaying_{0};
    std::function<bool()> noHandshakeSource_;
    std::uint32_t writePosition_ = 0;
    std::uint32_t endLimit_ = 0;
};

}  // namespace pellrun
