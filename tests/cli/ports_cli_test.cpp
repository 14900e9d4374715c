// pellrun-cli ports (listing and labels) and identify, run as the built program: the listing
// over a fake sysfs, identify and labelled ports against virtual modules on ptys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/virtual_module.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/process.h"
#include "tests/support/sim_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using ::testing::HasSubstr;
using testing::ProcessResult;
using testing::RunProcess;

// Two adapters with the same IDs sit in a fake system, and each test gets its own settings file,
// so labels set in one test never reach another. The adapters are told apart only by socket:
// ttyUSB0 at 1-2.1 and ttyUSB1 at 1-2.2.
class PortsCliTest : public ::testing::Test {
  protected:
    PortsCliTest() {
        system_.AddUsbAdapter("ttyUSB0", "1-2.1", {});
        system_.AddUsbAdapter("ttyUSB1", "1-2.2", {});
    }

    // pellrun-cli with this test's own settings file.
    ProcessResult Cli(std::vector<std::string> args) {
        // The arguments go in front of the caller's, so `--settings` precedes the subcommand.
        // Together with Ports a call becomes program, `--settings` file, `ports`, `--system-root`
        // folder, then the test's own arguments.
        args.insert(args.begin(), {PELLRUN_CLI, "--settings", settings_});
        return RunProcess(args);
    }
    ProcessResult Ports(std::vector<std::string> args) {
        args.insert(args.begin(), {"ports", "--system-root", folder_.string()});
        return Cli(args);
    }
    // The by-path link of the adapter whose USB port ends in this number: Socket(2) ends in
    // `usb-0:2.2:1.0-port0` and belongs to the adapter at 1-2.2. It depends on the socket and not
    // on the ttyUSB number.
    std::string Socket(int number) const {
        return (system_.Dev() / "serial/by-path" /
                ("pci-0000:00:14.0-usb-0:2." + std::to_string(number) + ":1.0-port0"))
            .string();
    }

    testing::FakeSystem system_;
    // Read from system_ while the fixture is built. Members are initialised in declaration order,
    // so system_ has to stay above this line, just as settingsFolder_ has to stay above settings_.
    std::filesystem::path folder_ = system_.Sys().parent_path();
    testing::TempFolder settingsFolder_;
    std::string settings_ = (settingsFolder_.Path() / "settings.ini").string();
};

TEST_F(PortsCliTest, ListsIdenticalAdaptersByTheirSocketsWithTheirLabels) {
    ASSERT_EQ(Ports({"--label", Socket(1) + "=工位3"}).exitCode, 0);
    // A port's name serves too: the label goes to its stable path.
    const auto byName = Ports({"--label", "ttyUSB1=工位4"});
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(byName.out, "[工位4] " + Socket(2) + "\n");

    const auto text = Ports({});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "[工位3] " + Socket(1) +
                            "\n    ttyUSB0  1a86:7523  USB Serial  at 1-2.1:1.0\n" + "[工位4] " +
                            Socket(2) + "\n    ttyUSB1  1a86:7523  USB Serial  at 1-2.2:1.0\n");

    const auto json = Ports({"--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_THAT(json.out,
                HasSubstr("{\"path\":\"" + Socket(1) +
                          "\",\"label\":\"工位3\",\"present\":true,\"name\":\"ttyUSB0\""));
    EXPECT_THAT(json.out, HasSubstr("\"location\":\"1-2.2:1.0\",\"vendor_id\":\"1a86\","
                                    "\"product_id\":\"7523\",\"serial_number\":null"));
    EXPECT_THAT(json.out, HasSubstr("\"free\":null}"));  // nothing opened in a fixture

    const auto renamed = Ports({"--label", "工位4=工位5"});  // a label names its port too
    EXPECT_EQ(renamed.out, "[工位5] " + Socket(2) + "\n");
    EXPECT_THAT(Ports({}).out, HasSubstr("[工位5] " + Socket(2) + "\n"));

    ASSERT_EQ(Ports({"--remove-label", "工位3"}).exitCode, 0);
    ASSERT_EQ(Ports({"--remove-label", "ttyUSB1"}).exitCode, 0);
    EXPECT_THAT(Ports({}).out, ::testing::Not(HasSubstr("[")));
}

