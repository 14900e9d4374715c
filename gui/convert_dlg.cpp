/*
 * Runs a batch conversion on a worker thread and shows its progress and results. Start locks the
 * controls, copies the inputs and launches the worker, which reports back through PostToWindow
 * instead of touching widgets itself. ShowProgress moves the bar, and ShowResults joins the
 * thread, lists the outcomes and unlocks closing. Each dialog serves one run: running_ blocks
 * closing meanwhile, and finished_ blocks a second start.
 */
#include "gui/convert_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/download/folder_listing.h"
#include "core/download/recording_reader.h"
#include "gui/controls/dialog_frame.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

struct FormatChoice {
    const char* text;
    int formatCode;
};

// Feeds both the combo box and FormatText, so a format added here appears in the choice and in the
// result lines. The first entry is the initial selection.
const FormatChoice kFormatChoices[] = {
    {"自动（22050 Hz 以上的录音为 22050 Hz 16 位，其余 11025 Hz 16 位）", audio::kChooseFormat},
    {"11025 Hz 8 位", kFormat11k8Bit},
    {"11025 Hz 16 位", kFormat11k16Bit},
    {"22050 Hz 16 位", kFormat22k16Bit},
    {"11025 Hz 4 位 IMA ADPCM", kFormat11k4Bit},
};

QString FormatText(int formatCode) {
    for (const FormatChoice& choice : kFormatChoices)
        if (choice.formatCode == formatCode) return QString::fromUtf8(choice.text);
    // A code that is not in the table gives an empty text.
    return QString();
}

QString FileName(const std::filesystem::path& path) {
    return QString::fromStdString(DisplayName(path.filename()));
}

}  // namespace

QString ConvertResultLine(const audio::ConvertResult& result) {
    const QString name = FileName(result.source);
    const QString reason = QString::fromStdString(result.reason);
    const QString seconds = QString::number(result.seconds, 'f', 2);
    // Appended only to the converted and copied lines; the other outcomes show the reason instead.
    const QString tooLarge = result.tooLargeForModule
                                 ? QStringLiteral("。注意：单独下载也超出模块的容量（8 MB）")
                                 : QString();
    switch (result.outcome) {
        case audio::ConvertOutcome::Converted:
            // The single arg call fills all places at once, so a file name containing something
            // like %2 is not taken for a placeholder.
            return QStringLiteral("%1 → %2：%3，%4 秒%5")
                .arg(name, FileName(result.output), FormatText(result.formatCode), seconds,
                     tooLarge);
        case audio::ConvertOutcome::Copied:
            return QStringLiteral("%1：格式可以下载，原样复制为 %2（%3，%4 秒）%5")
                .arg(name, FileName(result.output), FormatText(result.formatCode), seconds,
                     tooLarge);
        case audio::ConvertOutcome::Unreadable:
            return QStringLiteral("%1：不能转换（%2）").arg(name, reason);
        // Both outcomes share the "not written" line after the switch.
        case audio::ConvertOutcome::Failed:
        case audio::ConvertOutcome::NameClash:
            break;
    }
    return QStringLiteral("%1：没有写入（%2）").arg(name, reason);
}

CConvertDlg::CConvertDlg(std::vector<std::filesystem::path> sources, std::filesystem::path folder,
                         QWidget* parent)
    : QDialog(parent), sources_(std::move(sources)), folder_(std::move(folder)) {
    SetUpDialogFrame(this, QStringLiteral("转换格式"), 300, 190);

    auto* target = new QLabel(
        QStringLiteral("转换到：%1").arg(QFile::decodeName(folder_.string().c_str())), this);
    target->setWordWrap(true);
    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("format"));
    for (const FormatChoice& choice : kFormatChoices)
        format_->addItem(QString::fromUtf8(choice.text), choice.formatCode);
    normalize_ = new QCheckBox(QStringLiteral("音量标准化（最响处 -1 dB）"), this);
    current_ = new QLabel(QStringLiteral("共 %1 个文件").arg(sources_.size()), this);
    progress_ = new QProgressBar(this);
    // A thousand steps let the bar move by a tenth of a percent, which suits ShowProgress's
    // scaling.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    results_ = new QPlainTextEdit(this);
    results_->setReadOnly(true);
    start_ = new QPushButton(QStringLiteral("开始"), this);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    start_->setDefault(true);

    auto* buttons = new QHBoxLayout;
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

    connect(start_, &QPushButton::clicked, this, &CConvertDlg::Start);
    // Goes through the overridden reject, as Esc and the title bar's close box do, so one check
    // covers every way of dismissing the dialog.
    connect(close_, &QPushButton::clicked, this, &CConvertDlg::reject);
}

