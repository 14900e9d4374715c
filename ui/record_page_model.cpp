#include "ui/record_page_model.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>

#include "core/link/link_result.h"
#include "core/link/os_reason_zh.h"
#include "core/record/failure_cause.h"
#include "core/record/record_format.h"

namespace pellrun::ui {

namespace {

constexpr const char* kCannotReadText = "生产记录无法读取：";

// The outcomes in the order of the outcome filter and the footer.
constexpr RecordOutcome kFooterOutcomes[] = {RecordOutcome::Done, RecordOutcome::Failed,
                                             RecordOutcome::Stopped, RecordOutcome::Unverified,
                                             RecordOutcome::Interrupted};

std::string OutcomeText(RecordOutcome outcome) {
    for (const OutcomeStyle& style : kOutcomeStyles)
        if (style.outcome == outcome) return style.name;
    return {};
}

std::string VerifyText(const std::string& verify) {
    if (verify == "full") return "完整";
    if (verify == "quick") return "快速";
    if (verify == "off") return "不校验";
    return verify;
}

std::string Fixed(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string DayText(const LocalDay& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

std::string ShareText(std::optional<double> share) {
    return share ? Fixed(*share * 100, "%.1f%%") : "—";
}

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// A link failure's stored name ("timed out") as the page says it.
struct LinkErrorWords {
    LinkError error;
    const char* text;
};
constexpr LinkErrorWords kLinkErrorWords[] = {
    {LinkError::None, "无错误"},
    {LinkError::NotOpen, "串口未打开"},
    {LinkError::PortMissing, "串口不存在"},
    {LinkError::PortBusy, "串口被占用"},
    {LinkError::NoPermission, "无权打开串口"},
    {LinkError::BadSetting, "串口不接受此设置"},
    {LinkError::TimedOut, "等待应答超时"},
    {LinkError::Garbled, "应答有误"},
    {LinkError::WriteFailed, "写入串口失败"},
    {LinkError::LineLost, "串口连接中断"},
    {LinkError::NoModule, "未找到设备"},
    {LinkError::Stopped, "已停止"},
};

bool StartsWith(const std::string& text, std::string_view start) {
    return text.compare(0, start.size(), start) == 0;
}

// "<name>[: <OS reason>]" as Describe(LinkResult) stores it; none for other words.
std::optional<std::string> LinkFailureText(const std::string& stored) {
    for (const LinkErrorWords& words : kLinkErrorWords) {
        const std::string name = LinkErrorName(words.error);
        if (stored == name) return words.text;
        if (StartsWith(stored, name + ": "))
            return words.text + std::string("：") +
                   ChineseOsReasons(stored.substr(name.size() + 2));
    }
    return std::nullopt;
}

// The words a module's end was recorded with (ModuleEndError), as the page shows them: the
// record keeps them as they are for the command line and its JSON; words of no known form
// (another version's) are shown as they stand, the OS's reasons in Chinese.
std::string ReasonText(const std::string& stored) {
    constexpr std::string_view kUnreadAt = "no answer to the read at ";
    constexpr std::string_view kFileNotReadable = "file not readable: ";
    constexpr std::string_view kDiffersAt = "differs from the folder at ";
    constexpr std::string_view kLineErrorsAbout = "line error rate about ";
    if (stored.empty()) return {};
    if (std::optional<std::string> link = LinkFailureText(stored)) return *link;
    if (StartsWith(stored, kUnreadAt)) {
        const std::string rest = stored.substr(kUnreadAt.size());
        const std::size_t colon = rest.find(": ");
        const std::string address = rest.substr(0, colon);
        std::string text = "模块没有回答地址 " + address + " 处的读取";
        if (colon != std::string::npos) {
            const std::string link = rest.substr(colon + 2);
            text += "：" + LinkFailureText(link).value_or(ChineseOsReasons(link));
        }
        return text;
    }
    if (StartsWith(stored, kFileNotReadable)) {
        std::string rest = ChineseOsReasons(stored.substr(kFileNotReadable.size()));
        for (std::size_t at = rest.find(": "); at != std::string::npos; at = rest.find(": "))
            rest.replace(at, 2, "：");
        return "无法读取文件 " + rest;
    }
    if (StartsWith(stored, kDiffersAt))
        return "地址 " + stored.substr(kDiffersAt.size()) + " 处的数据与文件不符";
    if (stored == "configuration block changed and not restored") return "模块设置被破坏，未能恢复";
    if (stored == "no answer after an erase: the module was pulled?")
        return "擦除后模块无应答：已拔出？";
    if (StartsWith(stored, kLineErrorsAbout)) {
        const std::string rate = stored.substr(kLineErrorsAbout.size());
        return "线路误码率约 " + rate.substr(0, rate.find(':')) + "，请检查接线、接地和终端电阻";
    }
    if (stored == "no answer: not read back") return "模块无应答，未能读回校验";
    return ChineseOsReasons(stored);
}

RecordCharts ChartsOf(const RecordReport& report) {
    RecordCharts charts;
    charts.by = report.By();
    charts.stacked.resize(std::size(kOutcomeStyles));
    for (const ReportCounts& period : report.Periods()) {
        charts.periods.push_back(period.label);
        for (std::size_t i = 0; i < std::size(kOutcomeStyles); ++i)
            charts.stacked[i].push_back(period.counts.Count(kOutcomeStyles[i].outcome));
        charts.yield.push_back(period.counts.FirstPassYield());
    }
    charts.causes = report.Causes();
    return charts;
}

}  // namespace

RecordCharts RecordCharts::Recent(std::size_t count) const {
    if (periods.size() <= count) return *this;
    const std::size_t first = periods.size() - count;
    const auto tail = [first](const auto& values) {
        return std::decay_t<decltype(values)>(values.begin() + static_cast<std::ptrdiff_t>(first),
                                              values.end());
    };
    RecordCharts recent;
    recent.by = by;
    recent.periods = tail(periods);
    for (const std::vector<std::int64_t>& counts : stacked)
        recent.stacked.push_back(tail(counts));
    recent.yield = tail(yield);
    recent.causes = causes;
    recent.leftOut = leftOut + first;
    return recent;
}

namespace {

// Written beside `path` and renamed over it, so a failure never leaves half a file.
class FileWriter {
  public:
    explicit FileWriter(const std::filesystem::path& path) : path_(path), partial_(path) {
        partial_ += ".partial";
        out_.open(partial_, std::ios::binary | std::ios::trunc);
        if (!out_) reason_ = std::strerror(errno);
    }
    ~FileWriter() {
        if (!done_) {
            out_.close();
            std::error_code ignored;
            std::filesystem::remove(partial_, ignored);
        }
    }

    bool Write(const std::string& text) {
        if (!out_) return false;
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out_) reason_ = std::strerror(errno);
        return static_cast<bool>(out_);
    }

    // False with Reason() when the file could not be written whole.
    bool Finish() {
        if (!out_) return false;
        out_.close();
        if (out_.fail()) {
            reason_ = std::strerror(errno);
            return false;
        }
        std::error_code renamed;
        std::filesystem::rename(partial_, path_, renamed);
        if (renamed) {
            reason_ = renamed.message();
            return false;
        }
        done_ = true;
        return true;
    }

    const std::string& Reason() const { return reason_; }

  private:
    std::filesystem::path path_, partial_;
    std::ofstream out_;
    std::string reason_;
    bool done_ = false;
};

}  // namespace

RecordPageModel::RecordPageModel(std::unique_ptr<ProductionRecord> record, Post post,
                                 int utcOffsetMinutes)
    : record_(std::move(record)),
      utcOffsetMinutes_(utcOffsetMinutes),
      pages_(post),
      counts_(post),
      files_(post) {}

RecordPageModel::~RecordPageModel() {
    // A count or an export under way gives up rather than hold the window's closing.
    current_->store(std::numeric_limits<std::uint64_t>::max());
    ending_.store(true);
}

void RecordPageModel::Tell(RecordPageChange change) const {
    if (observer_) observer_(change);
}

void RecordPageModel::TellReadFailure(const std::string& error) {
    readError_ = kCannotReadText + error;
    if (std::exchange(failureTold_, true)) return;
    Tell(RecordPageChange::ReadFailed);
}

std::string ReportNotOpenedText(const std::filesystem::path& path) {
    return "报表已生成，但无法打开：" + PathText(path);
}

RecordFilter RecordPageModel::Filter() const {
    RecordFilter filter;
    if (filters_.from)
        filter.since = UtcStartOfLocalDay(filters_.from->year, filters_.from->month,
                                          filters_.from->day, utcOffsetMinutes_);
    if (filters_.to)  // the day after: the whole of the last day is in
        filter.until = UtcStartOfLocalDay(filters_.to->year, filters_.to->month,
                                          filters_.to->day + 1, utcOffsetMinutes_);
    filter.outcome = filters_.outcome;
    filter.port = filters_.port;
    filter.batch = filters_.batch;
    filter.operatorName = filters_.operatorName;
    return filter;
}

std::string RecordPageModel::FilterText() const {
    std::vector<std::string> parts;
    if (filters_.from && filters_.to)
        parts.push_back("日期 " + DayText(*filters_.from) + " 至 " + DayText(*filters_.to));
    else if (filters_.from)
        parts.push_back("日期 " + DayText(*filters_.from) + " 起");
    else if (filters_.to)
        parts.push_back("日期 至 " + DayText(*filters_.to));
    if (filters_.outcome) parts.push_back("结果 " + OutcomeText(*filters_.outcome));
    if (!filters_.port.empty()) parts.push_back("端口 " + filters_.port);
    if (!filters_.batch.empty()) parts.push_back("批次 " + filters_.batch);
    if (!filters_.operatorName.empty()) parts.push_back("操作员 " + filters_.operatorName);
    if (parts.empty()) return "筛选：全部记录";
    std::string text = "筛选：";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : "，") + parts[i];
    return text;
}

void RecordPageModel::Apply() {
    ++generation_;
    current_->store(generation_);
    readError_.clear();
    failureTold_ = false;
    totals_.reset();
    charts_ = {};
    cursor_ = {};
    exhausted_ = false;
    ReadPage(true);
    Count();
}

bool RecordPageModel::FetchMore() {
    if (!CanFetchMore()) return false;
    failureTold_ = false;
    ReadPage(false);
    return true;
}

void RecordPageModel::ReadPage(bool first) {
    fetching_ = true;
    pages_.Run([this, first, generation = generation_, filter = Filter(), cursor = cursor_]() {
        RecordCursor next = cursor;
        std::vector<RecordRow> page;
        std::string error;
        const bool read = record_->Page(filter, true, kPageRows, next, page, error);
        return [this, first, generation, read, next, page = std::move(page), error]() mutable {
            if (generation != generation_) return;
            fetching_ = false;
            if (!read) {
                exhausted_ = true;
                TellReadFailure(error);
                return;
            }
            exhausted_ = static_cast<int>(page.size()) < kPageRows;
            cursor_ = next;
            if (first) rows_.clear();
            rows_.insert(rows_.end(), std::make_move_iterator(page.begin()),
                         std::make_move_iterator(page.end()));
            Tell(first ? RecordPageChange::Rows : RecordPageChange::MoreRows);
        };
    });
}

// One pass over every row of the filters gives the footer's counts and the charts; only counts
// are kept, so a record of years is counted in little memory.
void RecordPageModel::Count() {
    counting_ = true;
    counts_.Run(
        [this, generation = generation_, filter = Filter(), by = by_]() -> std::function<void()> {
            RecordReport report(by, utcOffsetMinutes_);
            std::string error;
            bool givenUp = false;
            const bool read = record_->Each(
                filter,
                [&](const RecordRow& row) {
                    givenUp = current_->load() != generation;
                    if (!givenUp) report.Add(row);
                    return !givenUp;
                },
                error);
            if (givenUp) return nullptr;
            return [this, generation, read, error, counts = report.Total().counts,
                    charts = ChartsOf(report)] {
                if (generation != generation_) return;
                counting_ = false;
                if (!read) {
                    TellReadFailure(error);
                    return;
                }
                totals_ = counts;
                charts_ = charts;
                Tell(RecordPageChange::Counts);
            };
        });
}

const std::vector<std::string>& RecordPageModel::Columns() {
    static const std::vector<std::string> columns = {
        "开始时间", "工位", "端口", "插座", "操作员", "批次",       "录音数", "字节",   "校验",
        "结果",     "修复", "地址", "文件", "原因",   "用时（秒）", "作业",   "设备ID", "序列号"};
    return columns;
}

bool RecordPageModel::IsFigureColumn(int column) {
    return column == 6 || column == 7 || column == 10 || column == 14 || column == 16;
}

std::string RecordPageModel::Cell(const RecordRow& row, int column) const {
    switch (column) {
        case 0:
            return LocalTimeText(row.started, utcOffsetMinutes_);
        case 1:
            return row.station;
        case 2:
            return row.port;
        case 3:
            return row.socket;
        case 4:
            return row.operatorName;
        case 5:
            return row.batch;
        case 6:
            return std::to_string(row.recordings);
        case 7:
            return std::to_string(row.audioBytes);
        case 8:
            return VerifyText(row.verifyAsked);
        case 9:
            // A row the server refused lives on this bench only.
            return OutcomeText(row.outcome) + (row.undelivered ? "（未送达）" : "");
        case 10:
            return row.repairs > 0 ? std::to_string(row.repairs) : std::string();
        case 11:
            return row.firstDifference ? FlashAddressText(*row.firstDifference) : std::string();
        case 12:
            return row.file;
        case 13: {
            // A failure by its cause, then what the module's end said, both in Chinese.
            std::string text = ReasonText(row.error);
            if (row.outcome == RecordOutcome::Failed)
                text = FailureCauseOf(row) + (text.empty() ? "" : "：" + text);
            if (row.undelivered)
                text += (text.empty() ? "" : "；") + std::string("服务器拒收：") + *row.undelivered;
            return text;
        }
        case 14:
            return row.seconds ? Fixed(*row.seconds, "%.1f") : std::string();
        case 15:
            return row.job;
        case 16:
            return row.deviceId ? std::to_string(*row.deviceId) : std::string();
        case 17:
            return row.serial;
        default:
            return {};
    }
}

std::string RecordPageModel::FooterText() const {
    if (!totals_) return {};
    std::string text = "筛选结果：共 " + std::to_string(totals_->attempts) + " 次";
    for (const RecordOutcome outcome : kFooterOutcomes)
        text += "，" + OutcomeText(outcome) + " " + std::to_string(totals_->Count(outcome));
    return text + "，一次通过率 " + ShareText(totals_->FirstPassYield());
}

std::string RecordPageModel::YieldNote() const {
    if (!totals_) return {};
    return "一次通过率 = 未经修复即完成的模块 ÷ 未停止的尝试；已停止的 " +
           std::to_string(totals_->Count(RecordOutcome::Stopped)) + " 次由操作员停止，不计入";
}

bool RecordPageModel::StartFile(std::function<FileResult(const RecordFilter&)> work,
                                std::function<void(const FileResult&)> done) {
    if (fileBusy_) return false;
    fileBusy_ = true;
    Tell(RecordPageChange::FileBusy);
    files_.Run([this, work = std::move(work), done = std::move(done), filter = Filter()] {
        FileResult result = work(filter);
        return [this, result = std::move(result), done] {
            fileBusy_ = false;
            Tell(RecordPageChange::FileBusy);
            if (done) done(result);
        };
    });
    return true;
}

bool RecordPageModel::Export(const std::filesystem::path& path, CsvForm form,
                             std::function<void(const FileResult&)> done) {
    return StartFile(
        [this, path, form](const RecordFilter& filter) { return WriteCsv(filter, path, form); },
        std::move(done));
}

bool RecordPageModel::WriteReport(const std::filesystem::path& path,
                                  std::function<void(const FileResult&)> done) {
    const std::string heading = "来源：" + record_->Describe() + "；" + FilterText();
    return StartFile(
        [this, path, heading, by = by_](const RecordFilter& filter) {
            return WriteHtml(filter, by, heading, path);
        },
        std::move(done));
}

// Row by row from the query into the file: a record of years never sits in memory whole.
FileResult RecordPageModel::WriteCsv(const RecordFilter& filter, const std::filesystem::path& path,
                                     CsvForm form) const {
    const std::string shown = PathText(path);
    FileWriter file(path);
    std::string line = "\xEF\xBB\xBF";
    if (form == CsvForm::Machine) {
        line += RecordCsvHeader();
    } else {
        for (std::size_t i = 0; i < Columns().size(); ++i) {
            if (i > 0) line += ',';
            AppendCsvField(line, Columns()[i]);
        }
        line += "\r\n";
    }
    bool written = file.Write(line);
    std::size_t count = 0;
    std::string error;
    const bool read =
        !written || record_->Each(
                        filter,
                        [&](const RecordRow& row) {
                            if (ending_.load()) {
                                written = false;
                                return false;
                            }
                            line.clear();
                            if (form == CsvForm::Machine) {
                                AppendRecordCsvLine(row, line);
                            } else {
                                for (int c = 0; c < static_cast<int>(Columns().size()); ++c) {
                                    if (c > 0) line += ',';
                                    AppendCsvField(line, Cell(row, c));
                                }
                                line += "\r\n";
                            }
                            written = file.Write(line);
                            count += written ? 1 : 0;
                            return written;
                        },
                        error);
    if (!read) return {false, kCannotReadText + error, path};
    if (!written || !file.Finish())
        return {false, "导出失败：" + shown + "（" + file.Reason() + "）", path};
    return {true, "已导出 " + std::to_string(count) + " 条记录到 " + shown, path};
}

FileResult RecordPageModel::WriteHtml(const RecordFilter& filter, ReportBy by,
                                      const std::string& heading,
                                      const std::filesystem::path& path) const {
    RecordReport report(by, utcOffsetMinutes_);
    std::string error;
    const bool read = record_->Each(
        filter,
        [&](const RecordRow& row) {
            report.Add(row);
            return !ending_.load();
        },
        error);
    if (!read) return {false, kCannotReadText + error, path};
    if (!WriteRecordReport(path, RecordReportHtml(report, heading), error))
        return {false, "报表未能生成：" + error, path};
    return {true, "已生成报表：" + PathText(path), path};
}

}  // namespace pellrun::ui
