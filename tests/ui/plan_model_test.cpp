// What the main window shows of the folder's plan: each row's number and format or why it cannot
// be downloaded, and the capacity line under the list as the folder, the connection, the chosen
// verification and a module's erase answers change it.
#include "ui/plan_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "core/download/folder_listing.h"
#include "core/download/verification.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_fixture.h"
#include "ui/main_window_model.h"

namespace {

using namespace pellrun::ui;
using pellrun::EraseTime;
using pellrun::PlannedRow;
using pellrun::Verdict;
using pellrun::VerifyMode;
using pellrun::testing::TempFolder;
using pellrun::testing::WavBytes;
using pellrun::testing::WavLayout;

struct Figures {
    int recordings = -1, refused = -1, usedKb = -1, seconds = -1;
    std::string eraseFrom;  // "典型" or "实测"
    int eraseMs = -1;
    std::string verification;  // "完整校验", "快速校验", or empty when the line names none
    int verifySeconds = -1;
};

Figures Parse(const std::string& line) {
    static const std::regex pattern(
        "^共 (\\d+) 个录音，(\\d+) 个不能下载，已用 (\\d+) KB / 8192 KB，预计下载 (\\d+) 分 "
        "(\\d\\d) 秒（擦除按(典型|实测) (\\d+) ms 计）(?:，(完整校验|快速校验) (\\d+) 分 (\\d\\d) "
        "秒)?$");
    std::smatch match;
    if (!std::regex_match(line, match, pattern)) return {};
    Figures figures;
    figures.recordings = std::stoi(match[1]);
    figures.refused = std::stoi(match[2]);
    figures.usedKb = std::stoi(match[3]);
    figures.seconds = std::stoi(match[4]) * 60 + std::stoi(match[5]);
    figures.eraseFrom = match[6];
    figures.eraseMs = std::stoi(match[7]);
    figures.verification = match[8];
    if (match[9].matched) figures.verifySeconds = std::stoi(match[9]) * 60 + std::stoi(match[10]);
    return figures;
}

pellrun::Connection ConnectedAt(int baud, const std::string& port) {
    pellrun::Connection connection;
    connection.result = 1;
    connection.baud = baud;
    connection.portPath = port;
    return connection;
}

WavLayout Voice22k(std::size_t bytes, std::uint8_t fill) {
    WavLayout wav;
    wav.sampleRate = 22050;
    wav.bitsPerSample = 16;
    wav.audio.assign(bytes, fill);
    return wav;
}

class PlanModelTest : public ::testing::Test {
  protected:
    void List() { model_.ShowFolder(folder_.Path().string(), pellrun::ScanFolder(folder_.Path())); }
    Figures Line() const { return Parse(model_.Capacity().text); }

