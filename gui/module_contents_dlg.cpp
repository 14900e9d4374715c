#include "gui/module_contents_dlg.h"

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

constexpr const char* kExportFolderKey = "ExportFolder";

enum Column { kNumber, kFormat, kSeconds, kStart, kEnd, kCheck, kCompared, kColumnCount };

bool Overlaps(std::uint32_t sector, std::uint32_t start, std::uint32_t end) {
    return start < sector + kSectorSize && sector < end;
}

// How recording `number` compares with the folder. The module is read back whole, but only the
// lowest differing address and the sectors holding differences are kept: a row is "不同" when it
// holds the first difference or is the only recording in a differing sector, "可能不同" when it
// shares a differing sector with another.
QString ComparedText(const LayoutPlan& plan, const FolderComparison& comparison, int number) {
    if (number < 1 || number > static_cast<int>(plan.rows.size()))
        return QStringLiteral("文件夹中没有");
    if (!comparison.verify.comparison.differs) return QStringLiteral("一致");
    if (comparison.recording == number) return QStringLiteral("不同");
    const PlannedRow& row = plan.rows[static_cast<std::size_t>(number - 1)];
    if (!row.accepted()) return QStringLiteral("未下载");
    bool shared = false;
    for (std::uint32_t sector : comparison.verify.comparison.sectors) {
        if (!Overlaps(sector, row.start, row.end)) continue;
        const auto others =
            std::count_if(plan.rows.begin(), plan.rows.end(), [&](const PlannedRow& other) {
                return other.accepted() && other.number != number &&
                       Overlaps(sector, other.start, other.end);
            });
        if (others == 0) return QStringLiteral("不同");
        shared = true;
    }
    return shared ? QStringLiteral("可能不同") : QStringLiteral("一致");
}

QString Hex6(std::uint32_t address) {
    return QStringLiteral("0x%1")
        .arg(address, 6, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

QString CheckText(const FileTable& table, const TableEntry& entry) {
    switch (JudgeEntry(table, entry)) {
        case EntryState::Ok:
            return QStringLiteral("正确");
        case EntryState::Empty:
            return QStringLiteral("空");
        case EntryState::CheckWrong:
            return QStringLiteral("校验错");
        case EntryState::CopiesDiffer:
            return QStringLiteral("两份不同");
        case EntryState::UnknownFormat:
            return QStringLiteral("格式未知");
        case EntryState::EndBeyondFlash:
            return QStringLiteral("结束地址超出存储器");
        case EntryState::EndBeforeStart:
            return QStringLiteral("结束地址在起始地址之前");
        case EntryState::StartInTable:
            break;
    }
    return QStringLiteral("起始地址在文件表内");
}

bool Playable(const FileTable& table, const TableEntry& entry) {
    return EntryUsable(table, entry) && EntryBytes(entry) > 0;
}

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

}  // namespace

CModuleContentsDlg::CModuleContentsDlg(pellrun::SerialPort& port, int deviceId,
                                       CSoundPlayer* player, QWidget* parent)
    : QDialog(parent), port_(port), deviceId_(deviceId), player_(player) {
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
    stop_flag_.store(1);
    if (worker_.joinable()) worker_.join();
    if (player_ && previewFolder_) player_->Close();
}

void CModuleContentsDlg::CreateControls() {
    list_ = new QTableWidget(0, kColumnCount, this);
    list_->setObjectName(QStringLiteral("recordingTable"));
    list_->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("格式"),
                                      QStringLiteral("时长(秒)"), QStringLiteral("起始地址"),
                                      QStringLiteral("结束地址"), QStringLiteral("表项"),
                                      QStringLiteral("与文件夹")});
    list_->setColumnHidden(kCompared, true);  // until a comparison has been made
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
    if (row < 0 || row >= static_cast<int>(table_.entries.size())) return 0;
    if (list_->selectedItems().isEmpty()) return 0;
    return table_.entries[static_cast<std::size_t>(row)].number;
}

void CModuleContentsDlg::SelectNumber(int number) {
    list_->selectRow(number - 1);
}

