#include "gui/window_download_front.h"

#include <QBrush>
#include <QItemSelection>
#include <QLabel>
#include <QMetaObject>
#include <QThread>

#include "gui/bench_entry_view.h"
#include "gui/controls/list_ctrl_cl.h"
#include "gui/download_done_dlg.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/paths.h"
#include "gui/sound_player.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

constexpr int kProgressColumn = 2;

}  // namespace

WindowDownloadFront::WindowDownloadFront(CMainDlg& window, CSoundPlayer& player)
    : window_(window), player_(player) {
    model_.Observe([this](ui::FrontChange change, int row) { Redraw(change, row); });
}

// Station events run on the window thread in order; one that comes on the window thread itself
// (a station that ends before it starts) runs at once.
void WindowDownloadFront::Post(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    PostToWindow(this, std::move(work));
}

void WindowDownloadFront::Tell(const ui::DownloadNotice& notice) {
    if (model_.Closing()) return;
    gui::ShowMessage(&window_, QString::fromStdString(notice.text), MessageKindOf(notice.severity));
}

void WindowDownloadFront::Redraw(ui::FrontChange change, int row) {
    CListCtrlCl* list = window_.RecordingList();
    const auto showCell = [&](int at) {
        if (at >= list->GetItemCount()) return;
        list->SetItemText(at, kProgressColumn, QString::fromStdString(model_.Cell(at)));
        if (QTableWidgetItem* cell = list->item(at, kProgressColumn))
            cell->setData(Qt::ForegroundRole,
                          model_.CellFailed(at) ? QVariant(QBrush(Qt::red)) : QVariant());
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
            window_.HandshakeLabel()->setText(QString::fromStdString(model_.Label()));
            break;
        case ui::FrontChange::Selection: {
            const QModelIndex first = list->model()->index(row, 0);
            if (model_.Selection() == row) {
                list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
                list->selectionModel()->select(
                    first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            } else {
                const QItemSelection cells(first,
                                           list->model()->index(row, list->columnCount() - 1));
                list->selectionModel()->select(cells, QItemSelectionModel::Deselect);
            }
            break;
        }
    }
}

void WindowDownloadFront::PhaseChanged(int, pellrun::StationPhase phase) {
    Post([this, phase] {
        if (phase == pellrun::StationPhase::Connecting)
            model_.SetRowCount(window_.RecordingList()->GetItemCount());
        model_.PhaseChanged(phase);
    });
}

void WindowDownloadFront::VerifyProgress(int, std::uint64_t done, std::uint64_t total) {
    Post([this, done, total] { model_.VerifyProgress(done, total); });
}

void WindowDownloadFront::ModuleStarted(int, int) {
    Post([this] { model_.ModuleStarted(); });
}

void WindowDownloadFront::RowStarted(int, int row) {
    Post([this, row] { model_.RowStarted(row); });
}

void WindowDownloadFront::RowProgress(int, int row, std::uint64_t done, std::uint64_t total) {
    Post([this, row, done, total] { model_.RowProgress(row, done, total); });
}

void WindowDownloadFront::RowEnded(int, int row) {
    Post([this, row] { model_.RowEnded(row); });
}

// A done module counts, once, before the prompt; every other end is told in a box whose kind
// comes from the end.
void WindowDownloadFront::ModuleEnded(int, const pellrun::ModuleEnd& end) {
    const ui::ModuleEndView view = CallOnWindow(this, [this, &end] {
        ui::ModuleEndView ended = model_.ModuleEnded(end);
        if (ended.counts) window_.CountCompletedModule();
        // The capacity line counts the erase time this module showed; the batch is counted again.
        window_.Model().CountEraseTime(window_.PortPath(), end.eraseMs);
        if (CBenchEntryView* bench = CBenchEntryView::Of(window_)) bench->ModuleEnded();
        return ended;
    });
    if (view.notice) Tell(*view.notice);
}

void WindowDownloadFront::PortFailed(int, const pellrun::LinkResult& failure) {
    const ui::DownloadNotice notice = ui::DownloadFrontModel::PortFailed(failure);
    const QString text = QString::fromStdString(notice.text);
    CallOnWindow(this, [this, text] { window_.SetDisconnected(text); });
    Tell(notice);
}

void WindowDownloadFront::HandshakeRefused(int) {
    Tell(ui::DownloadFrontModel::HandshakeRefused());
}

void WindowDownloadFront::FolderChanged(int) {
    Tell(ui::DownloadFrontModel::FolderChanged());
}

bool WindowDownloadFront::ContinueWithNextModule(int, int) {
    return CallOnWindow(this, [this] {
        std::optional<ui::CompletionPromptModel> asked =
            model_.CompletionPrompt(window_.PassCount());
        if (!asked) return false;
        CDownloadDoneDlg prompt(std::move(*asked), &window_);
        prompt_ = &prompt;
        prompt.exec();
        prompt_ = nullptr;
        return model_.GoesOn(prompt.Model());
    });
}

bool WindowDownloadFront::RewriteModuleHoldingFolder(int) {
    return CallOnWindow(this, [this] {
        const std::optional<std::string> question = model_.HeldModuleQuestion();
        // Writing a module again is never what a stray Return chooses.
        return question && AskOkCancel(&window_, QString::fromStdString(*question),
                                       ApplicationTitle(), DefaultAnswer::Cancel);
    });
}

bool WindowDownloadFront::PlayPreview(int, const std::filesystem::path& path) {
    return CallOnWindow(this, [this, &path] {
        if (!model_.PreviewWanted()) return false;
        const int code = player_.Play(&window_, TextOf(path));
        if (code == kNoAudioOutputCode) model_.PreviewOutputMissing();
        return code == 0;
    });
}

void WindowDownloadFront::ClosePreview(int) {
    CallOnWindow(this, [this] { player_.Close(); });
}

void WindowDownloadFront::Shutdown() {
    model_.Shutdown();
    if (prompt_) {
        prompt_->reject();
    }
}

}  // namespace pellrun::gui
