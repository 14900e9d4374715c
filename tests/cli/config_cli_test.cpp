// pellrun-cli's config, channels and play commands, run as the built program against the virtual
// module on a pty.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/virtual_module.h"
#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Result of one run. exitCode stays -1 when the shell could not be started or did not end by a
// normal exit, so -1 never stands for a status the program returned.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Wraps one argument in single quotes for the shell, where a quote cannot be escaped inside: it
// closes the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'. An empty
// argument becomes '' and still reaches the program, which the test of an empty --id depends on.
std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the program through the shell and waits for its end. popen hands back stdout alone, so
// stderr goes through a temporary file, which keeps the two apart for tests that compare them
// separately.
CliRun RunCli(const std::vector<std::string>& args) {
    // mkstemp replaces the XXXXXX in place, so this has to be a writable array and not a pointer
    // to a literal.
    char errPath[] = "/tmp/pellrun-cli-err-XXXXXX";
    const int errFd = ::mkstemp(errPath);
    // Just the file's name is needed from here on; the shell opens it again for the redirection.
    if (errFd >= 0) ::close(errFd);
    std::string command = Quoted(PELLRUN_CLI_BUILT);
    for (const auto& arg : args)
        command += " " + Quoted(arg);
    command += " 2>" + Quoted(errPath);

    CliRun run;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        // Read to the end of the output before pclose: a program that fills the pipe would
        // otherwise block, or be cut off by the closed pipe.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            run.out.append(buffer, n);
        const int status = ::pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Read after pclose has waited for the command, so whatever it wrote to stderr is in the file
    // by now.
    std::ifstream errFile(errPath);
    std::stringstream err;
    err << errFile.rdbuf();
    run.err = err.str();
    ::unlink(errPath);
    return run;
}

// Gives each test its own virtual module. A test calls StartModule before Cli or Play, as both
// take the port path from module_ without checking it.
class ConfigCli : public ::testing::Test {
  protected:
    // Starts the strict module with the given faults and sector erase time in milliseconds. By
    // default it has no faults and no added erase time.
    void StartModule(std::vector<zelmo::Fault> faults = {}, int eraseMs = 0) {
        module_ = pellrun::testing::StartStrictModule(std::move(faults), eraseMs);
        ASSERT_TRUE(module_);
    }
    // Runs after a failed assertion too. A module still held here must have recorded no protocol
    // violations; a test that resets module_ itself leaves nothing to check or stop.
    void TearDown() override {
        if (module_) {
            EXPECT_TRUE(module_->Violations().empty());
            module_->Stop();
        }
    }

    // Puts --port after the command and its subcommand, so args needs at least two words: config
    // read --json becomes config read --port PORT --json.
    CliRun Cli(std::vector<std::string> args) {
        args.insert(args.begin() + 2, {"--port", module_->PortPath()});
        return RunCli(args);
    }
    // As Cli, but play has no subcommand, so the port goes in after the first word: play 240
    // becomes play --port PORT 240.
    CliRun Play(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--port", module_->PortPath()});
        return RunCli(args);
    }

    // Null until StartModule, and again once a test has stopped and reset it.
    std::unique_ptr<zelmo::VirtualModule> module_;
};