void CModuleContentsDlg::UpdateButtons() {
    const bool idle = !Busy();
    const int number = SelectedNumber();
    const bool playable =
        number > 0 && Playable(table_, table_.entries[static_cast<std::size_t>(number - 1)]);
    playOnModule_->setEnabled(idle && playable);
    preview_->setEnabled(idle && playable);
    export_->setEnabled(idle && table_.headerOk && !table_.entries.empty());
    compare_->setEnabled(idle);
    stop_->setEnabled(!idle || PreviewPlaying());
}

bool CModuleContentsDlg::PreviewPlaying() const {
    return player_ != nullptr && previewFolder_ && player_->IsPlaying();
}

// The preview has ended, or could not start: a failure says why in the status line.
void CModuleContentsDlg::OnPreviewEnded(CSoundPlayer::PlaybackEnd end) {
    if (end == CSoundPlayer::PlaybackEnd::Failure) SetStatus(player_->LastErrorText());
    if (end == CSoundPlayer::PlaybackEnd::Successful) SetStatus(QStringLiteral("试听结束"));
    UpdateButtons();
}

void CModuleContentsDlg::SetStatus(const QString& text) {
    status_->setText(text);
}

QString CModuleContentsDlg::ReadFailureText(const pellrun::LinkResult& link,
                                            std::uint32_t address) const {
    if (link.error == LinkError::Stopped) return QStringLiteral("读取已停止");
    return QStringLiteral("读取失败，请检查设备连接（地址 %1）").arg(Hex6(address));
}

pellrun::FlashReadOptions CModuleContentsDlg::ReadOptions() {
    FlashReadOptions options;
    options.stop = &stop_flag_;
    QPointer<QProgressBar> bar = progress_;
    options.progress = [bar](std::uint32_t done, std::uint32_t total) {
        const int percent = total ? static_cast<int>(std::uint64_t{done} * 100 / total) : 100;
        PostToWindow(bar, [bar, percent] {
            if (bar) bar->setValue(percent);
        });
    };
    return options;
}

bool CModuleContentsDlg::RunJob(std::function<void()> job, std::function<void()> done) {
    if (Busy()) return false;
    stop_flag_.store(0);
    progress_->setValue(0);
    auto busy = std::make_shared<bool>(false);
    // The worker is joinable from here on, so the buttons show the read as running.
    worker_ = std::thread([this, job = std::move(job), done = std::move(done), busy] {
        {
            auto exchange = port_.TryLockExchange();
            *busy = !exchange.owns_lock();
            if (!*busy) job();
        }
        PostToWindow(this, [this, done, busy] {
            if (*busy) ShowMessage(this, OperatorText(ui::Text::DownloadBusy));
            FinishJob(*busy ? std::function<void()>() : done);
        });
    });
    UpdateButtons();
    return true;
}

void CModuleContentsDlg::FinishJob(const std::function<void()>& done) {
    if (worker_.joinable()) worker_.join();
    if (done) done();
    UpdateButtons();
    emit JobFinished();
}

void CModuleContentsDlg::ReadTable() {
    auto read = std::make_shared<TableRead>();
    SetStatus(QStringLiteral("正在读取文件表..."));
    RunJob([this, read] { *read = ReadModuleTable(port_, ReadOptions()); },
           [this, read] {
               if (!read->link) {
                   SetStatus(ReadFailureText(read->link, read->failedAddress));
                   return;
               }
               table_ = read->table;
               ShowTable();
           });
}

