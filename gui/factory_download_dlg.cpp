#include "gui/factory_download_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/download/folder_listing.h"
#include "core/link/connection.h"
#include "core/link/port_listing.h"
#include "core/link/serial_port.h"
#include "core/settings/factory_ports.h"
#include "core/settings/port_labels.h"
#include "gui/bench_entry_view.h"
#include "gui/controls/dialog_frame.h"
#include "gui/controls/elided_label.h"
#include "gui/download_preflight.h"
#include "ui/download_texts.h"
#include "ui/link_texts.h"
#include "ui/socket_labels.h"
#ifdef PELLRUN_HAS_RECORD
#include "gui/window_record.h"
#endif
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/rec_app.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

constexpr int kVisibleRows = 4;
constexpr int kOpeningWidth = 980;

constexpr int kStateColumn = 3;  // after the port, its label and serial; it takes the room left

// A done row is green and a failed one red, bar and state alike, until its module is exchanged.
void ShowTone(QWidget* state, QProgressBar* bar, ui::SocketTone tone) {
    QPalette stateColours = QApplication::palette(state);
    QPalette barColours = QApplication::palette(bar);
    if (tone != ui::SocketTone::Working) {
        const QColor colour =
            tone == ui::SocketTone::Done ? QColor(0x1e, 0x8c, 0x2d) : QColor(0xc0, 0, 0);
        stateColours.setColor(QPalette::WindowText, colour);
        barColours.setColor(QPalette::Highlight, colour);
    }
    state->setPalette(stateColours);
    bar->setPalette(barColours);
}

// Enter in a port or label field ends that edit: no button of the window is pressed by it.
QPushButton* NewButton(const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter would click
    // one of them.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

FactoryDownloadDlg::FactoryDownloadDlg(Context context, QWidget* parent)
    : QDialog(parent),
      context_(std::move(context)),
      run_([this](std::function<void()> event) { PostToWindow(this, std::move(event)); }) {
    run_.Model().Observe([this](int row) { ShowRow(row); });
    run_.Model().OnModuleDone([this] {
        if (context_.moduleDone) context_.moduleDone();
    });
    run_.TakeSerialsFrom(context_.bench);
    run_.Observe([this] { RunChanged(); });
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
    grid_->setColumnStretch(kStateColumn, 1);
    rowsLayout->addLayout(grid_);
    rowsLayout->addStretch();
    rowsArea->setWidget(rowsWidget);
    layout->addWidget(rowsArea, 1);
    auto* buttons = new QHBoxLayout;
    addButton_ = NewButton("添加端口", this);
    startButton_ = NewButton("全部开始", this);
    stopButton_ = NewButton("全部停止", this);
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
    FitDialogOnShow(this);
}

FactoryDownloadDlg::~FactoryDownloadDlg() {
    // The run_ member stops its stations and 识别 and waits for them. The rows' widgets go after
    // this object's own part: what they signal then is not heard.
    for (const Row& row : rows_)
        for (QWidget* widget : row.Widgets())
            widget->disconnect(this);
}

std::vector<QWidget*> FactoryDownloadDlg::Row::Widgets() const {
    return {port, label, serial, state, progress, counts, identify, remove};
}

void FactoryDownloadDlg::closeEvent(QCloseEvent* event) {
    // Closing only hides the window, and the request to stop does not wait. Stations may still be
    // finishing afterwards, and Running() stays true until the last one has.
    OnStopAll();
    event->accept();
}

void FactoryDownloadDlg::AddRow(const QString& port) {
    Row row;
    row.key = nextRowKey_++;
    row.port = new QComboBox(this);
    row.port->setEditable(true);
    row.port->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& candidate : CandidatePorts())
        row.port->addItem(QString::fromStdString(candidate));
    row.port->setEditText(port.isEmpty() && row.port->count() > 0 ? row.port->itemText(0) : port);
    row.port->setMinimumWidth(140);
    row.label = new QLineEdit(this);
    row.label->setPlaceholderText(QString::fromUtf8("工位名"));
    row.label->setToolTip(QString::fromUtf8("本端口的工位名，按回车保存；清空即删除"));
    row.label->setMinimumWidth(80);
    row.label->setMaximumWidth(120);
    row.serial = new QLineEdit(this);
    row.serial->setPlaceholderText(QString::fromUtf8("序列号"));
    row.serial->setToolTip(QString::fromUtf8("扫描本路下一个模块的序列号，按回车"));
    row.serial->setMinimumWidth(90);
    row.serial->setMaximumWidth(140);
    row.serial->setVisible(context_.bench != nullptr);  // serials are held by the bench entry
    row.state = new ElidedLabel(this);
    row.state->setMinimumWidth(200);
    row.progress = new QProgressBar(this);
    row.progress->setRange(0, 1);
    row.progress->setValue(0);
    row.progress->setTextVisible(true);
    row.progress->setFormat(QStringLiteral("%p%"));
    row.counts = new QLabel(this);
    row.identify = NewButton("识别", this);
    row.identify->setToolTip(QString::fromUtf8("让本端口的模块播放第 1 段"));
    row.remove = NewButton("删除", this);
    rows_.push_back(row);
    static_cast<void>(run_.AddSocket());  // this window has room for every row
    PlaceRow(RowCount() - 1);
    ShowRow(RowCount() - 1);
    const int key = row.key;
    connect(row.port, &QComboBox::currentTextChanged, this, [this, key] {
        if (const int index = IndexOf(key); index >= 0) ShowLabel(index);
    });
    connect(row.label, &QLineEdit::editingFinished, this, [this, key] {
        if (const int index = IndexOf(key); index >= 0) OnLabelEdited(index);
    });
    connect(row.serial, &QLineEdit::returnPressed, this, [this, key] {
        if (const int index = IndexOf(key); index >= 0) OnSerialEntered(index);
    });
    connect(row.identify, &QPushButton::clicked, this, [this, key] {
        if (const int index = IndexOf(key); index >= 0) OnIdentify(index);
    });
    connect(row.remove, &QPushButton::clicked, this, [this, key] {
        if (const int index = IndexOf(key); index >= 0) RemoveRow(index);
    });
    ShowLabel(RowCount() - 1);
    EnableControls();
}