// Writes all six settings, then checks them twice: through the program's own JSON and as raw flash
// bytes, so an encoder and decoder that are wrong in the same way would still be caught.
TEST_F(ConfigCli, ConfigWriteThenReadJson) {
    StartModule();
    const CliRun write =
        Cli({"config", "write", "--baud", "115200", "--id", "200", "--play-done-reply", "yes",
             "--rs485-preempt", "no", "--rs485-reply", "yes", "--relay", "controlled"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.out, "设置完成\n");

    const CliRun read = Cli({"config", "read", "--json"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out,
              "{\"valid\": true, \"baud\": 115200, \"id\": 200, \"play_done_reply\": true, "
              "\"rs485_preempt\": false, \"rs485_reply\": true, \"relay\": \"controlled\"}\n");
    // Byte 0 is the low byte of the sum of the rest: FA + C8 + 01 + 00 + 01 + 01 = 1C5, kept as
    // C5. Then come the rate code, the ID (200 = C8), play-done reply, preempt, RS485 reply and
    // relay; the remainder is zero.
    const Bytes block = {0xC5, 0xFA, 0xC8, 0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The block is stored three times, 16 bytes apart, and each copy must be complete.
    for (std::uint32_t address : {0x00u, 0x10u, 0x20u}) {
        EXPECT_EQ(module_->FlashAt(address, 16), block);
    }
}

// The block the settings dialog's defaults give, with its sum.
const Bytes kDefaultBlock = {0xBB, 0xB8, 0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// On a module without settings nothing can be kept: a write that names only some settings is
// refused with the reason and sends nothing after the read; --defaults fills in the rest.
TEST_F(ConfigCli, WriteOnAnErasedModuleNeedsEverySettingOrDefaults) {
    StartModule();
    const CliRun partial = Cli({"config", "write", "--id", "10"});
    EXPECT_EQ(partial.exitCode, 2) << partial.err;
    EXPECT_EQ(partial.out, "");
    EXPECT_NE(partial.err.find("模块中没有设置"), std::string::npos) << partial.err;
    EXPECT_NE(partial.err.find("--defaults"), std::string::npos) << partial.err;
    // Erased flash reads as FF, so sixteen of them show that the refused command wrote nothing.
    EXPECT_EQ(module_->FlashAt(0, 16), Bytes(16, 0xFF));

    // The per-channel block follows the same rule: naming one channel leaves the others, the rate
    // and the ID unknown.
    const CliRun channels = Cli({"channels", "write", "--channel", "1=0,preempt"});
    EXPECT_EQ(channels.exitCode, 2) << channels.err;
    EXPECT_NE(channels.err.find("--defaults"), std::string::npos) << channels.err;
    EXPECT_EQ(module_->FlashAt(0, 16), Bytes(16, 0xFF));

    const CliRun defaults = Cli({"config", "write", "--defaults"});
    EXPECT_EQ(defaults.exitCode, 0) << defaults.err;
    EXPECT_EQ(module_->FlashAt(0, 16), kDefaultBlock);
    // With all six settings named, --defaults is not needed.
    const CliRun all =
        Cli({"config", "write", "--baud", "19200", "--id", "3", "--play-done-reply", "no",
             "--rs485-preempt", "no", "--rs485-reply", "no", "--relay", "auto"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    // The last four settings are 0 here, so the sum is DC + 03 = DF.
    EXPECT_EQ(module_->FlashAt(0, 4), (Bytes{0xDF, 0xDC, 0x03, 0x00}));
}

// "config write --id 10" changes the ID and keeps the module's rate and options.
TEST_F(ConfigCli, WriteChangesOnlyTheSettingsGiven) {
    StartModule();
    // The same block as in the write test above: 115200, ID 200, play-done reply and RS485 reply
    // on, controlled relay.
    const Bytes fast = {0xC5, 0xFA, 0xC8, 0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    module_->WriteFlash(0, fast);
    const CliRun write = Cli({"config", "write", "--id", "10", "--relay", "auto"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    // Just the ID, the relay and the sum differ from the old block: FA + 0A + 01 + 00 + 01 + 00 =
    // 106, kept as 06.
    EXPECT_EQ(module_->FlashAt(0, 7), (Bytes{0x06, 0xFA, 0x0A, 0x01, 0x00, 0x01, 0x00}));

    // The same for the per-channel block: channels not named and the rate stay.
    const CliRun first = Cli({"channels", "write", "--defaults", "--baud", "57600", "--id", "4",
                              "--channel", "2=1,nosample,stop"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const Bytes before = module_->FlashAt(0, 16);
    // Without --defaults, the rate, the ID and channel 2 can come only from the block read back
    // from the module.
    const CliRun second = Cli({"channels", "write", "--channel", "5=2,preempt"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const CliRun read = Cli({"channels", "read", "--json"});
    EXPECT_NE(read.out.find("{\"valid\": true, \"baud\": 57600, \"id\": 4, "), std::string::npos)
        << read.out;
    // This is channel 2 from the first write. The search ignores position, but no other channel
    // was given mode 1 with nosample, so a match means the setting was kept.
    EXPECT_NE(read.out.find("{\"mode\": 1, \"play\": \"nosample\", \"stop_on_open\": true}"),
              std::string::npos)
        << read.out;
    EXPECT_NE(read.out.find("{\"mode\": 2, \"play\": \"preempt\", \"stop_on_open\": false}"),
              std::string::npos)
        << read.out;
    EXPECT_NE(module_->FlashAt(0, 16), before);
}

// Without handshake nothing is read: the module's settings cannot be kept, and a write of every
// setting is sent but said to be unchecked.
TEST_F(ConfigCli, NoHandshakeWriteIsSentButNotCalledDone) {
    StartModule();
    // Refused with the usage code 2: keeping the other settings needs a read, and --no-handshake
    // rules that out.
    const CliRun partial = Cli({"config", "write", "--no-handshake", "--id", "10"});
    EXPECT_EQ(partial.exitCode, 2);
    EXPECT_NE(partial.err.find("--no-handshake"), std::string::npos) << partial.err;
    EXPECT_EQ(module_->HandshakeCount(), 0);  // refused before the port was opened

    // --defaults supplies what is not named, so no read is needed. The exit code is 0, yet the
    // message must say that the settings were sent and not that they were checked.
    const CliRun write = Cli({"config", "write", "--no-handshake", "--defaults"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.out, "设置已发送（无握手，未能校验）\n");
    pellrun::testing::Settle(*module_);  // nothing waits for the last frames to be taken in
    EXPECT_EQ(module_->FlashAt(0, 16), kDefaultBlock);
}

// A slow sector erase (300 ms) still ends with the whole new block.
TEST_F(ConfigCli, WriteWithASlowEraseEndsAllNew) {
    StartModule({}, 300);
    const CliRun write = Cli({"config", "write", "--defaults", "--id", "9"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.out, "设置完成\n");
    // Sum, rate code and ID are enough to tell the new block: B8 + 09 + 00 + 01 + 01 = C3. A copy
    // lost during the erase would read FF instead.
    for (std::uint32_t copy : {0x00u, 0x10u, 0x20u})
        EXPECT_EQ(module_->FlashAt(copy, 3), (Bytes{0xC3, 0xB8, 0x09})) << copy;
}

// The read-back gets no whole answer: the write could not be checked, which is a link failure.
TEST_F(ConfigCli, ReadBackWithoutAnswerIsALinkFailure) {
    StartModule({{zelmo::FaultKind::ReadDropFrom, 1}});
    const CliRun write = Cli({"config", "write", "--defaults"});
    // Exit 4 means the link failed, so the state of the settings is unknown; exit 5 is kept for a
    // module that answered with the wrong content.
    EXPECT_EQ(write.exitCode, 4) << write.err;
    EXPECT_EQ(write.out, "");
    // rfind with position 0 tests for a prefix. What follows "timed out" is left open.
    EXPECT_EQ(write.err.rfind(
                  "设置已发送，但模块没有应答读回，未能校验，请检查设备连接\n  (timed out", 0),
              0u)
        << write.err;
}

// Names channels 1, 9 and 12, so both ends of the range and one inside are covered, and expects
// the defaults for the other nine.
TEST_F(ConfigCli, ChannelsWriteThenReadJson) {
    StartModule();
    const CliRun write =
        Cli({"channels", "write", "--defaults", "--baud", "19200", "--id", "42", "--channel",
             "1=1,preempt,stop", "--channel", "9=3,nosample", "--channel", "12=4,preempt,stop"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.out, "设置完成\n");

    const CliRun read = Cli({"channels", "read", "--json"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    std::string expected = "{\"valid\": true, \"baud\": 19200, \"id\": 42, \"channels\": [";
    for (int n = 1; n <= 12; ++n) {
        // What --defaults gives a channel that was not named: mode 0, queue, no stop on open.
        std::string channel = "{\"mode\": 0, \"play\": \"queue\", \"stop_on_open\": false}";
        if (n == 1) channel = "{\"mode\": 1, \"play\": \"preempt\", \"stop_on_open\": true}";
        if (n == 9) channel = "{\"mode\": 3, \"play\": \"nosample\", \"stop_on_open\": false}";
        if (n == 12) channel = "{\"mode\": 4, \"play\": \"preempt\", \"stop_on_open\": true}";
        expected += (n > 1 ? ", " : "") + channel;
    }
    EXPECT_EQ(read.out, expected + "]}\n");
    // The channel block's next copy starts at 0x40, not 0x10 as for the config block. Comparing
    // the two copies is enough, as the JSON above has checked the content.
    EXPECT_EQ(module_->FlashAt(0x40, 16), module_->FlashAt(0x00, 16));
}

// A cell that cannot be programmed reads back different, also after the write is repeated:
// "设置失败", exit 5.
TEST_F(ConfigCli, WriteThatStaysDifferentFailsWithExit5) {
    StartModule({{zelmo::FaultKind::StuckByte, 2}});
    const CliRun write = Cli({"config", "write", "--defaults", "--id", "7"});
    EXPECT_EQ(write.exitCode, 5) << write.err;
    EXPECT_EQ(write.out, "");
    // Compared in full, so no other line, such as a timeout detail, may appear with it.
    EXPECT_EQ(write.err, "设置失败：模块中的设置与写入的不一致\n");
}

// Ctrl-C, SIGTERM or SIGHUP at any moment never leaves the block erased or half written: before
// the erase nothing changes; once it began, all three copies are written before the end.
TEST_F(ConfigCli, SignalsNeverCutAWriteBetweenItsEraseAndItsLastCopy) {
    // The default block, and the block for ID 5 that the command below writes. Its sum is B8 + 05
    // + 01 + 00 + 00 + 01 = BF.
    const Bytes oldCopy = {0xBB, 0xB8, 0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes newCopy = {0xBF, 0xB8, 0x05, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Runs one write on a fresh module, with a signal after afterMs or none when that is -1, and
    // sums up the flash in a letter: o all old, n all new, h all new with the signal's exit code,
    // x anything else.
    const auto writeWith = [&](int signal, int afterMs) {
        StartModule();
        // All three copies start out old, so a write that stopped after one or two of them shows
        // up as a mixture.
        for (std::uint32_t copy : {0x00u, 0x10u, 0x20u})
            module_->WriteFlash(copy, oldCopy);
        pellrun::testing::ProcessOptions options;
        options.signalAfterMs = afterMs;
        options.signal = signal;
        options.timeLimitMs = 10000;
        // Runs the program through RunProcess instead of RunCli, as the signal has to be sent
        // while it is running.
        const auto run = pellrun::testing::RunProcess(
            {PELLRUN_CLI_BUILT, "config", "write", "--port", module_->PortPath(), "--id", "5",
             "--play-done-reply", "yes", "--rs485-preempt", "no", "--rs485-reply", "no", "--relay",
             "controlled"},
            options);
        // Taken before the module is stopped and released, since FlashAt needs it.
        const Bytes copies[] = {module_->FlashAt(0x00, 16), module_->FlashAt(0x10, 16),
                                module_->FlashAt(0x20, 16)};
        module_->Stop();
        // Lets the next call start with a new module and leaves TearDown nothing to stop.
        module_.reset();
        if (copies[0] == oldCopy && copies[1] == oldCopy && copies[2] == oldCopy) return 'o';
        if (copies[0] == newCopy && copies[1] == newCopy && copies[2] == newCopy) {
            // A program ended by a signal reports 128 plus its number, such as 130 for SIGINT. The
            // new block together with that code means the signal was held back until the copies
            // were written; with another code it came too late or was not sent.
            return run.exitCode == 128 + signal ? 'h' : 'n';  // h: held until the write ended
        }
        return 'x';
    };
    // How long a whole command takes here, then signals from the connection to its end.
    const auto start = std::chrono::steady_clock::now();
    // The run without a signal must end normally with the new block; it also gives the duration
    // that the delays below are scaled to.
    ASSERT_EQ(writeWith(SIGINT, -1), 'n');
    // Covers the whole of writeWith, including the module's start and stop, so it is somewhat
    // longer than the command itself and the latest signals may miss it.
    const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    std::string outcomes;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int k = 2; k <= 10; ++k) {
        // Nine runs, at 20% to 100% of that time; with 500 ms they come at 100, 150 and so on up
        // to 500 ms. k % 3 rotates the signals, so each one is tried early, midway and late.
        outcomes += writeWith(signals[k % 3], static_cast<int>(wholeMs * k / 10));
    }
    EXPECT_EQ(outcomes.find('x'), std::string::npos)
        << outcomes << " (x: cut, whole " << wholeMs << " ms)";
    // At least one signal must have landed during the write; otherwise the check for x would pass
    // without having tested anything.
    EXPECT_NE(outcomes.find('h'), std::string::npos) << outcomes;
}

// An erased block is no block: said so, exit 5; with --json one object says it is not valid.
TEST_F(ConfigCli, ReadOfAnErasedBlock) {
    StartModule();
    for (const char* command : {"config", "channels"}) {
        const CliRun read = Cli({command, "read", "--json"});
        EXPECT_EQ(read.exitCode, 5) << command;
        EXPECT_EQ(read.out,
                  "{\"valid\": false, \"reason\": \"模块中没有设置\", \"erased\": true}\n")
            << command;
        EXPECT_EQ(read.err, "模块中没有设置\n") << command;
    }
}

// A block the tool cannot have written is not shown as settings: "模块中的设置无效：<why>", exit 5;
// JSON marks it "valid": false with what could be decoded.
TEST_F(ConfigCli, InvalidBlocksAreCalledInvalid) {
    StartModule();
    struct Case {
        const char* name;
        Bytes block;
        const char* why;
        const char* json;  // what follows "valid": false, "reason": ...
    };
    // Each block but "wrong sum" carries a correct sum, so the reason names just the intended
    // fault: for ID 240, B8 + F0 + 00 + 01 + 01 = 1AA, kept as AA. All zeros also sum to 0, so
    // that case needs a reason of its own. Fields that cannot be decoded are null in the JSON.
    const Case cases[] = {
        {"all zero", Bytes(16, 0), "全部为 0",
         "\"baud\": null, \"id\": 0, \"play_done_reply\": false, \"rs485_preempt\": false, "
         "\"rs485_reply\": false, \"relay\": \"auto\"}"},
        {"wrong sum",
         {0x00, 0xB8, 0x01, 0x00, 0x01, 0x01},
         "校验和为 0x00，应为 0xBB",
         "\"baud\": 9600, \"id\": 1, \"play_done_reply\": false, \"rs485_preempt\": true, "
         "\"rs485_reply\": true, \"relay\": \"auto\"}"},
        {"ID 240",
         {0xAA, 0xB8, 0xF0, 0x00, 0x01, 0x01},
         "设备ID 240 已被系统占用",
         "\"baud\": 9600, \"id\": 240, \"play_done_reply\": false, \"rs485_preempt\": true, "
         "\"rs485_reply\": true, \"relay\": \"auto\"}"},
        {"options",
         {0x51, 0x42, 0x07, 0x01, 0x02, 0x00, 0x05},
         "波特率代码 0x42 不在表中；第 4 字节为 0x02（应为 0 或 1）；第 6 字节为 0x05（应为 0 或 "
         "1）",
         "\"baud\": null, \"id\": 7, \"play_done_reply\": true, \"rs485_preempt\": null, "
         "\"rs485_reply\": false, \"relay\": null}"},
    };
    for (const Case& c : cases) {
        Bytes block = c.block;
        // The short blocks are filled up with zeros, which leave the sum unchanged.
        block.resize(16, 0);
        // The copy at address 0 alone is written, and the reads below judge by it.
        module_->WriteFlash(0, block);
        const std::string message = std::string("模块中的设置无效：") + c.why + "\n";
        const CliRun text = Cli({"config", "read"});
        EXPECT_EQ(text.exitCode, 5) << c.name;
        EXPECT_EQ(text.out, "") << c.name;
        EXPECT_EQ(text.err, message) << c.name;
        const CliRun json = Cli({"config", "read", "--json"});
        EXPECT_EQ(json.exitCode, 5) << c.name;
        // The JSON goes to stdout although the exit code is 5, so a script can still get the
        // reason and the decoded fields.
        EXPECT_EQ(json.out,
                  std::string("{\"valid\": false, \"reason\": \"") + c.why + "\", " + c.json + "\n")
            << c.name;
        // Nothing is kept from it either.
        const CliRun write = Cli({"config", "write", "--id", "5"});
        // An invalid block counts as no settings: the partial write is refused with 2, as on an
        // erased module, and the block stays as it was.
        EXPECT_EQ(write.exitCode, 2) << c.name;
        EXPECT_EQ(module_->FlashAt(0, 16), block) << c.name;
    }
}

// Address 1 is the first byte sent and segment 240 appears as F0. The module echoes the frame, and
// PlayedSegments confirms that it acted on it.
TEST_F(ConfigCli, PlayPrintsSentAndEchoedBytes) {
    StartModule();
    const CliRun play = Play({"play", "--address", "1", "240"});
    EXPECT_EQ(play.exitCode, 0) << play.err;
    EXPECT_EQ(play.out, "发送:01 06 00 04 00 F0 C8 4F \n接收:01 06 00 04 00 F0 C8 4F \n");
    EXPECT_EQ(module_->PlayedSegments(), (std::vector<int>{240}));
}

TEST_F(ConfigCli, PlayTellsNoAnswerABroadcastAndAReservedAddressApart) {
    StartModule();
    struct Case {
        const char* address;
        int exitCode;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        // the module answers address 1 only
        {"9", 1, "发送:09 06 00 04 00 01 08 83 \n接收:无 (无应答)\n", ""},
        {"0", 0, "发送:00 06 00 04 00 01 08 1A \n接收:无 (已广播（无应答）)\n", ""},
        {"248", 2, "", "地址 248–255 为 Modbus 保留地址，未发送\n"},
    };
    for (const Case& c : cases) {
        const CliRun play = Play({"play", "--address", c.address, "1"});
        EXPECT_EQ(play.exitCode, c.exitCode) << c.address;
        EXPECT_EQ(play.out, c.out) << c.address;
        EXPECT_EQ(play.err, c.err) << c.address;
    }
    EXPECT_EQ(module_->PlayedSegments(), (std::vector<int>{1}));
}

// One byte short is already a failed read: nothing is decoded from the 23 bytes, and the exit code
// is the link failure's 4.
TEST_F(ConfigCli, ShortConfigAnswerFailsTheReadAsALinkFailure) {
    StartModule({{zelmo::FaultKind::ShortConfigAnswer, 0}});
    for (const char* command : {"config", "channels"}) {
        const CliRun read = Cli({command, "read", "--json"});
        EXPECT_EQ(read.exitCode, 4) << command;
        EXPECT_EQ(read.out, "") << command;
        EXPECT_EQ(read.err.rfind("读取失败\n  (timed out: answer of 23 of 24 bytes)", 0), 0u)
            << command << read.err;
    }
}

// A read depends on the handshake, so the two options contradict each other; the command fails and
// names the option.
TEST_F(ConfigCli, NoHandshakeSkipsTheRead) {
    StartModule();
    const CliRun read = Cli({"config", "read", "--no-handshake", "--json"});
    EXPECT_NE(read.exitCode, 0);
    EXPECT_EQ(read.out, "");
    EXPECT_NE(read.err.find("--no-handshake"), std::string::npos);
}

TEST_F(ConfigCli, RefusedOptionsSendNothing) {
    StartModule();
    struct Case {
        std::vector<std::string> args;
        const char* message;  // part of what stderr says
    };
    // The ID cases include values that fit a byte only by wrapping: 496 is 0x1F0 and -16 ends in
    // F0, so both would turn into the reserved 240, and 256 would turn into 0. They must be
    // refused as out of range before any narrowing. A leading space is accepted, so " 240" gets
    // the reserved-ID message, while "+240" and "240abc" are not numbers here.
    const Case cases[] = {
        {{"config", "write", "--id", "240"}, "设备ID:0xF0 已被系统占用，请换用其他ID"},
        {{"config", "write", "--id", " 240"}, "设备ID:0xF0"},
        {{"config", "write", "--id", "240abc"}, "设备ID须为1到255之间的整数"},
        {{"channels", "write", "--id", "+240"}, "设备ID须为1到255之间的整数"},
        {{"config", "write", "--id", "496"}, "设备ID须为1到255之间的整数"},
        {{"config", "write", "--id", "-16"}, "设备ID须为1到255之间的整数"},
        {{"config", "write", "--id", "256"}, "设备ID须为1到255之间的整数"},
        {{"config", "write", "--id", "abc"}, "设备ID须为1到255之间的整数"},
        {{"config", "write", "--id", ""}, "设备ID须为1到255之间的整数"},
        {{"channels", "write", "--id", "0"}, "设备ID须为1到255之间的整数"},
        {{"config", "write", "--baud", "1234"}, "--baud"},
        {{"config", "write", "--relay", "manual"}, "--relay"},
        {{"config", "write", "--rs485-reply", "maybe"}, "--rs485-reply"},
        {{"channels", "write", "--channel", "13=0,queue"}, "--channel"},
        {{"channels", "write", "--channel", "1=5,queue"}, "--channel"},
        {{"channels", "write", "--channel", "1=1,queue"}, "looping"},
        {{"channels", "write", "--channel", "1=0,queue,go"}, "--channel"},
        {{"channels", "write", "--channel", "2=0,queue", "--channel", "2=1,preempt"}, "twice"},
        {{"play", "0"}, "SEGMENT"},
        {{"play", "241"}, "SEGMENT"},
        {{"play", "--address", "256", "1"}, "--address"},
    };
    for (const Case& c : cases) {
        const bool isPlay = c.args[0] == "play";
        const CliRun run = isPlay ? Play(c.args) : Cli(c.args);
        EXPECT_NE(run.exitCode, 0) << c.args[2];
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Checked once after the loop: one module serves all the cases, so a single byte or handshake
    // from any of them would show here.
    EXPECT_TRUE(module_->Events().empty());
    EXPECT_EQ(module_->HandshakeCount(), 0);
}

// A link failure is exit 4 for the configuration commands as for every other command.
TEST(ConfigCliConnection, MissingPortFailsWithTheConnectMessage) {
    // Needs no module, so the port is passed to RunCli directly.
    for (const char* command : {"config", "channels"}) {
        const CliRun run = RunCli({command, "read", "--port", "/nonexistent/tty"});
        EXPECT_EQ(run.exitCode, 4) << command;
        EXPECT_TRUE(run.err.starts_with("打开串口失败\n端口：/nonexistent/tty\n原因：端口不存在"))
            << run.err;
    }
    // --defaults gets the write past the check for missing settings, so that opening the port is
    // what fails.
    const CliRun run = RunCli({"config", "write", "--defaults", "--port", "/nonexistent/tty"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(run.err.starts_with("打开串口失败\n端口：/nonexistent/tty\n原因：端口不存在"))
        << run.err;
}

// A COM number no device can have fails the open; it used to end the program with an exception.
TEST(ConfigCliConnection, ImpossiblePortNameFailsTheOpen) {
    for (const char* name : {"COM99999999999", "COM0", "COM-1"}) {
        const CliRun run = RunCli({"config", "read", "--port", name});
        // The shell reports a program killed by a signal as 128 or more, such as 134 after an
        // abort, so this range accepts an ordinary error exit and rejects a crash.
        EXPECT_TRUE(run.exitCode > 0 && run.exitCode < 128) << name << " " << run.exitCode;
        EXPECT_EQ(run.err.rfind("打开串口失败", 0), 0u) << run.err;
    }
}

}  // namespace
