// RecordPageModel: the window's 生产记录 page without a toolkit. The operator's filters, the
// rows they select (newest first, a page at a time), the footer of counts over the same filter,
// the charts of the production report as plain series, the CSV export in two forms and the HTML
// report. Every query runs on a worker of the model's own and ends as a change the view hears
// through Observe(), on the window thread: a record of years never stalls the window.
//
//     ui::RecordPageModel page(std::move(record), post, LocalUtcOffsetMinutes());
//     page.Observe([&](ui::RecordPageChange change) { ...redraw what changed... });
//     page.SetFilters(filters);   // and then
//     page.Apply();               // rows, footer and charts follow as changes
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/record/production_record.h"
#include "core/report/record_report.h"
#include "ui/background_worker.h"

namespace pellrun::ui {

struct LocalDay {
    int year = 0, month = 0, day = 0;
};

// What the operator filters by; an empty member does not filter.
struct RecordPageFilters {
    std::optional<LocalDay> from;  // rows started on this local day or later
    std::optional<LocalDay> to;    // rows started on this local day or earlier
    std::optional<RecordOutcome> outcome;
    std::string port, batch, operatorName;
};

enum class RecordPageChange {
    Rows,        // the rows start again (Apply)
    MoreRows,    // rows were added at the end (FetchMore)
    Counts,      // the footer and the charts
    ReadFailed,  // a query failed: ReadError() says why (once for the page and its count)
    FileBusy,    // an export or a report started or ended: FileBusy()
};

// The two forms of the CSV export: the record's own keys and UTC times, as programs read them;
// or the page's Chinese column names, local times and words, as a person reads them.
enum class CsvForm { Machine, Chinese };

// The export's choice of form as a window lists it: the form people read first.
struct CsvFormItem {
    CsvForm form;
    const char* text;
};
inline constexpr CsvFormItem kCsvFormItems[] = {{CsvForm::Chinese, "中文表头、本地时间"},
                                                {CsvForm::Machine, "机器格式（UTC）"}};

// The charts' periods as a window lists them, with the title of the chart of modules per period.
struct PeriodItem {
    ReportBy by;
    const char* text;
    const char* chartTitle;
};
inline constexpr PeriodItem kPeriodItems[] = {
    {ReportBy::Hour, "按小时", "每小时的模块（按结果堆叠）"},
    {ReportBy::Shift, "按班次", "每班的模块（按结果堆叠）"},
    {ReportBy::Day, "按天", "每天的模块（按结果堆叠）"}};

// The names a save box suggests for the export and the report.
inline constexpr const char* kCsvFileName = "生产记录.csv";
inline constexpr const char* kReportFileName = "生产报表.html";

// "报表已生成，但无法打开：<path>": the report is written, the desktop could not show it.
std::string ReportNotOpenedText(const std::filesystem::path& path);

// How an export or a report ended.
struct FileResult {
    bool ok = false;
    std::string message;  // for the operator
    std::filesystem::path path;
};

// The report's charts as plain values, so that every window draws the same.
struct RecordCharts {
    ReportBy by = ReportBy::Hour;
    std::vector<std::string> periods;
    // Per kOutcomeStyles entry, the attempts of each period.
    std::vector<std::vector<std::int64_t>> stacked;
    std::vector<std::optional<double>> yield;  // per period; none without attempts to count
    std::vector<std::pair<std::string, std::int64_t>> causes;  // most frequent first
    std::size_t leftOut = 0;  // the earlier periods Recent() left out

    // The last `count` periods only (the causes stay whole): a month of hours is 720 bars, more
    // than a window can draw at once or an eye can read.
    RecordCharts Recent(std::size_t count) const;
};

// The periods a window's chart draws at most.
inline constexpr std::size_t kChartPeriodsShown = 96;

class RecordPageModel {
  public:
    using Post = BackgroundWorker::Post;
    static constexpr int kPageRows = 200;

