#include "ui/module_contents_run.h"

#include <chrono>
#include <cstdint>
#include <system_error>
#include <vector>

#include "core/config/play_test.h"
#include "core/download/download_job.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/download/module_reader.h"
#include "core/download/wav_writer.h"

namespace pellrun::ui {

namespace {

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

FlashReadOptions Options(const ModuleContentsRun::ReadProgress& progress,
                         const std::atomic<int>& stop) {
    FlashReadOptions options;
    options.stop = &stop;
    options.progress = progress;
    return options;
}

struct PreviewRead {
    FlashReadResult read;
    std::string fileError;
};

}  // namespace

ModuleContentsRun::ModuleContentsRun(ModuleController& module, int deviceId, ContentsView& view,
                                     bool canPreview)
    : module_(module),
      deviceId_(deviceId),
      view_(view),
      canPreview_(canPreview),
      self_(std::make_shared<ModuleContentsRun*>(this)) {}

ModuleContentsRun::~ModuleContentsRun() {
    *self_ = nullptr;
    if (busy_) module_.Stop();
    if (!previewFolder_.empty()) {
        std::error_code ignored;  // a file the player still holds stays in the temp folder
        std::filesystem::remove_all(previewFolder_, ignored);
    }
}

ContentsButtons ModuleContentsRun::Buttons(int selected) const {
    ContentsButtons buttons = model_.Buttons(selected, busy_, previewing_);
    buttons.preview = buttons.preview && canPreview_;
    return buttons;
}

// The progress of a read goes to the view through the controller's events: it is made on the
// window thread and runs on the controller's, so it holds nothing of the run but its handle.
ModuleContentsRun::ReadProgress ModuleContentsRun::ProgressToView() const {
    return [post = module_.Poster(), self = self_](std::uint32_t done, std::uint32_t total) {
        const int percent = total ? static_cast<int>(std::uint64_t{done} * 100 / total) : 100;
        post([self, percent] {
            if (*self != nullptr) (*self)->view_.ShowProgress(percent);
        });
    };
}

// `work(port, stop)` on the controller; `done(value)` then on the window thread, unless a
// download held the port, which is told instead.
template <typename Value, typename Work, typename Done>
bool ModuleContentsRun::RunRead(Work work, Done done) {
    if (busy_) return false;
    const bool started = module_.Run<Value>(
        std::move(work), [self = self_, done = std::move(done)](const Exchanged<Value>& end) {
            ModuleContentsRun* run = *self;
            if (run == nullptr) return;
            run->busy_ = false;
            bool rows = false;
            if (end.lineBusy)
                run->view_.Tell(NoticeOf(Text::DownloadBusy));
            else
                rows = done(*run, end.value);
            run->view_.Redraw(rows);
            run->view_.Ended();
        });
    if (!started) return false;
    busy_ = true;
    view_.ShowProgress(0);
    view_.Redraw(false);
    return true;
}

bool ModuleContentsRun::ReadTable() {
    if (busy_) return false;
    model_.BeginTableRead();
    return RunRead<TableRead>(
        [progress = ProgressToView()](SerialPort& port, const std::atomic<int>& stop) {
            return ReadModuleTable(port, Options(progress, stop));
        },
        [](ModuleContentsRun& run, const TableRead& read) {
            run.model_.ShowTableRead(read);
            return true;
        });
}

bool ModuleContentsRun::PlayOnModule(int number) {
    if (busy_ || !model_.Playable(number)) return false;
    return RunRead<PlayTestResult>(
        [address = deviceId_, number](SerialPort& port, const std::atomic<int>&) {
            return RunPlayTest(port, address, number);
        },
        [number](ModuleContentsRun& run, const PlayTestResult& result) {
            run.model_.ShowPlay(number, result);
            return false;
        });
}

std::filesystem::path ModuleContentsRun::PreviewFolder() {
    if (!previewFolder_.empty()) return previewFolder_;
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) return {};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path folder =
        temp / ("pellrun-preview-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                std::to_string(stamp));
    if (!std::filesystem::create_directories(folder, error) || error) return {};
    previewFolder_ = folder;
    return folder;
}

bool ModuleContentsRun::Preview(int number) {
    if (busy_ || !canPreview_ || !model_.Playable(number)) return false;
    const std::filesystem::path folder = PreviewFolder();
    if (folder.empty()) {
        model_.SetStatus("无法建立临时文件夹");
        view_.Redraw(false);
        return false;
    }
    StopPlayback();
    const std::filesystem::path file = folder / RecordingFileName(number);
    return RunRead<PreviewRead>(
        [progress = ProgressToView(), recording = *model_.Entry(number), file](
            SerialPort& port, const std::atomic<int>& stop) {
            PreviewRead preview;
            preview.read = ReadRecording(port, recording, Options(progress, stop));
            if (preview.read.link)
                preview.fileError = WriteWavFile(file, recording.formatCode, preview.read.bytes);
            return preview;
        },
        [number, file](ModuleContentsRun& run, const PreviewRead& preview) {
            run.model_.ShowPreviewRead(number, preview.read, preview.fileError);
            if (!preview.read.link || !preview.fileError.empty()) return false;
            const PlayStart start = run.view_.Play(file);
            run.previewing_ = start.playing;
            if (!start.playing && !start.why.empty()) run.model_.SetStatus(start.why);
            return false;
        });
}

bool ModuleContentsRun::Export(const std::filesystem::path& folder) {
    if (busy_) return false;
    model_.BeginExport();
    return RunRead<ExtractResult>(
        [progress = ProgressToView(), table = model_.Table(), folder](
            SerialPort& port, const std::atomic<int>& stop) {
            return ExtractRecordings(port, table, folder, Options(progress, stop));
        },
        [shown = Utf8Of(folder)](ModuleContentsRun& run, const ExtractResult& result) {
            run.model_.ShowExport(result, shown);
            return false;
        });
}

// The download's pre-flight reads the files' headers only, so it runs on the window thread.
bool ModuleContentsRun::Compare(const std::filesystem::path& folder) {
    if (busy_) return false;
    const std::vector<ListedFile> files = ScanFolder(folder);
    DownloadPreflight preflight = PreflightDownload(files, false);
    if (preflight.refusal == PlanRefusal::HasRefusedRows) {
        if (!view_.Ask(SkipRefusedQuestion(preflight.text))) return false;
        preflight = PreflightDownload(files, true);
    }
    if (preflight.refusal != PlanRefusal::None) {
        view_.Tell(Notice::Warn(preflight.text));
        return false;
    }
    auto plan = std::make_shared<const LayoutPlan>(std::move(preflight.plan));
    model_.BeginComparison();
    return RunRead<FolderComparison>(
        [progress = ProgressToView(), plan](SerialPort& port, const std::atomic<int>& stop) {
            return CompareWithPlan(port, *plan, VerifyMode::Full, Options(progress, stop));
        },
        [plan](ModuleContentsRun& run, const FolderComparison& comparison) {
            const ContentsNotice notice = run.model_.ShowComparison(*plan, comparison);
            run.view_.Redraw(true);  // drawn before its box shows
            if (notice == ContentsNotice::Information)
                run.view_.Tell(Notice::Inform(run.model_.Status()));
            else if (notice == ContentsNotice::Warning)
                run.view_.Tell(Notice::Warn(run.model_.Status()));
            return false;
        });
}

void ModuleContentsRun::StopPlayback() {
    if (!previewing_) return;
    previewing_ = false;
    view_.StopPlaying();
}

void ModuleContentsRun::Stop() {
    if (busy_) module_.Stop();
    if (previewing_) {
        StopPlayback();
        model_.ShowPreviewStopped();
    }
    view_.Redraw(false);
}

void ModuleContentsRun::PlaybackEnded(bool failed, const std::string& why) {
    if (!previewing_) return;
    previewing_ = false;
    if (failed) view_.StopPlaying();
    model_.ShowPreviewEnd(failed, why);
    view_.Redraw(false);
}

}  // namespace pellrun::ui
