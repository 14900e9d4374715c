// Several ports at once and the hands-free exchange, against scripted ports: which module is
// written when, how each port's end is counted, and that stopping ends every port.
#include "core/download/factory_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace pellrun {
namespace {

using ::testing::ElementsAre;

// A port whose line is a script: each probe takes the next step ("A": module A answers, "-":
// silence, "!": the port cannot be opened); once the script ends the last step stays.
class ScriptedPort : public PortWork {
  public:
    // An outcome belongs to a load by its position: the first entry answers the first load, and
    // loads past the end of the list end as Done with exit code 0. At least one step is required,
    // since a probe reads a step without checking for an empty script.
    ScriptedPort(std::string name, std::vector<std::string> steps,
                 std::vector<ModuleOutcome> outcomes = {})
        : name_(std::move(name)), steps_(std::move(steps)), outcomes_(std::move(outcomes)) {}

    std::string Name() const override { return name_; }
    ProbeResult Probe(std::string& why) override {
        std::lock_guard lock(mutex_);
        ++probes;
        // The step answered now is kept apart from the one to take next, because LoadModule has to
        // know which module the last probe found. Writing the test as next_ + 1 < size keeps the
        // last index in place, so a script ending in "-" stays silent for good.
        current_ = next_;
        if (next_ + 1 < steps_.size()) ++next_;
        const std::string& step = steps_[current_];
        if (step == "-") return ProbeResult::Silent;
        if (step == "!") {
            why = "打开串口失败";
            return ProbeResult::Failed;
        }
        return ProbeResult::Answered;
    }
    // A load does not move the script on; only probes do. Without any probe current_ stays 0, so
    // every load is recorded as the first step.
    ModuleOutcome LoadModule(PortProgress& progress, const std::atomic<int>& stop) override {
        std::string attached;
        {
            // The lock covers the shared step and the list only and is released before the wait
            // below, which can last until the test asks for a stop.
            std::lock_guard lock(mutex_);
            attached = steps_[current_];
            written.push_back(attached);
        }
        ++loads;
        progress.Writing("01.wav", 10, 20);
        // Imitates a module interrupted in the middle of a file: progress stands at 10 of 20, and
        // the return comes before FileWritten, so the file is not reported as written.
        if (blockUntilStopped) {
            while (stop.load() != 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return {ModuleEnd::Stopped, "", 0};
        }
        progress.FileWritten("01.wav");
        // This load has already been appended to written, so its own index is one less than the
        // size.
        const std::size_t index = written.size() - 1;
        return index < outcomes_.size() ? outcomes_[index] : ModuleOutcome{ModuleEnd::Done, "", 0};
    }
    void Close() override { closed = true; }

    std::vector<std::string> written;  // the module attached at each load
    // Atomic because the stop test polls it from its own thread while the port is still working.
    std::atomic<int> loads{0};
    int probes = 0;
    bool closed = false;
    // Has to be set before the run starts, as LoadModule reads it without a lock.
    bool blockUntilStopped = false;

  private:
    std::string name_;
    std::vector<std::string> steps_;
    std::vector<ModuleOutcome> outcomes_;
    std::size_t next_ = 0;
    std::size_t current_ = 0;  // the step the last probe found
    std::mutex mutex_;
};

// Keeps what was reported under the port's index, in the order it came. The mutex guards both maps
// during the run; the tests read them without it, but only after Wait has returned.
class RecordingListener : public FactoryListener {
  public:
    void PortChanged(int port, const PortStatus& status) override {
        std::lock_guard lock(mutex);
        // The status is turned into its text at once, so a later change of phase cannot alter what
        // was recorded.
        states[port].push_back(PortStateText(status));
    }
    void PortEvent(int port, const std::string& text) override {
        std::lock_guard lock(mutex);
        events[port].push_back(text);
    }
    std::mutex mutex;
    std::map<int, std::vector<std::string>> events;
    std::map<int, std::vector<std::string>> states;
};

FactoryOptions Auto(int modules) {
    FactoryOptions options;
    options.autoExchange = true;
    options.modules = modules;
    // With no pause between probes a script of many steps is walked through without delay.
    options.timing.pauseMs = 0;
    return options;
}

// The run owns the ports, and the raw pointers in ports stay usable only while it lives. It is
// declared last and so destroyed first, while the listener it was given still exists.
struct Fixture {
    std::vector<ScriptedPort*> ports;
    RecordingListener listener;
    std::unique_ptr<FactoryRun> run;

