#include "gui/record_dlg.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "core/record/record_settings.h"
#include "core/report/record_report.h"
#include "gui/controls/dialog_frame.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/rec_app.h"
#include "gui/window_thread.h"
#include "ui/record_page_model.h"

namespace pellrun::gui {

namespace {

using pellrun::ui::RecordPageChange;

constexpr const char* kMenuItemText = "生产记录";
constexpr const char* kTaskMenuTitle = "任务";
constexpr const char* kCannotOpenText = "生产记录无法打开：";
constexpr int kChartsTab = 1;

// The outcome box's items after "全部", in this order.
const pellrun::RecordOutcome kOutcomeItems[] = {
    pellrun::RecordOutcome::Done, pellrun::RecordOutcome::Failed, pellrun::RecordOutcome::Stopped,
    pellrun::RecordOutcome::Unverified, pellrun::RecordOutcome::Interrupted};

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

QString OutcomeText(pellrun::RecordOutcome outcome) {
    for (const pellrun::OutcomeStyle& style : pellrun::kOutcomeStyles)
        if (style.outcome == outcome) return QString::fromUtf8(style.name);
    return {};
}

std::filesystem::path PathOf(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

pellrun::ui::LocalDay DayOf(const QDate& date) {
    return {date.year(), date.month(), date.day()};
}

// A count axis from 0 to at least `most`, with about four lines on round steps (1, 2 or 5
// times a power of ten): more do not fit the labels of a chart beside the others.
QValueAxis* CountAxis(std::int64_t most) {
    const double raw = std::max(1.0, static_cast<double>(most) / 4);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * power;
    for (const double factor : {1.0, 2.0, 5.0})
        if (raw <= factor * power) {
            step = factor * power;
            break;
        }
    const double steps = std::max(1.0, std::ceil(static_cast<double>(most) / step));
    auto* axis = new QValueAxis;
    axis->setRange(0, steps * step);
    axis->setTickCount(static_cast<int>(steps) + 1);
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

QChart* NewChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// Drops a chart's series and axes before it is drawn again.
void Clear(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

// A period without its year ("12-16 09:00"): the window's charts are narrower than the
// report's pages, and the date filter says the year.
QString PeriodLabel(const std::string& label) {
    const QString text = Utf8(label);
    static const QRegularExpression year(QStringLiteral("^\\d{4}-(?=\\d\\d-\\d\\d)"));
    return QString(text).remove(year);
}

QBarCategoryAxis* Categories(const std::vector<std::string>& labels, bool periods) {
    auto* axis = new QBarCategoryAxis;
    for (const std::string& label : labels)
        axis->append(periods ? PeriodLabel(label) : Utf8(label));
    if (labels.size() > 8) axis->setLabelsAngle(-45);
    return axis;
}

QValueAxis* PercentAxis() {
    auto* axis = new QValueAxis;
    axis->setRange(0, 100);
    axis->setTickCount(6);
    axis->setLabelFormat(QStringLiteral("%.0f%%"));
    return axis;
}

}  // namespace

// The page model's rows as the view asks for them; more are read as the view scrolls.
class CRecordDlg::TableModel : public QAbstractTableModel {
  public:
    explicit TableModel(pellrun::ui::RecordPageModel& page) : page_(page) {}

    // The page's rows start again, or grew at their end.
    void Reset() {
        beginResetModel();
        shown_ = static_cast<int>(page_.Rows().size());
        endResetModel();
    }
    void Grow() {
        const int rows = static_cast<int>(page_.Rows().size());
        if (rows <= shown_) return;
        beginInsertRows({}, shown_, rows - 1);
        shown_ = rows;
        endInsertRows();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : shown_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0
                                : static_cast<int>(pellrun::ui::RecordPageModel::Columns().size());
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        return !parent.isValid() && page_.CanFetchMore();
    }
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid()) page_.FetchMore();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount())
            return Utf8(pellrun::ui::RecordPageModel::Columns()[static_cast<std::size_t>(section)]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= shown_) return {};
        const pellrun::RecordRow& row = page_.Rows()[static_cast<std::size_t>(index.row())];
        if (role == Qt::ForegroundRole && row.outcome == pellrun::RecordOutcome::Failed)
            return QColor(0xB0, 0x00, 0x00);
        if (role == Qt::TextAlignmentRole &&
            pellrun::ui::RecordPageModel::IsFigureColumn(index.column()))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        return Utf8(page_.Cell(row, index.column()));
    }

