// pellrun-cli download with several ports and with the hands-free exchange, end to end against
// virtual modules on ptys that start full of old data.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "sim/virtual_module.h"
#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::RunProcess;

std::uint32_t Address24(const Bytes& flash, std::size_t at) {
    return std::uint32_t{flash[at]} << 16 | std::uint32_t{flash[at + 1]} << 8 | flash[at + 2];
}

// The module holds the folder: a header for every recording, each entry twice with its check
// byte, and each recording's audio exactly between its entry's start and end.
void ExpectHoldsFolder(const Bytes& flash, const std::vector<Bytes>& audios) {
    ASSERT_EQ(flash.size(), zelmo::kFlashSize);
    EXPECT_EQ(flash[0x1001], audios.size());
    EXPECT_TRUE(std::equal(flash.begin() + 0x1000, flash.begin() + 0x1008, flash.begin() + 0x1008));
    std::uint32_t previousEnd = 0x1080;
    for (std::size_t n = 0; n < audios.size(); ++n) {
        SCOPED_TRACE("recording " + std::to_string(n));
        const std::size_t entry = 0x1010 + 16 * n;
        EXPECT_TRUE(std::equal(flash.begin() + entry, flash.begin() + entry + 8,
                               flash.begin() + entry + 8));
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < 7; ++i)
            sum = static_cast<std::uint8_t>(sum + flash[entry + i]);
        EXPECT_EQ(flash[entry + 7], sum);
        const std::uint32_t start = Address24(flash, entry + 1);
        const std::uint32_t end = Address24(flash, entry + 4);
        EXPECT_GE(start, previousEnd);
        ASSERT_EQ(end - start, audios[n].size());
        EXPECT_TRUE(std::equal(audios[n].begin(), audios[n].end(), flash.begin() + start));
        previousEnd = end;
    }
}

// How many passes wrote module `number`: each pass erases the file table's sector once.
int PassesOnModule(const zelmo::VirtualModule& module, int number) {
    int current = 1;
    int passes = 0;
    for (const zelmo::Event& event : module.Events()) {
        if (event.meaning.rfind("module ", 0) == 0 &&
            event.meaning.find(" plugged in") != std::string::npos)
            current = std::stoi(event.meaning.substr(7));
        if (current == number && event.meaning == "sector erase 0x001000") ++passes;
    }
    return passes;
}

// Frames the module took in: none before a connection, so any frame means something was sent.
std::size_t FramesIn(const zelmo::VirtualModule& module) {
    std::size_t count = 0;
    for (const zelmo::Event& event : module.Events())
        count += event.direction == "in";
    return count;
}

struct Counts {
    int done = -1, failed = -1, stopped = -1;
};

// The summary table's line of one port: "[pts3]  1  0  0".
Counts SummaryOf(const std::string& out, const std::string& label) {
    std::istringstream lines(out);
    std::string line;
    Counts counts;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == label) fields >> counts.done >> counts.failed >> counts.stopped;
    }
    return counts;
}

class FactoryCliTest : public ::testing::Test {
  protected:
    // A module in strict mode whose flash starts full of old data.
    zelmo::VirtualModule& AddModule(std::vector<zelmo::Fault> faults = {}, bool pace = false) {
        if (oldImage_.empty()) {
            oldImage_ = images_.Write("old.bin", Bytes(0x30000, 0xA5));
        }
        zelmo::Options options;
        options.strict = true;
        options.imagePath = oldImage_;
        options.faults = std::move(faults);
        options.pace = pace;
        modules_.push_back(std::make_unique<zelmo::VirtualModule>(options));
        EXPECT_TRUE(modules_.back()->Start());
        return *modules_.back();
    }

    Bytes AddRecording(const std::string& name, std::size_t size) {
        testing::WavLayout wav;
        wav.audio = testing::PatternAudio(size, static_cast<std::uint8_t>(name.size() + size));
        folder_.Write(name, testing::WavBytes(wav));
        audios_.push_back(wav.audio);
        return wav.audio;
    }

    std::vector<std::string> Download(std::vector<std::string> extra) {
        return DownloadFrom(folder_, std::move(extra));
    }