    void Make(std::vector<std::unique_ptr<ScriptedPort>> made, FactoryOptions options) {
        std::vector<std::unique_ptr<PortWork>> works;
        for (auto& port : made) {
            // The pointer must be taken before the move on the next line, which leaves port empty.
            ports.push_back(port.get());
            works.push_back(std::move(port));
        }
        run = std::make_unique<FactoryRun>(std::move(works), options, listener);
    }
    void RunToEnd() {
        run->Start();
        run->Wait();
    }
};

TEST(FactoryRunTest, EachExchangedModuleIsWrittenOnceAndAnAttachedOneNever) {
    // A stays attached through one lost answer; only two silences in a row mean it was taken.
    Fixture f;
    std::vector<std::unique_ptr<ScriptedPort>> ports;
    // Traced: two silences, then A is written. The following "A", "-", "A" holds a single silence,
    // so it is still the same module. Three silences then mean it was taken, B is written, two
    // silences release B, and C is the third and last module.
    ports.push_back(std::make_unique<ScriptedPort>(
        "p0", std::vector<std::string>{"-", "-", "A", "A", "-", "A", "-", "-", "-", "B", "B", "-",
                                       "-", "C"}));
    f.Make(std::move(ports), Auto(3));
    f.RunToEnd();

    EXPECT_THAT(f.ports[0]->written, ElementsAre("A", "B", "C"));
    const PortStatus status = f.run->Statuses()[0];
    EXPECT_EQ(status.done, 3);
    EXPECT_EQ(status.failed + status.stopped, 0);
    EXPECT_EQ(f.run->WorstExitCode(), 0);
    EXPECT_TRUE(f.ports[0]->closed);
    // The line about waiting for another module follows the first two ends only, as the third
    // reaches the limit of 3. The scripted outcomes set no verification, hence the unverified
    // wording.
    EXPECT_THAT(f.listener.events[0],
                ElementsAre("检测到新模块", "01.wav 100%", "完成（未校验）", "等待更换模块",
                            "检测到新模块", "01.wav 100%", "完成（未校验）", "等待更换模块",
                            "检测到新模块", "01.wav 100%", "完成（未校验）"));
}

TEST(FactoryRunTest, AFailedModuleStaysOnItsPortAndTheExchangeGoesOn) {
    Fixture f;
    std::vector<std::unique_ptr<ScriptedPort>> ports;
    ports.push_back(
        std::make_unique<ScriptedPort>("good", std::vector<std::string>{"A", "-", "-", "B"}));
    // Only the first load has a scripted outcome, so A fails with code 5 and B falls back to Done.
    // That gives one failed and one done on this port, against two done on the other.
    ports.push_back(std::make_unique<ScriptedPort>(
        "bad", std::vector<std::string>{"A", "-", "-", "B"},
        std::vector<ModuleOutcome>{
            {ModuleEnd::Failed, "校验失败：地址 0x001234 处的数据与文件不符", 5}}));
    f.Make(std::move(ports), Auto(2));
    f.RunToEnd();

    const auto statuses = f.run->Statuses();
    EXPECT_EQ(statuses[0].done, 2);
    EXPECT_EQ(statuses[0].failed, 0);
    EXPECT_EQ(statuses[0].worstExitCode, 0);
    EXPECT_EQ(statuses[1].done, 1);
    EXPECT_EQ(statuses[1].failed, 1);
    EXPECT_EQ(statuses[1].worstExitCode, 5);
    EXPECT_THAT(f.ports[1]->written, ElementsAre("A", "B"));
    // The later success of B does not lower the code: the 5 of A outweighs every 0 in the run.
    EXPECT_EQ(f.run->WorstExitCode(), 5);
    auto& states = f.listener.states[1];
    EXPECT_NE(
        std::find(states.begin(), states.end(), "失败：校验失败：地址 0x001234 处的数据与文件不符"),
        states.end());
}

TEST(FactoryRunTest, WithoutTheExchangeAFailureEndsOnlyItsPort) {
    Fixture f;
    // The exchange is left at its default here, and both ports are allowed three modules. The good
    // port uses all three; the bad one succeeds once, fails with 4 on its second load and does not
    // start a third.
    FactoryOptions options;
    options.modules = 3;
    std::vector<std::unique_ptr<ScriptedPort>> ports;
    ports.push_back(std::make_unique<ScriptedPort>("good", std::vector<std::string>{"A"}));
    ports.push_back(std::make_unique<ScriptedPort>(
        "bad", std::vector<std::string>{"A"},
        std::vector<ModuleOutcome>{{ModuleEnd::Done, "", 0},
                                   {ModuleEnd::Failed, "下载失败，请检查设备连接", 4}}));
    f.Make(std::move(ports), options);
    f.RunToEnd();

    EXPECT_EQ(f.ports[0]->written.size(), 3u);
    EXPECT_EQ(f.ports[1]->written.size(), 2u);
    EXPECT_EQ(f.ports[0]->probes + f.ports[1]->probes, 0);  // no exchange, no probing
    EXPECT_EQ(f.run->WorstExitCode(), 4);
}

TEST(FactoryRunTest, StopEndsEveryPortAndNeverCountsTheInterruptedModule) {
    Fixture f;
    std::vector<std::unique_ptr<ScriptedPort>> ports;
    for (const char* name : {"p0", "p1", "p2"})
        ports.push_back(std::make_unique<ScriptedPort>(name, std::vector<std::string>{"A"}));
    ports.push_back(std::make_unique<ScriptedPort>("empty", std::vector<std::string>{"-"}));
    // Done before Make, which moves the ports into the run and leaves this vector's pointers
    // empty.
    for (int i = 0; i < 3; ++i)
        ports[i]->blockUntilStopped = true;
    f.Make(std::move(ports), Auto(0));
    f.run->Start();
    // Waits at most about a second (500 times 2 ms) for the third port to be inside its load, so a
    // run that hangs there fails the test instead of blocking it.
    for (int i = 0; i < 500 && f.ports[2]->loads.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Only the third port was polled; the extra 20 ms give the first two time to enter their loads
    // as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.run->RequestStop();
    f.run->Wait();

    const auto statuses = f.run->Statuses();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(statuses[i].done, 0) << i;
        EXPECT_EQ(statuses[i].stopped, 1) << i;
        EXPECT_EQ(PortStateText(statuses[i]), "已停止");
    }
    // The silent port had no module to interrupt, so stopping it adds to none of the three counts.
    EXPECT_EQ(statuses[3].done + statuses[3].stopped + statuses[3].failed, 0);
    for (const auto& status : statuses)
        EXPECT_TRUE(status.finished);
    EXPECT_FALSE(f.run->Running());
}

TEST(FactoryRunTest, APortThatCannotBeOpenedSaysSoOnceAndKeepsWaiting) {
    Fixture f;
    std::vector<std::unique_ptr<ScriptedPort>> ports;
    // Three failures to open with the same reason must give one event, not three. The port goes on
    // probing, gets a silence and then writes A.
    ports.push_back(
        std::make_unique<ScriptedPort>("p0", std::vector<std::string>{"!", "!", "!", "-", "A"}));
    f.Make(std::move(ports), Auto(1));
    f.RunToEnd();

    EXPECT_THAT(f.ports[0]->written, ElementsAre("A"));
    EXPECT_EQ(std::count(f.listener.events[0].begin(), f.listener.events[0].end(), "打开串口失败"),
              1);
    auto& states = f.listener.states[0];
    EXPECT_NE(std::find(states.begin(), states.end(), "失败：打开串口失败"), states.end());
    EXPECT_EQ(states.back(), "完成");
    EXPECT_EQ(f.run->WorstExitCode(), 4);  // the link failed for a while
}

TEST(FactoryRunTest, PortStateTexts) {
    // One status is reused and fields set earlier stay filled, so this also checks that a phase
    // ignores what it does not show: the file name is still there while verifying.
    PortStatus s;
    s.phase = PortPhase::WaitingForModule;
    EXPECT_EQ(PortStateText(s), "等待模块");
    s.phase = PortPhase::Downloading;
    s.file = "03-door.wav";
    EXPECT_EQ(PortStateText(s), "正在下载 03-door.wav");
    s.phase = PortPhase::Verifying;
    EXPECT_EQ(PortStateText(s), "正在校验");
    s.phase = PortPhase::Done;
    EXPECT_EQ(PortStateText(s), "完成");
    s.phase = PortPhase::Failed;
    s.reason = "打开串口失败";
    EXPECT_EQ(PortStateText(s), "失败：打开串口失败");
}

// A module's end line says how it was checked, and for a difference where and in which file.
TEST(FactoryRunTest, ModuleEndTexts) {
    auto done = [](VerifyMode mode, bool repaired) {
        ModuleOutcome outcome{ModuleEnd::Done, "", 0};
        outcome.verified = mode;
        outcome.repaired = repaired;
        return outcome;
    };
    // With a file set, its name is appended in brackets; the failed case further down leaves it
    // empty and gets no brackets.
    ModuleOutcome difference{ModuleEnd::Failed, "校验失败：地址 0x0014FF 处的数据与文件不符", 5};
    difference.file = "B.wav";
    const std::vector<std::pair<ModuleOutcome, std::string>> cases = {
        {done(VerifyMode::Quick, false), "完成（快速校验）"},
        {done(VerifyMode::Full, true), "完成（完整校验，已修复一次）"},
        {done(VerifyMode::Off, false), "完成（未校验）"},
        {difference, "失败：校验失败：地址 0x0014FF 处的数据与文件不符（B.wav）"},
        {{ModuleEnd::Failed, "下载失败，请检查设备连接", 4}, "失败：下载失败，请检查设备连接"},
        {{ModuleEnd::Stopped, "", 0}, "已停止，本模块未完成"},
    };
    for (const auto& [outcome, text] : cases)
        EXPECT_EQ(ModuleEndText(outcome), text);
}

}  // namespace
}  // namespace pellrun
