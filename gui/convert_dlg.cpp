#include "gui/convert_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/controls/dialog_frame.h"
#include "gui/message_box.h"
#include "gui/paths.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

CConvertDlg::CConvertDlg(std::vector<std::filesystem::path> sources, std::filesystem::path folder,
                         std::filesystem::path pickFolder, QWidget* parent)
    : QDialog(parent), model_(std::move(sources), std::move(folder), std::move(pickFolder)) {
    SetUpDialogFrame(this, QStringLiteral("转换格式"), 300, 190);

    auto* target = new QLabel(QString::fromStdString(model_.TargetText()), this);
    target->setWordWrap(true);
    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("format"));
    for (const ui::ConvertFormatChoice& choice : ui::kConvertFormats)
        format_->addItem(QString::fromUtf8(choice.text), choice.formatCode);
    normalize_ = new QCheckBox(QStringLiteral("音量标准化（最响处 -1 dB）"), this);
    current_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1000);
    results_ = new QPlainTextEdit(this);
    results_->setReadOnly(true);
    add_ = new QPushButton(QStringLiteral("添加文件…"), this);
    start_ = new QPushButton(QStringLiteral("开始"), this);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    start_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_);
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(target);
    layout->addWidget(format_);
    layout->addWidget(normalize_);
    layout->addWidget(current_);
    layout->addWidget(progress_);
    layout->addWidget(results_, 1);
    layout->addLayout(buttons);

    connect(format_, &QComboBox::currentIndexChanged, this,
            [this](int position) { model_.ChooseFormat(position); });
    connect(normalize_, &QCheckBox::toggled, this, [this](bool on) { model_.SetNormalize(on); });
    connect(add_, &QPushButton::clicked, this, &CConvertDlg::AddFiles);
    connect(start_, &QPushButton::clicked, this, &CConvertDlg::Start);
    connect(close_, &QPushButton::clicked, this, &CConvertDlg::reject);
    ShowSources();
    ShowState();
}

void CConvertDlg::AddFiles() {
    if (!model_.MayAdd()) return;
    const QStringList files = ChooseAudioFiles(this, TextOf(model_.PickFolder()));
    std::vector<std::filesystem::path> paths;
    for (const QString& file : files)
        paths.push_back(PathOf(file));
    model_.AddSources(paths);
    ShowSources();
    ShowState();
}

void CConvertDlg::ShowSources() {
    results_->clear();
    for (const std::string& line : model_.SourceLines())
        results_->appendPlainText(QString::fromStdString(line));
}

CConvertDlg::~CConvertDlg() {
    // Destroying a joinable std::thread terminates the program, so the destructor waits for a
    // conversion still under way.
    if (worker_.joinable()) worker_.join();
}

void CConvertDlg::Start() {
    if (!model_.Start()) return;
    ShowState();
    worker_ = std::thread(
        [this, options = model_.Options(), sources = model_.Sources(), folder = model_.Folder()] {
            auto results = audio::ConvertRecordings(sources, folder, options,
                                                    [this](const audio::ConvertProgress& progress) {
                                                        PostToWindow(this, [this, progress] {
                                                            model_.ShowProgress(progress);
                                                            ShowState();
                                                        });
                                                    });
            PostToWindow(this, [this, results = std::move(results)] {
                if (worker_.joinable()) worker_.join();
                model_.Finish(results);
                results_->clear();
                for (const std::string& line : model_.Lines())
                    results_->appendPlainText(QString::fromStdString(line));
                ShowState();
                close_->setFocus();
                emit conversionFinished();
            });
        });
}

void CConvertDlg::ShowState() {
    const bool choosing = model_.MayAdd();
    format_->setEnabled(choosing);
    normalize_->setEnabled(choosing);
    add_->setEnabled(choosing);
    start_->setEnabled(model_.MayStart());
    close_->setEnabled(model_.MayClose());
    current_->setText(QString::fromStdString(model_.CurrentText()));
    progress_->setValue(model_.Permille());
}

void CConvertDlg::reject() {
    if (!model_.MayClose()) return;
    QDialog::reject();
}

}  // namespace pellrun::gui
