#include "gui/main_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QToolBar>
#include <QToolButton>

#include "core/download/folder_listing.h"
#include "core/download/station.h"
#include "core/link/serial_port.h"
#include "core/link/trace_file.h"
#include "core/settings/counter.h"
#include "gui/about_dlg.h"
#include "gui/app_resources.h"
#include "gui/bench_entry_view.h"
#include "gui/controls/dialog_frame.h"
#include "gui/controls/list_ctrl_cl.h"
#include "gui/controls/songti_font.h"
#include "gui/dialog_units.h"
#include "gui/factory_download_dlg.h"
#include "gui/help_dlg.h"
#include "gui/message_box.h"
#include "gui/paths.h"
#include "gui/plan_view.h"
#include "gui/rec_app.h"
#include "gui/refused_files_dlg.h"
#include "gui/remembered.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace pellrun::gui {

namespace {

struct MenuItem {
    const char* text;
    int command;
};

struct MenuPopup {
    const char* title;
    // An initializer_list only points at its items. They last here because kMenu132 is initialised
    // in place at namespace scope; a copied MenuPopup would still point at the same items.
    std::initializer_list<MenuItem> items;
};

const MenuPopup kMenu132[] = {
    {"文件", {{"打开", kCmdOpenFolder}, {"退出", kCmdExit}}},
    {"任务",
     {
         {"设备连接", kCmdDeviceConnect},
         {"录音下载", kCmdDownload},
         {"下载停止", kCmdDownloadStop},
         {"多路下载", kCmdFactoryDownload},
         {"放音测试", kCmdPlayTest},
         {"设置", kCmdDeviceSet},
         {"分路设置", kCmdChannelSet},  // also on its keyboard shortcut
         {"模块内容", kCmdModuleContents},
#ifdef PELLRUN_HAS_AUDIO
         {"转换格式…", kCmdConvert},
#endif
     }},
    {"帮助", {{"说明", kCmdInstructions}, {"关于", kCmdAbout}}},
};

// Same order as kToolbarCommands and as the numbered toolbar pictures: CreateToolbar reads all
// three with one index, so a reordering must change them together.
const char* const kToolbarTexts[6] = {"设备连接", "打开文件", "录音下载",
                                      "下载停止", "放音测试", "设置"};

constexpr int kToolbarPicture = 32;
constexpr const char* kAboutItemText = "关于 Pellrun(&A)...";  // string 101

// Pixel rectangles of the controls below the toolbar, in client coordinates.
constexpr QRect kListRect(5, 90, 785, 435);
constexpr QRect kStatusRect(5, 530, 300, 20);
constexpr QRect kHandshakeRect(320, 530, 200, 20);
// Under a production job the status line also names the job and the next device ID: it takes
// what the handshake label's text does not need ("正在握手，等待硬件连接..." is 150 pixels).
constexpr QRect kJobStatusRect(5, 530, 405, 20);
constexpr QRect kJobHandshakeRect(420, 530, 155, 20);
constexpr QRect kCounterRect(580, 530, 120, 20);
constexpr QRect kResetRect(720, 525, 70, 26);
constexpr QRect kPathBoxRect = DialogUnitRect(53, 43, 391, 14);
constexpr int kPlanLineHeight = 20;

// Draws picture `index` of a set, for example ":/toolbar/grey/2.svg", into a 32 × 32 pixmap.
QPixmap ToolbarPicture(const QString& set, int index) {
    QImage image(kToolbarPicture, kToolbarPicture, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the parts the SVG leaves unpainted must be cleared
    // first.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/toolbar/%1/%2.svg").arg(set).arg(index));
    QPainter painter(&image);
    renderer.render(&painter);
    // Painting has to be finished before the image is converted, as the painter is still active on
    // it until then.
    painter.end();
    return QPixmap::fromImage(image);
}

QIcon ToolbarIcon(int index) {
    QIcon icon;
    const QPixmap colour = ToolbarPicture(QStringLiteral("colour"), index);
    icon.addPixmap(colour, QIcon::Normal);
    icon.addPixmap(colour, QIcon::Active);
    // With a grey picture of its own the disabled state does not fall back on the one Qt would
    // derive from the coloured picture.
    icon.addPixmap(ToolbarPicture(QStringLiteral("grey"), index), QIcon::Disabled);
    return icon;
}

QLabel* NewLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

std::string SettingsFile() {
    const CRecApp* application = CRecApp::Instance();
    return application != nullptr ? QFile::encodeName(application->SettingsPath()).toStdString()
                                  : std::string();
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent),
      model_(SettingsFile())
#ifdef PELLRUN_HAS_JOB
      ,
      job_(SettingsFile())
#endif
{
    InitAppResources();
    setWindowIcon(QIcon(QStringLiteral(":/pellrun/icon128.svg")));
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    OnInitDialog();
}

CMainDlg::~CMainDlg() {
    // Also needed when the window is destroyed without passing through done(): a std::thread that
    // is still joinable when its member is destroyed terminates the program.
    WaitForConnecting();
    AttachTrace(nullptr);  // no port reports to the trace file once it is gone
}

void CMainDlg::OnInitDialog() {
    CreateControls();
    AddAboutToSystemMenu();
    model_.Observe([this](ui::Change change) { OnModelChanged(change); });
    model_.SetActivityProbe([this] {
        ui::Activity activity;
        activity.downloading = HasWorker();
        activity.stopping = device_ && DownloadStation().State() == pellrun::EngineState::Stopping;
        activity.factoryRuns = FactoryDownloadRuns(this);
        return activity;
    });
    model_.LoadCounter();
    move(0, 0);
    setMinimumSize(kWindowSize);
    resize(kWindowSize);
    handshakeLabel_->clear();
    PushMembersToControls();
    CreateCommands();
    CreateMenu();
    CreateToolbar();
    SetUpRecordingList();
    SetUpOperatorAids();
#ifdef PELLRUN_HAS_RECORD
    AddProductionRecordItem();
#endif
#ifdef PELLRUN_HAS_JOB
    AddJobItems();
#endif
    CPlanView::AttachTo(*this);
    AttachBenchEntry();
    LayOutClient();
    ReopenLastFolder();
    list_->setFocus();
}

// The window grows from its 800 × 600: the list and the path box take the extra room, the bottom
// row keeps to the bottom and the counter to the right.
void CMainDlg::LayOutClient() {
    const int dx = width() - kWindowSize.width();
    const int dy = height() - kWindowSize.height();
    const int menuHeight = menu_->sizeHint().height();
    menu_->setGeometry(0, 0, width(), menuHeight);
    client_->setGeometry(0, menuHeight, width(), height() - menuHeight);
    if (toolbar_ != nullptr) toolbar_->resize(width(), toolbar_->height());
    pathBox_->resize(std::max(80, kPathBoxRect.width() + dx), pathBox_->height());
    CPlanView* view = CPlanView::Of(*this);
    const int lineHeight = view != nullptr ? kPlanLineHeight : 0;
    CBenchEntryView* bench = CBenchEntryView::Of(*this);
    const int benchHeight = bench != nullptr ? kBenchRowHeight : 0;
    const QRect listRect = kListRect.adjusted(0, 0, dx, dy - lineHeight - benchHeight);
    list_->setGeometry(listRect);
    if (view != nullptr)
        view->Line()->setGeometry(listRect.left(), listRect.bottom() + 3, listRect.width(),
                                  kPlanLineHeight - 2);
    if (bench != nullptr)
        bench->Place(QRect(listRect.left(), listRect.bottom() + lineHeight + 3, listRect.width(),
                           kBenchRowHeight));
    statusLabel_->setGeometry((JobOpen() ? kJobStatusRect : kStatusRect).translated(0, dy));
    handshakeLabel_->setGeometry(
        (JobOpen() ? kJobHandshakeRect : kHandshakeRect).translated(0, dy));
    counterLabel_->setGeometry(kCounterRect.translated(dx, dy));
    resetButton_->setGeometry(kResetRect.translated(dx, dy));
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // list_ is null until CreateControls has run, and before that there is nothing to lay out.
    if (list_ != nullptr) LayOutClient();
}

// The folder of the last session is listed again, as long as it is still there.
void CMainDlg::ReopenLastFolder() {
    const QString folder = QFile::decodeName(LoadRemembered().folder.c_str());
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    ShowRecordingFolder(folder);
}

void CMainDlg::ShowRecordingFolder(const QString& folder) {
    ScanFolder(folder);
    pathText_ = folder;
    model_.SetRecordingFolder(QFile::encodeName(folder).toStdString());
    PushMembersToControls();
}

QString CMainDlg::RecordingFolder() const {
    return QFile::decodeName(model_.RecordingFolder().c_str());
}

bool CMainDlg::Refused(ui::Command command) {
    const ui::Ruling ruling = model_.MayRun(command);
    if (ruling) return false;
    if (!ruling.silent) ShowMessage(this, ruling.refusal);
    return true;
}

void CMainDlg::OnModelChanged(ui::Change change) {
    if (change == ui::Change::Connection) ShowConnection();
    if (change == ui::Change::Counter) {
        UpdateCounterLabel();
        const std::string problem = model_.TakeCounterProblem();
        if (!problem.empty())
            statusLabel_->setText(WithChineseOsReasons(QString::fromStdString(problem)));
    }
}

void CMainDlg::CreateControls() {
    menu_ = new QMenuBar(this);
    menu_->setObjectName(QStringLiteral("menu132"));
    // Keeps the menu bar inside the window on platforms with a global one, since the client area
    // is placed below its height.
    menu_->setNativeMenuBar(false);
    client_ = new QWidget(this);

    auto* separator = new QFrame(client_);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(DialogUnitRect(7, 39, 437, 1).adjusted(0, 0, 0, 1));

    auto* pathCaption = new QLabel(QStringLiteral("当前路径："), client_);
    pathCaption->setGeometry(DialogUnitRect(11, 46, 40, 9).adjusted(0, -2, 0, 2));
    pathBox_ = new QLineEdit(client_);
    pathBox_->setObjectName(QStringLiteral("pathBox"));
    pathBox_->setGeometry(kPathBoxRect);

    list_ = new CListCtrlCl(client_);
    list_->setObjectName(QStringLiteral("fileList"));
    list_->setGeometry(kListRect);

    statusLabel_ = NewLabel(client_, "status1015");
    statusLabel_->setGeometry(kStatusRect);
    handshakeLabel_ = NewLabel(client_, "handshake1038");
    handshakeLabel_->setGeometry(kHandshakeRect);
    counterLabel_ = NewLabel(client_, "counter1017");
    counterLabel_->setGeometry(kCounterRect);

    resetButton_ = new QPushButton(QStringLiteral("计数清零"), client_);
    resetButton_->setObjectName(QStringLiteral("resetButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, which could make clearing
    // the counter the dialog's default button.
    resetButton_->setAutoDefault(false);
    resetButton_->setGeometry(kResetRect);
    connect(resetButton_, &QPushButton::clicked, this, &CMainDlg::OnResetCounter);
}

void CMainDlg::AddAboutToSystemMenu() {
#ifdef Q_OS_WIN
    // winId() creates the native window if there is none yet. FALSE asks for this window's own
    // copy of the system menu, which may be changed.
    HMENU systemMenu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    if (systemMenu != nullptr) {
        AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        // The temporary QString lives until the end of this statement, which is enough because the
        // menu keeps its own copy of the text.
        AppendMenuW(systemMenu, MF_STRING, kSysCommandAbout,
                    reinterpret_cast<LPCWSTR>(QString::fromUtf8(kAboutItemText).utf16()));
    }
#endif
}

void CMainDlg::CreateMenu() {
    for (const MenuPopup& popup : kMenu132) {
        QMenu* menu = menu_->addMenu(QString::fromUtf8(popup.title));
        for (const MenuItem& item : popup.items) {
            // The action is shared and not copied: its text is set here, and triggering the item
            // runs the slot connected in CreateCommands.
            QAction* action = CommandAction(item.command);
            action->setText(QString::fromUtf8(item.text));
            menu->addAction(action);
        }
    }
    // The item follows the connection, and at start there is none.
    EnableModuleContents(false);
    // The pixel rectangles of the controls are client coordinates: the client starts below the
    // menu bar.
    const int menuHeight = menu_->sizeHint().height();
    menu_->setGeometry(0, 0, width(), menuHeight);
    client_->setGeometry(0, menuHeight, width(), height() - menuHeight);
}

void CMainDlg::CreateToolbar() {
    toolbar_ = new QToolBar(client_);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(kToolbarPicture, kToolbarPicture));
    toolbar_->setStyleSheet(QStringLiteral("QToolBar { border: 0px; }"));
    for (int i = 0; i < 6; ++i) {
        QAction* action = toolbar_->addAction(ToolbarIcon(i), QString::fromUtf8(kToolbarTexts[i]));
        const int command = kToolbarCommands[i];
        action->setData(command);
        // Only the first two buttons, 设备连接 and 打开文件, can be used before a module is connected.
        action->setEnabled(i <= 1);
        // A button has its own enable state (it follows the connection) and runs the command.
        connect(action, &QAction::triggered, CommandAction(command), &QAction::trigger);
        ToolbarButton(i)->setFixedWidth(kToolbarButtonWidth);
    }
    // All buttons take the height of the first, so the row stays even; this waits until each has
    // its picture, text and width.
    const QSize buttonSize = ToolbarButton(0)->sizeHint();
    for (int i = 0; i < 6; ++i) {
        ToolbarButton(i)->setFixedHeight(buttonSize.height());
    }
    // A starting width only; LayOutClient sets it to the window's width.
    toolbar_->setGeometry(0, 0, 800, toolbar_->sizeHint().height());
}

void CMainDlg::SetUpRecordingList() {
    list_->SetRowHeight(20);
    list_->SetHeaderHeightScale(1.2f);
    list_->SetHeaderFontSize(15, 0);
    list_->SetHeaderTextColor(QColor(255, 255, 255));
    list_->SetCellFontSize(15, 0);
    // The Part's three columns, then where each recording goes and what it is (CPlanView).
    int index = 1;
    for (const ui::ListColumn& column : ui::kRecordingColumns)
        list_->InsertColumn(
            index++, QString::fromUtf8(column.title),
            column.align == ui::ColumnAlign::Left ? Qt::AlignLeft : Qt::AlignHCenter, column.width,
            0);
    list_->horizontalHeader()->setStretchLastSection(true);
}

void CMainDlg::CreateCommands() {
    // Registers one command: the window owns the action and commands_ finds it by id. Connecting
    // the virtual member means that a subclass's override is the one called. emplace keeps the
    // first action if an id is added twice.
    const auto Add = [this](CommandId id, auto handler) {
        auto* action = new QAction(this);
        action->setData(static_cast<int>(id));
        connect(action, &QAction::triggered, this, handler);
        commands_.emplace(static_cast<int>(id), action);
    };
    Add(kCmdDeviceConnect, &CMainDlg::OnDeviceConnect);
    Add(kCmdOpenFolder, &CMainDlg::OnOpenFolder);
    Add(kCmdDeviceSet, &CMainDlg::OnDeviceSet);
    Add(kCmdChannelSet, &CMainDlg::OnChannelSet);
    Add(kCmdAbout, &CMainDlg::OnAbout);
    Add(kCmdDownload, &CMainDlg::OnDownload);
    Add(kCmdDownloadStop, &CMainDlg::OnDownloadStop);
    Add(kCmdPlayTest, &CMainDlg::OnPlayTest);
    Add(kCmdFactoryDownload, &CMainDlg::OnFactoryDownload);
    Add(kCmdInstructions, &CMainDlg::OnInstructions);
    Add(kCmdExit, &CMainDlg::OnExit);
    Add(kCmdModuleContents, &CMainDlg::OnModuleContents);
#ifdef PELLRUN_HAS_AUDIO
    Add(kCmdConvert, &CMainDlg::OnConvert);
#endif
    // 分路设置 has no toolbar button; its menu item and its keyboard shortcut run it.
    QAction* channels = CommandAction(kCmdChannelSet);
    channels->setShortcut(QKeySequence(QString::fromLatin1(kChannelSetShortcut)));
    // A shortcut works only while its action belongs to a widget, and no menu adds this one.
    addAction(channels);
}

QAction* CMainDlg::CommandAction(int id) const {
    const auto found = commands_.find(id);
    return found != commands_.end() ? found->second : nullptr;
}

QString CMainDlg::StatusLine() const {
#ifdef PELLRUN_HAS_JOB
    const QFontMetrics metrics = statusLabel_->fontMetrics();
    return QString::fromStdString(job_.StatusLineWithin(
        model_.StatusText(), statusLabel_->contentsRect().width(), [&](const std::string& text) {
            return metrics.horizontalAdvance(QString::fromStdString(text));
        }));
#else
    return QString::fromStdString(model_.StatusText());
#endif
}

void CMainDlg::OnOpenFolder() {
    if (Refused(ui::Command::OpenFolder)) return;
#ifdef PELLRUN_HAS_JOB
    if (const std::string refusal = job_.OpenFolderRefusal(); !refusal.empty()) {
        ShowMessage(this, ui::Notice::Warn(refusal));
        return;
    }
#endif
    const QString folder = ChooseFolder(this, QFile::decodeName(LoadRemembered().folder.c_str()));
    if (folder.isEmpty()) {
        return;
    }
    UpdateRemembered(
        [&](auto& choices) { choices.folder = QFile::encodeName(folder).toStdString(); });
    ShowRecordingFolder(folder);
}

void CMainDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMainDlg::OnInstructions() {
    CHelpDlg help(this);
    help.exec();
}

void CMainDlg::OnExit() {
    if (!ConfirmExit()) return;
    StopDownloadThread();
    Port().CloseComPort();
    done(0);
}

bool CMainDlg::ConfirmExit() {
    const std::optional<ui::Text> question = model_.ExitQuestion();
    return !question || AskOkCancel(this, OperatorText(*question), ApplicationTitle());
}

void CMainDlg::done(int result) {
    WaitForConnecting();
    StopDownloadThread();
    QDialog::done(result);
}

void CMainDlg::OnResetCounter() {
    // A stray click would lose the count of the day's modules: asked first.
    if (!AskOkCancel(this, OperatorText(ui::Text::ResetQuestion), ApplicationTitle())) return;
    model_.ResetCounter();
}

bool CMainDlg::OnSysCommand(int id) {
    // Windows uses the low four bits of a system command itself, so they are masked off: 0x0013
    // becomes 0x0010, which is kSysCommandAbout (16). For the same reason the id must have those
    // bits clear.
    if ((id & 0xFFF0) != kSysCommandAbout) {
        return false;
    }
    OnAbout();
    return true;
}

void CMainDlg::UpdateCounterLabel() {
    counterLabel_->setText(QString::fromStdString(model_.CounterText()));
}

void CMainDlg::ScanFolder(const QString& folder) {
    std::vector<pellrun::ListedFile> files = pellrun::ScanFolder(PathOf(folder));
    list_->DeleteAllItems();
    for (const pellrun::ListedFile& file : files) {
        const int row = list_->InsertItem(list_->GetItemCount(), TextOf(file.path.filename()));
        list_->SetItemText(row, 1, QString::number(file.size));
        list_->SetItemText(row, 2, QStringLiteral("0%"));
    }
    model_.SetListedFiles(std::move(files));  // the plan's columns follow (CPlanView)
}

void CMainDlg::PushMembersToControls() {
    pathBox_->setText(pathText_);
    statusLabel_->setText(StatusLine());
}

// Finds a button by the command id that CreateToolbar stored in its action's data. This is the
// toolbar's own action, not the one CommandAction returns.
QAction* CMainDlg::ToolbarAction(int commandId) const {
    if (toolbar_ == nullptr) {
        return nullptr;
    }
    for (QAction* action : toolbar_->actions()) {
        if (action->data().toInt() == commandId) {
            return action;
        }
    }
    return nullptr;
}

// Null before the toolbar exists, for a position outside it, and when the widget there is not a
// QToolButton.
QToolButton* CMainDlg::ToolbarButton(int position) const {
    if (toolbar_ == nullptr || position < 0 || position >= toolbar_->actions().size()) {
        return nullptr;
    }
    return qobject_cast<QToolButton*>(toolbar_->widgetForAction(toolbar_->actions().at(position)));
}

// Changes the button alone: the menu item of the same command keeps its text. A position outside
// the toolbar is ignored.
void CMainDlg::SetToolbarButtonText(int position, const QString& text) {
    if (toolbar_ != nullptr && position >= 0 && position < toolbar_->actions().size()) {
        toolbar_->actions().at(position)->setText(text);
    }
}

// Affects the button only, so the command can still be run from its menu item. An id without a
// button is ignored.
void CMainDlg::EnableToolbarButton(int commandId, bool enabled) {
    if (QAction* action = ToolbarAction(commandId)) {
        action->setEnabled(enabled);
    }
}

// False as well for a command that has no button, such as kCmdExit.
bool CMainDlg::IsToolbarButtonEnabled(int commandId) const {
    const QAction* action = ToolbarAction(commandId);
    return action != nullptr && action->isEnabled();
}

// The close box, Alt+F4 and the system menu's Close: a running download is stopped first, as
// "退出" stops it, so the worker never outlives the window nor writes through a closed port.
void CMainDlg::closeEvent(QCloseEvent* event) {
    if (!ConfirmExit()) {
        event->ignore();
        return;
    }
    if (HasWorker()) StopDownloadThread();
    model_.SaveCounter();
    OnModelChanged(ui::Change::Counter);
    QDialog::closeEvent(event);
}

// Enter presses a push button that has the focus; otherwise Enter and Esc do nothing: a stray key
// must not end the program, least of all during a download.
void CMainDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad arrives with KeypadModifier set, which must not count as a modifier.
    // Ctrl+Enter is not plain and goes on to QDialog.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        // Returns even when no button has the focus, so QDialog never sees the key and cannot
        // press a default button.
        return;
    }
    // QDialog would take Esc as reject() and close the window.
    if (event->key() == Qt::Key_Escape && plain) return;
    QDialog::keyPressEvent(event);
}

#ifdef Q_OS_WIN
bool CMainDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const auto* msg = static_cast<const MSG*>(message);
    // Only the About command is taken here; returning true keeps Windows from handling it again,
    // while other system commands such as close or minimise go on to QDialog.
    if (msg->message == WM_SYSCOMMAND && OnSysCommand(static_cast<int>(msg->wParam))) {
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif

}  // namespace pellrun::gui
