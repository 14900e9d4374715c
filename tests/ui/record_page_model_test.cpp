// 生产记录 without a toolkit: the filters in local days, pages of rows, the footer and charts
// over the filter, a later query winning over an earlier one, and both CSV forms and the report,
// every query ending as an event on the window thread.
#include "ui/record_page_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/link/os_reason_zh.h"
#include "tests/core/record/record_fixture.h"
#include "tests/ui/window_thread.h"

namespace pellrun::ui {
namespace {

using pellrun::testing::EndOf;
using pellrun::testing::StartOf;
using testing::WindowThread;

constexpr int kChina = 8 * 60;

struct Seed {
    const char* started;  // UTC
    const char* port;
    const char* batch;
    RecordOutcome outcome;
    int repairs = 0;
    const char* error = "";
};

// Local (UTC+8): 12-16 01:00, 09:05, 09:30, 09:40, 10:10 and 12-17 00:30.
const Seed kSeeds[] = {
    {"2026-12-15T17:00:00.000Z", "p1", "B1", RecordOutcome::Done},
    {"2026-12-16T01:05:00.000Z", "p1", "B2", RecordOutcome::Done, 1},
    {"2026-12-16T01:30:00.000Z", "p2", "B2", RecordOutcome::Failed, 0, "timed out"},
    {"2026-12-16T01:40:00.000Z", "p2", "B2", RecordOutcome::Stopped},
    {"2026-12-16T02:10:00.000Z", "p1", "B2", RecordOutcome::Failed, 0, "timed out"},
    {"2026-12-16T16:30:00.000Z", "p2", "=B3", RecordOutcome::Done},
};

class RecordPageModelTest : public pellrun::testing::RecordFixture {
  protected:
    void Fill(const std::vector<Seed>& seeds) {
        auto record = OpenFile();
        for (const Seed& seed : seeds) {
            AttemptStart start = StartOf(seed.port, seed.started);
            start.batch = seed.batch;
            start.serial = std::string("SN-") + seed.port;
            AttemptEnd end = EndOf(seed.outcome, start.started + std::chrono::seconds(30));
            end.repairs = seed.repairs;
            end.error = seed.error;
            record->Finish(record->Begin(start), end);
        }
    }

    std::unique_ptr<RecordPageModel> Page() {
        auto page = std::make_unique<RecordPageModel>(OpenFile(), window_.Poster(), kChina);
        page->Observe([this](RecordPageChange change) { changes_.push_back(change); });
        return page;
    }

    // Applies the filters and waits for the rows and the counts.
    void Apply(RecordPageModel& page) {
        page.Apply();
        ASSERT_TRUE(window_.PumpUntil([&] { return !page.Reading(); }));
    }