// Serves new rows and moved ones: adding a widget that the grid already holds takes it out of its
// old cell.
void FactoryDownloadDlg::PlaceRow(int index) {
    const std::vector<QWidget*> widgets = rows_[index].Widgets();
    for (std::size_t column = 0; column < widgets.size(); ++column)
        grid_->addWidget(widgets[column], index, static_cast<int>(column));
}

int FactoryDownloadDlg::IndexOf(int key) const {
    for (int i = 0; i < RowCount(); ++i)
        if (rows_[i].key == key) return i;
    return -1;
}

void FactoryDownloadDlg::RemoveRow(int index) {
    if (index < 0 || index >= RowCount() || !run_.RemoveSocket(index)) return;
    for (QWidget* widget : rows_[index].Widgets()) {
        grid_->removeWidget(widget);
        widget->deleteLater();
    }
    rows_.erase(rows_.begin() + index);
    // Close the gap: the rows below move up one line.
    for (int i = index; i < RowCount(); ++i)
        PlaceRow(i);
    RememberPorts();
    EnableControls();
}

// The names are saved as typed, so a row that named its port by a label comes back with that label
// and not with the path.
std::vector<std::string> FactoryDownloadDlg::PortNames() const {
    std::vector<std::string> names;
    for (const Row& row : rows_)
        names.push_back(row.port->currentText().trimmed().toStdString());
    return names;
}

std::string FactoryDownloadDlg::RowPortPath(int index) const {
    return ui::SocketPortPath(SettingsFile(), rows_[index].port->currentText().toStdString());
}

QString FactoryDownloadDlg::RowName(int index) const {
    const QString label = rows_[index].label->text().trimmed();
    return label.isEmpty() ? rows_[index].port->currentText().trimmed() : label;
}