TEST_F(PortsCliTest, ALabelOfAnAdapterThatIsAwayIsStillShown) {
    ASSERT_EQ(Ports({"--label", Socket(2) + "=工位4"}).exitCode, 0);
    // Dropping the sysfs entry plays the part of unplugging the adapter. The label lives in the
    // settings file, so it outlasts the device.
    std::filesystem::remove_all(folder_ / "sys/class/tty/ttyUSB1");
    const auto text = Ports({});
    EXPECT_THAT(text.out, HasSubstr("[工位4] " + Socket(2) + "\n    not plugged in\n"));
    EXPECT_THAT(Ports({"--json"}).out, HasSubstr("\"label\":\"工位4\",\"present\":false"));
}

TEST_F(PortsCliTest, RefusedLabelsAreUsageErrors) {
    // The first case below needs this label: 工位3 must already belong to socket 1 before it is
    // refused for socket 2.
    ASSERT_EQ(Ports({"--label", Socket(1) + "=工位3"}).exitCode, 0);
    // Each assignment breaks a different rule, and the reason text tells them apart since they
    // share one exit code. `ttyUSB1=工位=5` is split at its first equals sign, leaving the name
    // `工位=5`, which is refused; a split at the last one would complain about the port instead.
    const struct {
        std::string assignment;
        const char* reason;
    } cases[] = {
        {Socket(2) + "=工位3", "already given to"},
        {"ttyUSB9=工位9", "no such port"},
        {"ttyUSB1=COM4", "cannot be a label"},
        {"ttyUSB1=工位=5", "cannot be a label"},
        {"ttyUSB1=", "needs a name"},
        {"工位9", "expected PATH=NAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        const auto result = Ports({"--label", c.assignment});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_THAT(result.err, HasSubstr(c.reason));
    }
    EXPECT_EQ(Ports({"--remove-label", "工位9"}).exitCode, 2);
    // 工位3 does exist, so removing it alone would work. What is refused here is setting and
    // removing in one command.
    EXPECT_EQ(Ports({"--label", "ttyUSB1=x", "--remove-label", "工位3"}).exitCode, 2);
}

// ---- against virtual modules ----

class LabelledModuleTest : public ::testing::Test {
  protected:
    // Starts a strict module on its own pty; the caller owns it and must keep it alive while
    // commands use its port. The start is checked with EXPECT because the fatal ASSERT macros
    // cannot be used in a function that returns a value.
    std::unique_ptr<zelmo::VirtualModule> Start(int deviceId, std::string logPath = {}) {
        zelmo::Options options;
        options.strict = true;
        options.deviceId = deviceId;
        options.logPath = std::move(logPath);
        auto module = std::make_unique<zelmo::VirtualModule>(options);
        EXPECT_TRUE(module->Start());
        return module;
    }
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {PELLRUN_CLI, "--settings", settings_});
        return RunProcess(args);
    }
    // Labels through the program itself, so the label ends up in the same settings file later Cli
    // calls read. A failed ASSERT leaves only this helper, and the calling test carries on.
    void Label(const zelmo::VirtualModule& module, const std::string& name) {
        const auto result = Cli({"ports", "--label", module.PortPath() + "=" + name});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    testing::TempFolder settingsFolder_;
    std::string settings_ = (settingsFolder_.Path() / "settings.ini").string();
};

