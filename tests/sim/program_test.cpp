// The zelmo-sim program: command line, link, signals, image load and save, exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "sim/command_line.h"
#include "tests/sim/line_client.h"
#include "tests/support/sim_log.h"

namespace zelmo {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::LineClient;

// Gives the path of the program under test. ZELMO_SIM overrides the built-in path, so the same
// tests can run against another binary. A variable that is set but empty counts as unset.
std::string ProgramPath() {
    const char* fromEnvironment = std::getenv("ZELMO_SIM");
    return fromEnvironment && *fromEnvironment ? fromEnvironment : ZELMO_SIM_BUILT;
}

// The program running with `args`; its first stdout line is the slave path.
class Program {
  public:
    // Starts the program as a child whose standard output goes into a pipe. `args` is taken by
    // value because the program's path is put in front as argv[0] and the strings must stay alive
    // until exec.
    explicit Program(std::vector<std::string> args) {
        args.insert(args.begin(), ProgramPath());
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        // In the child the write end becomes standard output. Both original descriptors can then
        // be closed, as the duplicate keeps the pipe open.
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            // The pointers lead into the strings of `args`, so that vector must not change between
            // here and exec.
            std::vector<char*> argv;
            for (auto& arg : args)
                argv.push_back(arg.data());
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent keeps only the read end. Because its write end is closed, a child that dies
        // makes `FirstLine` see the end of the stream instead of waiting out the poll.
        stdout_ = out[0];
    }
    // Kills and reaps a child that has not been waited for, as when an assertion ends a test
    // early. `status_` is 0 or more once `Wait` has reaped it; signalling after that could hit a
    // process that has been given the same id.
    ~Program() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
    }

    // The first line printed, or empty when none came within a few seconds.
    std::string FirstLine() {
        // Reads one byte at a time so that nothing after the newline is taken from the pipe. The
        // 5000 ms apply to each byte, not to the line. If the stream ends first, the part already
        // read is dropped and the result is empty.
        std::string line;
        char c = 0;
        while (line.empty() || line.back() != '\n') {
            pollfd pfd{stdout_, POLLIN, 0};
            if (::poll(&pfd, 1, 5000) <= 0 || ::read(stdout_, &c, 1) != 1) return {};
            line += c;
        }
        // Removes the newline. A blank first line therefore looks the same to the caller as no
        // line at all.
        line.pop_back();
        return line;
    }

    // Returns at once. The program acts on the signal later, so a test has to watch for an effect
    // before it relies on one.
    void Signal(int signal) { ::kill(pid_, signal); }
    int StopWith(int signal) {
        ::kill(pid_, signal);
        // Blocks until the program has ended, so files it writes on its way out can be read after
        // this returns.
        return Wait();
    }
    // Waits with no time limit and returns the exit code, or 128 plus the signal number when a
    // signal ended the program: SIGKILL, 9, gives 137. The value is kept in `status_`, which tells
    // the destructor that nothing is left to kill.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int status_ = -1;
};

// Each test has a folder of its own: tests run in parallel and the link's name is fixed.
std::string NewFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string. The slash
    // added at the end lets file names be appended directly.
    std::string pattern = ::testing::TempDir() + "zelmo-program-XXXXXX";
    return std::string(::mkdtemp(pattern.data())) + "/";
}

// Gives a test its paths and clears them away afterwards. `dir` must stay the first member,
// because the other three are built from it in order of declaration.
struct ProgramTest : ::testing::Test {
    std::string dir = NewFolder();
    std::string link = dir + "link";
    std::string image = dir + "image.bin";
    std::string saved = dir + "saved.bin";
    // Removing a file that a test didn't create fails harmlessly. rmdir works only on an empty
    // folder, so a test that makes further files, such as a second image or a log, has to delete
    // them itself.
    void TearDown() override {
        for (const auto& path : {link, image, saved})
            std::remove(path.c_str());
        ::rmdir(dir.c_str());
    }
};

// A file that can't be opened gives an empty result, not an error. The tests therefore assert the
// size before they index into the bytes.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Bytes kWriteEnable = {0xC0, 0x06, 0x05, 0x03, 0x06};
// The module answers this query with the same four bytes, so the tests below compare answers with
// this constant too.
const Bytes kModeQuery = {0xC0, 0x06, 0x04, 0x00};