  private:
    pellrun::ui::RecordPageModel& page_;
    int shown_ = 0;
};

CRecordDlg::CRecordDlg(std::unique_ptr<pellrun::ProductionRecord> record, QWidget* parent)
    : QDialog(parent),
      page_(std::make_unique<pellrun::ui::RecordPageModel>(
          std::move(record),
          [this](std::function<void()> event) { PostToWindow(this, std::move(event)); },
          pellrun::kSystemZone)),
      model_(std::make_unique<TableModel>(*page_)),
      openReport_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setWindowTitle(QStringLiteral("生产记录"));
    setFont(DialogFont());
    page_->Observe([this](RecordPageChange change) { OnChange(change); });
    CreateControls();
    resize(1000, 640);  // within a 1024 x 768 screen
    FitDialogOnShow(this);
    Apply();
}

CRecordDlg::~CRecordDlg() {
    table_->setModel(nullptr);
    page_.reset();  // its workers end before the controls its events would draw on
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
    operator_ = new QLineEdit(this);
    for (QLineEdit* edit : {port_, batch_, operator_}) {
        edit->setClearButtonEnabled(true);
        edit->setPlaceholderText(QStringLiteral("全部"));
        connect(edit, &QLineEdit::editingFinished, this, &CRecordDlg::Apply);
    }
    period_ = new QComboBox(this);
    for (const pellrun::ui::PeriodItem& item : pellrun::ui::kPeriodItems)
        period_->addItem(QString::fromUtf8(item.text));
    connect(period_, &QComboBox::currentIndexChanged, this, &CRecordDlg::Apply);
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
    filters->addWidget(new QLabel(QStringLiteral("操作员"), this));
    filters->addWidget(operator_);
    filters->addWidget(period_);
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
    const int widths[] = {130, 70, 90, 40, 60, 60, 50, 70, 50, 50, 40, 70, 110, 180, 60, 90, 50};
    for (int column = 0; column < static_cast<int>(std::size(widths)); ++column)
        table_->setColumnWidth(column, widths[column]);

    tabs_ = new QTabWidget(this);
    tabs_->addTab(table_, QStringLiteral("记录"));
    tabs_->addTab(CreateCharts(), QStringLiteral("图表"));
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == kChartsTab && chartsStale_) DrawCharts();
    });

    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("footerLine"));
    yieldNote_ = new QLabel(this);
    yieldNote_->setObjectName(QStringLiteral("yieldNote"));
    yieldNote_->setStyleSheet(QStringLiteral("color: #555"));
    exportForm_ = new QComboBox(this);
    for (const pellrun::ui::CsvFormItem& item : pellrun::ui::kCsvFormItems)
        exportForm_->addItem(QString::fromUtf8(item.text));
    export_ = new QPushButton(QStringLiteral("导出 CSV"), this);
    export_->setAutoDefault(false);
    connect(export_, &QPushButton::clicked, this, &CRecordDlg::OnExport);
    report_ = new QPushButton(QStringLiteral("生成报表…"), this);
    report_->setAutoDefault(false);
    connect(report_, &QPushButton::clicked, this, &CRecordDlg::OnReport);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* lines = new QVBoxLayout;
    lines->addWidget(footer_);
    lines->addWidget(yieldNote_);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(lines, 1);
    bottom->addWidget(exportForm_);
    bottom->addWidget(export_);
    bottom->addWidget(report_);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(tabs_, 1);
    layout->addLayout(bottom);
}

QWidget* CRecordDlg::CreateCharts() {
    auto* charts = new QWidget(this);
    periodChart_ = NewChart({});
    periodChart_->legend()->setAlignment(Qt::AlignRight);
    yieldChart_ = NewChart(QStringLiteral("一次通过率"));
    yieldChart_->legend()->hide();
    causeChart_ = NewChart(QStringLiteral("失败原因（帕累托）"));
    auto* grid = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* periods = new QChartView(periodChart_, charts);
    periods->setRenderHint(QPainter::Antialiasing);
    left->addWidget(periods, 1);
    auto* yield = new QChartView(yieldChart_, charts);
    yield->setRenderHint(QPainter::Antialiasing);
    left->addWidget(yield, 1);
    chartYieldNote_ = new QLabel(charts);
    chartYieldNote_->setStyleSheet(QStringLiteral("color: #555"));
    left->addWidget(chartYieldNote_);
    grid->addLayout(left, 3);
    auto* causes = new QChartView(causeChart_, charts);
    causes->setRenderHint(QPainter::Antialiasing);
    grid->addWidget(causes, 2);
    charts->setLayout(grid);
    return charts;
}

