#include "gui/module_contents_dlg.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "core/config/play_test.h"
#include "core/download/download_job.h"
#include "core/download/file_table.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/download/module_reader.h"
#include "core/download/wav_writer.h"
#include "core/link/serial_port.h"
#include "gui/controls/dialog_frame.h"
#include "gui/message_box.h"
#include "gui/plan_view.h"
#include "gui/remembered.h"
#include "gui/sound_player.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

std::filesystem::path ToPath(const QString& folder) {
#ifdef _WIN32
    return std::filesystem::path(folder.toStdWString());
#else
    return std::filesystem::path(folder.toStdString());
#endif
}

// Runs on the controller's thread: it reaches the bar only through what it posts.
pellrun::FlashReadOptions ReadOptions(QPointer<QProgressBar> bar, const std::atomic<int>& stop) {
    FlashReadOptions options;
    options.stop = &stop;
    options.progress = [bar](std::uint32_t done, std::uint32_t total) {
        const int percent = total ? static_cast<int>(std::uint64_t{done} * 100 / total) : 100;
        PostToWindow(bar, [bar, percent] {
            if (bar) bar->setValue(percent);
        });
    };
    return options;
}

}  // namespace

CModuleContentsDlg::CModuleContentsDlg(ui::ModuleController& module, int deviceId,
                                       CSoundPlayer* player, QWidget* parent)
    : QDialog(parent), module_(module), deviceId_(deviceId), player_(player) {
    SetUpDialogFrame(this, QStringLiteral("模块内容"), 330, 220);
    CreateControls();
    // A table to read: it may grow, and never shrinks below what shows every button's text.
    const QSize opening = size().expandedTo(layout()->minimumSize());
    setMinimumSize(layout()->minimumSize());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(opening);
    if (player_)
        connect(player_, &CSoundPlayer::MciNotify, this, &CModuleContentsDlg::OnPreviewEnded);
    UpdateButtons();
}

CModuleContentsDlg::~CModuleContentsDlg() {
    // What the read still reports is dropped with this dialog.
    if (busy_) module_.Stop();
    if (player_ && previewFolder_) player_->Close();
}

void CModuleContentsDlg::CreateControls() {
    list_ = new QTableWidget(0, ui::kColumnCount, this);
    list_->setObjectName(QStringLiteral("recordingTable"));
    QStringList headers;
    for (const char* header : ui::kContentsHeaders)
        headers << QString::fromUtf8(header);
    list_->setHorizontalHeaderLabels(headers);
    list_->setColumnHidden(ui::kCompared, true);  // until a comparison has been made
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->horizontalHeader()->setStretchLastSection(true);
    connect(list_, &QTableWidget::itemSelectionChanged, this, &CModuleContentsDlg::UpdateButtons);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("readProgress"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusText"));
    status_->setWordWrap(true);

    const auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    playOnModule_ = button("playOnModule", "模块放音");
    preview_ = button("preview", "试听");
    export_ = button("exportAll", "导出…");
    compare_ = button("compareFolder", "与文件夹比较…");
    stop_ = button("stopRead", "停止");
    close_ = button("close", "关闭");

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {playOnModule_, preview_, export_, compare_, stop_, close_}) {
        b->setMinimumWidth(b->sizeHint().width());  // the whole text, margins included
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    connect(playOnModule_, &QPushButton::clicked, this, &CModuleContentsDlg::OnPlayOnModule);
    connect(preview_, &QPushButton::clicked, this, &CModuleContentsDlg::OnPreview);
    connect(export_, &QPushButton::clicked, this, &CModuleContentsDlg::OnExport);
    connect(compare_, &QPushButton::clicked, this, &CModuleContentsDlg::OnCompare);
    connect(stop_, &QPushButton::clicked, this, &CModuleContentsDlg::OnStop);
    connect(close_, &QPushButton::clicked, this, &CModuleContentsDlg::reject);
}

int CModuleContentsDlg::SelectedNumber() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(model_.Rows().size())) return 0;
    if (list_->selectedItems().isEmpty()) return 0;
    return model_.Rows()[static_cast<std::size_t>(row)].number;
}

void CModuleContentsDlg::SelectNumber(int number) {
    list_->selectRow(number - 1);
}

