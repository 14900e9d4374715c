#include "gui/factory_download_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

#include "core/download/folder_listing.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"
#include "core/settings/factory_ports.h"
#include "gui/controls/elided_label.h"
#include "gui/download_preflight.h"
#include "gui/download_texts.h"
#ifdef PELLRUN_HAS_RECORD
#include "gui/window_record.h"
#endif
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/rec_app.h"

namespace pellrun::gui {

namespace {

constexpr const char* kDownloadBusyText = "正在下载，请先停止下载";
constexpr const char* kNoPortText = "请先添加端口";
constexpr const char* kSamePortTwiceText = "端口重复：%1";
constexpr int kVisibleRows = 4;
constexpr int kOpeningWidth = 760;

QString CountsText(int done, int failed) {
    return QString::fromUtf8("完成 %1  失败 %2").arg(done).arg(failed);
}

}  // namespace

// Carries the stations' events from their threads to the window's thread.
class FactoryDownloadDlg::Listener : public StationObserver {
  public:
    explicit Listener(FactoryDownloadDlg* window) : window_(window) {}

    void PhaseChanged(int station, StationPhase phase) override {
        Change(station, [phase](RowView& view) {
            view.phase = phase;
            if (phase == StationPhase::Connecting) {
                // The last module's end stays on the row until the bench has acted on it.
                view.file.clear();
                if (!view.state.isEmpty()) return;
            }
            view.state = RowStateText(phase, view.file);
        });
    }
    void ModuleStarted(int station, int) override {
        Change(station, [](RowView& view) { view.done = 0; });
    }
    void RowStarted(int station, int row) override {
        Change(station, [this, row](RowView& view) {
            view.file = QString::fromStdString(window_->files_[row].name);
            view.state = RowStateText(view.phase, view.file);
        });
    }
    void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) override {
        Change(station, [this, row, done, total](RowView& view) {
            const std::int64_t size = window_->files_[row].size;
            const std::uint64_t bytes = size > 0 ? static_cast<std::uint64_t>(size) : 0;
            view.done = window_->rowStart_[row] + (total == 0 ? bytes : bytes * done / total);
        });
    }
    void ModuleEnded(int station, const ModuleEnd& end) override {
        Change(station, [this, end](RowView& view) {
            if (end.outcome == ModuleOutcome::Done) {
                view.done = window_->total_;
                ++view.modulesDone;
                if (window_->context_.moduleDone) window_->context_.moduleDone();
            }
            if (end.outcome == ModuleOutcome::Failed) ++view.modulesFailed;
            view.state = RowEndText(end);
        });
    }
    void Exchange(int station, ExchangeEvent event) override {
        Change(station, [event](RowView& view) { view.state = ExchangeText(event); });
    }
    void PortFailed(int station, const LinkResult& failure) override {
        Change(station, [failure](RowView& view) {
            view.state = QStringLiteral("失败：") + PortFailureText(failure);
        });
    }
    void Finished(int) override {
        QPointer<FactoryDownloadDlg> window = window_;
        QMetaObject::invokeMethod(
            window_,
            [window] {
                if (window) window->StationFinished();
            },
            Qt::QueuedConnection);
    }

  private:
    void Change(int station, std::function<void(RowView&)> change) {
        QPointer<FactoryDownloadDlg> window = window_;
        QMetaObject::invokeMethod(
            window_,
            [window, station, change = std::move(change)] {
                if (window) window->OnEvent(station, change);
            },
            Qt::QueuedConnection);
    }

    FactoryDownloadDlg* window_;
};

FactoryDownloadDlg::FactoryDownloadDlg(Context context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), listener_(std::make_unique<Listener>(this)) {
    setObjectName(QStringLiteral("factoryDownload"));
    setWindowTitle(QString::fromUtf8(kFactoryDownloadTitle));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // The rows scroll; the window opens with room for kVisibleRows of them.
    auto* rowsArea = new QScrollArea(this);
    rowsArea->setObjectName(QStringLiteral("portRows"));
    rowsArea->setWidgetResizable(true);
    rowsArea->setFrameShape(QFrame::NoFrame);
    auto* rowsWidget = new QWidget(rowsArea);
    auto* rowsLayout = new QVBoxLayout(rowsWidget);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    grid_ = new QGridLayout;
    grid_->setColumnStretch(1, 1);
    rowsLayout->addLayout(grid_);
    rowsLayout->addStretch();
    rowsArea->setWidget(rowsWidget);
    layout->addWidget(rowsArea, 1);
    auto* buttons = new QHBoxLayout;
    addButton_ = new QPushButton(QString::fromUtf8("添加端口"), this);
    startButton_ = new QPushButton(QString::fromUtf8("全部开始"), this);
    stopButton_ = new QPushButton(QString::fromUtf8("全部停止"), this);
    addButton_->setObjectName(QStringLiteral("addPort"));
    startButton_->setObjectName(QStringLiteral("startAll"));
    stopButton_->setObjectName(QStringLiteral("stopAll"));
    buttons->addWidget(addButton_);
    buttons->addStretch();
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    layout->addLayout(buttons);
    connect(addButton_, &QPushButton::clicked, this, [this] { AddRow(QString()); });
    connect(startButton_, &QPushButton::clicked, this, &FactoryDownloadDlg::OnStartAll);
    connect(stopButton_, &QPushButton::clicked, this, &FactoryDownloadDlg::OnStopAll);

    std::vector<std::string> remembered;
    if (context_.settingsPath && !context_.settingsPath().isEmpty())
        remembered = LoadFactoryPorts(QFile::encodeName(context_.settingsPath()).toStdString());
    for (const std::string& port : remembered)
        AddRow(QString::fromStdString(port));
    if (rows_.empty()) AddRow(QString());
    EnableControls();
    const int rowHeight = rows_.front().port->sizeHint().height() + grid_->verticalSpacing();
    rowsArea->setMinimumHeight(kVisibleRows * rowHeight);
    resize(kOpeningWidth, sizeHint().height());
}

