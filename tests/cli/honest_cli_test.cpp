// pellrun-cli download's outcomes end to end: refusals before the first frame, verification and
// its one repair against line faults, stops by signal, and every exit code.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/virtual_module.h"
#include "tests/cli/cli_runs.h"
#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::RunProcess;

constexpr std::uint8_t kOld = testing::kOldFlashByte;  // what the module held before

class HonestCliTest : public ::testing::Test {
  public:
    void StartModule(std::vector<zelmo::Fault> faults = {}, int eraseMs = 0) {
        module_ = testing::StartUsedModule(std::move(faults), eraseMs, 0x40000);
        ASSERT_TRUE(module_);
    }

    void AddRecording(const std::string& name, std::size_t size, std::uint32_t rate = 11025) {
        testing::WavLayout wav;
        wav.sampleRate = rate;
        wav.audio = testing::PatternAudio(size, static_cast<std::uint8_t>(name[0]));
        folder_.Write(name, testing::WavBytes(wav));
    }
    // A recording whose audio (zeros) lies sparsely on disk.
    void AddLargeRecording(const std::string& name, std::uint32_t size) {
        testing::WavLayout wav;
        wav.claimedDataLength = size;
        folder_.Write(name, testing::WavBytes(wav));
        std::filesystem::resize_file(folder_.Path() / name, 44 + std::uint64_t{size});
    }

    testing::ProcessResult Download(const std::vector<std::string>& extra,
                                    const testing::ProcessOptions& options = {}) {
        return testing::DownloadOneModule(*module_, folder_.Path(), extra, options);
    }

    Bytes Image(const std::vector<std::string>& extra = {}) {
        return testing::ImageOfFolder(folder_.Path(), out_.Path() / "image.bin", extra);
    }

    // Whether the module holds the image from sector 1 up to `end`.
    ::testing::AssertionResult HoldsImage(std::uint32_t end, std::vector<std::string> extra = {}) {
        return testing::HoldsImage(*module_, Image(std::move(extra)), end);
    }

    std::size_t FramesIn() const { return testing::FramesIn(*module_); }

    testing::TempFolder folder_;
    testing::TempFolder out_;
    std::unique_ptr<zelmo::VirtualModule> module_;
};