void CModuleContentsDlg::UpdateButtons() {
    const ui::ContentsButtons buttons = model_.Buttons(SelectedNumber(), Busy(), PreviewPlaying());
    playOnModule_->setEnabled(buttons.playOnModule);
    preview_->setEnabled(buttons.preview);
    export_->setEnabled(buttons.exportAll);
    compare_->setEnabled(buttons.compare);
    stop_->setEnabled(buttons.stop);
}

bool CModuleContentsDlg::PreviewPlaying() const {
    return player_ != nullptr && previewFolder_ && player_->IsPlaying();
}

// The preview has ended, or could not start: a failure says why in the status line.
void CModuleContentsDlg::OnPreviewEnded(CSoundPlayer::PlaybackEnd end) {
    if (end != CSoundPlayer::PlaybackEnd::Aborted) {
        model_.ShowPreviewEnd(end == CSoundPlayer::PlaybackEnd::Failure,
                              player_->LastErrorText().toStdString());
        ShowStatus();
    }
    UpdateButtons();
}

void CModuleContentsDlg::ShowStatus() {
    status_->setText(QString::fromStdString(model_.Status()));
}

template <typename Value>
bool CModuleContentsDlg::RunJob(std::function<Value(SerialPort&, const std::atomic<int>&)> work,
                                std::function<void(const Value&)> done) {
    if (Busy()) return false;
    QPointer<CModuleContentsDlg> self = this;
    const bool started = module_.Run<Value>(
        std::move(work), [self, done = std::move(done)](const ui::Exchanged<Value>& end) {
            if (!self) return;
            if (end.lineBusy)
                ShowMessage(self, ui::Text::DownloadBusy);
            else
                done(end.value);
            self->FinishJob();
        });
    if (!started) return false;
    busy_ = true;
    progress_->setValue(0);
    ShowStatus();
    UpdateButtons();
    return true;
}

void CModuleContentsDlg::FinishJob() {
    busy_ = false;
    ShowStatus();
    UpdateButtons();
    emit JobFinished();
}

void CModuleContentsDlg::ReadTable() {
    model_.BeginTableRead();
    RunJob<TableRead>(
        [bar = Bar()](SerialPort& port, const std::atomic<int>& stop) {
            return ReadModuleTable(port, ReadOptions(bar, stop));
        },
        [this](const TableRead& read) {
            model_.ShowTableRead(read);
            ShowTable();
        });
}

void CModuleContentsDlg::ShowTable() {
    list_->setRowCount(static_cast<int>(model_.Rows().size()));
    list_->setColumnHidden(ui::kCompared, !model_.ComparedShown());
    for (int row = 0; row < list_->rowCount(); ++row) {
        const ui::ContentsRow& cells = model_.Rows()[static_cast<std::size_t>(row)];
        for (int column = 0; column < ui::kColumnCount; ++column) {
            const std::string& text = cells.cells[static_cast<std::size_t>(column)];
            if (text.empty())
                delete list_->takeItem(row, column);
            else
                list_->setItem(row, column, Cell(QString::fromStdString(text)));
        }
    }
    list_->resizeColumnsToContents();
}

void CModuleContentsDlg::OnPlayOnModule() {
    const int number = SelectedNumber();
    if (number <= 0) return;
    const int address = deviceId_;
    RunJob<PlayTestResult>(
        [address, number](SerialPort& port, const std::atomic<int>&) {
            return RunPlayTest(port, address, number);
        },
        [this, number](const PlayTestResult& result) { model_.ShowPlay(number, result); });
}