TEST_F(ProgramTest, ServesOnItsLinkAndSavesTheFlashOnSigterm) {
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the program is started. Three bytes are enough: the rest of the flash is expected as 0xFF.
    std::ofstream(image, std::ios::binary) << "\x11\x22\x33";
    Program program({"--link", link, "--image", image, "--save", saved, "--device-id", "5"});
    const std::string slave = program.FirstLine();
    ASSERT_FALSE(slave.empty());
    // readlink adds no terminator. The zeroed buffer and the size reduced by one make sure that
    // there is one.
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(slave, target);
    {
        LineClient client(link);
        ASSERT_TRUE(client.IsOpen());
        // The length 0x0A is 8 head bytes plus the two data bytes AB CD, which go to address
        // 0x001000.
        client.Send(
            Concat({kWriteEnable, {0xC0, 0x06, 0x0A, 0x03, 0x02, 0x00, 0x10, 0x00, 0xAB, 0xCD}}));
        // The first byte is the device address and matches `--device-id 5`. A request for another
        // address would get no echo. As the write was sent before it, the echo also shows that the
        // line has moved past the write.
        const Bytes playToDevice5 = {0x05, 0x06, 0x00, 0x04, 0x00, 0x07, 0x88, 0x4D};
        client.Send(playToDevice5);
        EXPECT_EQ(client.Receive(8, 500), playToDevice5);
    }
    EXPECT_EQ(program.StopWith(SIGTERM), 0);
    // The link must be gone after a normal stop, or it would point to a pty that no longer exists.
    EXPECT_NE(::access(link.c_str(), F_OK), 0);
    const Bytes flash = ReadFile(saved);
    // The saved image has the size of the whole flash, though the loaded one had three bytes.
    ASSERT_EQ(flash.size(), kFlashSize);
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 4), (Bytes{0x11, 0x22, 0x33, 0xFF}));
    // The third byte checks that the program stopped after its two data bytes.
    EXPECT_EQ(Bytes(flash.begin() + 0x1000, flash.begin() + 0x1003), (Bytes{0xAB, 0xCD, 0xFF}));
}

// Waits until `path` exists: the program acts on a signal on its own time.
bool AppearsWithin(const std::string& path, int ms) {
    // Polls every 10 ms, so 3000 ms means up to 300 looks. A true result says that the file
    // exists, not that it's complete, so the tests read its contents after the program has ended.
    for (int waited = 0; waited < ms; waited += 10) {
        if (::access(path.c_str(), F_OK) == 0) return true;
        ::usleep(10000);
    }
    return false;
}

// The first SIGUSR1 unplugs the module and the second plugs in a new one. The two modules write to
// neighbouring addresses, 0x1000 and 0x1001, so the saved images show which module took which
// byte.
TEST_F(ProgramTest, Sigusr1ExchangesTheModuleAndEachModuleIsSavedApart) {
    std::ofstream(image, std::ios::binary) << "\x11\x22";
    const std::string second = ModuleImagePath(saved, 2);
    Program program({"--link", link, "--image", image, "--save", saved, "--strict"});
    ASSERT_FALSE(program.FirstLine().empty());
    LineClient client(link);
    ASSERT_TRUE(client.IsOpen());
    const Bytes writeAt1000 =
        Concat({kWriteEnable, {0xC0, 0x06, 0x09, 0x03, 0x02, 0x00, 0x10, 0x00, 0x01}});
    client.Send(writeAt1000);
    // A program frame gets no answer. The 300 ms spent waiting for one also give the module time
    // to take the write before it's unplugged.
    EXPECT_EQ(client.Receive(4, 300).size(), 0u);

    program.Signal(SIGUSR1);  // unplug: module 1 is saved as it leaves
    // The saved file is the sign that the unplug has happened. A query sent earlier could still
    // reach module 1.
    ASSERT_TRUE(AppearsWithin(saved, 3000));
    client.Send(kModeQuery);
    EXPECT_TRUE(client.Receive(4, 300).empty());

    program.Signal(SIGUSR1);  // a new module with the old data
    Bytes answer;
    // The signal is handled at a moment the test can't see, and queries sent before the plug-in
    // are lost. It therefore asks again up to 20 times, 100 ms each, about 2 seconds in all.
    for (int i = 0; i < 20 && answer.empty(); ++i) {
        client.Send(kModeQuery);
        answer = client.Receive(4, 100);
    }
    EXPECT_EQ(answer, kModeQuery);
    client.Send(Concat({kWriteEnable, {0xC0, 0x06, 0x09, 0x03, 0x02, 0x00, 0x10, 0x01, 0x02}}));
    client.Receive(64, 300);  // late answers to the queries above, and time to take the write
    // With `--strict` the exit status 0 also says that no violation was seen during the exchange.
    EXPECT_EQ(program.StopWith(SIGTERM), 0);

    const Bytes first = ReadFile(saved);
    const Bytes next = ReadFile(second);
    ASSERT_EQ(first.size(), kFlashSize);
    ASSERT_EQ(next.size(), kFlashSize);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 2), (Bytes{0x11, 0x22}));
    // Module 1 holds its own 01, and the neighbouring byte is still erased. In the second image
    // it's the other way round, which shows that neither write reached both modules.
    EXPECT_EQ(Bytes(first.begin() + 0x1000, first.begin() + 0x1002), (Bytes{0x01, 0xFF}));
    // The new module starts from the same loaded image as the first.
    EXPECT_EQ(Bytes(next.begin(), next.begin() + 2), (Bytes{0x11, 0x22}));
    EXPECT_EQ(Bytes(next.begin() + 0x1000, next.begin() + 0x1002), (Bytes{0xFF, 0x02}));
    // TearDown doesn't know this second path.
    std::remove(second.c_str());
}

