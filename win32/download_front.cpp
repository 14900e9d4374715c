#include "win32/download_front.h"

#include "ui/download_prompts.h"
#include "ui/download_texts.h"
#include "win32/download_dlgs.h"
#include "win32/main_dlg.h"
#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/sound_player.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

constexpr int kProgressColumn = 2;

UINT IconOf(ui::Severity severity) {
    switch (severity) {
        case ui::Severity::Information:
            return MB_ICONINFORMATION;
        case ui::Severity::Warning:
            return MB_ICONWARNING;
        case ui::Severity::Error:
            break;
    }
    return MB_ICONERROR;
}

void SetCell(HWND list, int row, int column, const std::wstring& text) {
    std::wstring cell = text;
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
    : window_(window), player_(player), post_(std::move(post)) {}

template <typename Value>
Value CDownloadFront::CallOnWindow(std::function<Value()> work) {
    if (window_.OnWindowThread()) return work();
    auto call = std::make_shared<PendingCall<Value>>();
    std::future<Value> answer = call->promise.get_future();
    post_([call, work = std::move(work)] { call->Answer(work()); });
    call.reset();  // the event holds it now, or it was dropped
    return answer.get();
}

void CDownloadFront::Tell(const std::string& text, UINT icon) {
    post_([this, text, icon] {
        if (!shuttingDown_.load()) ShowMessage(window_.Handle(), Wide(text), MB_OK | icon);
    });
}

void CDownloadFront::PhaseChanged(int, StationPhase phase) {
    post_([this, phase] {
        HWND list = window_.List().Handle();
        // Every pass starts from "0%": the next module's rows must not show the last one's.
        if (phase == StationPhase::Connecting)
            for (int row = 0; row < ListView_GetItemCount(list); ++row)
                SetCell(list, row, kProgressColumn, L"0%");
        SetDlgItemTextW(window_.Handle(), IDC_HANDSHAKE, Wide(ui::PhaseLabelText(phase)).c_str());
    });
}

void CDownloadFront::ModuleStarted(int, int) {
    post_([this] { SetDlgItemTextW(window_.Handle(), IDC_HANDSHAKE, L""); });
}

void CDownloadFront::RowStarted(int, int row) {
    post_([this, row] {
        ListView_SetItemState(window_.List().Handle(), row, LVIS_SELECTED, LVIS_SELECTED);
    });
}

void CDownloadFront::RowProgress(int, int row, std::uint64_t done, std::uint64_t total) {
    const std::wstring text = Wide(ui::ProgressText(done, total));
    post_([this, row, text] { SetCell(window_.List().Handle(), row, kProgressColumn, text); });
}

void CDownloadFront::RowEnded(int, int row) {
    post_([this, row] { ListView_SetItemState(window_.List().Handle(), row, 0, LVIS_SELECTED); });
}

// A done module counts, once, before the prompt; every other end is told in a box whose icon
// comes from the end, and a recording that failed is marked on its row.
void CDownloadFront::ModuleEnded(int, const ModuleEnd& end) {
    post_([this] { SetDlgItemTextW(window_.Handle(), IDC_HANDSHAKE, L""); });
    lastEnd_ = end;
    if (end.outcome == ModuleOutcome::Done) {
        CallOnWindow<bool>([this] {
            window_.Model().CountCompletedModule();
            return true;
        });
        return;
    }
    // The completion prompt that follows says it: no box of its own before it.
    if (end.outcome == ModuleOutcome::Unverified) return;
    if (end.outcome == ModuleOutcome::Failed && end.recording > 0) {
        const int row = end.recording - 1;
        post_([this, row] { SetCell(window_.List().Handle(), row, kProgressColumn, L"失败"); });
    }
    Tell(ui::ModuleProblemText(end), IconOf(ui::SeverityOf(end)));
}

void CDownloadFront::PortFailed(int, const LinkResult& failure) {
    const std::string text = ui::PortFailureText(failure);
    post_([this, text] { window_.Model().SetDisconnected(text); });
    Tell(text, MB_ICONERROR);
}

void CDownloadFront::HandshakeRefused(int) {
    Tell("与设备握手失败,请重新连接!", MB_ICONWARNING);
}

void CDownloadFront::FolderChanged(int) {
    Tell("录音文件夹已改变，请重新开始下载", MB_ICONWARNING);
}

bool CDownloadFront::ContinueWithNextModule(int, int) {
    return CallOnWindow<bool>([this] {
        if (shuttingDown_.load()) return false;
        CDownloadDoneDlg prompt(ui::CompletionPromptModel(lastEnd_, window_.Model().PassCount()));
        prompt.RunModal(window_.Handle());
        return prompt.Model().ContinueResult();
    });
}

bool CDownloadFront::PlayPreview(int, const std::filesystem::path& path) {
    return CallOnWindow<bool>([this, path] { return player_.Play(window_.Handle(), path) == 0; });
}

void CDownloadFront::ClosePreview(int) {
    CallOnWindow<bool>([this] {
        player_.Close();
        return true;
    });
}

}  // namespace pellrun::win32