    TempFolder folder_;
    MainWindowModel model_;
};

TEST(PlanCellsTest, EachRowSaysItsNumberAndFormatOrWhyItCannotBeDownloaded) {
    const struct {
        Verdict verdict;
        int formatCode;
        const char* reason;
        const char* format;
        const char* tip;
        RowInk ink;
    } cases[] = {
        {Verdict::Accepted, 0, "", "11025 Hz 8 位", "", RowInk::Normal},
        {Verdict::Accepted, 1, "", "11025 Hz 16 位", "", RowInk::Normal},
        {Verdict::Accepted, 2, "", "22050 Hz 16 位", "", RowInk::Normal},
        {Verdict::Accepted, 3, "", "11025 Hz 4 位 ADPCM", "", RowInk::Normal},
        {Verdict::Accepted, 7, "", "未知格式 7", "", RowInk::Normal},
        {Verdict::Refused, -1, "不是单声道（2 声道）", "不是单声道（2 声道）",
         "不是单声道（2 声道）", RowInk::Refused},
        {Verdict::Unreadable, -1, "没有那个文件或目录", "不能读取：没有那个文件或目录",
         "不能读取：没有那个文件或目录", RowInk::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        PlannedRow row;
        row.verdict = c.verdict;
        row.formatCode = c.formatCode;
        row.reason = c.reason;
        row.number = 12;
        const PlanCells cells = CellsOf(row);
        EXPECT_EQ(cells.number, "12");  // a refused row keeps its number, left empty
        EXPECT_EQ(cells.format, c.format);
        EXPECT_EQ(cells.tip, c.tip);
        EXPECT_EQ(cells.ink, c.ink);
    }
}

// A small folder: two recordings, one text file; the line before and after connecting at 9600.
TEST_F(PlanModelTest, CapacityLineCountsTheFolderAtTheConnectedRate) {
    EXPECT_EQ(model_.Capacity().text, "");  // nothing listed, nothing said
    folder_.Write("a.wav", WavBytes(Voice22k(40000, 1)));
    folder_.Write("b.wav", WavBytes(Voice22k(20000, 2)));
    folder_.Write("c.txt", {'n', 'o', 't', 'e'});
    List();

    ASSERT_EQ(model_.Plan().rows.size(), 3u);
    EXPECT_EQ(model_.RowCells(0).format, "22050 Hz 16 位");
    EXPECT_EQ(model_.RowCells(2).ink, RowInk::Refused);
    const Figures line = Line();
    EXPECT_EQ(line.recordings, 3) << model_.Capacity().text;
    EXPECT_EQ(line.refused, 1);
    // The table and the two recordings, the audio area starting at 0x1080: 4 KB + 60 000 bytes.
    EXPECT_EQ(line.usedKb, (0x1080 + 60000 + 1023) / 1024);
    EXPECT_EQ(line.eraseFrom, "典型");
    EXPECT_EQ(line.seconds, std::lround(model_.Plan().EstimateSeconds(115200)));
    EXPECT_FALSE(model_.Capacity().refused);

    model_.EndConnecting(ConnectedAt(9600, "/dev/ttyUSB0"), "ttyUSB0", false, false);
    EXPECT_EQ(Line().seconds, std::lround(model_.Plan().EstimateSeconds(9600)));
    EXPECT_GT(Line().seconds, line.seconds);
    model_.SetDisconnected("线路断开");
    EXPECT_EQ(Line().seconds, line.seconds);  // 115200 again

    // An emptied folder empties the line.
    std::filesystem::remove_all(folder_.Path());
    std::filesystem::create_directory(folder_.Path());
    List();
    EXPECT_EQ(model_.Capacity().text, "");
}

TEST_F(PlanModelTest, CapacityLineNamesTheChosenVerificationAndItsTime) {
    folder_.Write("a.wav", WavBytes(Voice22k(100000, 1)));
    List();
    EXPECT_EQ(Line().verification, "完整校验");  // full until the operator chooses otherwise
    const struct {
        VerifyMode mode;
        const char* named;
    } cases[] = {
        {VerifyMode::Quick, "快速校验"}, {VerifyMode::Off, ""}, {VerifyMode::Full, "完整校验"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        model_.SetVerifyMode(c.mode);
        const Figures line = Line();
        EXPECT_EQ(line.recordings, 1) << model_.Capacity().text;
        EXPECT_EQ(line.verification, c.named);
        if (c.mode != VerifyMode::Off)
            EXPECT_EQ(line.verifySeconds,
                      std::lround(pellrun::VerifySeconds(model_.Plan(), c.mode, 115200)));
        else
            EXPECT_EQ(line.verifySeconds, -1);
    }
}

// The erase time a module showed counts while the window stays on its port; a module that
// answered no erase leaves the figure; another port, or no connection, counts the typical one.
TEST_F(PlanModelTest, CapacityLineCountsTheEraseTimeAModuleOnThePortShowed) {
    folder_.Write("a.wav", WavBytes(Voice22k(200000, 1)));
    List();
    model_.EndConnecting(ConnectedAt(115200, "/dev/ttyUSB0"), "ttyUSB0", false, false);
    const struct {
        const char* port;
        std::optional<int> measuredMs;
        const char* from;
        int countedMs;
    } steps[] = {
        {"/dev/ttyUSB0", 120, "实测", 120},
        {"/dev/ttyUSB0", std::nullopt, "实测", 120},
        {"/dev/ttyUSB0", 38, "实测", 38},
        {"/dev/ttyUSB1", std::nullopt, "典型", 45},  // measured elsewhere: not this port's
        {"/dev/ttyUSB0", std::nullopt, "典型", 45},  // the old port's figure is gone
        {"/dev/ttyUSB0", 60, "实测", 60},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.port) + " " + std::to_string(step.countedMs));
        model_.CountEraseTime(step.port, step.measuredMs);
        const Figures line = Line();
        EXPECT_EQ(line.eraseFrom, step.from) << model_.Capacity().text;
        EXPECT_EQ(line.eraseMs, step.countedMs);
        EXPECT_EQ(line.seconds, std::lround(model_.Plan().EstimateSeconds(115200, step.countedMs)));
    }
    model_.EndConnecting(ConnectedAt(115200, "/dev/ttyUSB1"), "ttyUSB1", false, false);
    EXPECT_EQ(Line().eraseFrom, "典型");
    model_.EndConnecting(ConnectedAt(115200, "/dev/ttyUSB0"), "ttyUSB0", false, false);
    EXPECT_EQ(Line().eraseMs, 60);
    model_.SetDisconnected({});
    EXPECT_EQ(Line().eraseFrom, "典型");
}

TEST_F(PlanModelTest, AFolderTheFlashCannotHoldIsRefusedOnTheLine) {
    for (int i = 1; i <= 4; ++i)
        folder_.Write("0" + std::to_string(i) + ".wav",
                      WavBytes(Voice22k(2000000, static_cast<std::uint8_t>(i))));
    List();
    EXPECT_FALSE(model_.Capacity().refused) << model_.Capacity().text;
    EXPECT_LE(Line().usedKb, 8192);
    folder_.Write("05.wav", WavBytes(Voice22k(600000, 5)));
    List();
    EXPECT_TRUE(model_.Capacity().refused);
    EXPECT_GT(Line().usedKb, 8192);
}

// A view redraws the line on Capacity, which every input of the line raises; 转换格式 may run
// whether or not the plan has refused rows (it also takes files from any folder).
TEST_F(PlanModelTest, TheLineChangesWithEachOfItsInputsAndConvertFollowsThePlan) {
    int changes = 0;
    model_.Observe([&](Change change) { changes += change == Change::Capacity; });
    const auto Raises = [&](auto&& step) {
        changes = 0;
        step();
        return changes > 0;
    };
    folder_.Write("a.wav", WavBytes(Voice22k(1000, 1)));
    EXPECT_TRUE(Raises([&] { List(); }));
    EXPECT_TRUE(model_.MayRun(Command::Convert));
    EXPECT_TRUE(Raises([&] { model_.SetVerifyMode(VerifyMode::Quick); }));
    EXPECT_TRUE(Raises(
        [&] { model_.EndConnecting(ConnectedAt(9600, "/dev/ttyUSB0"), "ttyUSB0", false, false); }));
    EXPECT_TRUE(Raises([&] { model_.CountEraseTime("/dev/ttyUSB0", 50); }));
    EXPECT_TRUE(Raises([&] { model_.SetDisconnected({}); }));

    WavLayout stereo = Voice22k(1000, 2);
    stereo.channels = 2;
    folder_.Write("b.wav", WavBytes(stereo));
    List();
    EXPECT_TRUE(model_.MayRun(Command::Convert));
}

}  // namespace