TEST_F(ProgramTest, Sigusr2ExchangesTheModuleWithNoMomentUnplugged) {
    const std::string log = dir + "log.jsonl";
    const std::string second = ModuleImagePath(saved, 2);
    Program program({"--link", link, "--save", saved, "--log", log, "--strict"});
    ASSERT_FALSE(program.FirstLine().empty());
    LineClient client(link);
    ASSERT_TRUE(client.IsOpen());
    client.Send(Concat({kWriteEnable, {0xC0, 0x06, 0x09, 0x03, 0x02, 0x00, 0x10, 0x00, 0x01}}));
    client.Send(kModeQuery);
    // The answer shows that the write has been taken in, so the copy of module 1 must contain it
    // when the signal arrives.
    ASSERT_EQ(client.Receive(4, 1000), kModeQuery);

    // Opened before the signal is sent; the wait that follows looks for the plug-in it causes.
    pellrun::testing::SimLogFollower follower(log);
    program.Signal(SIGUSR2);
    // Once this line is in the log the new module is in place, so a single query is enough here,
    // unlike the repeated ones after SIGUSR1.
    const auto plugged =
        follower.WaitFor(pellrun::testing::IsEvent("plug-in"), std::chrono::seconds(3));
    ASSERT_TRUE(plugged);
    EXPECT_EQ(plugged->module, 2);
    client.Send(kModeQuery);  // the new module answers the very first query
    EXPECT_EQ(client.Receive(4, 1000), kModeQuery);
    client.Send(Concat({kWriteEnable, {0xC0, 0x06, 0x09, 0x03, 0x02, 0x00, 0x10, 0x01, 0x02}}));
    client.Send(kModeQuery);
    // Makes sure that module 2 has taken its byte before SIGTERM has its flash saved.
    ASSERT_EQ(client.Receive(4, 1000), kModeQuery);
    ASSERT_TRUE(AppearsWithin(saved, 3000));  // module 1, saved from its copy
    EXPECT_EQ(program.StopWith(SIGTERM), 0);

    const Bytes first = ReadFile(saved);
    const Bytes next = ReadFile(second);
    ASSERT_EQ(first.size(), kFlashSize);
    ASSERT_EQ(next.size(), kFlashSize);
    EXPECT_EQ(Bytes(first.begin() + 0x1000, first.begin() + 0x1002), (Bytes{0x01, 0xFF}));
    EXPECT_EQ(Bytes(next.begin() + 0x1000, next.begin() + 0x1002), (Bytes{0xFF, 0x02}));
    // `Rest` goes on after the plug-in line found above, so this covers the traffic with the new
    // module.
    for (const auto& line : follower.Rest())
        EXPECT_THAT(line.meaning, ::testing::Not(::testing::HasSubstr("no module attached")));
    std::remove(second.c_str());
    std::remove(log.c_str());
}

// The first module keeps the plain name. Later ones get their number less one as a suffix, so
// module 3 is saved under ".2".
TEST(CommandLine, ModuleImagePaths) {
    EXPECT_EQ(ModuleImagePath("out.bin", 1), "out.bin");
    EXPECT_EQ(ModuleImagePath("out.bin", 2), "out.bin.1");
    EXPECT_EQ(ModuleImagePath("out.bin", 3), "out.bin.2");
}

