#include "gui/window_download_front.h"

#include <QBrush>
#include <QItemSelection>
#include <QLabel>
#include <QMetaObject>
#include <QThread>

#include "gui/controls/list_ctrl_cl.h"
#include "gui/download_done_dlg.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/paths.h"
#include "gui/plan_view.h"
#include "gui/sound_player.h"
#include "gui/window_thread.h"
#include "ui/download_texts.h"

namespace pellrun::gui {

namespace {

constexpr int kProgressColumn = 2;

}  // namespace

WindowDownloadFront::WindowDownloadFront(CMainDlg& window, CSoundPlayer& player)
    : window_(window), player_(player) {}

// Station events run on the window thread in order; one that comes on the window thread itself
// (a station that ends before it starts) runs at once.
void WindowDownloadFront::Post(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    PostToWindow(this, std::move(work));
}

void WindowDownloadFront::Tell(const QString& text, int kind) {
    if (shuttingDown_.load()) return;
    gui::ShowMessage(&window_, text, static_cast<MessageKind>(kind));
}

void WindowDownloadFront::PhaseChanged(int, pellrun::StationPhase phase) {
    Post([this, phase] {
        if (phase == pellrun::StationPhase::Connecting) {
            // Every pass starts from "0%": the next module's rows must not show the last one's.
            CListCtrlCl* list = window_.RecordingList();
            for (int row = 0; row < list->GetItemCount(); ++row) {
                list->SetItemText(row, kProgressColumn, QStringLiteral("0%"));
                if (QTableWidgetItem* cell = list->item(row, kProgressColumn))
                    cell->setData(Qt::ForegroundRole, QVariant());
            }
        }
        window_.HandshakeLabel()->setText(QString::fromStdString(ui::PhaseLabelText(phase)));
    });
}

void WindowDownloadFront::ModuleStarted(int, int) {
    Post([this] { window_.HandshakeLabel()->setText(QString()); });
}

void WindowDownloadFront::RowStarted(int, int row) {
    Post([this, row] {
        CListCtrlCl* list = window_.RecordingList();
        const QModelIndex first = list->model()->index(row, 0);
        list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        list->selectionModel()->select(first,
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selectionMark_ = row;
    });
}

void WindowDownloadFront::RowProgress(int, int row, std::uint64_t done, std::uint64_t total) {
    const QString text = QString::fromStdString(ui::ProgressText(done, total));
    Post([this, row, text] { window_.RecordingList()->SetItemText(row, kProgressColumn, text); });
}

void WindowDownloadFront::RowEnded(int, int row) {
    Post([this, row] {
        CListCtrlCl* list = window_.RecordingList();
        const QItemSelection cells(list->model()->index(row, 0),
                                   list->model()->index(row, list->columnCount() - 1));
        list->selectionModel()->select(cells, QItemSelectionModel::Deselect);
        selectionMark_ = -1;
    });
}

// A done module counts, once, before the prompt; every other end is told in a box whose kind
// comes from the end, and a recording that differs is marked on its row.
void WindowDownloadFront::ModuleEnded(int, const pellrun::ModuleEnd& end) {
    Post([this, measured = end.eraseMs] {
        window_.HandshakeLabel()->setText(QString());
        if (CPlanView* view = CPlanView::Of(window_))
            view->ModuleEnded(window_.PortPath(), measured);
    });
    lastEnd_ = end;
    if (end.outcome == pellrun::ModuleOutcome::Done) {
        CallOnWindow(this, [this] { window_.CountCompletedModule(); });
        return;
    }
    // The completion prompt that follows says it: no box of its own before it.
    if (end.outcome == pellrun::ModuleOutcome::Unverified) return;
    if (end.outcome == pellrun::ModuleOutcome::Failed && end.recording > 0) {
        const int row = end.recording - 1;
        Post([this, row] {
            CListCtrlCl* list = window_.RecordingList();
            list->SetItemText(row, kProgressColumn, QStringLiteral("失败"));
            if (QTableWidgetItem* cell = list->item(row, kProgressColumn))
                cell->setForeground(QBrush(Qt::red));
        });
    }
    Tell(QString::fromStdString(ui::ModuleProblemText(end)),
         static_cast<int>(MessageKindOf(ui::SeverityOf(end))));
}

void WindowDownloadFront::PortFailed(int, const pellrun::LinkResult& failure) {
    const QString text = QString::fromStdString(ui::PortFailureText(failure));
    CallOnWindow(this, [this, text] { window_.SetDisconnected(text); });
    Tell(text, static_cast<int>(MessageKind::Error));
}

void WindowDownloadFront::HandshakeRefused(int) {
    Tell(QStringLiteral("与设备握手失败,请重新连接!"), static_cast<int>(MessageKind::Warning));
}

void WindowDownloadFront::FolderChanged(int) {
    Tell(QStringLiteral("录音文件夹已改变，请重新开始下载"),
         static_cast<int>(MessageKind::Warning));
}

bool WindowDownloadFront::ContinueWithNextModule(int, int) {
    return CallOnWindow(this, [this] {
        if (shuttingDown_.load()) {
            return false;
        }
        CDownloadDoneDlg prompt(ui::CompletionPromptModel(lastEnd_, window_.PassCount()), &window_);
        prompt_ = &prompt;
        prompt.exec();
        prompt_ = nullptr;
        return prompt.ContinueResult() == 1;
    });
}

bool WindowDownloadFront::PlayPreview(int, const std::filesystem::path& path) {
    return CallOnWindow(this, [this, &path] { return player_.Play(&window_, TextOf(path)) == 0; });
}

void WindowDownloadFront::ClosePreview(int) {
    CallOnWindow(this, [this] { player_.Close(); });
}

void WindowDownloadFront::Shutdown() {
    shuttingDown_.store(true);
    if (prompt_) {
        prompt_->reject();
    }
}

}  // namespace pellrun::gui
