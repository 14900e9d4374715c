// pellrun-cli download end to end: the program against the virtual module on a pty.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <filesystem>
#include <fstream>

#include "sim/virtual_module.h"
#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using testing::RunProcess;

class DownloadCliTest : public ::testing::Test {
  protected:
    void StartModule(std::vector<zelmo::Fault> faults = {}) {
        module_ = testing::StartStrictModule(std::move(faults));
        ASSERT_TRUE(module_);
    }

    std::vector<std::uint8_t> AddRecording(const std::string& name, std::size_t size) {
        testing::WavLayout wav;
        wav.audio = testing::PatternAudio(size, static_cast<std::uint8_t>(name.size()));
        folder_.Write(name, testing::WavBytes(wav));
        return wav.audio;
    }

    std::vector<std::string> Download(std::vector<std::string> extra) {
        std::vector<std::string> args = {PELLRUN_CLI, "download", "--port", module_->PortPath()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(folder_.Path().string());
        return args;
    }

    testing::TempFolder folder_;
    std::unique_ptr<zelmo::VirtualModule> module_;
};

TEST_F(DownloadCliTest, LoadsTwoModulesAndReportsEachRecording) {
    StartModule();
    const auto first = AddRecording("a.wav", 700);
    const auto second = AddRecording("B.wav", 300);
    AddRecording(".hidden.wav", 50);

    // The second module is plugged in once the first is done and being probed.
    std::thread exchange([this] {
        for (int i = 0; i < 3000 && module_->FlashAt(0x1400, 1)[0] == 0xFF; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int handshakes = module_->HandshakeCount();
        for (int i = 0; i < 3000 && module_->HandshakeCount() < handshakes + 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        module_->Unplug();
        module_->PlugIn();
    });
    const auto result = RunProcess(Download({"--modules", "2"}));
    exchange.join();
    testing::Settle(*module_);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("a.wav  100%  (744 bytes)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("module 2 done"), std::string::npos) << result.out;
    EXPECT_EQ(module_->ModuleNumber(), 2);
    EXPECT_EQ(module_->FlashAt(0x1001, 1)[0], 2);  // the hidden file is not listed
    EXPECT_EQ(module_->FlashAt(0x1080, 700), first);
    EXPECT_EQ(module_->FlashAt(0x1400, 300), second);
    EXPECT_TRUE(module_->Violations().empty());
}

// A name that is not valid UTF-8 (possible on Linux) is read through the bytes the folder listed
// and written at the number its place gives it: after every valid name.
TEST_F(DownloadCliTest, ANameThatIsNotUtf8IsWrittenAtItsNumber) {
    StartModule();
    const auto a = AddRecording("a.wav", 300);
    const auto notUtf8 = AddRecording("b\xFF.wav", 400);
    const auto c = AddRecording("ccc.wav", 500);  // names of other lengths: other patterns

    const auto result = RunProcess(Download({"--modules", "1"}));
    testing::Settle(*module_);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("module 1 done"), std::string::npos) << result.out;
    EXPECT_EQ(module_->FlashAt(0x1000, 2), (std::vector<std::uint8_t>{0xFD, 0x03}));
    EXPECT_EQ(module_->FlashAt(0x1080, 300), a);
    EXPECT_EQ(module_->FlashAt(0x1200, 500), c);
    EXPECT_EQ(module_->FlashAt(0x1400, 400), notUtf8);
    EXPECT_TRUE(module_->Violations().empty());
}

// A file name reaches the terminal as text only: a control character in it (here one that would
// clear the screen, one that would retitle the window) and a byte that is not UTF-8 are printed
// as \xNN.
TEST_F(DownloadCliTest, ControlCharactersInNamesArePrintedEscaped) {
    StartModule();
    AddRecording("\x1B[2J.wav", 300);
    AddRecording("b\xFF\x1B]0;x\x07.wav", 400);
    const auto result = RunProcess(Download({"--modules", "1"}));
    testing::Settle(*module_);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("\\x1B[2J.wav  100%"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("b\\xFF\\x1B]0;x\\x07.wav  100%"), std::string::npos) << result.out;
    EXPECT_EQ((result.out + result.err).find_first_of("\x1B\x07\xFF"), std::string::npos);
}

// The support trace of a small download: one line for each transfer, every byte the module
// received among the written lines, in order, and times in UTC with the zone.
TEST_F(DownloadCliTest, TraceHoldsEveryByteSentOneLinePerTransfer) {
    StartModule();
    AddRecording("a.wav", 700);
    AddRecording("b.wav", 300);
    // Beside the folder, not in it: a file in the folder would be one of its recordings.
    const std::string trace =
        (folder_.Path().parent_path() / (folder_.Path().filename().string() + "-trace.txt"))
            .string();
    std::vector<std::string> args = Download({"--modules", "1"});
    args.insert(args.begin() + 1, {"--trace", trace});
    const auto result = RunProcess(args);
    testing::Settle(*module_);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<std::uint8_t> received;
    std::size_t streamWrites = 0;
    for (const zelmo::Event& event : module_->Events()) {
        if (event.direction == "in")
            received.insert(received.end(), event.bytes.begin(), event.bytes.end());
        streamWrites += event.meaning.starts_with("stream write ") ? 1 : 0;
    }
    std::ifstream file(trace);
    std::string header;
    std::getline(file, header);
    EXPECT_THAT(header, ::testing::MatchesRegex(
                            "# Pellrun serial trace, started 20[0-9-]+T[0-9:]+\\.[0-9]{3}Z"));
    std::vector<std::uint8_t> sent;
    std::size_t traced = 0, pauses = 0;
    for (std::string line; std::getline(file, line);) {
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        ASSERT_EQ(fields.size(), 6u) << line;
        EXPECT_THAT(fields[0], ::testing::MatchesRegex("20[0-9-]+T[0-9:]+\\.[0-9]{3}Z")) << line;
        pauses += fields[4].starts_with("pause ") ? 1 : 0;
        if (fields[2] != "->") continue;
        traced += fields[4].starts_with("stream write ") ? 1 : 0;
        const std::size_t count = std::stoul(fields[3]);
        EXPECT_EQ(fields[5].size(), count == 0 ? 0 : count * 3 - 1) << line;
        for (std::size_t at = 0; at < fields[5].size(); at += 3)
            sent.push_back(
                static_cast<std::uint8_t>(std::stoul(fields[5].substr(at, 2), nullptr, 16)));
    }
    file.close();
    std::filesystem::remove(trace);
    EXPECT_GT(streamWrites, 0u);
    EXPECT_EQ(traced, streamWrites);
    EXPECT_GT(pauses, 0u);
    EXPECT_EQ(sent.size(), received.size());
    EXPECT_TRUE(sent == received);
    EXPECT_FALSE(RunProcess({PELLRUN_CLI, "--trace", "/nonexistent/dir/t.txt", "ports"}).exitCode ==
                 0);
}

// --modules N counts modules, never passes: an attached module that is not exchanged is written
// once, and the wait for the next one gives up.
TEST_F(DownloadCliTest, AnUnexchangedModuleIsWrittenOnce) {
    StartModule();
    AddRecording("a.wav", 300);
    const auto result = RunProcess(Download({"--modules", "2", "--wait", "3"}));
    EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
    EXPECT_NE(result.out.find("module 1 done"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("module 2"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("no module answered within 3 s"), std::string::npos) << result.out;
}

TEST_F(DownloadCliTest, AnswersThePromptFromTheTerminal) {
    StartModule();
    AddRecording("a.wav", 10);
    testing::ProcessOptions options;
    options.input = "y\ny\nn\n";  // go on, write the same module again, finish
    const auto result = RunProcess(Download({}), options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("module 2 done"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("module 3 done"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("此模块已含本次录音，是否重新下载？"), std::string::npos)
        << result.out;
}

TEST_F(DownloadCliTest, InterruptWhileWaitingForAModuleStopsAndFails) {
    StartModule({{zelmo::FaultKind::Silent, 0}});
    AddRecording("a.wav", 10);
    testing::ProcessOptions options;
    options.signalAfterMs = 1500;
    const auto result = RunProcess(Download({}), options);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("正在握手，等待硬件连接..."), std::string::npos) << result.err;
}

TEST_F(DownloadCliTest, RefusalsAndFailuresExitNonZero) {
    StartModule();
    auto empty = RunProcess(Download({}));
    EXPECT_NE(empty.exitCode, 0);
    EXPECT_NE(empty.err.find("请先选择录音文件"), std::string::npos) << empty.err;

    AddRecording("a.wav", 10);
    auto noPort = RunProcess(
        {PELLRUN_CLI, "download", "--port", "/nonexistent/tty", folder_.Path().string()});
    EXPECT_NE(noPort.exitCode, 0);
    EXPECT_NE(noPort.err.find("打开串口失败"), std::string::npos) << noPort.err;
}

}  // namespace
}  // namespace pellrun
