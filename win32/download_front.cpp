#include "win32/download_front.h"

#include "ui/download_prompts.h"
#include "win32/download_dlgs.h"
#include "win32/main_dlg.h"
#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/sound_player.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

constexpr int kProgressColumn = 2;

void SetCell(HWND list, int row, int column, const std::string& text) {
    std::wstring cell = Wide(text);
    ListView_SetItemText(list, row, column, cell.data());
}

// Sets the promised value once; a call dropped unrun sets the default, so no worker waits on it
// for ever.
template <typename Value>
struct PendingCall {
    std::promise<Value> promise;
    bool answered = false;
    void Answer(Value value) {
        answered = true;
        promise.set_value(std::move(value));
    }
    ~PendingCall() {
        if (!answered) promise.set_value(Value{});
    }
};

}  // namespace

CDownloadFront::CDownloadFront(CMainDlg& window, CSoundPlayer& player, Post post)
    : window_(window), player_(player), post_(std::move(post)) {
    model_.Observe([this](ui::FrontChange change, int row) { Redraw(change, row); });
}

template <typename Value>
Value CDownloadFront::CallOnWindow(std::function<Value()> work) {
    if (window_.OnWindowThread()) return work();
    auto call = std::make_shared<PendingCall<Value>>();
    std::future<Value> answer = call->promise.get_future();
    post_([call, work = std::move(work)] { call->Answer(work()); });
    call.reset();  // the event holds it now, or it was dropped
    return answer.get();
}

void CDownloadFront::Tell(const ui::DownloadNotice& notice) {
    post_([this, notice] {
        if (!model_.Closing()) ShowMessage(window_.Handle(), notice);
    });
}

void CDownloadFront::Redraw(ui::FrontChange change, int row) {
    HWND list = window_.List().Handle();
    const auto showCell = [&](int at) {
        if (at >= 0 && at < ListView_GetItemCount(list))
            SetCell(list, at, kProgressColumn, model_.Cell(at));
    };
    switch (change) {
        case ui::FrontChange::AllCells:
            for (int at = 0; at < model_.RowCount(); ++at)
                showCell(at);
            break;
        case ui::FrontChange::Cell:
            showCell(row);
            break;
        case ui::FrontChange::Label:
            SetDlgItemTextW(window_.Handle(), IDC_HANDSHAKE, Wide(model_.Label()).c_str());
            break;
        case ui::FrontChange::Selection:
            ListView_SetItemState(list, row, model_.Selection() == row ? LVIS_SELECTED : 0,
                                  LVIS_SELECTED);
            break;
    }
}

void CDownloadFront::PhaseChanged(int, StationPhase phase) {
    post_([this, phase] {
        if (phase == StationPhase::Connecting)
            model_.SetRowCount(ListView_GetItemCount(window_.List().Handle()));
        model_.PhaseChanged(phase);
    });
}

void CDownloadFront::ModuleStarted(int, int) {
    post_([this] { model_.ModuleStarted(); });
}

void CDownloadFront::RowStarted(int, int row) {
    post_([this, row] { model_.RowStarted(row); });
}

void CDownloadFront::RowProgress(int, int row, std::uint64_t done, std::uint64_t total) {
    post_([this, row, done, total] { model_.RowProgress(row, done, total); });
}

void CDownloadFront::VerifyProgress(int, std::uint64_t done, std::uint64_t total) {
    post_([this, done, total] { model_.VerifyProgress(done, total); });
}

void CDownloadFront::RowEnded(int, int row) {
    post_([this, row] { model_.RowEnded(row); });
}

// A done module counts, once, before the prompt; every other end is told in a box whose icon
// the model gives.
void CDownloadFront::ModuleEnded(int, const ModuleEnd& end) {
    const ui::ModuleEndView view = CallOnWindow<ui::ModuleEndView>([this, end] {
        ui::ModuleEndView ended = model_.ModuleEnded(end);
        if (ended.counts) window_.Model().CountCompletedModule();
        // The capacity line counts the erase time this module showed.
        window_.Model().CountEraseTime(window_.Model().PortPath(), end.eraseMs);
        return ended;
    });
    if (view.notice) Tell(*view.notice);
}

void CDownloadFront::PortFailed(int, const LinkResult& failure) {
    const ui::DownloadNotice notice = ui::DownloadFrontModel::PortFailed(failure);
    post_([this, text = notice.text] { window_.Model().SetDisconnected(text); });
    Tell(notice);
}

void CDownloadFront::HandshakeRefused(int) {
    Tell(ui::DownloadFrontModel::HandshakeRefused());
}

void CDownloadFront::FolderChanged(int) {
    Tell(ui::DownloadFrontModel::FolderChanged());
}

bool CDownloadFront::ContinueWithNextModule(int, int) {
    return CallOnWindow<bool>([this] {
        std::optional<ui::CompletionPromptModel> asked =
            model_.CompletionPrompt(window_.Model().PassCount());
        if (!asked) return false;
        CDownloadDoneDlg prompt(std::move(*asked));
        prompt.RunModal(window_.Handle());
        return model_.GoesOn(prompt.Model());
    });
}

bool CDownloadFront::RewriteModuleHoldingFolder(int) {
    return CallOnWindow<bool>([this] {
        const std::optional<std::string> question = model_.HeldModuleQuestion();
        // Writing a module again is never what a stray Return chooses.
        return question && ShowMessage(window_.Handle(), Wide(*question),
                                       MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK;
    });
}

// A PC without an audio output is told once (by the player), and the run goes on without the
// preview.
bool CDownloadFront::PlayPreview(int, const std::filesystem::path& path) {
    return CallOnWindow<bool>([this, path] {
        if (!model_.PreviewWanted()) return false;
        const bool playing = player_.Play(window_.Handle(), path) == 0;
        if (!playing && waveOutGetNumDevs() == 0) model_.PreviewOutputMissing();
        return playing;
    });
}

void CDownloadFront::ClosePreview(int) {
    CallOnWindow<bool>([this] {
        player_.Close();
        return true;
    });
}

}  // namespace pellrun::win32