static pellrun::ui::RecordPageFilters FiltersOf(const QCheckBox* byDate, const QDateEdit* from,
                                                const QDateEdit* to, const QComboBox* outcome,
                                                const QLineEdit* port, const QLineEdit* batch,
                                                const QLineEdit* person) {
    pellrun::ui::RecordPageFilters filters;
    if (byDate->isChecked()) {
        filters.from = DayOf(from->date());
        filters.to = DayOf(to->date());
    }
    if (outcome->currentIndex() > 0) filters.outcome = kOutcomeItems[outcome->currentIndex() - 1];
    filters.port = port->text().trimmed().toStdString();
    filters.batch = batch->text().trimmed().toStdString();
    filters.operatorName = person->text().trimmed().toStdString();
    return filters;
}

void CRecordDlg::Apply() {
    page_->SetFilters(FiltersOf(byDate_, from_, to_, outcome_, port_, batch_, operator_));
    page_->SetReportBy(pellrun::ui::kPeriodItems[std::max(0, period_->currentIndex())].by);
    page_->Apply();
}

bool CRecordDlg::Reading() const {
    return page_->Reading();
}

void CRecordDlg::OnChange(RecordPageChange change) {
    switch (change) {
        case RecordPageChange::Rows:
            model_->Reset();
            break;
        case RecordPageChange::MoreRows:
            model_->Grow();
            break;
        case RecordPageChange::Counts:
            footer_->setText(Utf8(page_->FooterText()));
            yieldNote_->setText(Utf8(page_->YieldNote()));
            chartYieldNote_->setText(yieldNote_->text());
            // Charts are costly to lay out: they are drawn when they are shown.
            chartsStale_ = true;
            if (tabs_->currentIndex() == kChartsTab) DrawCharts();
            break;
        case RecordPageChange::ReadFailed:
            footer_->setText(Utf8(page_->ReadError()));
            ShowMessage(this, Utf8(page_->ReadError()), MessageKind::Warning);
            break;
        case RecordPageChange::FileBusy:
            export_->setEnabled(!page_->FileBusy());
            report_->setEnabled(!page_->FileBusy());
            break;
    }
}

