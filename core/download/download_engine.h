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
#include "core/download/layout_plan.h"
#include "core/download/verify_mode.h"

namespace pellrun {

class SerialPort;
class PassWriter;
struct FlashImage;
struct VerifyResult;

inline constexpr const char* kHandshakeWaitText = "正在握手，等待硬件连接...";
inline constexpr const char* kDownloadStoppedText = "下载已停止，本模块未完成";
inline constexpr const char* kVerifyingText = "正在校验...";

// Where and how the worker reaches the module, and the files it writes.
struct DownloadJob {
    std::string portPath;
    int baud = 115200;
    bool noHandshake = false;
    std::filesystem::path folder;
    std::vector<ListedFile> files;  // taken when the folder was opened; the worker reads no widget
    bool skipRefused = false;  // the operator accepted leaving the numbers of refused rows empty
    VerifyMode verify = VerifyMode::Quick;  // how each pass is read back
};

// The message that refuses "录音下载" before anything starts, or empty when it may go on.
std::string DownloadRefusal(int rowCount, bool connected);

// The checks before the first frame: the plan of the files and why it may not be written (with
// the operator text), so a front can refuse or ask before it starts the engine.
struct DownloadPreflight {
    LayoutPlan plan;
    PlanRefusal refusal = PlanRefusal::None;
    std::string text;
};
DownloadPreflight PreflightDownload(const std::vector<ListedFile>& files, bool skipRefused);

// Idle: no worker. Running: a worker exists. Stopping: a stop waits for the worker to end.
enum class EngineState { Idle, Running, Stopping };

class DownloadEngine {
  public:
    DownloadEngine(DownloadFront& front, SerialPort& port);
    ~DownloadEngine();  // stops a running worker and waits for it
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // Idle: plans the job's files; when the plan may be written (PreflightDownload, with the
    // job's skipRefused), sets the preview flag, clears the stop flag, sets every row to "0%" and
    // starts a worker on `job`, returning true; otherwise starts nothing and returns false.
    // Running: the worker goes on with the new preview flag and a cleared stop flag; returns
    // false. Stopping: refused, the stop stands; returns false.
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
    enum class RecordingResult { Written, Stopped, WriteFailed, FileFailed };

    void DownloadThread(const DownloadJob& job);
    bool RunPass(const DownloadJob& job);  // false when the worker must end
    bool OpenPort(const DownloadJob& job);
    bool WaitForModule(const DownloadJob& job);
    void ShowHandshakeStatus(int k);
    void PrepareDownload();
    PassReport WritePass(PassWriter& writer);
    RecordingResult DownloadRecording(PassWriter& writer, int n);
    PassReport VerifyPass(const DownloadJob& job, PassWriter& writer);
    VerifyResult ReadBack(const FlashImage& image, VerifyMode mode);
    void WaitForPreview();
    int FinishPass(const PassReport& report);

    DownloadFront& front_;
    SerialPort& port_;
    std::thread worker_;
    std::atomic<EngineState> state_{EngineState::Idle};
    std::atomic<int> stop_{0};
    std::atomic<int> preview_{0};
    std::atomic<int> previewPlaying_{0};
    std::function<bool()> noHandshakeSource_;
    bool noHandshake_ = false;  // this pass's flag: no answer is read, so nothing is read back
    LayoutPlan plan_;           // the job's, checked before its first frame
    std::string fileFailure_;   // a file that could not be read during the pass, with the reason
};

}  // namespace pellrun