    std::vector<std::string> DownloadFrom(const testing::TempFolder& folder,
                                          std::vector<std::string> extra) {
        std::vector<std::string> args = {PELLRUN_CLI, "download"};
        for (const auto& module : modules_) {
            args.push_back("--port");
            args.push_back(module->PortPath());
        }
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(folder.Path().string());
        return args;
    }

    std::string Label(int i) const {
        return "[" + std::filesystem::path(modules_[i]->PortPath()).filename().string() + "]";
    }

    testing::TempFolder folder_;
    testing::TempFolder images_;
    std::string oldImage_;
    std::vector<Bytes> audios_;
    std::vector<std::unique_ptr<zelmo::VirtualModule>> modules_;
};

TEST_F(FactoryCliTest, ThreeModulesWrittenAtOnceEachHoldTheFolder) {
    for (int i = 0; i < 3; ++i)
        AddModule();
    AddRecording("a.wav", 700);
    AddRecording("B.wav", 5000);  // crosses into sector 2
    AddRecording("c.wav", 300);

    const auto result = RunProcess(Download({"--modules", "1"}));
    for (const auto& module : modules_)
        testing::Settle(*module);

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(Label(i));
        ExpectHoldsFolder(modules_[i]->Flash(), audios_);
        EXPECT_TRUE(modules_[i]->Violations().empty());
        EXPECT_EQ(PassesOnModule(*modules_[i], 1), 1);
        EXPECT_NE(result.out.find(Label(i) + " B.wav 100%"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(Label(i) + " 完成"), std::string::npos) << result.out;
    }
    EXPECT_NE(result.out.find("done"), std::string::npos);  // the summary table
}

TEST_F(FactoryCliTest, AFailingPortIsReportedWhileTheOthersFinish) {
    AddModule();
    AddModule({{zelmo::FaultKind::HangUpMidTransfer, 500}});
    AddModule();
    AddRecording("a.wav", 3000);

    const auto result = RunProcess(Download({"--modules", "1"}));
    for (const auto& module : modules_)
        testing::Settle(*module);

    // The line is lost: the write that finds it or the read back after it fails the module.
    EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
    EXPECT_NE(result.out.find(Label(1) + " 失败："), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(Label(1) + " 完成"), std::string::npos) << result.out;
    const Counts lost = SummaryOf(result.out, Label(1));
    EXPECT_EQ(lost.done, 0);
    EXPECT_EQ(lost.failed, 1);
    for (int i : {0, 2}) {
        SCOPED_TRACE(Label(i));
        ExpectHoldsFolder(modules_[i]->Flash(), audios_);
        EXPECT_TRUE(modules_[i]->Violations().empty());
    }
}