void CRecordDlg::DrawCharts() {
    chartsStale_ = false;
    const pellrun::ui::RecordCharts charts =
        page_->Charts().Recent(pellrun::ui::kChartPeriodsShown);
    const int period = std::max(0, period_->currentIndex());
    const QString leftOut = charts.leftOut == 0
                                ? QString()
                                : QStringLiteral("（最近 %1 个，之前 %2 个未画出，见报表）")
                                      .arg(charts.periods.size())
                                      .arg(charts.leftOut);

    Clear(periodChart_);
    periodChart_->setTitle(QString::fromUtf8(pellrun::ui::kPeriodItems[period].chartTitle) +
                           leftOut);
    auto* stacked = new QStackedBarSeries;
    std::int64_t most = 0;
    std::vector<std::int64_t> sums(charts.periods.size(), 0);
    for (std::size_t i = 0; i < std::size(pellrun::kOutcomeStyles); ++i) {
        auto* set = new QBarSet(QString::fromUtf8(pellrun::kOutcomeStyles[i].name));
        set->setColor(QColor(QString::fromUtf8(pellrun::kOutcomeStyles[i].colour)));
        for (std::size_t p = 0; p < charts.periods.size(); ++p) {
            set->append(static_cast<double>(charts.stacked[i][p]));
            sums[p] += charts.stacked[i][p];
        }
        stacked->append(set);
    }
    for (const std::int64_t sum : sums)
        most = std::max(most, sum);
    periodChart_->addSeries(stacked);
    QBarCategoryAxis* periods = Categories(charts.periods, true);
    QValueAxis* counts = CountAxis(most);
    periodChart_->addAxis(periods, Qt::AlignBottom);
    periodChart_->addAxis(counts, Qt::AlignLeft);
    stacked->attachAxis(periods);
    stacked->attachAxis(counts);

    Clear(yieldChart_);
    auto* yield = new QLineSeries;
    yield->setName(QStringLiteral("一次通过率"));
    yield->setColor(QColor(QString::fromUtf8(pellrun::kYieldColour)));
    yield->setPointsVisible(true);
    for (std::size_t p = 0; p < charts.yield.size(); ++p)
        if (charts.yield[p]) yield->append(static_cast<double>(p), *charts.yield[p] * 100);
    yieldChart_->addSeries(yield);
    QBarCategoryAxis* yieldPeriods = Categories(charts.periods, true);
    QValueAxis* shares = PercentAxis();
    yieldChart_->addAxis(yieldPeriods, Qt::AlignBottom);
    yieldChart_->addAxis(shares, Qt::AlignLeft);
    yield->attachAxis(yieldPeriods);
    yield->attachAxis(shares);

    Clear(causeChart_);
    auto* bars = new QBarSeries;
    auto* failures = new QBarSet(QStringLiteral("次数"));
    failures->setColor(QColor(QString::fromUtf8(pellrun::kCauseColour)));
    auto* cumulative = new QLineSeries;
    cumulative->setName(QStringLiteral("累计占比"));
    cumulative->setPointsVisible(true);
    std::int64_t total = 0, running = 0, largest = 0;
    std::vector<std::string> causes;
    for (const auto& [cause, count] : charts.causes) {
        total += count;
        largest = std::max(largest, count);
    }
    for (const auto& [cause, count] : charts.causes) {
        causes.push_back(cause);
        failures->append(static_cast<double>(count));
        running += count;
        cumulative->append(static_cast<double>(causes.size() - 1),
                           100.0 * static_cast<double>(running) / static_cast<double>(total));
    }
    bars->append(failures);
    causeChart_->addSeries(bars);
    causeChart_->addSeries(cumulative);
    QBarCategoryAxis* causeAxis = Categories(causes, false);
    QValueAxis* causeCounts = CountAxis(largest);
    QValueAxis* causeShares = PercentAxis();
    causeChart_->addAxis(causeAxis, Qt::AlignBottom);
    causeChart_->addAxis(causeCounts, Qt::AlignLeft);
    causeChart_->addAxis(causeShares, Qt::AlignRight);
    bars->attachAxis(causeAxis);
    bars->attachAxis(causeCounts);
    cumulative->attachAxis(causeAxis);
    cumulative->attachAxis(causeShares);
}

bool CRecordDlg::ExportCsv(const QString& path) {
    const pellrun::ui::CsvForm form =
        pellrun::ui::kCsvFormItems[exportForm_->currentIndex() == 1 ? 1 : 0].form;
    return page_->Export(PathOf(path), form, [this](const pellrun::ui::FileResult& result) {
        ShowMessage(this, Utf8(result.message),
                    result.ok ? MessageKind::Information : MessageKind::Warning);
    });
}

bool CRecordDlg::WriteReport(const QString& path) {
    return page_->WriteReport(PathOf(path), [this, path](const pellrun::ui::FileResult& result) {
        if (!result.ok) {
            ShowMessage(this, Utf8(result.message), MessageKind::Warning);
            return;
        }
        if (!openReport_(QUrl::fromLocalFile(path)))
            ShowMessage(this, Utf8(pellrun::ui::ReportNotOpenedText(result.path)),
                        MessageKind::Warning);
    });
}

void CRecordDlg::OnExport() {
    const QString path = chooseExport_
                             ? chooseExport_()
                             : QFileDialog::getSaveFileName(this, QStringLiteral("导出 CSV"),
                                                            Utf8(pellrun::ui::kCsvFileName),
                                                            QStringLiteral("CSV 文件 (*.csv)"));
    if (!path.isEmpty()) ExportCsv(path);
}

void CRecordDlg::OnReport() {
    const QString path = chooseReport_
                             ? chooseReport_()
                             : QFileDialog::getSaveFileName(this, QStringLiteral("生成报表"),
                                                            Utf8(pellrun::ui::kReportFileName),
                                                            QStringLiteral("网页 (*.html)"));
    if (!path.isEmpty()) WriteReport(path);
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
        ShowMessage(this, QString::fromUtf8(kCannotOpenText) + Utf8(opened.error),
                    MessageKind::Warning);
        return;
    }
    CRecordDlg dialog(std::move(opened.record), this);
    dialog.exec();
}

}  // namespace pellrun::gui
