// 多路下载's rows as its stations' events draw them, its start refusals and its controls.
#include "ui/factory_model.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui/posting_observer.h"

namespace {

using namespace pellrun;
using namespace pellrun::ui;

ListedFile File(const char* name, std::int64_t size) {
    ListedFile file;
    file.name = name;
    file.size = size;
    return file;
}

ModuleEnd Ended(ModuleOutcome outcome, FailureKind failure = FailureKind::None) {
    ModuleEnd end;
    end.outcome = outcome;
    end.failure = failure;
    end.verified = VerifyMode::Full;
    return end;
}

ModuleEnd Gone() {
    return Ended(ModuleOutcome::Failed, FailureKind::ModuleGone);
}

struct FactoryRowsTest : ::testing::Test {
    FactoryRowsTest() {
        model.AddSocket();
        model.AddSocket();
        model.Observe([this](int row) { ++notices[row]; });
        model.OnModuleDone([this] { ++counted; });
        model.Begin({File("a.wav", 100), File("b.wav", 300)});
    }
    const FactorySocketView& Row(int row) const { return model.Socket(row); }

    FactorySocketsModel model;
    int notices[2] = {0, 0};
    int counted = 0;
};

TEST_F(FactoryRowsTest, AModuleWrittenAndReadBackAndDone) {
    model.PhaseChanged(0, StationPhase::Connecting);
    EXPECT_EQ(Row(0).state, "等待模块");
    model.ModuleStarted(0, 1);
    model.PhaseChanged(0, StationPhase::Writing);
    model.RowStarted(0, 1);
    model.RowProgress(0, 1, 150, 300);
    EXPECT_EQ(Row(0).state, "正在下载 b.wav");
    EXPECT_EQ(Row(0).barValue, 100u + 150u);  // the whole folder is the bar
    EXPECT_EQ(Row(0).barTotal, 400u);
    model.PhaseChanged(0, StationPhase::Verifying);
    model.VerifyProgress(0, 50, 200);
    EXPECT_EQ(Row(0).state, "正在校验");
    EXPECT_EQ(Row(0).barValue, 50u);  // the read-back's own share
    EXPECT_EQ(Row(0).barTotal, 200u);
    EXPECT_EQ(Row(0).tone, SocketTone::Working);

    model.ModuleEnded(0, Ended(ModuleOutcome::Done));
    EXPECT_EQ(Row(0).state, "完成（完整校验），请更换模块");
    EXPECT_EQ(Row(0).tone, SocketTone::Done);
    EXPECT_EQ(Row(0).barValue, Row(0).barTotal);
    EXPECT_EQ(Row(0).CountsText(), "完成 1  失败 0");
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(Row(1).state, "");  // the other row heard nothing
    EXPECT_GT(notices[0], 0);
}

// A failed module keeps its red row however long the station probes it; only another module
// ends it. So does a done one its green row.
TEST_F(FactoryRowsTest, AModulesEndStaysUntilTheModuleIsExchanged) {
    struct End {
        ModuleEnd end;
        const char* state;
        SocketTone tone;
    };
    const End ends[] = {
        {Gone(), "失败：模块无应答：已拔出？，请将此模块放入不良品盒", SocketTone::Failed},
        {Ended(ModuleOutcome::Done), "完成（完整校验），请更换模块", SocketTone::Done},
    };
    const std::pair<const char*, std::function<void(FactorySocketsModel&)>> exchanges[] = {
        {"new module", [](FactorySocketsModel& m) { m.Exchange(0, ExchangeEvent::NewModule); }},
        {"holds the folder",
         [](FactorySocketsModel& m) { m.Exchange(0, ExchangeEvent::AlreadyHoldsFolder); }},
        {"module started", [](FactorySocketsModel& m) { m.ModuleStarted(0, 2); }},
        {"another module read back",
         [](FactorySocketsModel& m) { m.PhaseChanged(0, StationPhase::Verifying); }},
    };
    for (const End& end : ends) {
        for (const auto& [name, exchange] : exchanges) {
            SCOPED_TRACE(std::string(end.state) + " / " + name);
            model.Begin({File("a.wav", 100)});
            model.ModuleStarted(0, 1);
            model.PhaseChanged(0, StationPhase::Writing);
            model.RowProgress(0, 0, 10, 100);
            model.ModuleEnded(0, end.end);
            // The station probes for the next module, again and again.
            for (StationPhase phase : {StationPhase::AwaitingNextModule, StationPhase::Connecting,
                                       StationPhase::WaitingForModule, StationPhase::Connecting}) {
                model.PhaseChanged(0, phase);
                EXPECT_EQ(Row(0).state, end.state);
                EXPECT_EQ(Row(0).tone, end.tone);
                EXPECT_EQ(Row(0).barValue, Row(0).barTotal);
            }
            exchange(model);
            EXPECT_EQ(Row(0).tone, SocketTone::Working);
            EXPECT_NE(Row(0).state, end.state);
        }
    }
    EXPECT_EQ(Row(0).CountsText(), "完成 1  失败 0");  // Begin starts the counts again
}

TEST_F(FactoryRowsTest, APortThatFailsIsRedUntilItIsWaitingForAModule) {
    LinkResult busy;
    busy.error = LinkError::PortBusy;
    model.PortFailed(1, busy);
    EXPECT_EQ(Row(1).tone, SocketTone::Failed);
    EXPECT_EQ(Row(1).state.rfind("失败：打开串口失败", 0), 0u) << Row(1).state;
    model.PhaseChanged(1, StationPhase::Connecting);  // the next try keeps saying why
    EXPECT_EQ(Row(1).tone, SocketTone::Failed);
    model.PhaseChanged(1, StationPhase::WaitingForModule);
    EXPECT_EQ(Row(1).state, "等待模块");
    EXPECT_EQ(Row(1).tone, SocketTone::Working);
    EXPECT_EQ(Row(1).CountsText(), "完成 0  失败 0");  // the port failed, no module
}

TEST_F(FactoryRowsTest, EventsFollowTheirRowWhenARowAboveIsRemovedAndAGoneRowsAreDropped) {
    model.SetState(1, kIdentifyingText);
    model.RemoveSocket(0);
    EXPECT_EQ(model.SocketCount(), 1);
    EXPECT_EQ(Row(0).state, kIdentifyingText);
    model.PhaseChanged(5, StationPhase::Writing);  // a row that is gone: nothing, no crash
    model.RowStarted(0, 9);                        // a file the run does not have
    EXPECT_EQ(Row(0).state, kIdentifyingText);
}

TEST_F(FactoryRowsTest, EventsPostedFromAStationArriveInOrder) {
    std::vector<std::function<void()>> queue;
    PostingObserver posting([&](std::function<void()> event) { queue.push_back(std::move(event)); },
                            model);
    int finished = -1;
    model.OnFinished([&](int station) { finished = station; });
    posting.ModuleStarted(1, 1);
    posting.PhaseChanged(1, StationPhase::Writing);
    posting.RowStarted(1, 0);
    posting.ModuleEnded(1, Ended(ModuleOutcome::Done));
    posting.Finished(1);
    EXPECT_EQ(Row(1).state, "");  // nothing until the window thread runs them
    for (const auto& event : queue)
        event();
    EXPECT_EQ(Row(1).tone, SocketTone::Done);
    EXPECT_EQ(finished, 1);
}

TEST(FactoryStartRefusalTest, EachRowNeedsAPortOfItsOwn) {
    struct Case {
        bool mainRuns;
        std::vector<std::string> paths;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {false, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, std::nullopt},
        {true, {"/dev/ttyUSB0"}, "正在下载，请先停止下载"},
        {false, {}, "请先添加端口"},
        {false, {"/dev/ttyUSB0", ""}, "请先添加端口"},
        {false, {"/dev/ttyUSB0", "/dev/ttyUSB0"}, "端口重复：工位2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FactoryStartRefusal(c.mainRuns, c.paths, {"工位1", "工位2"}), c.refusal);
}

TEST(FactoryControlsTest, NothingChangesUnderARunAndAnIdentifyingRowKeepsItsPort) {
    const FactoryControls idle = FactoryControlsFor(false, true, {false, true});
    EXPECT_TRUE(idle.add);
    EXPECT_FALSE(idle.start);  // a row identifies
    EXPECT_FALSE(idle.stop);
    EXPECT_TRUE(idle.sockets[0].port && idle.sockets[0].identify && idle.sockets[0].remove);
    EXPECT_FALSE(idle.sockets[1].port || idle.sockets[1].identify || idle.sockets[1].remove);
    EXPECT_TRUE(idle.sockets[1].label);

    const FactoryControls running = FactoryControlsFor(true, true, {false, false});
    EXPECT_FALSE(running.add || running.start || running.sockets[0].label ||
                 running.sockets[0].port);
    EXPECT_TRUE(running.stop);

    const FactoryControls one = FactoryControlsFor(false, false, {false});
    EXPECT_FALSE(one.sockets[0].remove);  // the last row stays
    EXPECT_FALSE(one.sockets[0].label);   // no settings file to keep a label in
    EXPECT_TRUE(one.start);
}

}  // namespace
