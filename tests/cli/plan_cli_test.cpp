// pellrun-cli plan and image, run as the built program; the image against a real download.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>

#include "sim/virtual_module.h"
#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::RunProcess;

class PlanCliTest : public ::testing::Test {
  protected:
    Bytes AddRecording(const std::string& name, std::size_t size, int bits = 8,
                       std::uint32_t rate = 11025) {
        testing::WavLayout wav;
        wav.bitsPerSample = bits;
        wav.sampleRate = rate;
        wav.audio = testing::PatternAudio(size, static_cast<std::uint8_t>(name[0]));
        folder_.Write(name, testing::WavBytes(wav));
        return wav.audio;
    }

    testing::ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), PELLRUN_CLI);
        return RunProcess(args);
    }

    testing::TempFolder folder_;
    testing::TempFolder out_;
};

TEST_F(PlanCliTest, PlanJsonGivesEveryRecordingAndEveryRefusal) {
    AddRecording("a.wav", 1000);
    AddRecording("b.wav", 300, 16);
    AddRecording("c \"q\".wav", 10, 8, 8000);

    const auto result = Cli({"plan", "--json", folder_.Path().string()});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string expected =
        "{\"recordings\":["
        "{\"number\":1,\"name\":\"a.wav\",\"format\":0,\"start\":4224,\"end\":5224,"
        "\"bytes\":1000,\"seconds\":0.091},"
        "{\"number\":2,\"name\":\"b.wav\",\"format\":1,\"start\":5376,\"end\":5676,"
        "\"bytes\":300,\"seconds\":0.014}],"
        "\"refused\":[{\"name\":\"c \\\"q\\\".wav\",\"reason\":\"不支持 8000 Hz 8 位\"}],"
        "\"used_bytes\":5676,\"capacity_bytes\":8388608,\"fits\":true,\"estimate_seconds\":";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected) << result.out;
}

// The writing estimate counts the flash's sector-erase time: the typical one unless given, and
// says which it counted.
TEST_F(PlanCliTest, TheEstimateSaysWhichEraseTimeItCounts) {
    AddRecording("a.wav", 1000);
    const auto typical = Cli({"plan", "--json", folder_.Path().string()});
    EXPECT_NE(typical.out.find(",\"erase_ms\":45,\"erase_ms_from\":\"typical\","),
              std::string::npos)
        << typical.out;
    const auto given = Cli({"plan", "--erase-ms", "40", folder_.Path().string()});
    EXPECT_NE(given.out.find("(sector erase 40 ms, as given)"), std::string::npos) << given.out;
}

