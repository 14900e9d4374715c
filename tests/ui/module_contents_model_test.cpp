// 模块内容 as its model holds it: the rows of a table read back, the buttons, the comparison's
// column and the status line of each read's end.
#include "ui/module_contents_model.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/link/os_reason_zh.h"

namespace {

using namespace pellrun;
using namespace pellrun::ui;

TableEntry Entry(int number, std::uint32_t start, std::uint32_t end) {
    TableEntry entry;
    entry.number = number;
    entry.formatCode = 0;
    entry.start = start;
    entry.end = end;
    entry.copiesAgree = true;
    entry.checkOk = true;
    return entry;
}

TableRead ReadOf(std::vector<TableEntry> entries) {
    TableRead read;
    read.table.headerOk = true;
    read.table.count = static_cast<int>(entries.size());
    read.table.entries = std::move(entries);
    return read;
}

TEST(ModuleContentsModelTest, TheRowsOfATableAndWhatMayBePressed) {
    TableEntry erased;
    erased.number = 2;
    erased.erased = true;
    ModuleContentsModel model;
    EXPECT_FALSE(model.Buttons(0, false, false).exportAll);  // nothing read yet
    model.ShowTableRead(ReadOf({Entry(1, 0x1080, 0x1180), erased}));
    ASSERT_EQ(model.Rows().size(), 2u);
    const ContentsRow& first = model.Rows()[0];
    EXPECT_EQ(first.cells[kNumber], "1");
    EXPECT_EQ(first.cells[kFormat], "11025 Hz 8 位");
    EXPECT_EQ(first.cells[kStart], "0x001080");
    EXPECT_EQ(first.cells[kEnd], "0x001180");
    EXPECT_EQ(first.cells[kSeconds], "0.02");
    EXPECT_EQ(first.cells[kCheck], "正确");
    EXPECT_EQ(model.Rows()[1].cells[kFormat], "");  // an erased entry shows only its state
    EXPECT_EQ(model.Rows()[1].cells[kCheck], "空");
    EXPECT_EQ(model.Status(), "共 2 段录音，其中 1 段为空或已损坏");
    EXPECT_FALSE(model.ComparedShown());

    struct Case {
        int selected;
        bool busy, previewing;
        bool play, exportAll, compare, stop;
    };
    const Case cases[] = {
        {1, false, false, true, true, true, false},
        {2, false, false, false, true, true, false},  // the erased one plays nothing
        {0, false, false, false, true, true, false},
        {1, true, false, false, false, false, true},  // a read runs: only 停止
        {1, false, true, true, true, true, true},     // the PC plays: 停止 ends it
    };
    for (const Case& c : cases) {
        const ContentsButtons buttons = model.Buttons(c.selected, c.busy, c.previewing);
        EXPECT_EQ(buttons.playOnModule, c.play) << c.selected << c.busy << c.previewing;
        EXPECT_EQ(buttons.preview, c.play);
        EXPECT_EQ(buttons.exportAll, c.exportAll);
        EXPECT_EQ(buttons.compare, c.compare);
        EXPECT_EQ(buttons.stop, c.stop);
    }
}

TEST(ModuleContentsModelTest, AnEmptyOrBrokenTableHasNoRows) {
    ModuleContentsModel model;
    TableRead erased;
    erased.table.headerErased = true;
    model.ShowTableRead(erased);
    EXPECT_EQ(model.Status(), "模块中没有录音（文件表为空）");
    model.ShowTableRead(TableRead{});
    EXPECT_EQ(model.Status(), "文件表已损坏");
    EXPECT_TRUE(model.Rows().empty());
}

TEST(ModuleContentsModelTest, AFailedReadSaysWhatToCheck) {
    struct Case {
        LinkError error;
        const char* says;
    };
    const Case cases[] = {
        {LinkError::TimedOut, "模块无应答。请检查串口是否选对、接线是否牢靠、模块是否上电"},
        {LinkError::Garbled, "低速"},
        {LinkError::LineLost, "串口无法使用"},
        {LinkError::WriteFailed, "适配器是否插好"},
    };
    for (const Case& c : cases) {
        const std::string text = ContentsReadFailureText(LinkResult::Fail(c.error), 0x1000);
        EXPECT_EQ(text.rfind("读取失败（地址 0x001000）：", 0), 0u) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    EXPECT_EQ(ContentsReadFailureText(LinkResult::Fail(LinkError::Stopped), 0x2000), "读取已停止");

    // A failed read keeps the table shown before it.
    ModuleContentsModel model;
    model.ShowTableRead(ReadOf({Entry(1, 0x1080, 0x1180)}));
    TableRead failed;
    failed.link = LinkResult::Fail(LinkError::TimedOut);
    failed.failedAddress = 0x1000;
    model.ShowTableRead(failed);
    EXPECT_EQ(model.Rows().size(), 1u);
    EXPECT_EQ(model.Status().rfind("读取失败", 0), 0u);
}

// Two recordings in one sector and a third alone in the next: a difference in the shared sector
// may be either's, one in a sector of its own is that recording's.
TEST(ModuleContentsModelTest, TheComparisonNamesEachRowsShare) {
    LayoutPlan plan;
    const std::uint32_t bounds[][2] = {{0x1080, 0x1800}, {0x1800, 0x2000}, {0x2000, 0x2800}};
    for (int i = 0; i < 3; ++i) {
        PlannedRow row;
        row.number = i + 1;
        row.verdict = Verdict::Accepted;
        row.start = bounds[i][0];
        row.end = bounds[i][1];
        plan.rows.push_back(row);
    }
    ModuleContentsModel model;
    model.ShowTableRead(ReadOf({Entry(1, 0x1080, 0x1800), Entry(2, 0x1800, 0x2000),
                                Entry(3, 0x2000, 0x2800), Entry(4, 0x2800, 0x2900)}));

    FolderComparison same;
    EXPECT_EQ(model.ShowComparison(plan, same), ContentsNotice::Information);
    EXPECT_EQ(model.Status(), "模块与文件夹一致");
    EXPECT_TRUE(model.ComparedShown());
    EXPECT_EQ(model.Rows()[3].cells[kCompared], "文件夹中没有");

    FolderComparison differs;
    differs.verify.comparison.differs = true;
    differs.verify.comparison.firstDifference = 0x1900;
    differs.verify.comparison.sectors = {0x1000};
    differs.recording = 2;
    differs.owner = "b.wav";
    EXPECT_EQ(model.ShowComparison(plan, differs), ContentsNotice::Warning);
    EXPECT_EQ(model.Status(),
              "模块与文件夹不一致：地址 0x001900 处的数据与文件不符（第 2 段，b.wav）");
    EXPECT_EQ(model.Rows()[0].cells[kCompared], "可能不同");
    EXPECT_EQ(model.Rows()[1].cells[kCompared], "不同");
    EXPECT_EQ(model.Rows()[2].cells[kCompared], "一致");

    FolderComparison unread;
    unread.verify.link = LinkResult::Fail(LinkError::TimedOut);
    EXPECT_EQ(model.ShowComparison(plan, unread), ContentsNotice::None);
    EXPECT_FALSE(model.ComparedShown());

    FolderComparison fileGone;
    fileGone.file = "b.wav";
    fileGone.fileError = std::strerror(ENOENT);
    EXPECT_EQ(model.ShowComparison(plan, fileGone), ContentsNotice::None);
    EXPECT_FALSE(model.ComparedShown());
    EXPECT_EQ(model.Status(),
              "比较失败：无法读取文件 b.wav：" + ChineseOsReasons(fileGone.fileError));
}

}  // namespace