// A worn flash cell on one of two modules: each verification that reads it fails that module
// with its address and file, the other module is done; without verification nothing is found.
TEST_F(FactoryCliTest, AModuleThatFailsVerificationFailsOnlyItsPort) {
    AddRecording("a.wav", 700);
    const Bytes b = AddRecording("B.wav", 5000);  // from 0x1400 to 0x2788
    constexpr std::uint32_t kWorn = 0x2000;       // the head of a sector B.wav fills
    ASSERT_NE(b[kWorn - 0x1400], 0xFF);           // the cell keeps its erased value: it must differ
    struct Case {
        std::string verify;
        int exitCode;
        std::string wornLine;
        Counts worn;
    };
    const std::string difference =
        " 失败：校验失败：地址 0x002000 处的数据与文件不符（第 2 段，B.wav）";
    const std::vector<Case> cases = {
        {"quick", 5, difference, {0, 1, 0}},
        {"full", 5, difference, {0, 1, 0}},
        {"off", 0, " 完成（未校验）", {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("--verify " + c.verify);
        modules_.clear();
        AddModule();
        AddModule({{zelmo::FaultKind::StuckByte, static_cast<int>(kWorn)}});

        const auto result = RunProcess(Download({"--modules", "1", "--verify", c.verify}));
        for (const auto& module : modules_)
            testing::Settle(*module);

        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_NE(result.out.find(Label(1) + c.wornLine), std::string::npos) << result.out;
        const std::string how = c.verify == "off"    ? "未校验"
                                : c.verify == "full" ? "完整校验"
                                                     : "快速校验";
        EXPECT_NE(result.out.find(Label(0) + " 完成（" + how + "）"), std::string::npos)
            << result.out;
        ExpectHoldsFolder(modules_[0]->Flash(), audios_);
        EXPECT_TRUE(modules_[0]->Violations().empty());
        const Counts good = SummaryOf(result.out, Label(0));
        const Counts worn = SummaryOf(result.out, Label(1));
        EXPECT_EQ(good.done, 1);
        EXPECT_EQ(good.failed, 0);
        EXPECT_EQ(worn.done, c.worn.done) << result.out;
        EXPECT_EQ(worn.failed, c.worn.failed) << result.out;
        EXPECT_EQ(worn.stopped, c.worn.stopped) << result.out;
    }
}

// The folder is checked once for all ports before any port is opened: a folder the modules
// cannot take is refused with the single download's text, and no module sees a frame.
TEST_F(FactoryCliTest, ARefusedFolderSendsNothingToAnyPort) {
    auto foreign = [] {
        testing::WavLayout wav;
        wav.sampleRate = 44100;
        wav.audio = testing::PatternAudio(100);
        return testing::WavBytes(wav);
    };
    auto plain = [] {
        testing::WavLayout wav;
        wav.audio = testing::PatternAudio(300);
        return testing::WavBytes(wav);
    };
    struct Case {
        std::string name;
        std::function<void(const testing::TempFolder&)> fill;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"refused file",
         [&](const testing::TempFolder& folder) {
             folder.Write("01.wav", plain());
             folder.Write("02.wav", foreign());
         },
         "以下文件不能下载，其编号将留空：\n02.wav：不支持 44100 Hz 8 位"},
        {"too large",
         [](const testing::TempFolder& folder) {
             for (const char* name : {"01.wav", "02.wav"}) {
                 testing::WavLayout big;
                 big.claimedDataLength = 5 << 20;
                 folder.Write(name, testing::WavBytes(big));
                 std::filesystem::resize_file(folder.Path() / name, 44 + (5 << 20));
             }
         },
         "录音总长度超出模块容量"},
        {"empty", [](const testing::TempFolder&) {}, "请先选择录音文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modules_.clear();
        AddModule();
        AddModule();
        testing::TempFolder folder;
        c.fill(folder);

        const auto result = RunProcess(DownloadFrom(folder, {"--modules", "1"}));
        for (const auto& module : modules_)
            testing::Settle(*module);

        EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
        for (const auto& module : modules_)
            EXPECT_EQ(FramesIn(*module), 0u);
    }
}

TEST_F(FactoryCliTest, SkipRefusedLeavesTheirNumbersEmptyOnEveryModule) {
    AddModule();
    AddModule();
    testing::WavLayout foreign;
    foreign.sampleRate = 44100;
    foreign.audio = testing::PatternAudio(100);
    folder_.Write("01.wav", testing::WavBytes(foreign));
    const Bytes audio = AddRecording("02.wav", 900);

    const auto result = RunProcess(Download({"--modules", "1", "--skip-refused"}));
    for (const auto& module : modules_)
        testing::Settle(*module);

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(Label(i));
        const Bytes flash = modules_[i]->Flash();
        EXPECT_EQ(flash[0x1001], 2);
        EXPECT_EQ(Bytes(flash.begin() + 0x1010, flash.begin() + 0x1020), Bytes(16, 0xFF));
        const std::uint32_t start = Address24(flash, 0x1020 + 1);
        EXPECT_EQ(Bytes(flash.begin() + start, flash.begin() + start + audio.size()), audio);
        EXPECT_NE(result.out.find(Label(i) + " 完成（完整校验）"), std::string::npos) << result.out;
        EXPECT_TRUE(modules_[i]->Violations().empty());
    }
}

TEST_F(FactoryCliTest, StopInTheMiddleStopsEveryPortAndCountsNoModule) {
    for (int i = 0; i < 3; ++i)
        AddModule({}, true);
    AddRecording("long.wav", 60000);  // about six seconds on a paced line
    testing::ProcessOptions options;
    options.signalAfterMs = 2500;
    const auto result = RunProcess(Download({"--modules", "1"}), options);

    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(Label(i));
        EXPECT_NE(result.out.find(Label(i) + " 已停止，本模块未完成"), std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find(Label(i) + " 完成"), std::string::npos) << result.out;
        // The summary: none done, none failed, one stopped.
        EXPECT_NE(result.out.find(Label(i)), std::string::npos);
    }
    EXPECT_NE(result.out.find("      0      0       1"), std::string::npos) << result.out;
}