QString FactoryDownloadDlg::StartRefusal() const {
    std::vector<std::string> paths;
    std::vector<std::string> names;
    for (int i = 0; i < RowCount(); ++i) {
        paths.push_back(RowPortPath(i));
        names.push_back(RowName(i).toStdString());
    }
    const std::optional<std::string> refusal = ui::FactoryStartRefusal(
        context_.mainDownloadRuns && context_.mainDownloadRuns(), paths, names);
    return refusal ? QString::fromStdString(*refusal) : QString();
}

void FactoryDownloadDlg::OnStartAll() {
    if (Running() || run_.AnyIdentifying()) return;
    const QString refusal = StartRefusal();
    if (!refusal.isEmpty()) {
        ShowMessage(this, refusal, MessageKind::Warning);
        return;
    }
    std::vector<std::string> ports;
    for (int i = 0; i < RowCount(); ++i)
        ports.push_back(RowPortPath(i));
    // An open job gives the folder (checked against it again), the settings, the verification
    // and each module's ID; a job whose folder changed runs nothing.
    std::string jobRefusal;
    const std::optional<FactoryJob> fromJob =
        context_.job ? context_.job(ports, jobRefusal) : std::nullopt;
    if (!jobRefusal.empty()) {
        ShowMessage(this, ui::Notice::Warn(jobRefusal));
        return;
    }
    // The folder is checked once for every port, before any port is opened: a folder the
    // modules cannot take is refused, and files that cannot be written are asked about once.
    const QString folder = context_.folder ? context_.folder() : QString();
    const std::filesystem::path folderPath =
        fromJob ? fromJob->download.folder
                : std::filesystem::path(QFile::encodeName(folder).toStdString());
    std::vector<ListedFile> files;
    if (fromJob)
        files = fromJob->download.files;
    else if (!folder.isEmpty())
        files = ScanFolder(folderPath);
    const DownloadPreflight preflight = PreflightDownload(files, false);
    if (ConfirmDownloadPlan(this, preflight, false) != PreflightAnswer::Download) return;
    RememberPorts();
    const VerifyMode verify = fromJob               ? fromJob->download.verify
                              : context_.verifyMode ? context_.verifyMode()
                                                    : VerifyMode::Full;
    ui::FactoryRunJob job;
    job.download = ui::FactoryDownloadJob(folderPath, files, verify,
                                          preflight.refusal == PlanRefusal::HasRefusedRows,
                                          fromJob ? fromJob->download.content : RunContent{});
    if (fromJob) {
        job.download.configFrame = fromJob->download.configFrame;
        job.deviceIds = fromJob->deviceIds;
    }
    ui::FactoryRun::Record record;
#ifdef PELLRUN_HAS_RECORD
    if (!record_)
        record_ = std::make_unique<WindowRecord>(
            this, context_.settingsPath ? context_.settingsPath() : QString());
    const RecordedJob recordedJob =
        fromJob ? RecordedJob{fromJob->name, fromJob->sha256} : RecordedJob{};
    record = [this, recordedJob](StationObserver& front, const DownloadJob& download,
                                 const std::vector<std::string>& recordedPorts,
                                 const ui::FactoryRun::SerialTaker& takeSerial) {
        return record_->Attach(front, download, recordedPorts, recordedJob, takeSerial);
    };
#endif
    run_.Start(ports, job, record);
}

void FactoryDownloadDlg::OnStopAll() {
    run_.StopAll();
}

// The run started or ended, a row's 识别 did, or the rows' serials changed.
void FactoryDownloadDlg::RunChanged() {
    EnableControls();
    ShowSerials();
    if (wasRunning_ && !Running()) emit RunEnded();
    wasRunning_ = Running();
}

void FactoryDownloadDlg::ShowRow(int index) {
    if (index < 0 || index >= RowCount() || index >= run_.SocketCount()) return;
    const Row& row = rows_[index];
    const ui::FactorySocketView& view = run_.Model().Socket(index);
    const QString state = QString::fromStdString(view.state);
    if (row.state->text() != state) {
        row.state->SetFullText(state);
        emit StateShown(index, state);
    }
    ShowTone(row.state, row.progress, view.tone);
    row.progress->setRange(0, static_cast<int>(std::min<std::uint64_t>(view.barTotal, INT32_MAX)));
    row.progress->setValue(static_cast<int>(std::min<std::uint64_t>(view.barValue, INT32_MAX)));
    row.counts->setText(QString::fromStdString(view.CountsText()));
}