    std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    WindowThread window_;
    std::vector<RecordPageChange> changes_;
};

TEST_F(RecordPageModelTest, FiltersSelectTheRowsAndTheFooterFollowsThem) {
    Fill({std::begin(kSeeds), std::end(kSeeds)});
    auto page = Page();
    const LocalDay day16{2026, 12, 16};
    const struct {
        const char* name;
        RecordPageFilters filters;
        std::size_t rows;
        const char* footer;
    } cases[] = {
        {"everything",
         {},
         6,
         "筛选结果：共 6 次，完成 3，失败 2，已停止 1，未校验 0，中断 0，一次通过率 40.0%"},
        // Local days: 01:00 on the 16th is in, 00:30 on the 17th is out.
        {"the 16th",
         {day16, day16, {}, "", "", ""},
         5,
         "筛选结果：共 5 次，完成 2，失败 2，已停止 1，未校验 0，中断 0，一次通过率 25.0%"},
        {"failed on p1",
         {{}, {}, RecordOutcome::Failed, "p1", "", ""},
         1,
         "筛选结果：共 1 次，完成 0，失败 1，已停止 0，未校验 0，中断 0，一次通过率 0.0%"},
        {"an absent batch",
         {{}, {}, {}, "", "B9", ""},
         0,
         "筛选结果：共 0 次，完成 0，失败 0，已停止 0，未校验 0，中断 0，一次通过率 —"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->SetFilters(c.filters);
        Apply(*page);
        EXPECT_EQ(page->Rows().size(), c.rows);
        EXPECT_EQ(page->FooterText(), c.footer);
    }
}

TEST_F(RecordPageModelTest, RowsArriveAsEventsAPageAtATime) {
    std::vector<Seed> seeds(230, {"2026-12-16T01:05:00.000Z", "p1", "B1", RecordOutcome::Done});
    Fill(seeds);
    auto page = Page();
    page->Apply();
    // Nothing is read on the window thread: the rows come with the events.
    EXPECT_TRUE(page->Rows().empty());
    EXPECT_TRUE(page->Reading());
    EXPECT_FALSE(page->FetchMore());
    ASSERT_TRUE(window_.PumpUntil([&] { return !page->Reading(); }));
    EXPECT_EQ(page->Rows().size(), 200u);
    ASSERT_TRUE(page->CanFetchMore());
    ASSERT_TRUE(page->FetchMore());
    ASSERT_TRUE(window_.PumpUntil([&] { return !page->Reading(); }));
    EXPECT_EQ(page->Rows().size(), 230u);
    EXPECT_FALSE(page->CanFetchMore());
    // The rows and the counts end in either order, the next page after them.
    ASSERT_EQ(changes_.size(), 3u);
    const RecordPageChange firstEnds[] = {RecordPageChange::Rows, RecordPageChange::Counts};
    EXPECT_TRUE(std::is_permutation(changes_.begin(), changes_.begin() + 2, std::begin(firstEnds)));
    EXPECT_EQ(changes_[2], RecordPageChange::MoreRows);
}

// The operator changes a filter before the last query has ended: only the later one is shown.
TEST_F(RecordPageModelTest, ALaterApplyWinsOverAnEarlierOne) {
    Fill({std::begin(kSeeds), std::end(kSeeds)});
    auto page = Page();
    page->SetFilters({{}, {}, {}, "p2", "", ""});
    page->Apply();
    page->SetFilters({{}, {}, {}, "", "B1", ""});
    Apply(*page);
    ASSERT_EQ(page->Rows().size(), 1u);
    EXPECT_EQ(page->Rows()[0].batch, "B1");
    EXPECT_EQ(page->Counts()->attempts, 1);
    // Only the later query's ends are told, once each.
    ASSERT_EQ(changes_.size(), 2u);
    EXPECT_EQ(std::count(changes_.begin(), changes_.end(), RecordPageChange::Rows), 1);
    EXPECT_EQ(std::count(changes_.begin(), changes_.end(), RecordPageChange::Counts), 1);
}

TEST_F(RecordPageModelTest, ChartsYieldAndCausesOverTheFilter) {
    Fill({std::begin(kSeeds), std::end(kSeeds)});
    auto page = Page();
    Apply(*page);
    const RecordCharts& charts = page->Charts();
    EXPECT_EQ(charts.periods, (std::vector<std::string>{"2026-12-16 01:00", "2026-12-16 09:00",
                                                        "2026-12-16 10:00", "2026-12-17 00:00"}));
    ASSERT_EQ(charts.stacked.size(), std::size(kOutcomeStyles));
    ASSERT_EQ(kOutcomeStyles[0].outcome, RecordOutcome::Done);
    EXPECT_EQ(charts.stacked[0], (std::vector<std::int64_t>{1, 1, 0, 1}));
    // 09:00: a done module that needed a repair, a failure and a stop: the stop is left out.
    ASSERT_TRUE(charts.yield[1]);
    EXPECT_DOUBLE_EQ(*charts.yield[1], 0.0);
    EXPECT_DOUBLE_EQ(*charts.yield[0], 1.0);
    EXPECT_EQ(charts.causes,
              (std::vector<std::pair<std::string, std::int64_t>>{{"模块无应答", 2}}));
    EXPECT_EQ(
        page->YieldNote(),
        "一次通过率 = 未经修复即完成的模块 ÷ 未停止的尝试；已停止的 1 次由操作员停止，不计入");

    // Newest first; a failure's reason begins with its cause in Chinese; times are local.
    const RecordRow& failed = page->Rows()[1];
    EXPECT_EQ(page->Cell(failed, 0), "2026-12-16 10:10:00");
    EXPECT_EQ(page->Cell(failed, 9), "失败");
    EXPECT_EQ(page->Cell(failed, 13), "模块无应答：等待应答超时");
    EXPECT_EQ(page->Cell(failed, 17), "SN-p1");
    EXPECT_EQ(RecordPageModel::Columns()[17], "序列号");
}

// 原因 reads in Chinese whatever words a module's end was stored with; the record keeps them
// as they are (the command line and its JSON read them).
TEST_F(RecordPageModelTest, TheReasonColumnIsChinese) {
    const std::string busy = std::strerror(EBUSY), missing = std::strerror(ENOENT);
    const struct {
        RecordOutcome outcome;
        std::string stored;
        std::string shown;
    } cases[] = {
        {RecordOutcome::Failed, "timed out", "模块无应答：等待应答超时"},
        {RecordOutcome::Failed, "port busy: " + busy,
         "串口或线路故障：串口被占用：" + ChineseErrnoText(EBUSY)},
        {RecordOutcome::Failed, "no answer to the read at 0x002000: line lost",
         "回读无应答：模块没有回答地址 0x002000 处的读取：串口连接中断"},
        {RecordOutcome::Failed, "file not readable: b.wav: " + missing,
         "录音文件无法读取：无法读取文件 b.wav：" + ChineseErrnoText(ENOENT)},
        {RecordOutcome::Failed, "differs from the folder at 0x0014FF",
         "校验不符：地址 0x0014FF 处的数据与文件不符"},
        {RecordOutcome::Failed, "configuration block changed and not restored",
         "设置区被改动：模块设置被破坏，未能恢复"},
        {RecordOutcome::Failed, "no answer after an erase: the module was pulled?",
         "模块无应答：擦除后模块无应答：已拔出？"},
        {RecordOutcome::Failed,
         "line error rate about 1/1000: check wiring, ground and termination",
         "线路误码率过高：线路误码率约 1/1000，请检查接线、接地和终端电阻"},
        {RecordOutcome::Failed, "", "其他"},
        {RecordOutcome::Failed, "校验失败", "其他：校验失败"},
        {RecordOutcome::Unverified, "no answer: not read back", "模块无应答，未能读回校验"},
        {RecordOutcome::Done, "", ""},
    };
    auto page = Page();
    for (const auto& c : cases) {
        RecordRow row;
        row.outcome = c.outcome;
        row.error = c.stored;
        EXPECT_EQ(page->Cell(row, 13), c.shown) << c.stored;
    }
}

TEST_F(RecordPageModelTest, ExportsTheFilteredRowsInEitherForm) {
    Fill({std::begin(kSeeds), std::end(kSeeds)});
    auto page = Page();
    page->SetFilters({{}, {}, {}, "p2", "", ""});
    Apply(*page);
    const struct {
        CsvForm form;
        const char* header;
        const char* firstRow;  // oldest first
        const char* guarded;   // a batch a spreadsheet would take for a formula
    } cases[] = {
        {CsvForm::Machine, "\xEF\xBB\xBFid,started,ended,station,port,",
         ",2026-12-16T01:30:00.000Z,", ",'=B3,"},
        {CsvForm::Chinese, "\xEF\xBB\xBF开始时间,工位,端口,插座,操作员,批次,",
         "\r\n2026-12-16 "
         "09:30:00,bench-1,p2,A1,王工,B2,4,123456,完整,失败,,,,模块无应答：等待应答超时,",
         ",'=B3,"},
    };
    for (const auto& c : cases) {
        const auto path = folder_.Path() / "导出.csv";
        std::optional<FileResult> result;
        ASSERT_TRUE(page->Export(path, c.form, [&](const FileResult& r) { result = r; }));
        EXPECT_TRUE(page->FileBusy());
        EXPECT_FALSE(page->Export(path, c.form, {}));  // one at a time
        ASSERT_TRUE(window_.PumpUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(page->FileBusy());
        EXPECT_TRUE(result->ok) << result->message;
        EXPECT_EQ(result->message.rfind("已导出 3 条记录到 ", 0), 0u) << result->message;
        const std::string text = Read(path);
        EXPECT_EQ(text.rfind(c.header, 0), 0u) << text;
        EXPECT_LT(text.find(c.firstRow), text.find("\r\n", text.find("\r\n") + 2)) << text;
        EXPECT_NE(text.find(c.guarded), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    }
    std::optional<FileResult> failed;
    const auto missing = folder_.Path() / "无" / "x.csv";
    ASSERT_TRUE(page->Export(missing, CsvForm::Machine, [&](const FileResult& r) { failed = r; }));
    ASSERT_TRUE(window_.PumpUntil([&] { return failed.has_value(); }));
    EXPECT_FALSE(failed->ok);
    EXPECT_EQ(failed->message.rfind("导出失败：", 0), 0u) << failed->message;
    EXPECT_NE(failed->message.find("No such file or directory"), std::string::npos);
}

TEST_F(RecordPageModelTest, TheReportCoversTheFilterAndSaysWhich) {
    Fill({std::begin(kSeeds), std::end(kSeeds)});
    auto page = Page();
    page->SetFilters({LocalDay{2026, 12, 16}, {}, RecordOutcome::Failed, "", "B2", ""});
    EXPECT_EQ(page->FilterText(), "筛选：日期 2026-12-16 起，结果 失败，批次 B2");
    const auto path = folder_.Path() / "生产报表.html";
    std::optional<FileResult> result;
    ASSERT_TRUE(page->WriteReport(path, [&](const FileResult& r) { result = r; }));
    ASSERT_TRUE(window_.PumpUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok) << result->message;
    EXPECT_EQ(result->path, path);
    const std::string html = Read(path);
    EXPECT_NE(html.find("筛选：日期 2026-12-16 起，结果 失败，批次 B2"), std::string::npos);
    EXPECT_NE(html.find("共 2 次尝试"), std::string::npos);
}

// A record that cannot be read: every query fails with the store's reason.
class UnreadableRecord : public ProductionRecord {
  public:
    RecordId Begin(const AttemptStart&) override { return 0; }
    bool Finish(RecordId, const AttemptEnd&) override { return false; }
    void OnSaveFailure(std::function<void(const std::string&)>) override {}
    std::optional<std::string> TakeSaveFailure() override { return std::nullopt; }
    void OnHeldLocally(std::function<void(const std::string&)>) override {}
    std::optional<RecordId> ListedId(RecordId, std::chrono::milliseconds) override {
        return std::nullopt;
    }
    bool Each(const RecordFilter&, const std::function<bool(const RecordRow&)>&,
              std::string& error) override {
        error = "database disk image is malformed";
        return false;
    }
    bool Page(const RecordFilter&, bool, int, RecordCursor&, std::vector<RecordRow>&,
              std::string& error) override {
        error = "database disk image is malformed";
        return false;
    }
    bool Summarize(const RecordFilter&, RecordGrouping, RecordSummary&,
                   std::string& error) override {
        error = "database disk image is malformed";
        return false;
    }
    int SendQueued(std::string&) override { return 0; }
    bool CreateViews(std::string&) override { return false; }
    std::string Describe() const override { return "unreadable"; }
};

// The page and its count both fail: the window is told once (one box), and again after the
// next 查询.
TEST_F(RecordPageModelTest, APageAndItsCountFailingAreToldOnce) {
    RecordPageModel page(std::make_unique<UnreadableRecord>(), window_.Poster(), kChina);
    page.Observe([this](RecordPageChange change) { changes_.push_back(change); });
    for (int apply = 1; apply <= 2; ++apply) {
        Apply(page);
        EXPECT_EQ(std::count(changes_.begin(), changes_.end(), RecordPageChange::ReadFailed),
                  apply);
        EXPECT_EQ(page.ReadError(), "生产记录无法读取：database disk image is malformed");
        EXPECT_TRUE(page.Rows().empty());
        EXPECT_EQ(page.FooterText(), "");
    }
}

// Closing the page while it still counts neither waits for the count nor runs its end.
TEST_F(RecordPageModelTest, ClosingWhileReadingDeliversNothing) {
    Fill({std::begin(kSeeds), std::end(kSeeds)});
    auto page = Page();
    page->Apply();
    page.reset();
    window_.RunPending();
    EXPECT_TRUE(changes_.empty());
}

}  // namespace
}  // namespace pellrun::ui