// Options that cannot work with several ports are usage errors, never silently dropped.
TEST_F(FactoryCliTest, OptionsSeveralPortsCannotTakeAreRefused) {
    AddModule();
    AddModule();
    AddRecording("a.wav", 10);
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, "--modules"},
        {{"--modules", "1", "--no-handshake"}, "--no-handshake needs one port"},
        {{"--auto", "--no-handshake"}, "cannot run with --no-handshake"},
        {{"--modules", "1", "--play"}, "--play needs one port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const auto result = RunProcess(Download(c.args));
        EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
    EXPECT_EQ(PassesOnModule(*modules_[0], 1), 0);
    EXPECT_EQ(PassesOnModule(*modules_[1], 1), 0);
}

// Waits until the run has finished writing the module attached now: its flash holds the folder
// and the line has gone quiet but for the exchange's probes.
// Waits until the module holds `lastAudio` at `at` and the station has gone on to probe for the
// next module (a done module is probed while it stays attached).
bool WaitUntilDone(zelmo::VirtualModule& module, const Bytes& lastAudio, std::uint32_t at,
                   int seconds, bool probedAfter = true) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto waitFor = [&](const std::function<bool()>& condition) {
        while (!condition())
            if (std::chrono::steady_clock::now() > until)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    };
    if (!waitFor([&] { return module.FlashAt(at, lastAudio.size()) == lastAudio; })) return false;
    if (!probedAfter) return true;
    const int handshakes = module.HandshakeCount();
    return waitFor([&] { return module.HandshakeCount() >= handshakes + 2; });
}

// Hands-free: a module left attached is probed, never written again; the next one is written
// whether it comes after an absence or at once.
TEST_F(FactoryCliTest, AutoWritesEachExchangedModuleOnceWithoutAKey) {
    zelmo::VirtualModule& module = AddModule();
    const Bytes audio = AddRecording("a.wav", 2000);
    testing::ProcessResult result;
    std::thread cli([&] { result = RunProcess(Download({"--auto", "--modules", "3"})); });

    std::vector<Bytes> images;
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE("module " + std::to_string(number));
        // The last module is not probed after: the command ends with it.
        ASSERT_TRUE(WaitUntilDone(module, audio, 0x1080, 60, number < 3));
        if (number == 3) cli.join();
        testing::Settle(module);
        images.push_back(module.Flash());
        if (number == 3) break;
        module.Unplug();
        if (number == 1) {  // an absence the station sees: its probes go unanswered
            const std::size_t seen = module.Events().size();
            for (int i = 0; i < 1500 && module.Events().size() < seen + 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        module.PlugIn();  // the second exchange has no absence at all
    }

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE("module " + std::to_string(number));
        ExpectHoldsFolder(images[number - 1], audios_);
        EXPECT_EQ(PassesOnModule(module, number), 1);
    }
    EXPECT_TRUE(module.Violations().empty());
    EXPECT_NE(result.out.find("请更换模块"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("检测到新模块"), std::string::npos) << result.out;
}

// A port where no module answers in time ends failed (exit 4) while the other finishes.
TEST_F(FactoryCliTest, WaitGivesUpOnASilentPortWhileTheOtherFinishes) {
    AddModule();
    AddModule({{zelmo::FaultKind::Silent, 0}});
    AddRecording("a.wav", 500);
    const auto result = RunProcess(Download({"--modules", "1", "--wait", "2"}));
    EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
    EXPECT_NE(result.out.find(Label(0) + " 完成（完整校验）"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(Label(1) + " no module answered within 2 s"), std::string::npos)
        << result.out;
}

}  // namespace
}  // namespace pellrun
