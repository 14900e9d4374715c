// ModuleContentsRun: what each press of 模块内容 does, without a toolkit. Each read runs on the
// window's module controller (off the window thread, holding the port's exchange) and ends as an
// event on the window thread, where its outcome goes into the ModuleContentsModel and the view is
// told to redraw. A view draws the model and forwards the operator's presses:
//
//     ui::ModuleContentsRun run(controller, deviceId, *this, canPreview);
//     void View::Redraw(bool rows) { if (rows) DrawRows(run.Model().Rows()); DrawStatus(); ... }
//     void View::OnPlayOnModule() { run.PlayOnModule(SelectedNumber()); }
//     void View::OnCompare() { if (auto folder = ChooseFolder(...)) run.Compare(*folder); }
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ui/module_contents_model.h"
#include "ui/module_controller.h"
#include "ui/operator_texts.h"

namespace pellrun::ui {

// How a playback on the PC started: `why` says what stopped one that did not (empty: the player
// told the operator itself).
struct PlayStart {
    bool playing = false;
    std::string why;
};

// What the run asks of the dialog that draws it; every call comes on the window thread.
class ContentsView {
  public:
    virtual ~ContentsView() = default;
    // The status line and the buttons changed; `rows`: the rows too.
    virtual void Redraw(bool rows) = 0;
    virtual void ShowProgress(int percent) = 0;
    // A box beside the status line.
    virtual void Tell(const Notice& notice) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool Ask(const std::string& question) = 0;
    // The recording read for 试听 is in `file`: the PC plays it.
    virtual PlayStart Play(const std::filesystem::path& file) = 0;
    virtual void StopPlaying() = 0;
    // A read has ended and its outcome is drawn.
    virtual void Ended() {}
};

class ModuleContentsRun {
  public:
    using ReadProgress = std::function<void(std::uint32_t done, std::uint32_t total)>;
    // `deviceId`: the address of the play command. `canPreview`: the PC has a player for 试听.
    // `module` and `view` must outlive the run.
    ModuleContentsRun(ModuleController& module, int deviceId, ContentsView& view, bool canPreview);
    // Asks a read under way to stop; what it still reports is dropped. The preview's files go.
    ~ModuleContentsRun();
    ModuleContentsRun(const ModuleContentsRun&) = delete;
    ModuleContentsRun& operator=(const ModuleContentsRun&) = delete;

    const ModuleContentsModel& Model() const { return model_; }
    bool Busy() const { return busy_; }
    bool Previewing() const { return previewing_; }
    // What may be pressed with row `selected` (0: none) selected.
    ContentsButtons Buttons(int selected) const;

    // Each returns false when it started nothing (a read runs, or nothing fits the press).
    bool ReadTable();
    bool PlayOnModule(int number);
    // Reads recording `number` into a WAV file of the run's own and has the view play it.
    bool Preview(int number);
    // Every recording of the table as a WAV file in `folder`.
    bool Export(const std::filesystem::path& folder);
    // `folder` laid out as a download would lay it, compared with the module. Files a download
    // refuses are compared as the empty numbers it leaves, once the operator agrees.
    bool Compare(const std::filesystem::path& folder);
    // Stops a read under way (it ends as "读取已停止") and the PC's playback.
    void Stop();
    // The view's player has ended a playback of its own accord.
    void PlaybackEnded(bool failed, const std::string& why);

  private:
    template <typename Value, typename Work, typename Done>
    bool RunRead(Work work, Done done);
    ReadProgress ProgressToView() const;
    std::filesystem::path PreviewFolder();
    void StopPlayback();

    ModuleController& module_;
    int deviceId_;
    ContentsView& view_;
    bool canPreview_;
    ModuleContentsModel model_;
    bool busy_ = false;
    bool previewing_ = false;
    std::filesystem::path previewFolder_;       // made at the first 试听
    std::shared_ptr<ModuleContentsRun*> self_;  // what the reads post back finds the run by
};

}  // namespace pellrun::ui
