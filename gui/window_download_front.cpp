#include "gui/window_download_front.h"

#include <QFile>
#include <QItemSelection>
#include <QLabel>
#include <QMetaObject>
#include <QThread>

#include "gui/controls/list_ctrl_cl.h"
#include "gui/download_done_dlg.h"
#include "gui/link_texts.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/paths.h"
#include "gui/sound_player.h"

namespace pellrun::gui {

namespace {

QString FromLocal(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

WindowDownloadFront::WindowDownloadFront(CMainDlg& window, CSoundPlayer& player)
    : window_(window), player_(player) {}

template <typename Work>
auto WindowDownloadFront::OnWindowThread(Work work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    if (QThread::currentThread() == thread()) {
        return work();
    }
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            this, [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

void WindowDownloadFront::Post(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void WindowDownloadFront::SetRowProgress(int row, const std::string& text) {
    Post([this, row, text] { window_.RecordingList()->SetItemText(row, 2, FromLocal(text)); });
}

void WindowDownloadFront::SelectRow(int row) {
    Post([this, row] {
        CListCtrlCl* list = window_.RecordingList();
        const QModelIndex first = list->model()->index(row, 0);
        list->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        list->selectionModel()->select(first,
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selectionMark_ = row;
    });
}

void WindowDownloadFront::DeselectRow(int row) {
    Post([this, row] {
        CListCtrlCl* list = window_.RecordingList();
        const QItemSelection cells(list->model()->index(row, 0),
                                   list->model()->index(row, list->columnCount() - 1));
        list->selectionModel()->select(cells, QItemSelectionModel::Deselect);
        selectionMark_ = -1;
    });
}

void WindowDownloadFront::ShowHandshakeText(const std::string& text) {
    Post([this, text] { window_.HandshakeLabel()->setText(FromLocal(text)); });
}

void WindowDownloadFront::ShowMessage(const std::string& text) {
    if (shuttingDown_.load()) {
        return;
    }
    gui::ShowMessage(&window_, FromLocal(text));
}

void WindowDownloadFront::ShowLinkFailure(const pellrun::LinkResult& failure) {
    if (shuttingDown_.load()) return;
    gui::ShowMessage(&window_, gui::DownloadFailureText(failure));
}

void WindowDownloadFront::ConnectionLost() {
    Post([this] { window_.SetDisconnected(QString::fromUtf8(pellrun::kOpenFailedText)); });
}

void WindowDownloadFront::CountPassCompleted() {
    OnWindowThread([this] {
        window_.SetPassCount(window_.PassCount() + 1);
        window_.SetCompletionCounter(window_.CompletionCounter() + 1);
        window_.UpdateCounterLabel();
        window_.SaveCounter();
    });
}

int WindowDownloadFront::RunCompletionPrompt() {
    return OnWindowThread([this] {
        if (shuttingDown_.load()) {
            return 0;
        }
        CDownloadDoneDlg prompt(&window_);
        prompt.SetCount(window_.PassCount());
        prompt_ = &prompt;
        prompt.exec();
        prompt_ = nullptr;
        return prompt.ContinueResult();
    });
}

bool WindowDownloadFront::PlayPreview(const std::filesystem::path& path) {
    return OnWindowThread([this, &path] { return player_.Play(&window_, TextOf(path)) == 0; });
}

void WindowDownloadFront::ClosePreview() {
    OnWindowThread([this] { player_.Close(); });
}

void WindowDownloadFront::Shutdown() {
    shuttingDown_.store(true);
    if (prompt_) {
        prompt_->reject();
    }
}

}  // namespace pellrun::gui