// The module plays at the device ID its settings hold, whatever that is.
TEST_F(LabelledModuleTest, IdentifyPlaysTheRecordingAtTheModulesOwnAddress) {
    const std::string log = (settingsFolder_.Path() / "module.jsonl").string();
    auto module = Start(5, log);
    // A whole block with its sum: 9600 baud, device ID 5.
    module->WriteFlash(0, {0xBF, 0xB8, 0x05, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Label(*module, "工位3");

    // No address is passed, so the 5 in the output can only come from the module. The frame shown
    // starts with 05 for that address, and its 00 03 is the recording asked for.
    const auto result = Cli({"identify", "--port", "工位3", "--recording", "3"});

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("[工位3] 播放第 3 段 (地址 5，读自模块)\n"
                                      "发送:05 06 00 04 00 03 "));
    // The log is written by the module and not by the command, so the line is waited for, up to
    // two seconds, before it is read.
    const auto played = testing::WaitForLogLine(
        log, [](const testing::SimLogLine& line) { return line.meaning == "play segment 3"; },
        std::chrono::seconds(2));
    ASSERT_TRUE(played);
    EXPECT_EQ(played->bytes.substr(0, 2), "05");
    EXPECT_EQ(module->PlayedSegments(), std::vector<int>{3});
    EXPECT_TRUE(module->Violations().empty());
}

TEST_F(LabelledModuleTest, IdentifyAtTheFactoryAddressOrTheOneGiven) {
    const struct {
        const char* name;
        int moduleId;
        std::vector<std::string> extra;
        int exitCode;
        std::vector<int> played;
        const char* shown;
    } cases[] = {
        // An erased module answers at the factory ID 1; the default recording is 1.
        {"erased module", 1, {}, 0, {1}, "播放第 1 段 (地址 1)\n"},
        {"address given", 7, {"--address", "7"}, 0, {1}, "播放第 1 段 (地址 7)\n"},
        // Played at the wrong address: the module stays silent and says nothing back.
        {"wrong address", 7, {}, 1, {}, "播放第 1 段 (地址 1) 无应答\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = Start(c.moduleId);
        std::vector<std::string> args = {"identify", "--port", module->PortPath()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = Cli(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_THAT(result.out, HasSubstr(c.shown));
        EXPECT_EQ(module->PlayedSegments(), c.played);
    }
}

TEST_F(LabelledModuleTest, IdentifyWithoutAModuleIsALinkFailure) {
    // The port opens but nothing ever answers. That ends with 4, as does a port path that does not
    // exist, whereas the unanswered play at a wrong address above ends with 1.
    const auto module = testing::StartStrictModule({{zelmo::FaultKind::Silent, 0}});
    ASSERT_TRUE(module);
    const auto silent = Cli({"identify", "--port", module->PortPath()});
    EXPECT_EQ(silent.exitCode, 4);
    EXPECT_THAT(silent.err, HasSubstr("未找到设备"));
    const auto missing = Cli({"identify", "--port", settingsFolder_.Path().string() + "/none"});
    EXPECT_EQ(missing.exitCode, 4);
}

// A label works wherever a port is taken, and names the port in front of its lines.
TEST_F(LabelledModuleTest, LabelsWorkForEveryCommandAndPrefixTheirLines) {
    // Both modules have device ID 1, so the address cannot tell them apart. Only the label decides
    // which port is used, and the first module's empty list proves the command did not go there.
    auto first = Start(1);
    auto second = Start(1);
    Label(*first, "工位3");
    Label(*second, "工位4");

    const auto play = Cli({"play", "--port", "工位4", "2"});
    EXPECT_EQ(play.exitCode, 0) << play.out << play.err;
    EXPECT_EQ(second->PlayedSegments(), std::vector<int>{2});
    EXPECT_TRUE(first->PlayedSegments().empty());

    testing::TempFolder recordings;
    testing::WavLayout wav;
    wav.audio = testing::PatternAudio(600);
    recordings.Write("a.wav", testing::WavBytes(wav));
    // One command serves two labelled ports, and their lines share one output. The label in front
    // is what tells which module finished.
    const auto download = Cli({"download", "--port", "工位3", "--port", "工位4", "--modules", "1",
                               recordings.Path().string()});
    EXPECT_EQ(download.exitCode, 0) << download.out << download.err;
    EXPECT_THAT(download.out, HasSubstr("[工位3] 完成"));
    EXPECT_THAT(download.out, HasSubstr("[工位4] 完成"));
}

}  // namespace
}  // namespace pellrun