FactoryDownloadDlg::~FactoryDownloadDlg() {
    for (const auto& station : stations_)
        station->RequestStop();
    stations_.clear();  // each joins its worker
}

void FactoryDownloadDlg::closeEvent(QCloseEvent* event) {
    OnStopAll();
    event->accept();
}

void FactoryDownloadDlg::AddRow(const QString& port) {
    const int index = RowCount();
    Row row;
    row.port = new QComboBox(this);
    row.port->setEditable(true);
    row.port->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& candidate : CandidatePorts())
        row.port->addItem(QString::fromStdString(candidate));
    row.port->setEditText(port.isEmpty() && row.port->count() > 0 ? row.port->itemText(0) : port);
    row.port->setMinimumWidth(140);
    row.state = new ElidedLabel(this);
    row.state->setMinimumWidth(200);
    row.progress = new QProgressBar(this);
    row.progress->setRange(0, 1);
    row.progress->setValue(0);
    row.progress->setTextVisible(true);
    row.progress->setFormat(QStringLiteral("%p%"));
    row.counts = new QLabel(CountsText(0, 0), this);
    row.remove = new QPushButton(QString::fromUtf8("删除"), this);
    grid_->addWidget(row.port, index, 0);
    grid_->addWidget(row.state, index, 1);
    grid_->addWidget(row.progress, index, 2);
    grid_->addWidget(row.counts, index, 3);
    grid_->addWidget(row.remove, index, 4);
    connect(row.remove, &QPushButton::clicked, this, [this, remove = row.remove] {
        for (int i = 0; i < RowCount(); ++i)
            if (rows_[i].remove == remove) RemoveRow(i);
    });
    rows_.push_back(row);
    EnableControls();
}

void FactoryDownloadDlg::RemoveRow(int index) {
    if (Running() || index < 0 || index >= RowCount()) return;
    const Row row = rows_[index];
    for (QWidget* widget : {static_cast<QWidget*>(row.port), static_cast<QWidget*>(row.state),
                            static_cast<QWidget*>(row.progress), static_cast<QWidget*>(row.counts),
                            static_cast<QWidget*>(row.remove)}) {
        grid_->removeWidget(widget);
        widget->deleteLater();
    }
    rows_.erase(rows_.begin() + index);
    // Close the gap: the rows below move up one line.
    for (int i = index; i < RowCount(); ++i) {
        const Row& moved = rows_[i];
        grid_->addWidget(moved.port, i, 0);
        grid_->addWidget(moved.state, i, 1);
        grid_->addWidget(moved.progress, i, 2);
        grid_->addWidget(moved.counts, i, 3);
        grid_->addWidget(moved.remove, i, 4);
    }
    RememberPorts();
}

std::vector<std::string> FactoryDownloadDlg::PortNames() const {
    std::vector<std::string> names;
    for (const Row& row : rows_)
        names.push_back(row.port->currentText().trimmed().toStdString());
    return names;
}

QString FactoryDownloadDlg::StartRefusal(const std::vector<std::string>& ports) const {
    if (context_.mainDownloadRuns && context_.mainDownloadRuns())
        return QString::fromUtf8(kDownloadBusyText);
    std::set<std::string> seen;
    for (const std::string& port : ports) {
        if (port.empty()) return QString::fromUtf8(kNoPortText);
        if (!seen.insert(PortPath(port)).second)
            return QString::fromUtf8(kSamePortTwiceText).arg(QString::fromStdString(port));
    }
    if (ports.empty()) return QString::fromUtf8(kNoPortText);
    return {};
}

