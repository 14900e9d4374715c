// pellrun-cli job and download --job, end to end against virtual modules on ptys: each done module
// holds the job's recordings and settings with an ID of its own, the record says which, and an ID
// is used up only by a done module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "sim/virtual_module.h"
#include "tests/support/json_schema.h"
#include "tests/support/json_value.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWorn = 0x2000;  // a cell inside B.wav that cannot be programmed

struct Row {
    std::string outcome;
    std::optional<int> deviceId;
    std::string jobSha256;
};

class JobCli : public ::testing::Test {
  protected:
    void SetUp() override {
        AddRecording("a.wav", 700, 1);
        AddRecording("B.wav", 5000, 2);  // from 0x1400 to 0x2788: holds kWorn
    }

    void AddRecording(const std::string& name, std::size_t size, std::uint8_t seed) {
        WavLayout wav;
        wav.audio = PatternAudio(size, seed);
        recordings_.Write(name, WavBytes(wav));
    }

    zelmo::VirtualModule& AddModule(std::vector<zelmo::Fault> faults = {}) {
        modules_.push_back(StartUsedModule(std::move(faults), 0, 0x3000));
        EXPECT_TRUE(modules_.back());
        return *modules_.back();
    }

    std::string JobPath() const { return (files_.Path() / "门铃.job").string(); }

    ProcessResult Cli(std::vector<std::string> args) const {
        args.insert(args.begin(), {PELLRUN_CLI, "--record", (files_.Path() / "r.db").string()});
        return RunProcess(args);
    }

