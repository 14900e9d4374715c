// The window's download front as its model holds it: a pass's events to the list's cells, the
// handshake label and the row being written, and what each module's end tells.
#include "ui/download_front_model.h"

#include <gtest/gtest.h>

namespace {

using namespace pellrun;
using namespace pellrun::ui;

TEST(DownloadFrontModelTest, APassShowsItsRowsAndItsReadBackAsPercentages) {
    DownloadFrontModel model;
    std::vector<std::pair<FrontChange, int>> notices;
    model.Observe([&](FrontChange change, int row) { notices.emplace_back(change, row); });
    model.SetRowCount(2);
    model.PhaseChanged(StationPhase::WaitingForModule);
    EXPECT_EQ(model.Label(), "正在握手，等待硬件连接...");
    model.ModuleStarted();
    model.PhaseChanged(StationPhase::Writing);
    EXPECT_EQ(model.Label(), "");
    model.RowStarted(1);
    EXPECT_EQ(model.Selection(), 1);
    model.RowProgress(1, 37, 100);
    EXPECT_EQ(model.Cell(1), "37 %");
    EXPECT_EQ(model.Cell(0), "0%");
    model.RowEnded(1);
    EXPECT_EQ(model.Selection(), -1);

    // 36 s of read-back is not a static "正在校验...": it counts as the rows do.
    model.PhaseChanged(StationPhase::Verifying);
    EXPECT_EQ(model.Label(), "正在校验...");
    model.VerifyProgress(0, 800);
    EXPECT_EQ(model.Label(), "正在校验... 0%");
    model.VerifyProgress(300, 800);
    EXPECT_EQ(model.Label(), "正在校验... 37%");
    model.PhaseChanged(StationPhase::Rechecking);
    model.VerifyProgress(800, 800);
    EXPECT_EQ(model.Label(), "正在复查... 100%");
    model.PhaseChanged(StationPhase::Writing);
    model.VerifyProgress(10, 800);  // a read outside a read-back phase names no percentage
    EXPECT_EQ(model.Label(), "");

    // The next pass starts every row from "0%".
    model.PhaseChanged(StationPhase::Connecting);
    EXPECT_EQ(model.Cell(1), "0%");
    EXPECT_EQ(notices.back(), std::make_pair(FrontChange::AllCells, -1));
    model.RowProgress(7, 1, 1);  // a row the list no longer has: nothing
}

TEST(DownloadFrontModelTest, EachEndCountsOrTellsOnce) {
    DownloadFrontModel model;
    model.SetRowCount(3);
    ModuleEnd done;
    done.outcome = ModuleOutcome::Done;
    ModuleEnd silent;
    silent.outcome = ModuleOutcome::Unverified;
    ModuleEnd differs;
    differs.outcome = ModuleOutcome::Failed;
    differs.failure = FailureKind::Verification;
    differs.firstDifference = 0x2000;
    differs.recording = 2;
    differs.file = "b.wav";
    ModuleEnd stopped;

    const ModuleEndView doneView = model.ModuleEnded(done);
    EXPECT_TRUE(doneView.counts);
    EXPECT_FALSE(doneView.notice);
    // Its completion prompt says it never answered: no box before it.
    const ModuleEndView silentView = model.ModuleEnded(silent);
    EXPECT_FALSE(silentView.counts || silentView.notice);
    EXPECT_EQ(model.LastEnd().outcome, ModuleOutcome::Unverified);

    const ModuleEndView failed = model.ModuleEnded(differs);
    EXPECT_FALSE(failed.counts);
    ASSERT_TRUE(failed.notice);
    EXPECT_EQ(failed.notice->severity, Severity::Error);
    EXPECT_EQ(failed.notice->text, "校验失败：地址 0x002000 处的数据与文件不符（第 2 段，b.wav）");
    EXPECT_EQ(model.Cell(1), "失败");
    EXPECT_TRUE(model.CellFailed(1));
    EXPECT_FALSE(model.CellFailed(0));

    const ModuleEndView stop = model.ModuleEnded(stopped);
    ASSERT_TRUE(stop.notice);
    EXPECT_EQ(stop.notice->text, "下载已停止，本模块未完成");
    EXPECT_EQ(stop.notice->severity, Severity::Information);

    model.PhaseChanged(StationPhase::Connecting);
    EXPECT_FALSE(model.CellFailed(1));  // a new pass, a new module
}

// The completion prompt speaks of the last end; only 继续下载 goes on, and once the window is
// going away nothing is asked and an answer still open finishes the run.
TEST(DownloadFrontModelTest, TheQuestionsOfARunAndWhatTheirAnswersDo) {
    DownloadFrontModel model;
    ModuleEnd done;
    done.outcome = ModuleOutcome::Done;
    done.verified = VerifyMode::Full;
    (void)model.ModuleEnded(done);
    std::optional<CompletionPromptModel> prompt = model.CompletionPrompt(3);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->Headline(), "恭喜你，下载完成!");
    EXPECT_EQ(prompt->Count(), 3);
    EXPECT_FALSE(model.GoesOn(*prompt));  // not answered yet
    prompt->Choose(false);
    EXPECT_FALSE(model.GoesOn(*prompt));
    prompt->Choose(true);
    EXPECT_TRUE(model.GoesOn(*prompt));
    EXPECT_EQ(model.HeldModuleQuestion(),
              std::optional<std::string>(TextOf(Text::RewriteHeldModule)));

    model.Shutdown();
    EXPECT_FALSE(model.GoesOn(*prompt));  // answered 继续下载 as the window went away
    EXPECT_FALSE(model.CompletionPrompt(3));
    EXPECT_FALSE(model.HeldModuleQuestion());
}

}  // namespace
