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

#include "core/download/download_engine.h"
#include "core/download/engine_port_work.h"
#include "core/download/folder_listing.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"
#include "core/settings/factory_ports.h"
#include "gui/controls/elided_label.h"
#include "gui/download_preflight.h"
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

QString CountsText(const PortStatus& status) {
    return QString::fromUtf8("完成 %1  失败 %2").arg(status.done).arg(status.failed);
}

}  // namespace

// Carries the ports' reports from their threads to the window's thread.
class FactoryDownloadDlg::Listener : public FactoryListener {
  public:
    explicit Listener(FactoryDownloadDlg* window) : window_(window) {}
    void PortChanged(int port, const PortStatus& status) override {
        QPointer<FactoryDownloadDlg> window = window_;
        QMetaObject::invokeMethod(
            window_,
            [window, port, status] {
                if (window) window->ShowStatus(port, status);
            },
            Qt::QueuedConnection);
    }
    void PortEvent(int, const std::string&) override {}

  private:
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
    endTimer_ = new QTimer(this);
    endTimer_->setInterval(50);
    connect(endTimer_, &QTimer::timeout, this, &FactoryDownloadDlg::CheckRunEnded);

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
    if (run_) {
        run_->RequestStop();
        run_->Wait();
    }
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
    row.counts = new QLabel(CountsText({}), this);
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
    std::vector<std::unique_ptr<PortWork>> works;
    for (const std::string& port : ports) {
        DownloadJob job{PortPath(port), kFullSpeedBaud, false, folderPath, files};
        job.skipRefused = preflight.refusal == PlanRefusal::HasRefusedRows;
        job.verify = context_.verifyMode ? context_.verifyMode() : VerifyMode::Quick;
        works.push_back(std::make_unique<EnginePortWork>(port, std::move(job)));
    }
    for (int i = 0; i < RowCount(); ++i)
        ShowStatus(i, PortStatus{});
    FactoryOptions options;
    options.autoExchange = true;
    run_ = std::make_unique<FactoryRun>(std::move(works), options, *listener_);
    run_->Start();
    endTimer_->start();
    EnableControls();
}

void FactoryDownloadDlg::OnStopAll() {
    if (run_) run_->RequestStop();
}

void FactoryDownloadDlg::CheckRunEnded() {
    if (!run_ || run_->Running()) return;
    endTimer_->stop();
    run_->Wait();  // every port's thread has ended: this returns at once
    const std::vector<PortStatus> statuses = run_->Statuses();
    run_.reset();
    for (int i = 0; i < static_cast<int>(statuses.size()) && i < RowCount(); ++i)
        ShowStatus(i, statuses[i]);
    EnableControls();
    emit RunEnded();
}

void FactoryDownloadDlg::ShowStatus(int index, const PortStatus& status) {
    if (index < 0 || index >= RowCount()) return;
    const Row& row = rows_[index];
    const QString state = QString::fromStdString(PortStateText(status));
    if (row.state->text() != state) {
        row.state->SetFullText(state);
        emit StateShown(index, state);
    }
    const auto total = static_cast<int>(std::min<std::uint64_t>(status.bytesTotal, INT32_MAX));
    const auto done = static_cast<int>(std::min<std::uint64_t>(status.bytesDone, INT32_MAX));
    if (status.phase == PortPhase::Done) {
        row.progress->setRange(0, std::max(total, 1));
        row.progress->setValue(std::max(total, 1));
    } else if (status.phase == PortPhase::Downloading || status.phase == PortPhase::Verifying) {
        row.progress->setRange(0, std::max(total, 1));
        row.progress->setValue(std::min(done, std::max(total, 1)));
    } else if (status.phase == PortPhase::WaitingForModule) {
        row.progress->setValue(0);
    }
    row.counts->setText(CountsText(status));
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
