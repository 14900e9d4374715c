#include "gui/record_dlg.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>
#include <vector>

#include "core/record/record_format.h"
#include "core/record/record_settings.h"
#include "gui/controls/dialog_frame.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/rec_app.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

constexpr int kPageRows = 200;
constexpr const char* kMenuItemText = "生产记录";
constexpr const char* kTaskMenuTitle = "任务";
constexpr const char* kCannotOpenText = "生产记录无法打开：";
constexpr const char* kCannotReadText = "生产记录无法读取：";

const char* const kColumns[] = {"开始时间", "工位", "端口",       "插座", "操作员", "批次",
                                "录音数",   "字节", "校验",       "结果", "修复",   "地址",
                                "文件",     "原因", "用时（秒）", "作业", "设备ID"};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

// The outcome box's items after "全部", in this order.
const pellrun::RecordOutcome kOutcomeItems[] = {
    pellrun::RecordOutcome::Done, pellrun::RecordOutcome::Failed, pellrun::RecordOutcome::Stopped,
    pellrun::RecordOutcome::Unverified, pellrun::RecordOutcome::Interrupted};

QString OutcomeText(pellrun::RecordOutcome outcome) {
    switch (outcome) {
        case pellrun::RecordOutcome::Done:
            return QStringLiteral("完成");
        case pellrun::RecordOutcome::Failed:
            return QStringLiteral("失败");
        case pellrun::RecordOutcome::Stopped:
            return QStringLiteral("已停止");
        case pellrun::RecordOutcome::Unverified:
            return QStringLiteral("未校验");
        case pellrun::RecordOutcome::Interrupted:
            break;
    }
    return QStringLiteral("中断");
}

QString VerifyText(const std::string& verify) {
    if (verify == "full") return QStringLiteral("完整");
    if (verify == "quick") return QStringLiteral("快速");
    if (verify == "off") return QStringLiteral("不校验");
    return QString::fromStdString(verify);
}

// A stored UTC time shown in the bench's local time.
QString LocalTime(const std::string& iso) {
    const QDateTime time = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QString::fromStdString(iso);
}

// The start of a local day as the record's UTC text.
std::string UtcStartOf(const QDate& day) {
    return QDateTime(day, QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs).toStdString();
}

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The rows of the present filter, newest first, read a page at a time as the view scrolls.
class CRecordDlg::TableModel : public QAbstractTableModel {
  public:
    explicit TableModel(pellrun::ProductionRecord& record) : record_(record) {}

    // Starts again with `filter`; false with `error` when the record cannot be read.
    bool Reset(const pellrun::RecordFilter& filter, std::string& error) {
        beginResetModel();
        filter_ = filter;
        rows_.clear();
        cursor_ = {};
        exhausted_ = false;
        const bool read = ReadPage(error);
        endResetModel();
        return read;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kColumnCount;
    }

    bool canFetchMore(const QModelIndex& parent) const override {
        return !parent.isValid() && !exhausted_;
    }
    void fetchMore(const QModelIndex& parent) override {
        if (parent.isValid()) return;
        std::string error;
        ReadPage(error);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < kColumnCount)
            return QString::fromUtf8(kColumns[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const pellrun::RecordRow& row = rows_[static_cast<std::size_t>(index.row())];
        if (role == Qt::ForegroundRole && row.outcome == pellrun::RecordOutcome::Failed)
            return QColor(0xB0, 0x00, 0x00);
        if (role == Qt::TextAlignmentRole &&
            (index.column() == 6 || index.column() == 7 || index.column() == 10 ||
             index.column() == 14 || index.column() == 16))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        return Text(row, index.column());
    }

    const pellrun::RecordRow& Row(int index) const {
        return rows_[static_cast<std::size_t>(index)];
    }

  private:
    static QString Text(const pellrun::RecordRow& row, int column) {
        switch (column) {
            case 0:
                return LocalTime(row.started);
            case 1:
                return Utf8(row.station);
            case 2:
                return Utf8(row.port);
            case 3:
                return Utf8(row.socket);
            case 4:
                return Utf8(row.operatorName);
            case 5:
                return Utf8(row.batch);
            case 6:
                return QString::number(row.recordings);
            case 7:
                return QString::number(row.audioBytes);
            case 8:
                return VerifyText(row.verifyAsked);
            case 9:
                // A row the server refused lives on this bench only.
                return row.undelivered ? OutcomeText(row.outcome) + QStringLiteral("（未送达）")
                                       : OutcomeText(row.outcome);
            case 10:
                return row.repairs > 0 ? QString::number(row.repairs) : QString();
            case 11:
                return row.firstDifference ? Utf8(pellrun::FlashAddressText(*row.firstDifference))
                                           : QString();
            case 12:
                return Utf8(row.file);
            case 13:
                if (row.undelivered)
                    return Utf8(row.error) +
                           (row.error.empty() ? QString() : QStringLiteral("；")) +
                           QStringLiteral("服务器拒收：") + Utf8(*row.undelivered);
                return Utf8(row.error);
            case 14:
                return row.seconds ? QString::number(*row.seconds, 'f', 1) : QString();
            case 15:
                return Utf8(row.job);
            case 16:
                return row.deviceId ? QString::number(*row.deviceId) : QString();
            default:
                return {};
        }
    }

    bool ReadPage(std::string& error) {
        std::vector<pellrun::RecordRow> page;
        if (!record_.Page(filter_, true, kPageRows, cursor_, page, error)) {
            exhausted_ = true;
            return false;
        }
        exhausted_ = static_cast<int>(page.size()) < kPageRows;
        if (page.empty()) return true;
        const bool resetting = rows_.empty();  // inside Reset the view is told by the reset
        const int first = rowCount();
        if (!resetting) beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(page.begin()),
                     std::make_move_iterator(page.end()));
        if (!resetting) endInsertRows();
        return true;
    }