CConvertDlg::~CConvertDlg() {
    // Destroying a joinable std::thread terminates the program, so the destructor waits for a
    // conversion still under way.
    if (worker_.joinable()) worker_.join();
}

void CConvertDlg::Start() {
    if (running_ || finished_) return;
    running_ = true;
    format_->setEnabled(false);
    normalize_->setEnabled(false);
    start_->setEnabled(false);
    close_->setEnabled(false);

    audio::ConvertOptions options;
    options.formatCode = format_->currentData().toInt();
    options.normalize = normalize_->isChecked();
    // The worker gets its own copies of the options, sources and folder; it uses this only as the
    // target for posting.
    worker_ = std::thread([this, options, sources = sources_, folder = folder_] {
        auto results = audio::ConvertRecordings(
            sources, folder, options, [this](const audio::ConvertProgress& progress) {
                // Captures progress by value, because the posted call may run after the callback
                // has returned.
                PostToWindow(this, [this, progress] { ShowProgress(progress); });
            });
        PostToWindow(this, [this, results = std::move(results)] { ShowResults(results); });
    });
}

void CConvertDlg::ShowProgress(const audio::ConvertProgress& progress) {
    // Guards the division below as well as the lookup in sources_.
    if (progress.count == 0) return;
    // The index counts from 0 and refers to sources_, so index 1 of 4 shows as 2/4. The file name
    // is filled in last, so percent signs in it are not replaced.
    current_->setText(QStringLiteral("正在转换 %1/%2：%3")
                          .arg(progress.index + 1)
                          .arg(progress.count)
                          .arg(FileName(sources_[progress.index])));
    // Index 1 of 4 with fraction 0.5 gives 1.5 / 4 = 0.375, and the bar stands at 375.
    const double done = (double(progress.index) + progress.fraction) / double(progress.count);
    progress_->setValue(static_cast<int>(done * 1000));
}

void CConvertDlg::ShowResults(const std::vector<audio::ConvertResult>& results) {
    // Posting the results is the worker's last step, so this join has little to wait for.
    if (worker_.joinable()) worker_.join();
    outcomes_ = results;
    for (const audio::ConvertResult& result : results) {
        results_->appendPlainText(ConvertResultLine(result));
        if (result.outcome == audio::ConvertOutcome::Converted ||
            result.outcome == audio::ConvertOutcome::Copied)
            ++readyCount_;
    }
    progress_->setValue(progress_->maximum());
    // Five results with three converted or copied read as 3 ready and 2 not converted, whatever
    // the reason.
    current_->setText(QStringLiteral("完成：%1 个文件可以下载，%2 个没有转换")
                          .arg(readyCount_)
                          .arg(static_cast<int>(results.size()) - readyCount_));
    // Both flags change before the signal, so a connected slot already sees the run as finished
    // and can close the dialog.
    running_ = false;
    finished_ = true;
    close_->setEnabled(true);
    close_->setFocus();
    emit conversionFinished();
}

void CConvertDlg::reject() {
    // Keeps the dialog open while the worker still has progress and results to post to it.
    if (running_) return;
    QDialog::reject();
}

}  // namespace pellrun::gui