// The read-back is priced from its frames: the table and audio from 0x001000 to 5676 (1580 bytes
// in 7 read frames) and the 96 bytes of sector 0 read three times (twice before the pass, once
// after), each frame and its answer on the line: 2 × (1580 + 7 × 8) + 6 × (96 + 8) = 3896 bytes,
// 0.338 s at 115200, and 1 ms for each of the 10 answers to turn around: 0.348 s.
TEST_F(PlanCliTest, PlanGivesTheReadBackTimeOfEachVerification) {
    AddRecording("a.wav", 1000);
    AddRecording("b.wav", 300, 16);

    const auto json = Cli({"plan", "--json", folder_.Path().string()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::string full = "\"verify_seconds\":{\"full\":0.348,\"quick\":";
    const std::size_t at = json.out.find(full);
    ASSERT_NE(at, std::string::npos) << json.out;
    const double quick = std::stod(json.out.substr(at + full.size()));
    EXPECT_GT(quick, 0.04);  // the table and sector 0 at least
    EXPECT_LT(quick, 0.348);
    EXPECT_EQ(json.out.substr(json.out.size() - 3), "}}\n");

    const auto text = Cli({"plan", folder_.Path().string()});
    EXPECT_NE(text.out.find("read-back at 115200 baud: full 0.3 s, quick "), std::string::npos)
        << text.out;
}

TEST_F(PlanCliTest, PlanTextShowsTheLayoutAndTheFit) {
    AddRecording("a.wav", 1000);
    const auto result = Cli({"plan", folder_.Path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("a.wav"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("0x001080  0x001468"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("fits"), std::string::npos) << result.out;
}

// 256 small files do not fit, as image and download refuse them: plan says so with the reason.
TEST_F(PlanCliTest, PlanOf256FilesDoesNotFit) {
    for (int i = 0; i < 256; ++i)
        AddRecording("r" + std::to_string(1000 + i) + ".wav", 10);
    const auto text = Cli({"plan", folder_.Path().string()});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("does not fit: 录音文件不能超过255个"), std::string::npos) << text.out;
    const auto json = Cli({"plan", "--json", folder_.Path().string()});
    EXPECT_NE(json.out.find("\"fits\":false,\"reason\":\"录音文件不能超过255个\""),
              std::string::npos)
        << json.out;
    const auto image = Cli({"image", folder_.Path().string(), "-o", (out_.Path() / "i").string()});
    EXPECT_EQ(image.exitCode, 3);
}

// Where `text` starts in `line`, in terminal columns, counting a CJK character as two.
std::size_t ColumnOf(const std::string& line, const std::string& text) {
    const std::size_t at = line.find(text);
    if (at == std::string::npos) return at;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < at; ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        columns += byte >= 0xE0 ? 2 : 1;      // three-byte sequences here are all CJK
    }
    return columns;
}

// Chinese names take two columns a character: the columns after them stay in line.
TEST_F(PlanCliTest, PlanTextColumnsStayAlignedWithChineseNames) {
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::size_t formatColumn;  // 4 + 2 + name column (at least 24) + 1
    } cases[] = {
        {"short names", {"a.wav", "欢迎光临.wav", "（一）请稍候.wav"}, 31},
        {"a name wider than the column", {"a.wav", "欢迎光临本店请您稍候片刻谢谢光临.wav"}, 43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directory(folder_.Path());
        for (const std::string& file : c.files)
            AddRecording(file, 100);
        AddRecording("z-拒绝.wav", 100, 8, 8000);

        const auto result = Cli({"plan", folder_.Path().string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::istringstream lines(result.out);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(ColumnOf(line, "Format"), c.formatColumn) << line;
        int accepted = 0, refused = 0;
        while (std::getline(lines, line) && line.rfind("used ", 0) != 0) {
            const bool isRefused = line.find("refused: ") != std::string::npos;
            (isRefused ? refused : accepted)++;
            EXPECT_EQ(ColumnOf(line, isRefused ? "refused: " : "11025 Hz 8-bit"), c.formatColumn)
                << line;
        }
        EXPECT_EQ(accepted, static_cast<int>(c.files.size()));
        EXPECT_EQ(refused, 1);
    }
}

TEST_F(PlanCliTest, ImageEqualsTheModuleAfterARealDownload) {
    auto module = testing::StartStrictModule();
    ASSERT_TRUE(module);
    module->WriteFlash(0, Bytes(0x20000, 0x5A));  // old recordings everywhere
    AddRecording("a.wav", 1000);
    AddRecording("b.wav", 9000, 16);
    AddRecording("c.wav", 0);
    AddRecording("d.wav", 5000, 16, 22050);
    const std::string image = (out_.Path() / "flash.bin").string();

    const auto made = Cli({"image", folder_.Path().string(), "-o", image});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto loaded =
        Cli({"download", "--port", module->PortPath(), "--modules", "1", folder_.Path().string()});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    testing::Settle(*module);

    std::ifstream in(image, std::ios::binary);
    const Bytes expected{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(expected.size(), 0x800000u);
    const Bytes flash = module->Flash();
    // Every sector the pass erased matches byte for byte: sector 1 up to d's, which ends at
    // 0x4C88 (a 0x1080-0x1468, b 0x1500-0x3828, c empty at 0x3900, d 0x3900-0x4C88).
    const std::size_t end = 0x5000;
    EXPECT_TRUE(std::equal(flash.begin() + 0x1000, flash.begin() + end, expected.begin() + 0x1000));
    EXPECT_EQ(Bytes(expected.begin() + end, expected.end()), Bytes(0x800000 - end, 0xFF));
    EXPECT_TRUE(module->Violations().empty());
}

TEST_F(PlanCliTest, ImageRefusesWhatADownloadWouldRefuse) {
    AddRecording("a.wav", 100);
    AddRecording("b.wav", 100, 8, 44100);
    const std::string image = (out_.Path() / "flash.bin").string();

    const auto refused = Cli({"image", folder_.Path().string(), "-o", image});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_NE(refused.err.find("以下文件不能下载，其编号将留空："), std::string::npos);
    EXPECT_NE(refused.err.find("b.wav：不支持 44100 Hz 8 位"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(image));

    EXPECT_EQ(Cli({"image", "--skip-refused", folder_.Path().string(), "-o", image}).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(image), 0x800000u);
    EXPECT_EQ(Cli({"image", folder_.Path().string()}).exitCode, 2);  // no -o
}

// An entry that is no file keeps its number: the recordings after a link to nothing, a
// sub-folder named like a recording and a named pipe are planned at their own numbers, and a
// download refuses the folder naming each, before it opens the port.
TEST_F(PlanCliTest, EntriesThatAreNotFilesKeepTheirNumbers) {
    AddRecording("a.wav", 100);
    std::filesystem::create_symlink(folder_.Path() / "gone.wav", folder_.Path() / "b.wav");
    AddRecording("c.wav", 100);
    std::filesystem::create_directory(folder_.Path() / "d.wav");
    ASSERT_EQ(::mkfifo((folder_.Path() / "e.wav").c_str(), 0600), 0);
    AddRecording("f.wav", 100);
    const auto plan = Cli({"plan", "--json", folder_.Path().string()});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    for (const char* text : {"{\"number\":1,\"name\":\"a.wav\"", "{\"number\":3,\"name\":\"c.wav\"",
                             "{\"number\":6,\"name\":\"f.wav\"",
                             "{\"name\":\"b.wav\",\"reason\":\"符号链接指向的文件不存在\"}",
                             "{\"name\":\"d.wav\",\"reason\":\"是文件夹，不是文件\"}",
                             "{\"name\":\"e.wav\",\"reason\":\"是命名管道，不是普通文件\"}"})
        EXPECT_NE(plan.out.find(text), std::string::npos) << text << "\n" << plan.out;
    const auto download =
        Cli({"download", "--port", "/nonexistent/port", "--modules", "1", folder_.Path().string()});
    EXPECT_EQ(download.exitCode, 3);
    EXPECT_NE(download.err.find("b.wav：符号链接指向的文件不存在"), std::string::npos)
        << download.err;
    EXPECT_NE(download.err.find("--skip-refused"), std::string::npos) << download.err;
}

// plan and the refusal of image show names with control characters as text (\xNN), never raw.
TEST_F(PlanCliTest, ControlCharactersInNamesArePrintedEscaped) {
    AddRecording("\x1B[2J.wav", 100);
    folder_.Write("\x1B]0;x\x07\x9B.txt", std::vector<std::uint8_t>(10, 'x'));
    const auto plan = Cli({"plan", folder_.Path().string()});
    EXPECT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_NE(plan.out.find("\\x1B[2J.wav"), std::string::npos) << plan.out;
    EXPECT_NE(plan.out.find("\\x1B]0;x\\x07\\x9B.txt"), std::string::npos) << plan.out;
    const auto image = Cli({"image", folder_.Path().string(), "-o", (out_.Path() / "i").string()});
    EXPECT_EQ(image.exitCode, 3);
    EXPECT_NE(image.err.find("\\x1B]0;x\\x07\\x9B.txt："), std::string::npos) << image.err;
    for (const auto& text : {plan.out, plan.err, image.out, image.err})
        EXPECT_EQ(text.find_first_of("\x1B\x07"), std::string::npos) << text;
}

// A symbolic link where a file is to be written is never written through: the image replaces the
// link with the file, the trace (which appends) refuses it. The link's target keeps its bytes.
TEST_F(PlanCliTest, OutputsNeverWriteThroughASymbolicLink) {
    AddRecording("a.wav", 100);
    const auto target = out_.Path() / "precious.txt";
    const auto link = out_.Path() / "out.bin";
    const auto plant = [&] {
        std::filesystem::remove(link);
        std::ofstream(target, std::ios::binary | std::ios::trunc) << "keep";
        std::filesystem::create_symlink(target, link);
    };
    const auto targetText = [&] {
        std::ifstream in(target, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };

    plant();
    const auto image = Cli({"image", folder_.Path().string(), "-o", link.string()});
    EXPECT_EQ(image.exitCode, 0) << image.err;
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::file_size(link), 0x800000u);
    EXPECT_EQ(targetText(), "keep");

    plant();
    const auto trace = Cli({"--trace", link.string(), "plan", folder_.Path().string()});
    EXPECT_EQ(trace.exitCode, 2);
    EXPECT_NE(trace.err.find("symbolic link"), std::string::npos) << trace.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(targetText(), "keep");
}

}  // namespace
}  // namespace pellrun
