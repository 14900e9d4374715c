#include "gui/module_contents_dlg.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "gui/controls/dialog_frame.h"
#include "gui/message_box.h"
#include "gui/remembered.h"
#include "gui/sound_player.h"

namespace pellrun::gui {

namespace {

// Selectable but not editable. The table owns the item once setItem has taken it.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// On Windows the wide text is used, because a narrow one would be read in the system's code page
// and could lose Chinese folder names.
std::filesystem::path ToPath(const QString& folder) {
#ifdef _WIN32
    return std::filesystem::path(folder.toStdWString());
#else
    return std::filesystem::path(folder.toStdString());
#endif
}

}  // namespace

CModuleContentsDlg::CModuleContentsDlg(ui::ModuleController& module, int deviceId,
                                       CSoundPlayer* player, QWidget* parent)
    : QDialog(parent), player_(player), run_(module, deviceId, *this, player != nullptr) {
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
    if (run_.Previewing()) player_->Close();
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

    connect(playOnModule_, &QPushButton::clicked, this,
            [this] { run_.PlayOnModule(SelectedNumber()); });
    connect(preview_, &QPushButton::clicked, this, [this] { run_.Preview(SelectedNumber()); });
    connect(export_, &QPushButton::clicked, this, &CModuleContentsDlg::OnExport);
    connect(compare_, &QPushButton::clicked, this, &CModuleContentsDlg::OnCompare);
    connect(stop_, &QPushButton::clicked, this, [this] { run_.Stop(); });
    connect(close_, &QPushButton::clicked, this, &CModuleContentsDlg::reject);
}

int CModuleContentsDlg::SelectedNumber() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(Model().Rows().size())) return 0;
    if (list_->selectedItems().isEmpty()) return 0;
    return Model().Rows()[static_cast<std::size_t>(row)].number;
}

void CModuleContentsDlg::SelectNumber(int number) {
    list_->selectRow(number - 1);
}

void CModuleContentsDlg::UpdateButtons() {
    const ui::ContentsButtons buttons = run_.Buttons(SelectedNumber());
    playOnModule_->setEnabled(buttons.playOnModule);
    preview_->setEnabled(buttons.preview);
    export_->setEnabled(buttons.exportAll);
    compare_->setEnabled(buttons.compare);
    stop_->setEnabled(buttons.stop);
}

// The preview has ended, or could not start: a failure says why in the status line.
void CModuleContentsDlg::OnPreviewEnded(CSoundPlayer::PlaybackEnd end) {
    if (end != CSoundPlayer::PlaybackEnd::Aborted)
        run_.PlaybackEnded(end == CSoundPlayer::PlaybackEnd::Failure,
                           player_->LastErrorText().toStdString());
    UpdateButtons();
}

void CModuleContentsDlg::ShowStatus() {
    status_->setText(QString::fromStdString(Model().Status()));
}

void CModuleContentsDlg::Redraw(bool rows) {
    if (rows) ShowTable();
    ShowStatus();
    UpdateButtons();
}

void CModuleContentsDlg::ShowProgress(int percent) {
    progress_->setValue(percent);
}

void CModuleContentsDlg::Tell(const ui::Notice& notice) {
    ShowMessage(this, notice);
}

bool CModuleContentsDlg::Ask(const std::string& question) {
    return AskOkCancel(this, QString::fromStdString(question), ApplicationTitle());
}

ui::PlayStart CModuleContentsDlg::Play(const std::filesystem::path& file) {
    const QString path = QString::fromStdU16String(file.u16string());
    if (player_->Play(this, path) != 0) return {false, player_->LastErrorText().toStdString()};
    return {true, {}};
}

void CModuleContentsDlg::StopPlaying() {
    player_->Close();
}

void CModuleContentsDlg::ShowTable() {
    list_->setRowCount(static_cast<int>(Model().Rows().size()));
    list_->setColumnHidden(ui::kCompared, !Model().ComparedShown());
    for (int row = 0; row < list_->rowCount(); ++row) {
        const ui::ContentsRow& cells = Model().Rows()[static_cast<std::size_t>(row)];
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

void CModuleContentsDlg::OnExport() {
    const QString folder = ChooseFolder(this, RememberedFolder(ui::kExportFolderKey),
                                        QStringLiteral("选择导出文件夹"));
    if (folder.isEmpty()) return;
    RememberFolder(ui::kExportFolderKey, folder);
    run_.Export(ToPath(folder));
}

void CModuleContentsDlg::OnCompare() {
    const QString folder = ChooseFolder(this, recordingFolder_);
    if (!folder.isEmpty()) run_.Compare(ToPath(folder));
}

// A read still under way is stopped and its end awaited: the controller is free for the window's
// next exchange once this dialog has gone.
void CModuleContentsDlg::reject() {
    if (Busy()) {
        run_.Stop();
        QEventLoop loop;
        connect(this, &CModuleContentsDlg::JobFinished, &loop, &QEventLoop::quit);
        if (Busy()) loop.exec();
    }
    QDialog::reject();
}

}  // namespace pellrun::gui