TEST_F(ProgramTest, StrictExitStatusTellsWhetherAViolationWasSeen) {
    // Both rounds use the same link path, which works because the program removes its link when it
    // stops.
    for (bool violate : {false, true}) {
        SCOPED_TRACE(violate ? "with a violation" : "clean");
        Program program({"--link", link, "--strict"});
        ASSERT_FALSE(program.FirstLine().empty());
        {
            LineClient client(link);
            // The erase is refused but still answered, so 4 bytes for it and 4 for the query make
            // the 8 expected below.
            if (violate)
                client.Send({0xC0, 0x06, 0x07, 0x07, 0x00, 0x10, 0x00});  // no write enable
            client.Send(kModeQuery);
            EXPECT_EQ(client.Receive(violate ? 8 : 4, 500).size(), violate ? 8u : 4u);
        }
        // SIGINT ends the program in the same orderly way as SIGTERM, and the exit status then
        // carries the verdict.
        const int status = program.StopWith(SIGINT);
        if (violate)
            EXPECT_NE(status, 0);
        else
            EXPECT_EQ(status, 0);
        EXPECT_NE(::access(link.c_str(), F_OK), 0);
    }
}

TEST_F(ProgramTest, RefusesBadArguments) {
    // The empty list is a bad call too, since the link is required. Status 2 means wrong
    // arguments; a program that can't start its module ends with 1.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--link"},
                                               {"--link", link, "--fault", "sometimes"},
                                               {"--link", link, "--baud", "x"}}) {
        // No signal is sent: the program has to end by itself, otherwise `Wait` would block.
        Program program(args);
        EXPECT_EQ(program.Wait(), 2);
    }
}

TEST_F(ProgramTest, FailsWhenItsImageCannotBeLoaded) {
    Program program({"--link", link, "--image", dir + "zelmo_missing_image.bin"});
    // The arguments are well formed and the failure comes from the missing file, hence 1 and not
    // 2.
    EXPECT_EQ(program.Wait(), 1);
}

TEST(CommandLine, ParsesEveryOption) {
    std::string error;
    // `--fault` may be given more than once, and the faults keep the order of the command line.
    auto line = ParseCommandLine(
        {"--link",  "/tmp/m",      "--image", "in.bin", "--save",  "out.bin", "--log",
         "l.jsonl", "--device-id", "9",       "--baud", "9600",    "--pace",  "--erase-ms",
         "40",      "--strict",    "--fault", "drop=7", "--fault", "silent"},
        error);
    ASSERT_TRUE(line) << error;
    const Options& o = line->options;
    EXPECT_EQ(o.linkPath, "/tmp/m");
    EXPECT_EQ(o.imagePath, "in.bin");
    EXPECT_EQ(line->savePath, "out.bin");
    EXPECT_EQ(o.logPath, "l.jsonl");
    EXPECT_EQ(o.deviceId, 9);
    EXPECT_EQ(o.baud, 9600);
    EXPECT_TRUE(o.pace);
    EXPECT_EQ(o.eraseMs, 40);
    EXPECT_TRUE(o.strict);
    ASSERT_EQ(o.faults.size(), 2u);
    EXPECT_EQ(o.faults[0].kind, FaultKind::DropByte);
    EXPECT_EQ(o.faults[0].count, 7);
    EXPECT_EQ(o.faults[1].kind, FaultKind::Silent);
}

TEST(CommandLine, FaultTexts) {
    // Some faults are a bare word, others need a number after an equals sign. The kind alone is
    // compared here.
    const std::pair<const char*, FaultKind> good[] = {
        {"silent", FaultKind::Silent},
        {"wrong-handshake", FaultKind::WrongHandshake},
        {"answer-from=3", FaultKind::AnswerFromNth},
        {"short-config", FaultKind::ShortConfigAnswer},
        {"drop=3", FaultKind::DropByte},
        {"corrupt=3", FaultKind::CorruptByte},
        {"blank=3", FaultKind::BlankByte},
        {"hangup=3", FaultKind::HangUpMidTransfer},
        {"read-drop=2", FaultKind::ReadDrop},
        {"read-drop-from=1", FaultKind::ReadDropFrom},
        {"read-corrupt=4", FaultKind::ReadCorrupt},
        {"read-flip=4", FaultKind::ReadFlip},
    };
    for (const auto& [text, kind] : good) {
        auto fault = ParseFault(text);
        ASSERT_TRUE(fault) << text;
        EXPECT_EQ(fault->kind, kind) << text;
    }
    // A count must be a whole number above zero with nothing behind it. A fault without a count
    // refuses one, as in "silent=1".
    for (const char* bad : {"drop", "drop=", "drop=0", "drop=-1", "drop=2x", "loud", "silent=1"})
        EXPECT_FALSE(ParseFault(bad)) << bad;
}

}  // namespace
}  // namespace zelmo