void CModuleContentsDlg::ShowTable() {
    list_->setRowCount(0);
    list_->setColumnHidden(kCompared, true);
    if (table_.headerErased) {
        SetStatus(QStringLiteral("模块中没有录音（文件表为空）"));
        return;
    }
    if (!table_.headerOk) {
        SetStatus(QStringLiteral("文件表已损坏"));
        return;
    }
    list_->setRowCount(static_cast<int>(table_.entries.size()));
    int damaged = 0;
    for (const TableEntry& entry : table_.entries) {
        const int row = entry.number - 1;
        list_->setItem(row, kNumber, Cell(QString::number(entry.number)));
        list_->setItem(row, kCheck, Cell(CheckText(table_, entry)));
        if (!EntryUsable(table_, entry)) ++damaged;
        if (entry.erased) continue;
        list_->setItem(row, kFormat, Cell(RecordingFormatText(entry.formatCode)));
        list_->setItem(
            row, kSeconds,
            Cell(QString::number(RecordingSeconds(entry.formatCode, EntryBytes(entry)), 'f', 2)));
        list_->setItem(row, kStart, Cell(Hex6(entry.start)));
        list_->setItem(row, kEnd, Cell(Hex6(entry.end)));
    }
    list_->resizeColumnsToContents();
    QString text = QStringLiteral("共 %1 段录音").arg(table_.count);
    if (damaged) text += QStringLiteral("，其中 %1 段为空或已损坏").arg(damaged);
    SetStatus(text);
}

void CModuleContentsDlg::OnPlayOnModule() {
    const int number = SelectedNumber();
    if (number <= 0) return;
    auto result = std::make_shared<PlayTestResult>();
    RunJob([this, number, result] { *result = RunPlayTest(port_, deviceId_, number); },
           [this, number, result] {
               SetStatus(QStringLiteral("第 %1 段：发送 %2 接收 %3")
                             .arg(number)
                             .arg(QString::fromStdString(result->sentText).trimmed())
                             .arg(QString::fromStdString(result->receivedText).trimmed()));
           });
}

void CModuleContentsDlg::OnPreview() {
    const int number = SelectedNumber();
    if (number <= 0) return;
    if (!previewFolder_) previewFolder_ = std::make_unique<QTemporaryDir>();
    if (!previewFolder_->isValid()) {
        SetStatus(QStringLiteral("无法建立临时文件夹"));
        return;
    }
    if (player_) player_->Close();
    const TableEntry entry = table_.entries[static_cast<std::size_t>(number - 1)];
    const QString path =
        previewFolder_->filePath(QString::fromStdString(RecordingFileName(number)));
    auto read = std::make_shared<FlashReadResult>();
    auto fileError = std::make_shared<std::string>();
    RunJob(
        [this, entry, path, read, fileError] {
            *read = ReadRecording(port_, entry, ReadOptions());
            if (read->link) *fileError = WriteWavFile(ToPath(path), entry.formatCode, read->bytes);
        },
        [this, number, path, read, fileError] {
            if (!read->link) {
                SetStatus(ReadFailureText(read->link, read->failedAddress));
                return;
            }
            if (!fileError->empty()) {
                SetStatus(QString::fromStdString(*fileError));
                return;
            }
            if (!player_) return;
            SetStatus(QStringLiteral("正在试听第 %1 段").arg(number));
            if (player_->Play(this, path) != 0) SetStatus(player_->LastErrorText());
        });
}

void CModuleContentsDlg::OnExport() {
    const QString folder =
        ChooseFolder(this, RememberedFolder(kExportFolderKey), QStringLiteral("选择导出文件夹"));
    if (folder.isEmpty()) return;
    RememberFolder(kExportFolderKey, folder);
    auto result = std::make_shared<ExtractResult>();
    const FileTable table = table_;
    SetStatus(QStringLiteral("正在导出..."));
    RunJob(
        [this, table, folder, result] {
            *result = ExtractRecordings(port_, table, ToPath(folder), ReadOptions());
        },
        [this, folder, result] {
            if (!result->link) {
                SetStatus(ReadFailureText(result->link, result->failedAddress));
                return;
            }
            if (!result->fileError.empty()) {
                SetStatus(
                    QStringLiteral("导出失败：%1").arg(QString::fromStdString(result->fileError)));
                return;
            }
            QString text =
                QStringLiteral("已导出 %1 段录音到 %2").arg(result->written.size()).arg(folder);
            if (!result->skipped.empty())
                text += QStringLiteral("，%1 段为空或已损坏未导出").arg(result->skipped.size());
            SetStatus(text);
        });
}

