// 转换格式 as its model holds it: the lines per file in the operator's words, the progress, and
// the main window's part around the dialog.
#include "ui/convert_model.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/download/recording_reader.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace pellrun;
using namespace pellrun::ui;
using audio::ConvertOutcome;

audio::ConvertResult Result(const char* source, ConvertOutcome outcome, std::string reason = {}) {
    audio::ConvertResult result;
    result.source = std::filesystem::path("/in") / source;
    result.output = std::filesystem::path("/out") / source;
    result.output.replace_extension(".wav");
    result.outcome = outcome;
    result.reason = std::move(reason);
    result.formatCode = kFormat11k16Bit;
    result.seconds = 1.5;
    return result;
}

TEST(ConvertModelTest, EachOutcomeHasItsLineWithNoEnglishLeft) {
    audio::ConvertResult large = Result("long.flac", ConvertOutcome::Converted);
    large.tooLargeForModule = true;
    struct Case {
        audio::ConvertResult result;
        const char* line;
    };
    const Case cases[] = {
        {Result("a.mp3", ConvertOutcome::Converted), "a.mp3 → a.wav：11025 Hz 16 位，1.50 秒"},
        {large,
         "long.flac → long.wav：11025 Hz 16 位，1.50 秒。注意：单独下载也超出模块的容量（8 MB）"},
        {Result("b.wav", ConvertOutcome::Copied),
         "b.wav：格式可以下载，原样复制为 b.wav（11025 Hz 16 位，1.50 秒）"},
        // The decoder says a file it cannot open "does not exist", though it is there.
        {Result("c.txt", ConvertOutcome::Unreadable,
                "无法解码（File does not exist or is not a regular file.）"),
         "c.txt：不能转换（无法解码（无法作为音频文件打开））"},
        {Result("d.ogg", ConvertOutcome::Unreadable, "无法解码（Format not recognised.）"),
         "d.ogg：不能转换（无法解码（不是可识别的音频格式））"},
        // A codec the build lacks, as on Windows for FLAC, Ogg and MP3.
        {Result("f.flac", ConvertOutcome::Unreadable,
                "无法解码（File contains data in an unimplemented format.）"),
         "f.flac：不能转换（无法解码（本程序不能读取这种音频格式））"},
        {Result("e.mp3", ConvertOutcome::Failed, "无法写入 e.wav（No space left on device）"),
         "e.mp3：没有写入（无法写入 e.wav（设备上没有空间））"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertResultLine(c.result), c.line);
}

TEST(ConvertModelTest, ChoicesHoldUntilStartAndTheEndCountsWhatIsReady) {
    ConvertModel model({"/in/a.mp3", "/in/b.mp3"}, "/out");
    EXPECT_EQ(model.TargetText(), "转换到：/out");
    EXPECT_EQ(model.CurrentText(), "共 2 个文件");
    EXPECT_EQ(model.Options().formatCode, audio::kChooseFormat);
    model.ChooseFormat(4);
    model.SetNormalize(true);
    model.ChooseFormat(9);  // no such item: the choice stays
    EXPECT_EQ(model.Options().formatCode, kFormat11k4Bit);
    EXPECT_TRUE(model.Options().normalize);

    ASSERT_TRUE(model.Start());
    EXPECT_FALSE(model.Start());
    EXPECT_FALSE(model.MayClose());
    model.ChooseFormat(1);  // nothing changes under a run
    EXPECT_EQ(model.Options().formatCode, kFormat11k4Bit);
    model.ShowProgress({1, 2, 0.5});
    EXPECT_EQ(model.CurrentText(), "正在转换 2/2：b.mp3");
    EXPECT_EQ(model.Permille(), 750);

    model.Finish({Result("a.mp3", ConvertOutcome::Converted),
                  Result("b.mp3", ConvertOutcome::Unreadable, "x")});
    EXPECT_EQ(model.ReadyCount(), 1);
    EXPECT_EQ(model.Lines().size(), 2u);
    EXPECT_EQ(model.CurrentText(), "完成：1 个文件可以下载，1 个没有转换");
    EXPECT_EQ(model.Permille(), 1000);
    EXPECT_TRUE(model.MayClose());
    EXPECT_FALSE(model.Start());  // once
}

TEST(ConvertModelTest, MovedNumbersNameEachRecordingThatChangedItsNumber) {
    // Before: 1 a.mp3 (converted to a.wav), 2 b.bin (unreadable), 3 c.wav (copied).
    LayoutPlan before;
    const char* names[] = {"a.mp3", "b.bin", "c.wav"};
    for (int i = 0; i < 3; ++i) {
        PlannedRow row;
        row.file.path = std::filesystem::path("/in") / names[i];
        row.file.name = names[i];
        row.number = i + 1;
        row.verdict = i == 1 ? Verdict::Unreadable : Verdict::Refused;
        before.rows.push_back(row);
    }
    EXPECT_EQ(ConvertSources(before).size(), 2u);  // the unreadable row is not tried
    const std::vector<audio::ConvertResult> outcomes = {Result("a.mp3", ConvertOutcome::Converted),
                                                        Result("c.wav", ConvertOutcome::Copied)};
    std::vector<ListedFile> after(2);
    after[0].path = "/out/a.wav";
    after[1].path = "/out/c.wav";
    EXPECT_EQ(MovedNumbersText(before, outcomes, after),
              "注意：新文件夹中以下录音的编号与原来不同：\nc.wav：3 → 2");
    after.insert(after.begin() + 1, ListedFile{"/out/b.wav", "b.wav", 10});  // fills the gap
    EXPECT_EQ(MovedNumbersText(before, outcomes, after), std::nullopt);
}

TEST(ConvertModelTest, TheRecordingFolderIsKnownUnderAnotherName) {
    pellrun::testing::TempFolder folder;
    const std::filesystem::path real = folder.Path() / "rec";
    const std::filesystem::path other = folder.Path() / "other";
    std::filesystem::create_directory(real);
    std::filesystem::create_directory(other);
    std::error_code noLinks;  // wine has no directory links; the other names are checked there too
    std::filesystem::create_directory_symlink(real, folder.Path() / "link", noLinks);
    if (!noLinks) {
        EXPECT_TRUE(IsRecordingFolder(folder.Path() / "link", real));
    }
    EXPECT_TRUE(IsRecordingFolder(real / ".", real));
    EXPECT_FALSE(IsRecordingFolder(other, real));
    EXPECT_FALSE(IsRecordingFolder(folder.Path() / "missing", real));
    EXPECT_FALSE(IsRecordingFolder(other, {}));  // no recording folder yet
}

// Files from other folders join the rows; one listed already, or one inside the output folder,
// does not. The chooser goes on where the files came from; once it runs, nothing is added.
TEST(ConvertModelTest, FilesFromAnyFolderJoinUntilTheRunStarts) {
    pellrun::testing::TempFolder root;
    const std::filesystem::path recordings = root.Path() / "录音", elsewhere = root.Path() / "下载",
                                output = root.Path() / "out";
    for (const auto& folder : {recordings, elsewhere, output})
        std::filesystem::create_directory(folder);
    for (const auto& file :
         {recordings / "a.mp3", elsewhere / "b.flac", elsewhere / "c.wav", output / "d.mp3"})
        std::ofstream(file) << "x";

    ConvertModel empty({}, output, recordings);
    EXPECT_FALSE(empty.MayStart());
    EXPECT_FALSE(empty.Start());
    EXPECT_EQ(empty.PickFolder(), recordings);

    ConvertModel model({recordings / "a.mp3"}, output, recordings);
    model.AddSources(
        {elsewhere / "b.flac", recordings / "." / "a.mp3", output / "d.mp3", elsewhere / "c.wav"});
    EXPECT_EQ(model.Sources(),
              (std::vector<std::filesystem::path>{recordings / "a.mp3", elsewhere / "b.flac",
                                                  elsewhere / "c.wav"}));
    EXPECT_EQ(model.SourceLines().at(1), DisplayName(elsewhere / "b.flac"));
    EXPECT_EQ(model.CurrentText(), "共 3 个文件（1 个在输出文件夹中，没有加入）");
    EXPECT_EQ(model.PickFolder(), elsewhere);
    model.AddSources({});  // the chooser cancelled: nothing changes
    EXPECT_EQ(model.PickFolder(), elsewhere);
    EXPECT_EQ(model.Sources().size(), 3u);

    ASSERT_TRUE(model.Start());
    model.AddSources({recordings / "e.wav"});
    EXPECT_EQ(model.Sources().size(), 3u);
    EXPECT_FALSE(model.MayAdd());
}

TEST(ConvertModelTest, TheOutputChooserStartsInTheLastOutputElseBesideTheRecordings) {
    pellrun::testing::TempFolder root;
    const std::filesystem::path recordings = root.Path() / "录音", last = root.Path() / "上次";
    std::filesystem::create_directory(recordings);
    std::filesystem::create_directory(last);
    struct Case {
        std::filesystem::path lastOutput, recordingFolder, start;
    };
    const Case cases[] = {
        {last, recordings, last},
        {root.Path() / "gone", recordings, root.Path()},  // removed since: beside the recordings
        {{}, recordings / "", root.Path()},               // a folder named with a closing separator
        {{}, {}, {}},                                     // nothing known: the chooser's own
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertFolderStart(c.lastOutput, c.recordingFolder), c.start)
            << c.lastOutput << " " << c.recordingFolder;
}

}  // namespace