void CModuleContentsDlg::OnPreview() {
    const int number = SelectedNumber();
    const TableEntry* entry = model_.Entry(number);
    if (entry == nullptr) return;
    if (!previewFolder_) previewFolder_ = std::make_unique<QTemporaryDir>();
    if (!previewFolder_->isValid()) {
        model_.SetStatus("无法建立临时文件夹");
        ShowStatus();
        return;
    }
    if (player_) player_->Close();
    const QString path =
        previewFolder_->filePath(QString::fromStdString(RecordingFileName(number)));
    struct Preview {
        FlashReadResult read;
        std::string fileError;
    };
    RunJob<Preview>(
        [bar = Bar(), recording = *entry, file = ToPath(path)](SerialPort& port,
                                                               const std::atomic<int>& stop) {
            Preview preview;
            preview.read = ReadRecording(port, recording, ReadOptions(bar, stop));
            if (preview.read.link)
                preview.fileError = WriteWavFile(file, recording.formatCode, preview.read.bytes);
            return preview;
        },
        [this, number, path](const Preview& preview) {
            model_.ShowPreviewRead(number, preview.read, preview.fileError);
            if (!preview.read.link || !preview.fileError.empty() || !player_) return;
            if (player_->Play(this, path) != 0)
                model_.SetStatus(player_->LastErrorText().toStdString());
        });
}

void CModuleContentsDlg::OnExport() {
    const QString folder = ChooseFolder(this, RememberedFolder(ui::kExportFolderKey),
                                        QStringLiteral("选择导出文件夹"));
    if (folder.isEmpty()) return;
    RememberFolder(ui::kExportFolderKey, folder);
    model_.BeginExport();
    RunJob<ExtractResult>(
        [bar = Bar(), table = model_.Table(), out = ToPath(folder)](SerialPort& port,
                                                                    const std::atomic<int>& stop) {
            return ExtractRecordings(port, table, out, ReadOptions(bar, stop));
        },
        [this, folder](const ExtractResult& result) {
            model_.ShowExport(result, folder.toStdString());
        });
}

// The download's pre-flight on the chosen folder (headers only, so on the window thread): a folder
// the download refuses has nothing to compare with; files it cannot write are compared as the
// empty numbers a download that skips them leaves, once the operator agrees.
std::shared_ptr<const LayoutPlan> CModuleContentsDlg::PlanForComparison(const QString& folder) {
    const std::vector<ListedFile> files = ScanFolder(ToPath(folder));
    DownloadPreflight preflight = PreflightDownload(files, false);
    if (preflight.refusal == PlanRefusal::HasRefusedRows) {
        const QString question = QString::fromStdString(ui::SkipRefusedQuestion(preflight.text));
        if (!AskOkCancel(this, question, ApplicationTitle())) return nullptr;
        preflight = PreflightDownload(files, true);
    }
    if (preflight.refusal != PlanRefusal::None) {
        ShowMessage(this, ui::Notice::Warn(preflight.text));
        return nullptr;
    }
    return std::make_shared<const LayoutPlan>(std::move(preflight.plan));
}

void CModuleContentsDlg::OnCompare() {
    if (Busy()) return;
    const QString folder = ChooseFolder(this, recordingFolder_);
    if (folder.isEmpty()) return;
    const std::shared_ptr<const LayoutPlan> plan = PlanForComparison(folder);
    if (!plan) return;
    model_.BeginComparison();
    RunJob<FolderComparison>(
        [bar = Bar(), plan](SerialPort& port, const std::atomic<int>& stop) {
            return CompareWithPlan(port, *plan, VerifyMode::Full, ReadOptions(bar, stop));
        },
        [this, plan](const FolderComparison& comparison) { ShowComparison(*plan, comparison); });
}

void CModuleContentsDlg::ShowComparison(const LayoutPlan& plan,
                                        const FolderComparison& comparison) {
    const ui::ContentsNotice notice = model_.ShowComparison(plan, comparison);
    ShowTable();
    ShowStatus();
    if (notice != ui::ContentsNotice::None)
        ShowMessage(this, status_->text(),
                    notice == ui::ContentsNotice::Information ? MessageKind::Information
                                                              : MessageKind::Warning);
}

void CModuleContentsDlg::OnStop() {
    if (Busy()) module_.Stop();
    if (PreviewPlaying()) {
        player_->Close();
        model_.ShowPreviewStopped();
        ShowStatus();
    }
    UpdateButtons();
}

// A read still under way is stopped and its end awaited: the controller is free for the window's
// next exchange once this dialog has gone.
void CModuleContentsDlg::reject() {
    if (Busy()) {
        module_.Stop();
        QEventLoop loop;
        connect(this, &CModuleContentsDlg::JobFinished, &loop, &QEventLoop::quit);
        if (Busy()) loop.exec();
    }
    QDialog::reject();
}

}  // namespace pellrun::gui