    pellrun::ProductionRecord& record_;
    pellrun::RecordFilter filter_;
    pellrun::RecordCursor cursor_;
    std::vector<pellrun::RecordRow> rows_;
    bool exhausted_ = true;
};

CRecordDlg::CRecordDlg(std::unique_ptr<pellrun::ProductionRecord> record, QWidget* parent)
    : QDialog(parent), record_(std::move(record)), model_(std::make_unique<TableModel>(*record_)) {
    setWindowTitle(QStringLiteral("生产记录"));
    setFont(DialogFont());
    CreateControls();
    resize(1000, 560);
    Apply();
    StartTodayLine();
}

CRecordDlg::~CRecordDlg() {
    if (todayReader_.joinable()) todayReader_.join();
    JoinExporter();
    table_->setModel(nullptr);
}

void CRecordDlg::CreateControls() {
    auto* filters = new QHBoxLayout;
    byDate_ = new QCheckBox(QStringLiteral("日期"), this);
    from_ = new QDateEdit(QDate::currentDate().addDays(-30), this);
    to_ = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* edit : {from_, to_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setEnabled(false);
        connect(edit, &QDateEdit::dateChanged, this, &CRecordDlg::Apply);
    }
    connect(byDate_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
        Apply();
    });
    outcome_ = new QComboBox(this);
    outcome_->addItem(QStringLiteral("全部"));
    for (const pellrun::RecordOutcome outcome : kOutcomeItems)
        outcome_->addItem(OutcomeText(outcome));
    connect(outcome_, &QComboBox::currentIndexChanged, this, &CRecordDlg::Apply);
    port_ = new QLineEdit(this);
    batch_ = new QLineEdit(this);
    for (QLineEdit* edit : {port_, batch_}) {
        edit->setClearButtonEnabled(true);
        edit->setPlaceholderText(QStringLiteral("全部"));
        connect(edit, &QLineEdit::editingFinished, this, &CRecordDlg::Apply);
    }
    filters->addWidget(byDate_);
    filters->addWidget(from_);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    filters->addWidget(to_);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("结果"), this));
    filters->addWidget(outcome_);
    filters->addWidget(new QLabel(QStringLiteral("端口"), this));
    filters->addWidget(port_);
    filters->addWidget(new QLabel(QStringLiteral("批次"), this));
    filters->addWidget(batch_);
    auto* query = new QPushButton(QStringLiteral("查询"), this);
    query->setAutoDefault(false);
    connect(query, &QPushButton::clicked, this, &CRecordDlg::Apply);
    filters->addWidget(query);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("recordTable"));
    table_->setModel(model_.get());
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    const int widths[kColumnCount] = {130, 70, 90, 40,  60,  60, 50, 70, 50,
                                      50,  40, 70, 110, 180, 60, 90, 50};
    for (int column = 0; column < kColumnCount; ++column)
        table_->setColumnWidth(column, widths[column]);

    today_ = new QLabel(this);
    today_->setObjectName(QStringLiteral("todayLine"));
    export_ = new QPushButton(QStringLiteral("导出 CSV"), this);
    export_->setAutoDefault(false);
    connect(export_, &QPushButton::clicked, this, &CRecordDlg::OnExport);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(today_, 1);
    bottom->addWidget(export_);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(table_, 1);
    layout->addLayout(bottom);
}

pellrun::RecordFilter CRecordDlg::Filter() const {
    pellrun::RecordFilter filter;
    if (byDate_->isChecked()) {
        filter.since = UtcStartOf(from_->date());
        filter.until = UtcStartOf(to_->date().addDays(1));
    }
    if (outcome_->currentIndex() > 0) filter.outcome = kOutcomeItems[outcome_->currentIndex() - 1];
    filter.port = port_->text().trimmed().toStdString();
    filter.batch = batch_->text().trimmed().toStdString();
    return filter;
}

void CRecordDlg::Apply() {
    std::string error;
    if (!model_->Reset(Filter(), error))
        ShowMessage(this, QString::fromUtf8(kCannotReadText) + Utf8(error));
}

