// The download worker: one pass per module, writing the file table and every listed recording
// into the module's flash, then asking whether to go on with the next module.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "core/download/download_front.h"
#include "core/download/recording_reader.h"

namespace pellrun {

inline constexpr const char* kHandshakeWaitText = "正在握手，等待硬件连接...";
inline constexpr const char* kDownloadFailedText = "下载失败，请检查设备连接";

// Where and how the worker reaches the module, and where the listed files are.
struct DownloadJob {
    std::string portPath;
    int baud = 115200;
    std::string folder;
    bool noHandshake = false;
};

// The message that refuses "录音下载" before anything starts, or empty when it may go on.
std::string DownloadRefusal(int rowCount, bool connected);

class DownloadEngine {
  public:
    explicit DownloadEngine(DownloadFront& front);
    ~DownloadEngine();  // stops a running worker and waits for it
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // Sets the preview flag and clears the stop flag. When no worker exists, sets every row to
    // "0%" and starts one; returns true then. A running worker goes on with the new flags.
    bool Start(const DownloadJob& job, bool preview);

    // Raises the stop flag and waits for the worker, calling `whileWaiting` repeatedly so the
    // front can serve the worker's blocking calls. Does nothing when no worker exists.
    void StopDownloadThread(const std::function<void()>& whileWaiting);

    // Where the worker asks for the no-handshake flag before each handshake, instead of taking
    // the job's: the connect command may change the flag while a download runs.
    void SetNoHandshakeSource(std::function<bool()> source) {
        noHandshakeSource_ = std::move(source);
    }

    bool WorkerExists() const { return workerExists_.load(); }
    // The preview has finished playing (the front's end-of-playback report).
    void PreviewEnded() { previewPlaying_.store(0); }

    int StopFlag() const { return stop_.load(); }
    int PreviewFlag() const { return preview_.load(); }

  private:
    enum class RecordingResult { Written, Stopped, WriteFailed };

    void DownloadThread(DownloadJob job);
    bool RunPass(const DownloadJob& job);  // false when the worker must end
    bool OpenPort(const DownloadJob& job);
    bool WaitForModule(const DownloadJob& job);
    void ShowHandshakeStatus(int k);
    void PrepareDownload();
    void WriteFileTableHeader(int rowCount);
    RecordingResult DownloadRecording(int n, const std::string& path);
    void WriteEntry(int n, const Recording& recording, std::uint32_t start, std::uint32_t end);
    void WriteChunk(Recording& recording, std::uint32_t count);
    void WaitForPreview();
    int FinishPass();
    void Fail(const std::string& message);

    DownloadFront& front_;
    std::thread worker_;
    std::atomic<bool> workerExists_{false};
    std::atomic<int> stop_{0};
    std::atomic<int> preview_{0};
    std::atomic<int> previewPlaying_{0};
    std::function<bool()> noHandshakeSource_;
    std::uint32_t writePosition_ = 0;
    std::uint32_t endLimit_ = 0;
};

}  // namespace pellrun