    RecordPageModel(std::unique_ptr<ProductionRecord> record, Post post, int utcOffsetMinutes);
    ~RecordPageModel();

    void Observe(std::function<void(RecordPageChange)> observer) {
        observer_ = std::move(observer);
    }

    void SetFilters(const RecordPageFilters& filters) { filters_ = filters; }
    const RecordPageFilters& Filters() const { return filters_; }
    // The filters as the record's queries take them.
    RecordFilter Filter() const;
    void SetReportBy(ReportBy by) { by_ = by; }
    ReportBy ReportByChosen() const { return by_; }

    // Reads the first page, then the counts, over the present filters. What an earlier Apply
    // still reads is given up.
    void Apply();
    // Reads the next page; false when there is none, or one is being read.
    bool FetchMore();
    bool CanFetchMore() const { return !exhausted_ && !fetching_; }
    // A query is under way.
    bool Reading() const { return fetching_ || counting_; }

    // The page's columns and the text of each cell.
    static const std::vector<std::string>& Columns();
    static bool IsFigureColumn(int column);
    std::string Cell(const RecordRow& row, int column) const;
    const std::vector<RecordRow>& Rows() const { return rows_; }
    const std::string& ReadError() const { return readError_; }

    // Over every row of the filters, once counted (empty meanwhile):
    // "筛选结果：共 12 次，完成 10，失败 1，已停止 1，未校验 0，中断 0，一次通过率 90.9%"
    std::string FooterText() const;
    // "一次通过率 = 未经修复即完成 ÷ 未停止的尝试；已停止的 1 次不计入"
    std::string YieldNote() const;
    const std::optional<RecordCounts>& Counts() const { return totals_; }
    const RecordCharts& Charts() const { return charts_; }

    // Writes every row of the filters to `path` (UTF-8 with a byte-order mark, so spreadsheets
    // read the Chinese right), or the production report; each ends with `done` on the window
    // thread. False when one of them is still under way.
    bool Export(const std::filesystem::path& path, CsvForm form,
                std::function<void(const FileResult&)> done);
    bool WriteReport(const std::filesystem::path& path,
                     std::function<void(const FileResult&)> done);
    bool FileBusy() const { return fileBusy_; }

    // What the filters select, for the report's heading: "筛选：结果 失败，批次 B2".
    std::string FilterText() const;

  private:
    void Tell(RecordPageChange change) const;
    void TellReadFailure(const std::string& error);
    void ReadPage(bool first);
    void Count();
    bool StartFile(std::function<FileResult(const RecordFilter&)> work,
                   std::function<void(const FileResult&)> done);
    FileResult WriteCsv(const RecordFilter& filter, const std::filesystem::path& path,
                        CsvForm form) const;
    FileResult WriteHtml(const RecordFilter& filter, ReportBy by, const std::string& heading,
                         const std::filesystem::path& path) const;

    std::unique_ptr<ProductionRecord> record_;
    int utcOffsetMinutes_;
    std::function<void(RecordPageChange)> observer_;
    RecordPageFilters filters_;
    ReportBy by_ = ReportBy::Hour;

    // Window-thread state: what the view draws.
    std::vector<RecordRow> rows_;
    RecordCursor cursor_;
    bool exhausted_ = true;
    bool fetching_ = false;
    bool counting_ = false;
    bool fileBusy_ = false;
    std::string readError_;
    // The page and its count failing together are told once: one box, not two.
    bool failureTold_ = false;
    std::optional<RecordCounts> totals_;
    RecordCharts charts_;
    // Each Apply begins a generation; work of an older one is given up and its ends dropped.
    std::uint64_t generation_ = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> current_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::atomic<bool> ending_{false};  // the page closes: a running export gives up

    // Last, so they end first, before what their tasks use. Pages have a worker of their own:
    // the next page never waits for a count over years of rows.
    BackgroundWorker pages_;
    BackgroundWorker counts_;
    BackgroundWorker files_;
};

}  // namespace pellrun::ui