TEST_F(HonestCliTest, RefusedFoldersWriteNothingAndExit3) {
    StartModule();
    const struct {
        const char* name;
        std::function<void(HonestCliTest&)> fill;
        std::vector<std::string> extra;
        const char* says;
    } cases[] = {
        {"empty", [](HonestCliTest&) {}, {}, "请先选择录音文件"},
        {"over capacity",
         [](HonestCliTest& t) {
             t.AddLargeRecording("a.wav", 5u << 20);
             t.AddLargeRecording("b.wav", 4u << 20);
         },
         {"--skip-refused"},
         "录音总长度超出模块容量（需要 9221 KB，容量 8192 KB），未写入任何数据"},
        {"refused file",
         [](HonestCliTest& t) {
             t.AddRecording("a.wav", 100);
             t.AddRecording("b.wav", 100, 44100);
         },
         {},
         "以下文件不能下载，其编号将留空：\nb.wav：不支持 44100 Hz 8 位\n"
         "加 --skip-refused 即跳过这些文件，其编号留空"},
        {"256 files",
         [](HonestCliTest& t) {
             for (int i = 0; i < 256; ++i)
                 t.AddRecording("r" + std::to_string(1000 + i) + ".wav", 4);
         },
         {"--skip-refused"},
         "录音文件不能超过255个"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directory(folder_.Path());
        c.fill(*this);
        const auto result = Download(c.extra);
        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // A list of refused files ends with the way past it; other refusals have none.
        const std::string hint = "加 --skip-refused 即跳过这些文件，其编号留空\n";
        const bool endsWithHint =
            result.err.size() >= hint.size() &&
            result.err.compare(result.err.size() - hint.size(), hint.size(), hint) == 0;
        EXPECT_EQ(endsWithHint, c.name == std::string("refused file")) << result.err;
        EXPECT_EQ(FramesIn(), 0u);
        EXPECT_EQ(module_->FlashAt(0x1000, 16), Bytes(16, kOld));
    }
}

TEST_F(HonestCliTest, SkipRefusedLeavesTheirNumbersEmpty) {
    StartModule();
    AddRecording("a.wav", 100);
    AddRecording("b.wav", 100, 44100);
    AddRecording("c.wav", 100);
    const auto result = Download({"--skip-refused"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("module 1 done (verified full)"), std::string::npos) << result.out;
    EXPECT_EQ(module_->FlashAt(0x1001, 1), Bytes{3});
    EXPECT_EQ(module_->FlashAt(0x1020, 16), Bytes(16, 0xFF));  // number 2 stays empty
    EXPECT_TRUE(HoldsImage(0x2000, {"--skip-refused"}));
    EXPECT_EQ(result.err.find("不能识别"), std::string::npos) << "no message per file";
}

// Bytes the module takes in before the pass: the reads of sector 0 that precede it (twice, 104
// bytes each) are counted.
constexpr int kSectorZeroRead = 2 * 104;
// Counting every byte from the first: the handshake's preamble and query, then that read.
constexpr int kBeforePass = 12 + kSectorZeroRead;
// The numbers of the middle bytes (0x10) of the addresses of the pass's first frames: the erase
// of sector 1 (after the mode frame's 4 bytes and a write enable's 5: C0 06 07 07 00 10 00) and
// the table header's page program after it (after another write enable: C0 06 18 03 02 00 10 00).
constexpr int kEraseAddressMiddle = kBeforePass + 4 + 5 + 6;
constexpr int kHeaderAddressMiddle = kBeforePass + 4 + 5 + 7 + 5 + 7;

// Faults on the line that a verification must catch; each happens once, so the one repair
// mends it. The configuration block in sector 0 is never left changed.
TEST_F(HonestCliTest, LineFaultsAreCaughtAndRepaired) {
    const struct {
        const char* name;
        std::vector<zelmo::Fault> faults;
        int eraseMs;
        std::vector<std::string> extra;
    } cases[] = {
        // The table header's frame loses its length byte.
        {"dropped byte in the table", {{zelmo::FaultKind::DropByte, 36 + kSectorZeroRead}}, 0, {}},
        // The table header's address loses its 0x10: it programs 0x0000FD on, in sector 0.
        {"dropped byte in the header's address",
         {{zelmo::FaultKind::DropByte, kHeaderAddressMiddle}},
         0,
         {}},
        // The erase of sector 1 loses its 0x10 and takes the next frame's C0: sector 0 is erased.
        {"dropped byte in the erase's address",
         {{zelmo::FaultKind::DropByte, kEraseAddressMiddle}},
         0,
         {}},
        // A byte in the middle of the audio goes missing: the rest of its chunk moves and the
        // next chunk loses its write enable.
        {"dropped byte in the audio",
         {{zelmo::FaultKind::DropByte, 3100 + kSectorZeroRead}},
         0,
         {}},
        // A stream-write header is garbled: its page is never written.
        {"corrupted chunk header",
         {{zelmo::FaultKind::CorruptByte, 2187 + kSectorZeroRead}},
         0,
         {}},
        // A flash that takes 200 ms to erase answers late: the pass awaits that answer before it
        // writes on, so no chunk meets a busy flash and nothing needs mending.
        {"slow erase", {}, 200, {}},
        // One audio byte inverted in the middle of a page: only a full verification sees it.
        {"corrupted audio byte, full",
         {{zelmo::FaultKind::CorruptByte, 5000 + kSectorZeroRead}},
         0,
         {"--verify", "full"}},
        // The same byte arrives as FF: it is programmed again in place.
        {"audio byte that lost its bits",
         {{zelmo::FaultKind::BlankByte, 5000 + kSectorZeroRead}},
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartModule(c.faults, c.eraseMs);
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directory(folder_.Path());
        AddRecording("a.wav", 1000);
        AddRecording("b.wav", 300);
        AddRecording("c.wav", 9000);

        const auto result = Download(c.extra);

        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("module 1 done (verified "), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("repaired") != std::string::npos, c.eraseMs == 0) << result.out;
        EXPECT_TRUE(HoldsImage(0x4000));
        EXPECT_EQ(module_->FlashAt(0, 0x60), Bytes(0x60, kOld)) << "the configuration block";
        module_->Stop();
    }
}

// The configuration is written after an erase of sector 0; a flash that takes 300 ms to erase
// is still busy when the block arrives. The write is read back and written again, and says
// "设置完成" only when the module holds it.
TEST_F(HonestCliTest, AConfigurationWriteOutlastsASlowErase) {
    StartModule({}, 300);
    const auto write = RunProcess(
        {PELLRUN_CLI, "config", "write", "--port", module_->PortPath(), "--id", "5", "--defaults"});
    testing::Settle(*module_);
    const auto read =
        RunProcess({PELLRUN_CLI, "config", "read", "--port", module_->PortPath(), "--json"});
    if (write.exitCode == 0) {
        EXPECT_NE(write.out.find("设置完成"), std::string::npos) << write.out << write.err;
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_NE(read.out.find("\"valid\": true"), std::string::npos) << read.out;
        EXPECT_NE(read.out.find("\"id\": 5,"), std::string::npos) << read.out;
    } else {
        EXPECT_NE(write.err.find("设置失败"), std::string::npos) << write.out << write.err;
    }
    EXPECT_EQ(write.exitCode, 0) << "a slow erase is waited for, not failed";
}

TEST_F(HonestCliTest, AFaultThatPersistsFailsWithTheAddress) {
    // A worn cell in the first bytes of sector 2, which b.wav (0x1500-0x2888) reaches.
    StartModule({{zelmo::FaultKind::StuckByte, 0x2005}});
    AddRecording("a.wav", 1000);
    AddRecording("b.wav", 5000);
    const auto result = Download({});
    EXPECT_EQ(result.exitCode, 5) << result.out << result.err;
    EXPECT_NE(result.out.find(
                  "module 1 failed: 校验失败：地址 0x002005 处的数据与文件不符（第 2 段，b.wav）"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("校验失败：地址 0x002005 处的数据与文件不符"), std::string::npos);
    EXPECT_EQ(result.out.find("done"), std::string::npos) << result.out;
}

TEST_F(HonestCliTest, SignalsStopTheModuleAndSaySo) {
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        StartModule();
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directory(folder_.Path());
        AddRecording("a.wav", 300 * 1024);  // a few seconds of writing
        testing::ProcessOptions options;
        options.signalAfterMs = 1500;  // after the handshake, inside the audio
        options.signal = c.signal;
        const auto result = Download({}, options);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_NE(result.err.find("下载已停止，本模块未完成"), std::string::npos) << result.err;
        EXPECT_NE(result.out.find("module 1 stopped"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("done"), std::string::npos) << result.out;
        module_->Stop();
    }
}

TEST_F(HonestCliTest, LinkFailuresExit4) {
    StartModule({{zelmo::FaultKind::Silent, 0}});
    AddRecording("a.wav", 10);
    const auto silent = Download({"--wait", "1"});
    EXPECT_EQ(silent.exitCode, 4) << silent.err;
    EXPECT_NE(silent.out.find("no module answered within 1 s"), std::string::npos) << silent.out;

    const auto noPort = RunProcess(
        {PELLRUN_CLI, "download", "--port", "/nonexistent/tty", folder_.Path().string()});
    EXPECT_EQ(noPort.exitCode, 4);
    EXPECT_NE(noPort.err.find("打开串口失败"), std::string::npos) << noPort.err;

    EXPECT_EQ(RunProcess({PELLRUN_CLI, "download", "--verify", "sometimes", "--port", "x",
                          folder_.Path().string()})
                  .exitCode,
              2);
}

TEST_F(HonestCliTest, HelpListsTheExitCodes) {
    const auto help = RunProcess({PELLRUN_CLI, "download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("5    verification found a difference"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace pellrun