    void CreateJob(std::vector<std::string> extra) const {
        std::vector<std::string> args = {
            "job", "create", recordings_.Path().string(), "-o", JobPath(), "--name", "门铃"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult made = Cli(args);
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }

    // `download --job` over the modules from `first` on (every one by default).
    std::vector<std::string> DownloadArgs(std::vector<std::string> extra,
                                          std::size_t first = 0) const {
        std::vector<std::string> args = {"download", "--job", JobPath(), "--modules", "1"};
        for (std::size_t i = first; i < modules_.size(); ++i) {
            args.push_back("--port");
            args.push_back(modules_[i]->PortPath());
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    ProcessResult Download(std::vector<std::string> extra = {}, std::size_t first = 0) {
        ProcessResult result = Cli(DownloadArgs(std::move(extra), first));
        for (const auto& module : modules_)
            Settle(*module);
        return result;
    }

    std::vector<Row> Rows() const {
        const ProcessResult listed = Cli({"record", "list", "--json", "--job", "门铃"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        const std::optional<JsonValue> rows = ParseJson(listed.out);
        EXPECT_TRUE(rows) << listed.out;
        std::vector<Row> out;
        if (!rows) return out;
        for (const JsonValue& row : rows->elements) {
            Row r{row["outcome"].text, std::nullopt, row["job_sha256"].text};
            if (!row["device_id"].IsNull())
                r.deviceId = static_cast<int>(row["device_id"].Integer());
            out.push_back(r);
        }
        return out;
    }

    std::vector<int> DoneIds() const {
        std::vector<int> ids;
        for (const Row& row : Rows())
            if (row.outcome == "done" && row.deviceId) ids.push_back(*row.deviceId);
        return ids;
    }

    // Sector 0 holds the device-settings block of --baud 115200 with `id`, and nothing else.
    static void ExpectSettingsWithId(const zelmo::VirtualModule& module, int id) {
        const Bytes sector = module.FlashAt(0, 0x1000);
        const Bytes block = {static_cast<std::uint8_t>((0xFA + id + 1 + 1) % 256),
                             0xFA,
                             static_cast<std::uint8_t>(id),
                             0x00,
                             0x01,
                             0x01,
                             0x00};
        EXPECT_TRUE(std::equal(block.begin(), block.end(), sector.begin()));
        EXPECT_TRUE(
            std::all_of(sector.begin() + 7, sector.begin() + 16, [](auto b) { return b == 0; }));
        EXPECT_TRUE(
            std::all_of(sector.begin() + 16, sector.end(), [](auto b) { return b == 0xFF; }));
    }

    TempFolder recordings_;
    TempFolder files_;
    std::vector<std::unique_ptr<zelmo::VirtualModule>> modules_;
};

// Three ports at once, one module with a worn cell: the two done modules hold two IDs of 5 to 7 in
// sector 0 and the record; the failed one's ID goes back and the next run's module takes it.
TEST_F(JobCli, AFailedModulesIdIsTakenByTheNextModule) {
    CreateJob({"--baud", "115200", "--ids", "5-20"});
    AddModule();
    AddModule({{zelmo::FaultKind::StuckByte, static_cast<int>(kWorn)}});
    AddModule();

    const ProcessResult first = Download();
    EXPECT_EQ(first.exitCode, 5) << first.out << first.err;
    std::set<int> done;
    for (std::size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        const int id = modules_[i]->FlashAt(2, 1)[0];
        ExpectSettingsWithId(*modules_[i], id);
        done.insert(id);
        EXPECT_NE(first.out.find("完成，设备ID " + std::to_string(id)), std::string::npos)
            << first.out;
        EXPECT_TRUE(modules_[i]->Violations().empty());
    }
    ASSERT_EQ(done.size(), 2u);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    std::optional<int> failedId;
    for (const Row& row : rows) {
        EXPECT_EQ(row.jobSha256.size(), 64u);
        ASSERT_TRUE(row.deviceId);
        if (row.outcome == "failed") failedId = row.deviceId;
    }
    const std::vector<int> doneIds = DoneIds();
    EXPECT_EQ(std::set<int>(doneIds.begin(), doneIds.end()), done);
    ASSERT_TRUE(failedId);
    std::set<int> all = done;
    all.insert(*failedId);
    EXPECT_EQ(all, (std::set<int>{5, 6, 7}));

    // A later run with one new module: it takes the ID the failed module gave back.
    AddModule();
    const ProcessResult next = Download({"--json"}, 3);
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    ExpectSettingsWithId(*modules_[3], *failedId);
    EXPECT_NE(next.err.find("完成，设备ID " + std::to_string(*failedId)), std::string::npos)
        << next.err;
    bool ended = false;
    std::istringstream events(next.out);
    for (std::string line; std::getline(events, line);) {
        const std::optional<JsonValue> event = ParseJson(line);
        ASSERT_TRUE(event) << line;
        EXPECT_EQ(testing::SchemaMismatch(*event, testing::DownloadEventSchema()), "") << line;
        if ((*event)["event"].text != "module_end") continue;
        EXPECT_EQ((*event)["device_id"].Integer(), *failedId) << line;
        ended = true;
    }
    EXPECT_TRUE(ended) << next.out;
    const std::vector<int> finalIds = DoneIds();
    EXPECT_EQ(std::multiset<int>(finalIds.begin(), finalIds.end()), (std::multiset<int>{5, 6, 7}));
}

// Two programs on one record, two ports each, at the same time: four done modules, four IDs.
TEST_F(JobCli, TwoProgramsOnOneRecordNeverShareAnId) {
    CreateJob({"--baud", "115200", "--ids", "5-20"});
    for (int i = 0; i < 4; ++i)
        AddModule();
    std::vector<std::string> firstPair = DownloadArgs({});
    firstPair.resize(firstPair.size() - 4);  // the first two ports
    std::vector<std::string> secondPair = DownloadArgs({}, 2);
    ProcessResult a, b;
    std::thread other([&] { a = Cli(firstPair); });
    b = Cli(secondPair);
    other.join();
    for (const auto& module : modules_)
        Settle(*module);

    EXPECT_EQ(a.exitCode, 0) << a.out << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.out << b.err;
    std::set<int> held;
    for (const auto& module : modules_)
        held.insert(module->FlashAt(2, 1)[0]);
    EXPECT_EQ(held, (std::set<int>{5, 6, 7, 8}));
    const std::vector<int> ids = DoneIds();
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), held);
    EXPECT_EQ(ids.size(), 4u);
}

// A job whose folder changed is refused before any frame, naming the change; `job check` says the
// same.
TEST_F(JobCli, AChangedFolderIsRefusedBeforeAnyFrame) {
    struct Case {
        std::string name;
        std::function<void()> change;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"modified", [&] { AddRecording("a.wav", 700, 9); }, "a.wav 已修改"},
        {"deleted", [&] { std::filesystem::remove(recordings_.Path() / "a.wav"); }, "a.wav 已删除"},
        {"new", [&] { AddRecording("c.wav", 100, 3); }, "c.wav 新增"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(recordings_.Path());
        std::filesystem::create_directories(recordings_.Path());
        SetUp();
        CreateJob({"--ids", "5-20"});
        EXPECT_EQ(Cli({"job", "check", JobPath()}).exitCode, 0);
        c.change();
        modules_.clear();
        AddModule();

        const ProcessResult checked = Cli({"job", "check", JobPath()});
        EXPECT_EQ(checked.exitCode, 3);
        EXPECT_NE(checked.err.find("作业的录音文件夹已改变：" + c.text), std::string::npos)
            << checked.err;
        const ProcessResult refused = Download();
        EXPECT_EQ(refused.exitCode, 3) << refused.out << refused.err;
        EXPECT_NE(refused.err.find(c.text), std::string::npos) << refused.err;
        EXPECT_EQ(FramesIn(*modules_[0]), 0u);
        EXPECT_TRUE(Rows().empty());
    }
}

// Downloads of a job that cannot run as asked send nothing.
TEST_F(JobCli, AJobThatCannotRunAsAskedSendsNothing) {
    CreateJob({"--ids", "5-20"});
    AddModule();
    struct Case {
        std::vector<std::string> extra;
        int exitCode;
        std::string text;
    };
    const std::vector<Case> cases = {
        // Every module would end unverified and give its ID back to the next one.
        {{"--no-handshake"}, 2, "--no-handshake reads none"},
        {{recordings_.Path().string()}, 2, "give either FOLDER or --job JOB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ProcessResult result = Download(c.extra);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
    }
    const ProcessResult missing = Cli({"download", "--job", JobPath() + ".none", "--port",
                                       modules_[0]->PortPath(), "--modules", "1"});
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    EXPECT_EQ(FramesIn(*modules_[0]), 0u);
}

// Once every ID is held by a done module, the next module is refused and nothing is written.
TEST_F(JobCli, ARangeUsedUpRefusesTheNextModule) {
    CreateJob({"--baud", "115200", "--ids", "239-241"});  // 239 and 241: 240 is reserved
    AddModule();
    AddModule();
    ASSERT_EQ(Download().exitCode, 0);
    const std::vector<int> ids = DoneIds();
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), (std::set<int>{239, 241}));

    AddModule();
    const ProcessResult refused = Download({}, 2);
    EXPECT_EQ(refused.exitCode, 3) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("设备ID已用完（239–241）"), std::string::npos) << refused.err;
    EXPECT_EQ(modules_[2]->FlashAt(0, 0x3000), Bytes(0x3000, kOldFlashByte));
    EXPECT_EQ(Rows().size(), 2u);
    const ProcessResult summary = Cli({"record", "summary", "--json", "--by", "job"});
    EXPECT_NE(summary.out.find("{\"group\":\"门铃\",\"attempts\":2,\"done\":2,"), std::string::npos)
        << summary.out;
}

// The job keeps what it was made with: show prints its settings and IDs, and a job with one ID
// (no range) writes that ID into every module.
TEST_F(JobCli, ShowPrintsTheJobAndAFixedIdGoesToEveryModule) {
    CreateJob({"--baud", "115200", "--id", "9", "--note", "两段"});
    const ProcessResult shown = Cli({"job", "show", JobPath()});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    for (const char* line : {"作业：门铃\n", "说明：两段\n", "录音：2 个", "波特率：115200 BPS\n",
                             "设备ID：9\n", "校验：full\n"})
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << "\n" << shown.out;

    AddModule();
    AddModule();
    const ProcessResult result = Download();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const auto& module : modules_)
        ExpectSettingsWithId(*module, 9);
}

}  // namespace
}  // namespace pellrun::testing
