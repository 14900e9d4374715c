// 模块内容's presses run against the virtual module over a real pty, as a view forwards them: the
// table read, a recording played on the module and previewed on the PC, the export, the
// comparison with a folder (and its question about refused files), a line held by a download,
// and a stopped read.
#include "ui/module_contents_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/download/file_table.h"
#include "core/download/flash_image.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/link/serial_port.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"
#include "tests/ui/window_thread.h"

namespace {

using namespace pellrun;
using namespace pellrun::ui;
using Bytes = std::vector<std::uint8_t>;

// A view that records what the run asks of it.
class RecordingView : public ContentsView {
  public:
    void Redraw(bool rows) override { rowsRedrawn += rows ? 1 : 0; }
    void ShowProgress(int percent) override { lastPercent = percent; }
    void Tell(const Notice& notice) override { told.push_back(notice.text); }
    bool Ask(const std::string& question) override {
        asked.push_back(question);
        return answer;
    }
    PlayStart Play(const std::filesystem::path& file) override {
        played.push_back(file);
        return start;
    }
    void StopPlaying() override { ++stops; }
    void Ended() override { ++ended; }

    int rowsRedrawn = 0;
    int lastPercent = -1;
    std::vector<std::string> told;
    std::vector<std::string> asked;
    bool answer = false;
    std::vector<std::filesystem::path> played;
    PlayStart start{true, {}};
    int stops = 0;
    int ended = 0;
};

class ModuleContentsRunTest : public ::testing::Test {
  protected:
    void Start(std::vector<zelmo::Fault> faults = {}) {
        module_ = pellrun::testing::StartStrictModule(std::move(faults));
        ASSERT_TRUE(module_);
        ASSERT_TRUE(port_.OpenComPort(module_->PortPath(), 115200));
    }
    void TearDown() override {
        port_.CloseComPort();
        if (module_) {
            EXPECT_TRUE(module_->Violations().empty());
        }
    }
    // A file table of recordings with the given bounds, 8-bit, and a pattern in each.
    void WriteRecordings(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& bounds) {
        const Record header = HeaderRecord(static_cast<int>(bounds.size()));
        Bytes table;
        for (const Record& r : {header, header})
            table.insert(table.end(), r.begin(), r.end());
        std::uint8_t seed = 1;
        for (const auto& [start, end] : bounds) {
            const Record entry = EntryRecord(0, start, end);
            for (const Record& r : {entry, entry})
                table.insert(table.end(), r.begin(), r.end());
            module_->WriteFlash(start, pellrun::testing::PatternAudio(end - start, seed++));
        }
        module_->WriteFlash(0x1000, table);
    }
    // Starts a press and runs the window's events until its read has ended.
    bool RunsToItsEnd(bool started) {
        if (!started) return false;
        const int before = view_.ended;
        return window_.PumpUntil([&] { return view_.ended > before; });
    }