void FactoryDownloadDlg::SetRowState(int index, const QString& text) {
    run_.Model().SetState(index, text.toStdString());
}

void FactoryDownloadDlg::EnableControls() {
    // The record names each row's socket when the run starts: labels stay put while it runs.
    const ui::FactoryControls controls = run_.Controls(!SettingsFile().empty());
    for (int i = 0; i < RowCount(); ++i) {
        const ui::FactorySocketControls& enabled = controls.sockets[static_cast<std::size_t>(i)];
        rows_[i].port->setEnabled(enabled.port);
        rows_[i].label->setEnabled(enabled.label);
        rows_[i].identify->setEnabled(enabled.identify);
        rows_[i].remove->setEnabled(enabled.remove);
    }
    addButton_->setEnabled(controls.add);
    startButton_->setEnabled(controls.start);
    stopButton_->setEnabled(controls.stop);
}

std::string FactoryDownloadDlg::SettingsFile() const {
    if (!context_.settingsPath) return {};
    return QFile::encodeName(context_.settingsPath()).toStdString();
}

void FactoryDownloadDlg::RememberPorts() const {
    const std::string settings = SettingsFile();
    if (!settings.empty()) SaveFactoryPorts(settings, PortNames());
}

// A row shows the label of the port it names now.
void FactoryDownloadDlg::ShowLabel(int index) {
    const std::string label =
        ui::SocketLabel(SettingsFile(), rows_[index].port->currentText().toStdString());
    rows_[index].label->setText(QString::fromStdString(label));
}

void FactoryDownloadDlg::ShowLabels() {
    // All rows are redone because one change can show in several: two rows may name the same port,
    // or name it by a label that has just changed.
    for (int i = 0; i < RowCount(); ++i)
        ShowLabel(i);
}

// The typed name becomes the label of the row's port; a refused one leaves the kept one.
void FactoryDownloadDlg::OnLabelEdited(int index) {
    const ui::SocketLabelChange change =
        ui::EditSocketLabel(SettingsFile(), rows_[index].port->currentText().toStdString(),
                            rows_[index].label->text().toStdString());
    if (!change.refusal.empty()) SetRowState(index, QString::fromStdString(change.refusal));
    if (change.portField) rows_[index].port->setEditText(QString::fromStdString(*change.portField));
    if (change.changed) RememberPorts();  // the rows come back with their labels
    ShowLabels();
}

// A scanner types the serial and presses Enter: the socket's next module takes it.
void FactoryDownloadDlg::OnSerialEntered(int index) {
    run_.ScanSerial(index, rows_[index].serial->text().toStdString());
}

void FactoryDownloadDlg::ShowSerials() {
    for (int i = 0; i < RowCount(); ++i)
        rows_[i].serial->setText(QString::fromStdString(run_.PendingSerial(i)));
}

void FactoryDownloadDlg::OnIdentify(int index) {
    if (index < 0 || index >= RowCount()) return;
    run_.Identify(index, RowPortPath(index));
}

void ShowFactoryDownload(CMainDlg* mainWindow) {
    auto* window = mainWindow->findChild<FactoryDownloadDlg*>();
    if (window == nullptr) {
        FactoryDownloadDlg::Context context;
        context.folder = [mainWindow] { return mainWindow->RecordingFolder(); };
        context.mainDownloadRuns = [mainWindow] { return mainWindow->HasWorker(); };
        context.verifyMode = [] { return RememberedVerifyMode(); };
        context.moduleDone = [mainWindow] { mainWindow->CountCompletedModule(); };
        context.job = FactoryJobOf(mainWindow);
        if (CBenchEntryView* bench = CBenchEntryView::Of(*mainWindow))
            context.bench = &bench->Model();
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
    // Can be true while the window is hidden, as closing it only asks the stations to stop.
    return window != nullptr && window->Running();
}

}  // namespace pellrun::gui
