// pellrun-cli download against a module on a line as slow as a real one: the module's pauses are
// gaps on the line (no frame reaches a busy flash, so a pass is right without a read-back), and a
// signal stops the command in any wait: the handshake, awaiting a module, after the last write.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/virtual_module.h"
#include "tests/cli/cli_runs.h"
#include "tests/support/process.h"
#include "tests/support/sim_log.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::RunProcess;

class PacedCliTest : public ::testing::Test {
  public:
    void StartModule(int baud, int eraseMs, std::vector<zelmo::Fault> faults = {}) {
        zelmo::Options options;
        options.pace = true;
        options.baud = baud;
        options.eraseMs = eraseMs;
        options.strict = true;
        options.faults = std::move(faults);
        options.logPath = LogPath().string();
        module_ = std::make_unique<zelmo::VirtualModule>(options);
        ASSERT_TRUE(module_->Start());
    }

    // A few KB across three sectors: the table's and two of audio.
    void AddRecordings() {
        for (const auto& [name, size] : {std::pair{"a.wav", 3000}, std::pair{"b.wav", 6000}}) {
            testing::WavLayout wav;
            wav.audio = testing::PatternAudio(static_cast<std::size_t>(size),
                                              static_cast<std::uint8_t>(name[0]));
            folder_.Write(name, testing::WavBytes(wav));
        }
    }

    testing::ProcessResult Download(const std::vector<std::string>& extra,
                                    const testing::ProcessOptions& options = {}) {
        return testing::DownloadOneModule(*module_, folder_.Path(), extra, options);
    }

    Bytes Image() { return testing::ImageOfFolder(folder_.Path(), out_.Path() / "image.bin"); }

    // The frames the module's log names as having reached it while its flash was busy.
    std::vector<std::string> BusyFramesInTheLog() {
        std::vector<std::string> busy;
        testing::SimLogFollower log(LogPath());
        for (const testing::SimLogLine& line : log.Rest())
            for (const std::string& violation : line.violations)
                if (violation.find("busy") != std::string::npos)
                    busy.push_back(line.meaning + ": " + violation);
        return busy;
    }

    bool Heard(const std::string& meaningStart) const {
        const auto events = module_->Events();
        return std::any_of(events.begin(), events.end(), [&](const zelmo::Event& e) {
            return e.direction == "in" && e.meaning.rfind(meaningStart, 0) == 0;
        });
    }

    std::filesystem::path LogPath() const { return out_.Path() / "module.jsonl"; }

    testing::TempFolder folder_;
    testing::TempFolder out_;
    std::unique_ptr<zelmo::VirtualModule> module_;
};

// With a 40 ms erase the tool waits for each erase's answer and lets every pause begin once its
// frames have left the line, so nothing arrives while the flash is busy and the unverified pass
// is exact. A flash slower than the erase answer's wait answers late; the pass awaits that late
// answer before it writes on, so its pass is exact too.
TEST_F(PacedCliTest, UnverifiedPassIsExactWhenNoFrameMeetsABusyFlash) {
    const struct {
        int eraseMs;
        bool exact;
    } cases[] = {{40, true}, {200, true}};
    AddRecordings();
    const Bytes image = Image();
    ASSERT_EQ(image.size(), zelmo::kFlashSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eraseMs);
        StartModule(115200, c.eraseMs);

        const auto result = Download({"--verify", "off"});

        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        const std::vector<std::string> busy = BusyFramesInTheLog();
        if (c.exact) {
            EXPECT_TRUE(busy.empty()) << busy.front();
            EXPECT_TRUE(testing::HoldsImage(*module_, image, zelmo::kFlashSize));
            EXPECT_EQ(module_->FlashAt(0, 0x1000), Bytes(image.begin(), image.begin() + 0x1000));
        } else {
            EXPECT_FALSE(busy.empty());
        }
        module_->Stop();
        std::filesystem::remove(LogPath());
    }
}

// SIGINT in each wait of a download ends the command as stopped, well within two seconds.
TEST_F(PacedCliTest, ASignalInAnyWaitStopsTheDownload) {
    AddRecordings();
    const Bytes image = Image();
    // The last address the pass writes, and what it holds.
    const auto last =
        std::find_if(image.rbegin(), image.rend(), [](std::uint8_t b) { return b != 0xFF; });
    ASSERT_NE(last, image.rend());
    const std::uint32_t lastAddress = static_cast<std::uint32_t>(image.rend() - last - 1);

    const struct {
        const char* name;
        std::vector<zelmo::Fault> faults;
        std::function<bool(const zelmo::VirtualModule&)> when;
        bool passBegun;
    } cases[] = {
        {"in the handshake's answer wait",
         {},
         [](const zelmo::VirtualModule& m) { return m.HandshakeCount() >= 1; },
         false},
        {"awaiting a module that does not answer",
         {{zelmo::FaultKind::Silent, 0}},
         [](const zelmo::VirtualModule& m) { return m.HandshakeCount() >= 2; },
         false},
        {"after the last write",
         {},
         [&](const zelmo::VirtualModule& m) {
             return m.FlashAt(lastAddress, 1)[0] == image[lastAddress];
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartModule(115200, 40, c.faults);
        testing::ProcessOptions options;
        options.signalWhen = [&] { return c.when(*module_); };

        const auto result = Download({}, options);

        EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
        EXPECT_GE(result.exitMsAfterSignal, 0);
        EXPECT_LT(result.exitMsAfterSignal, 2000);
        EXPECT_EQ(result.out.find("done"), std::string::npos) << result.out;
        EXPECT_EQ(Heard("mode 0x01"), c.passBegun);  // a stop before the pass writes nothing
        if (c.passBegun) {
            EXPECT_NE(result.out.find("module 1 stopped"), std::string::npos) << result.out;
        }
        module_->Stop();
        std::filesystem::remove(LogPath());
    }
}

}  // namespace
}  // namespace pellrun