void FactoryDownloadDlg::OnStartAll() {
    if (Running()) return;
    const std::vector<std::string> ports = PortNames();
    const QString refusal = StartRefusal(ports);
    if (!refusal.isEmpty()) {
        ShowMessage(this, refusal);
        return;
    }
    // The folder is checked once for every port, before any port is opened: a folder the
    // modules cannot take is refused, and files that cannot be written are asked about once.
    const QString folder = context_.folder ? context_.folder() : QString();
    const std::filesystem::path folderPath(QFile::encodeName(folder).toStdString());
    std::vector<ListedFile> files;
    if (!folder.isEmpty()) files = ScanFolder(folderPath);
    const DownloadPreflight preflight = PreflightDownload(files, false);
    if (ConfirmDownloadPlan(this, preflight, false) != PreflightAnswer::Download) return;
    RememberPorts();
    files_ = files;
    rowStart_.clear();
    total_ = 0;
    for (const ListedFile& file : files_) {
        rowStart_.push_back(total_);
        total_ += file.size > 0 ? static_cast<std::uint64_t>(file.size) : 0;
    }
    views_.assign(ports.size(), RowView{});
    for (int i = 0; i < RowCount(); ++i)
        ShowRow(i);
    StationOptions options;
    options.exchange = ExchangePolicy::HandsFree;
    StationObserver* observer = listener_.get();
#ifdef PELLRUN_HAS_RECORD
    if (!record_)
        record_ = std::make_unique<WindowRecord>(
            this, context_.settingsPath ? context_.settingsPath() : QString());
    DownloadJob recordedJob;
    recordedJob.baud = kFullSpeedBaud;
    recordedJob.folder = folderPath;
    recordedJob.files = files;
    recordedJob.verify = context_.verifyMode ? context_.verifyMode() : VerifyMode::Full;
    std::vector<std::string> portPaths;
    for (const std::string& port : ports)
        portPaths.push_back(PortPath(port));
    recorded_ = record_->Attach(*listener_, recordedJob, portPaths);
    if (recorded_) observer = recorded_.get();
#endif
    for (std::size_t i = 0; i < ports.size(); ++i) {
        DownloadJob job;
        job.portPath = PortPath(ports[i]);
        job.baud = kFullSpeedBaud;
        job.folder = folderPath;
        job.files = files;
        job.skipRefused = preflight.refusal == PlanRefusal::HasRefusedRows;
        job.verify = context_.verifyMode ? context_.verifyMode() : VerifyMode::Full;
        stations_.push_back(std::make_unique<Station>(*observer, static_cast<int>(i)));
        stations_.back()->Start(job, options, false);
    }
    EnableControls();
}

void FactoryDownloadDlg::OnStopAll() {
    for (const auto& station : stations_)
        station->RequestStop();
}

// The run ends when the last station has finished.
void FactoryDownloadDlg::StationFinished() {
    if (++finishedStations_ < static_cast<int>(stations_.size())) return;
    for (const auto& station : stations_)
        station->Wait();  // each has told its last event: this returns at once
    stations_.clear();
    finishedStations_ = 0;
    EnableControls();
    emit RunEnded();
}

void FactoryDownloadDlg::OnEvent(int index, const std::function<void(RowView&)>& change) {
    if (index < 0 || index >= static_cast<int>(views_.size())) return;
    change(views_[index]);
    ShowRow(index);
}

void FactoryDownloadDlg::ShowRow(int index) {
    if (index < 0 || index >= RowCount() || index >= static_cast<int>(views_.size())) return;
    const Row& row = rows_[index];
    const RowView& view = views_[index];
    if (row.state->text() != view.state) {
        row.state->SetFullText(view.state);
        emit StateShown(index, view.state);
    }
    const std::uint64_t total = std::max<std::uint64_t>(total_, 1);
    row.progress->setRange(0, static_cast<int>(std::min<std::uint64_t>(total, INT32_MAX)));
    row.progress->setValue(static_cast<int>(std::min(view.done, total)));
    row.counts->setText(CountsText(view.modulesDone, view.modulesFailed));
}

void FactoryDownloadDlg::EnableControls() {
    const bool running = Running();
    for (const Row& row : rows_) {
        row.port->setEnabled(!running);
        row.remove->setEnabled(!running && RowCount() > 1);
    }
    addButton_->setEnabled(!running);
    startButton_->setEnabled(!running);
    stopButton_->setEnabled(running);
}

void FactoryDownloadDlg::RememberPorts() const {
    if (!context_.settingsPath) return;
    const QString path = context_.settingsPath();
    if (!path.isEmpty()) SaveFactoryPorts(QFile::encodeName(path).toStdString(), PortNames());
}

void ShowFactoryDownload(CMainDlg* mainWindow) {
    auto* window = mainWindow->findChild<FactoryDownloadDlg*>();
    if (window == nullptr) {
        FactoryDownloadDlg::Context context;
        context.folder = [mainWindow] { return mainWindow->RecordingFolder(); };
        context.mainDownloadRuns = [mainWindow] { return mainWindow->HasWorker(); };
        context.verifyMode = [] { return RememberedVerifyMode(); };
        context.moduleDone = [mainWindow] { mainWindow->CountCompletedModule(); };
        context.settingsPath = [] {
            return CRecApp::Instance() != nullptr ? CRecApp::Instance()->SettingsPath() : QString();
        };
        window = new FactoryDownloadDlg(std::move(context), mainWindow);
        window->setWindowFlag(Qt::Window);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void CMainDlg::OnFactoryDownload() {
    ShowFactoryDownload(this);
}

bool FactoryDownloadRuns(const CMainDlg* mainWindow) {
    const auto* window = mainWindow->findChild<FactoryDownloadDlg*>();
    return window != nullptr && window->Running();
}

}  // namespace pellrun::gui