void CRecordDlg::StartTodayLine() {
    pellrun::RecordFilter today;
    today.since = UtcStartOf(QDate::currentDate());
    // The record is thread-safe; the dialog joins the thread before the record goes.
    todayReader_ = std::thread([this, today] {
        pellrun::RecordSummary summary;
        std::string error;
        const bool read = record_->Summarize(today, pellrun::RecordGrouping::None, summary, error);
        PostToWindow(
            this, [this, read, counts = summary.total, error] { ShowToday(read, counts, error); });
    });
}

// "今日：12 次，完成 10，失败 1，已停止 1，未校验 0，中断 0，一次通过率 90.9%"
void CRecordDlg::ShowToday(bool read, const pellrun::RecordCounts& counts,
                           const std::string& error) {
    if (!read) {
        today_->setText(QString::fromUtf8(kCannotReadText) + Utf8(error));
        return;
    }
    QString text = QStringLiteral("今日：%1 次").arg(counts.attempts);
    for (const pellrun::RecordOutcome outcome : kOutcomeItems)
        text += QStringLiteral("，%1 %2").arg(OutcomeText(outcome)).arg(counts.Count(outcome));
    const auto yield = counts.FirstPassYield();
    text +=
        QStringLiteral("，一次通过率 %1")
            .arg(yield ? QStringLiteral("%1%").arg(*yield * 100, 0, 'f', 1) : QStringLiteral("—"));
    today_->setText(text);
}

namespace {

struct ExportResult {
    bool ok = false;
    QString message;
};

// Row by row from the query into the file: a record of years never sits in memory whole.
ExportResult WriteCsv(pellrun::ProductionRecord& record, const pellrun::RecordFilter& filter,
                      const QString& path) {
    QFile file(path);
    const auto written = [&file](const std::string& text) {
        return file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
    };
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              written("\xEF\xBB\xBF" + pellrun::RecordCsvHeader());
    std::size_t count = 0;
    std::string error;
    std::string line;
    const bool read = !ok || record.Each(
                                 filter,
                                 [&](const pellrun::RecordRow& row) {
                                     line.clear();
                                     pellrun::AppendRecordCsvLine(row, line);
                                     ok = written(line);
                                     count += ok ? 1 : 0;
                                     return ok;
                                 },
                                 error);
    ok = ok && file.flush();
    if (!read) {
        file.close();
        file.remove();
        return {false, QString::fromUtf8(kCannotReadText) + Utf8(error)};
    }
    if (!ok) return {false, QStringLiteral("导出失败：%1（%2）").arg(path, file.errorString())};
    file.close();
    return {true, QStringLiteral("已导出 %1 条记录到 %2").arg(count).arg(path)};
}

}  // namespace

bool CRecordDlg::ExportCsv(const QString& path) {
    if (!export_->isEnabled()) return false;
    JoinExporter();
    export_->setEnabled(false);
    // The record is thread-safe; the dialog joins the thread before the record goes.
    exporter_ = std::thread([this, filter = Filter(), path] {
        const ExportResult result = WriteCsv(*record_, filter, path);
        PostToWindow(this, [this, result] {
            JoinExporter();
            export_->setEnabled(true);
            ShowMessage(this, result.message,
                        result.ok ? MessageKind::Information : MessageKind::Automatic);
        });
    });
    return true;
}

void CRecordDlg::JoinExporter() {
    if (exporter_.joinable()) exporter_.join();
}

void CRecordDlg::OnExport() {
    const QString path = chooseExport_
                             ? chooseExport_()
                             : QFileDialog::getSaveFileName(this, QStringLiteral("导出 CSV"),
                                                            QStringLiteral("生产记录.csv"),
                                                            QStringLiteral("CSV 文件 (*.csv)"));
    if (!path.isEmpty()) ExportCsv(path);
}

// 任务 → "生产记录", added after the menu's own items.
void CMainDlg::AddProductionRecordItem() {
    for (QAction* popup : Menu()->actions()) {
        if (popup->menu() == nullptr || popup->text() != QString::fromUtf8(kTaskMenuTitle))
            continue;
        QAction* item = popup->menu()->addAction(QString::fromUtf8(kMenuItemText));
        item->setObjectName(QStringLiteral("productionRecord"));
        connect(item, &QAction::triggered, this, &CMainDlg::OnProductionRecord);
    }
}

void CMainDlg::OnProductionRecord() {
    const CRecApp* application = CRecApp::Instance();
    const std::string settings = application != nullptr
                                     ? QFile::encodeName(application->SettingsPath()).toStdString()
                                     : std::string();
    auto opened = pellrun::ProductionRecord::Open(pellrun::ResolveRecordTarget("", settings));
    if (!opened.record) {
        ShowMessage(this, QString::fromUtf8(kCannotOpenText) + Utf8(opened.error));
        return;
    }
    CRecordDlg dialog(std::move(opened.record), this);
    dialog.exec();
}

}  // namespace pellrun::gui