// The download's pre-flight on the chosen folder (headers only, so on the window thread): a folder
// the download refuses has nothing to compare with; files it cannot write are compared as the
// empty numbers a download that skips them leaves, once the operator agrees.
std::shared_ptr<const LayoutPlan> CModuleContentsDlg::PlanForComparison(const QString& folder) {
    const std::vector<ListedFile> files = ScanFolder(ToPath(folder));
    DownloadPreflight preflight = PreflightDownload(files, false);
    if (preflight.refusal == PlanRefusal::HasRefusedRows) {
        const QString question = QString::fromStdString(preflight.text) +
                                 QStringLiteral("\n是否按下载时跳过这些文件进行比较？");
        if (!AskOkCancel(this, question, ApplicationTitle())) return nullptr;
        preflight = PreflightDownload(files, true);
    }
    if (preflight.refusal != PlanRefusal::None) {
        ShowMessage(this, QString::fromStdString(preflight.text));
        return nullptr;
    }
    return std::make_shared<const LayoutPlan>(std::move(preflight.plan));
}

void CModuleContentsDlg::OnCompare() {
    if (Busy()) return;
    const QString folder = ChooseFolder(this);
    if (folder.isEmpty()) return;
    const std::shared_ptr<const LayoutPlan> plan = PlanForComparison(folder);
    if (!plan) return;
    auto result = std::make_shared<FolderComparison>();
    SetStatus(QStringLiteral("正在与文件夹比较..."));
    RunJob([this, plan,
            result] { *result = CompareWithPlan(port_, *plan, VerifyMode::Full, ReadOptions()); },
           [this, plan, result] {
               ShowComparedRows(*plan, *result);
               ShowComparison(*result);
           });
}

// Each row's outcome beside its table entry, once the whole module has been read.
void CModuleContentsDlg::ShowComparedRows(const LayoutPlan& plan,
                                          const FolderComparison& comparison) {
    const bool compared = comparison.fileError.empty() && comparison.verify.link.ok();
    list_->setColumnHidden(kCompared, !compared);
    if (!compared) return;
    for (const TableEntry& entry : table_.entries)
        list_->setItem(entry.number - 1, kCompared,
                       Cell(ComparedText(plan, comparison, entry.number)));
    list_->resizeColumnsToContents();
}

void CModuleContentsDlg::ShowComparison(const FolderComparison& comparison) {
    if (!comparison.fileError.empty()) {
        SetStatus(QStringLiteral("比较失败：无法读取文件 %1")
                      .arg(QString::fromStdString(comparison.fileError)));
        return;
    }
    const VerifyResult& verify = comparison.verify;
    if (!verify.link) {
        SetStatus(ReadFailureText(verify.link, verify.failedAddress));
        return;
    }
    if (!verify.comparison.differs) {
        SetStatus(QStringLiteral("模块与文件夹一致"));
        ShowMessage(this, status_->text(), MessageKind::Information);
        return;
    }
    QString text = QStringLiteral("模块与文件夹不一致：地址 %1 处的数据与文件不符")
                       .arg(Hex6(verify.comparison.firstDifference));
    if (comparison.recording > 0)
        text += QStringLiteral("（第 %1 段，%2）")
                    .arg(comparison.recording)
                    .arg(QString::fromStdString(comparison.owner));
    else if (!comparison.owner.empty())
        text += QStringLiteral("（%1）").arg(QString::fromStdString(comparison.owner));
    SetStatus(text);
    ShowMessage(this, text, MessageKind::Warning);
}

void CModuleContentsDlg::OnStop() {
    stop_flag_.store(1);
    if (PreviewPlaying()) {
        player_->Close();
        SetStatus(QStringLiteral("试听已停止"));
    }
    UpdateButtons();
}

void CModuleContentsDlg::reject() {
    stop_flag_.store(1);
    if (worker_.joinable()) worker_.join();
    QDialog::reject();
}

}  // namespace pellrun::gui