    std::unique_ptr<zelmo::VirtualModule> module_;
    SerialPort port_;
    pellrun::ui::testing::WindowThread window_;
    ModuleController controller_{port_, window_.Poster()};
    RecordingView view_;
};

TEST_F(ModuleContentsRunTest, ReadsTheTablePlaysOnTheModuleAndPreviewsOnThePc) {
    Start();
    WriteRecordings({{0x1080, 0x1180}, {0x1200, 0x1280}});
    ModuleContentsRun run(controller_, 1, view_, true);
    EXPECT_FALSE(run.PlayOnModule(1));  // nothing read yet: nothing to play

    ASSERT_TRUE(run.ReadTable());
    EXPECT_TRUE(run.Busy());
    EXPECT_TRUE(run.Buttons(1).stop);
    EXPECT_FALSE(run.ReadTable());  // one read at a time
    ASSERT_TRUE(window_.PumpUntil([&] { return view_.ended == 1; }));
    EXPECT_FALSE(run.Busy());
    ASSERT_EQ(run.Model().Rows().size(), 2u);
    EXPECT_EQ(run.Model().Status(), "共 2 段录音");
    EXPECT_EQ(view_.rowsRedrawn, 1);
    EXPECT_EQ(view_.lastPercent, 100);

    ASSERT_TRUE(RunsToItsEnd(run.PlayOnModule(2)));
    pellrun::testing::Settle(*module_);
    EXPECT_EQ(module_->PlayedSegments(), std::vector<int>{2});
    EXPECT_EQ(run.Model().Status().rfind("第 2 段：发送 01 06 00 04 00 02 49 CA", 0), 0u)
        << run.Model().Status();

    // 试听 reads the recording into a WAV file the view plays; 停止 ends the playback.
    ASSERT_TRUE(RunsToItsEnd(run.Preview(1)));
    ASSERT_EQ(view_.played.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(view_.played[0]), 44u + 0x100);
    EXPECT_EQ(run.Model().Status(), "正在试听第 1 段");
    EXPECT_TRUE(run.Previewing());
    EXPECT_TRUE(run.Buttons(0).stop);
    run.Stop();
    EXPECT_EQ(view_.stops, 1);
    EXPECT_EQ(run.Model().Status(), "试听已停止");
    EXPECT_FALSE(run.Buttons(0).stop);
    run.PlaybackEnded(false, {});  // the player's late notice changes nothing
    EXPECT_EQ(run.Model().Status(), "试听已停止");

    // A player that cannot start says why; one that plays to its end says so.
    view_.start = {false, "没有可用的音频输出设备"};
    ASSERT_TRUE(RunsToItsEnd(run.Preview(2)));
    EXPECT_EQ(run.Model().Status(), "没有可用的音频输出设备");
    EXPECT_FALSE(run.Previewing());
    view_.start = {true, {}};
    ASSERT_TRUE(RunsToItsEnd(run.Preview(2)));
    run.PlaybackEnded(false, {});
    EXPECT_EQ(run.Model().Status(), "试听结束");

    const std::filesystem::path previews = view_.played[0].parent_path();
    {
        ModuleContentsRun silent(controller_, 1, view_, false);  // no player: no 试听
        ASSERT_TRUE(RunsToItsEnd(silent.ReadTable()));
        EXPECT_FALSE(silent.Buttons(1).preview);
        EXPECT_FALSE(silent.Preview(1));
    }
    EXPECT_TRUE(std::filesystem::exists(previews));
    EXPECT_TRUE(view_.told.empty());
}

TEST_F(ModuleContentsRunTest, ThePreviewFilesGoWithTheRun) {
    Start();
    WriteRecordings({{0x1080, 0x1180}});
    std::filesystem::path previews;
    {
        ModuleContentsRun run(controller_, 1, view_, true);
        ASSERT_TRUE(RunsToItsEnd(run.ReadTable()));
        ASSERT_TRUE(RunsToItsEnd(run.Preview(1)));
        ASSERT_EQ(view_.played.size(), 1u);
        previews = view_.played[0].parent_path();
        EXPECT_TRUE(std::filesystem::exists(previews));
    }
    EXPECT_FALSE(std::filesystem::exists(previews));
}

TEST_F(ModuleContentsRunTest, ExportsEveryRecording) {
    Start();
    WriteRecordings({{0x1080, 0x1180}, {0x1200, 0x1280}});
    pellrun::testing::TempFolder out;
    ModuleContentsRun run(controller_, 1, view_, true);
    ASSERT_TRUE(RunsToItsEnd(run.ReadTable()));
    ASSERT_TRUE(RunsToItsEnd(run.Export(out.Path())));
    EXPECT_EQ(std::filesystem::file_size(out.Path() / "001.wav"), 44u + 0x100);
    EXPECT_EQ(std::filesystem::file_size(out.Path() / "002.wav"), 44u + 0x80);
    EXPECT_EQ(run.Model().Status(), "已导出 2 段录音到 " + out.Path().string());
}

// A folder of two recordings and the module holding what a download of it writes.
TEST_F(ModuleContentsRunTest, ComparesWithAFolderAndAsksAboutFilesADownloadSkips) {
    Start();
    pellrun::testing::TempFolder folder;
    for (const auto& [name, size] :
         std::vector<std::pair<std::string, std::size_t>>{{"a.wav", 0x100}, {"b.wav", 0x900}}) {
        pellrun::testing::WavLayout wav;
        wav.audio = pellrun::testing::PatternAudio(size, static_cast<std::uint8_t>(size));
        folder.Write(name, pellrun::testing::WavBytes(wav));
    }
    const LayoutPlan plan = PlanLayout(ScanFolder(folder.Path()));
    const FlashImage image = BuildFlashImage(plan);
    ASSERT_TRUE(image.ok()) << image.error;
    module_->WriteFlash(
        0x1000, Bytes(image.bytes.begin() + 0x1000, image.bytes.begin() + plan.rows.back().end));
    ModuleContentsRun run(controller_, 1, view_, true);
    ASSERT_TRUE(RunsToItsEnd(run.ReadTable()));

    ASSERT_TRUE(RunsToItsEnd(run.Compare(folder.Path())));
    EXPECT_EQ(view_.told, std::vector<std::string>{"模块与文件夹一致"});
    EXPECT_TRUE(run.Model().ComparedShown());
    EXPECT_EQ(run.Model().Rows()[1].cells[kCompared], "一致");
    EXPECT_EQ(view_.rowsRedrawn, 2);

    const std::uint32_t changed = plan.rows[1].start + 0x123;
    module_->WriteFlash(changed, {static_cast<std::uint8_t>(~module_->FlashAt(changed, 1)[0])});
    ASSERT_TRUE(RunsToItsEnd(run.Compare(folder.Path())));
    ASSERT_EQ(view_.told.size(), 2u);
    EXPECT_EQ(view_.told[1], run.Model().Status());
    EXPECT_EQ(run.Model().Rows()[1].cells[kCompared], "不同");

    // A file a download refuses: asked first; Cancel sends nothing.
    folder.Write("notes.txt", Bytes{'h', 'i'});
    pellrun::testing::Settle(*module_);
    const std::size_t framesBefore = pellrun::testing::FramesIn(*module_);
    EXPECT_FALSE(run.Compare(folder.Path()));
    ASSERT_EQ(view_.asked.size(), 1u);
    EXPECT_NE(view_.asked[0].find("notes.txt"), std::string::npos);
    EXPECT_FALSE(run.Busy());
    pellrun::testing::Settle(*module_);
    EXPECT_EQ(pellrun::testing::FramesIn(*module_), framesBefore);
    view_.answer = true;
    ASSERT_TRUE(RunsToItsEnd(run.Compare(folder.Path())));
    EXPECT_EQ(view_.asked.size(), 2u);
    EXPECT_NE(run.Model().Status().find("（文件表）"), std::string::npos) << run.Model().Status();

    // A folder with nothing to download is refused before any read.
    pellrun::testing::TempFolder empty;
    EXPECT_FALSE(run.Compare(empty.Path()));
    EXPECT_EQ(view_.told.size(), 4u);
}

TEST_F(ModuleContentsRunTest, ALineHeldByADownloadIsToldAndNothingSent) {
    Start();
    ModuleContentsRun run(controller_, 1, view_, true);
    {
        auto download = port_.LockExchange();
        ASSERT_TRUE(RunsToItsEnd(run.ReadTable()));
    }
    EXPECT_EQ(view_.told, std::vector<std::string>{"正在下载，请先停止下载"});
    EXPECT_EQ(pellrun::testing::FramesIn(*module_), 0u);
    EXPECT_FALSE(run.Busy());
}

TEST_F(ModuleContentsRunTest, StopEndsALongReadAndAClosedDialogHearsNothing) {
    Start();
    WriteRecordings({{0x1080, 0x400000}});
    pellrun::testing::TempFolder out;
    {
        ModuleContentsRun run(controller_, 1, view_, true);
        ASSERT_TRUE(RunsToItsEnd(run.ReadTable()));
        ASSERT_TRUE(run.Export(out.Path()));
        ASSERT_TRUE(window_.PumpUntil([&] { return view_.lastPercent > 0; }));
        run.Stop();
        ASSERT_TRUE(window_.PumpUntil([&] { return view_.ended == 2; }));
        EXPECT_EQ(run.Model().Status(), "读取已停止");
        EXPECT_FALSE(std::filesystem::exists(out.Path() / "001.wav"));

        // Closed while a read runs: the read stops and its end reaches no one.
        ASSERT_TRUE(run.Export(out.Path()));
    }
    ASSERT_TRUE(window_.PumpUntil([&] { return !controller_.Busy(); }));
    window_.RunPending();
    EXPECT_EQ(view_.ended, 2);
}

}  // namespace
