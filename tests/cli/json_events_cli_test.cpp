// pellrun-cli download --json: the events a line controller reads, end to end against virtual
// modules on ptys. Every line of stdout must be one JSON object, in order per port, ending with
// the summary, and each module's end must name its row in the production record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "sim/virtual_module.h"
#include "tests/support/json_schema.h"
#include "tests/support/json_value.h"
#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

using testing::JsonValue;
using testing::ProcessResult;
using testing::RunProcess;

// stdout of a --json run, each line parsed; a line that is not one JSON object fails the test.
struct Events {
    std::vector<JsonValue> lines;

    static Events Parse(const ProcessResult& result) {
        Events events;
        std::istringstream out(result.out);
        for (std::string line; std::getline(out, line);) {
            std::optional<JsonValue> parsed = testing::ParseJson(line);
            EXPECT_TRUE(parsed && parsed->kind == JsonValue::Kind::Object)
                << "not a JSON object: " << line;
            if (parsed) {
                EXPECT_EQ(testing::SchemaMismatch(*parsed, testing::DownloadEventSchema()), "")
                    << line;
            }
            if (parsed) events.lines.push_back(std::move(*parsed));
        }
        EXPECT_TRUE(result.out.empty() || result.out.back() == '\n') << result.out;
        return events;
    }

    // The events of one port, in order.
    std::vector<JsonValue> Of(const std::string& port, const std::string& event = "") const {
        std::vector<JsonValue> chosen;
        for (const JsonValue& line : lines)
            if (line["port"].text == port && (event.empty() || line["event"].text == event))
                chosen.push_back(line);
        return chosen;
    }

    const JsonValue& Last() const {
        static const JsonValue none;
        return lines.empty() ? none : lines.back();
    }
};

// The published schema holds the events as they are printed, and refuses what a reader could not
// rely on.
TEST(DownloadEventSchemaTest, TellsEventsThatDoNotKeepTheContract) {
    const std::string head =
        R"({"time":"2026-12-16T14:03:11.123Z","port":"/dev/ttyUSB0","socket":null,)";
    const std::string end = head +
                            R"("event":"module_end","module":1,"outcome":"done","failure":null,)"
                            R"("repairs":0,"first_difference":null,"file":null,"error":null,)"
                            R"("seconds":1.5,"bytes":6064,"record":4,"verify":)";
    const struct {
        std::string line;
        bool keeps;
    } cases[] = {
        {end + R"("full"})", true},
        {end + R"("full","a_later_key":1})", true},
        {end + R"("none"})", false},
        {head + R"("event":"module_start"})", false},
        {head + R"("event":"module_start","module":1})", true},
        {head + R"("event":"module_start","module":"1"})", false},
        {R"({"event":"phase","time":"2026-12-16 14:03:11","port":"p","socket":null,"phase":"writing"})",
         false},
        {head + R"("event":"no_such_event"})", false},
        {head + R"("event":"estimate","module":2,"estimate_seconds":3.25,"erase_ms":38,)"
                R"("erase_ms_from":"measured"})",
         true},
        {head + R"("event":"estimate","module":2,"estimate_seconds":3.25,"erase_ms":38,)"
                R"("erase_ms_from":"guessed"})",
         false},
    };
    ASSERT_TRUE(testing::DownloadEventSchema().Has("oneOf"));
    for (const auto& c : cases) {
        const std::optional<JsonValue> event = testing::ParseJson(c.line);
        ASSERT_TRUE(event) << c.line;
        EXPECT_EQ(testing::SchemaMismatch(*event, testing::DownloadEventSchema()).empty(), c.keeps)
            << c.line;
    }
}

// The names of a port's events, a row's run of progress lines shown once.
std::vector<std::string> Sequence(const std::vector<JsonValue>& events) {
    std::vector<std::string> names;
    for (const JsonValue& event : events) {
        std::string name = event["event"].text;
        if (name == "phase") name += " " + event["phase"].text;
        if (name == "progress") name += " " + event["row"].text;
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

// What every line has: its event, its time in UTC with milliseconds, and its port (the summary
// has none).
void ExpectCommonKeys(const Events& events) {
    static const std::regex kIsoUtc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    for (const JsonValue& line : events.lines) {
        EXPECT_EQ(line["event"].kind, JsonValue::Kind::String);
        EXPECT_TRUE(std::regex_match(line["time"].text, kIsoUtc)) << line["time"].text;
        if (line["event"].text != "summary") {
            EXPECT_EQ(line["port"].kind, JsonValue::Kind::String) << line["event"].text;
            EXPECT_TRUE(line.Has("socket")) << line["event"].text;
        }
    }
}

// Each row's progress only grows, reaches its total, and takes at most a line per percent.
void ExpectProgressOfEachRow(const std::vector<JsonValue>& progress) {
    std::map<std::int64_t, std::vector<const JsonValue*>> rows;
    for (const JsonValue& line : progress)
        rows[line["row"].Integer()].push_back(&line);
    for (const auto& [row, lines] : rows) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_LE(lines.size(), 101u);
        for (std::size_t i = 1; i < lines.size(); ++i)
            EXPECT_GT((*lines[i])["done"].number, (*lines[i - 1])["done"].number);
        EXPECT_EQ(lines.back()->Find("done")->number, lines.back()->Find("total")->number);
    }
}

class JsonEventsCliTest : public ::testing::Test {
  protected:
    zelmo::VirtualModule& AddModule(std::vector<zelmo::Fault> faults = {}, int eraseMs = 0) {
        modules_.push_back(testing::StartStrictModule(std::move(faults), eraseMs));
        EXPECT_TRUE(modules_.back());
        return *modules_.back();
    }

    void AddRecording(const std::string& name, std::size_t size) {
        testing::WavLayout wav;
        wav.audio = testing::PatternAudio(size, static_cast<std::uint8_t>(name.size() + size));
        folder_.Write(name, testing::WavBytes(wav));
    }

    std::string RecordFile() const { return (records_.Path() / "records.db").string(); }

    // download --json over every module added, with the record in a file of the test's own.
    ProcessResult Download(std::vector<std::string> extra, testing::ProcessOptions options = {},
                           const std::string& record = "") {
        std::vector<std::string> args = {
            PELLRUN_CLI, "--record", record.empty() ? RecordFile() : record, "download", "--json"};
        for (const auto& module : modules_)
            args.insert(args.end(), {"--port", module->PortPath()});
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(folder_.Path().string());
        ProcessResult result = RunProcess(args, options);
        for (const auto& module : modules_)
            testing::Settle(*module);
        return result;
    }

    // The record's rows by id, as `record list --json` gives them.
    std::map<std::int64_t, JsonValue> RecordRows() const {
        const ProcessResult listed =
            RunProcess({PELLRUN_CLI, "--record", RecordFile(), "record", "list", "--json"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        std::map<std::int64_t, JsonValue> rows;
        const std::optional<JsonValue> parsed = testing::ParseJson(listed.out);
        EXPECT_TRUE(parsed) << listed.out;
        if (parsed)
            for (const JsonValue& row : parsed->elements)
                rows[row["id"].Integer()] = row;
        return rows;
    }

    testing::TempFolder folder_;
    testing::TempFolder records_;
    std::vector<std::unique_ptr<zelmo::VirtualModule>> modules_;
};

// A read-back longer than one read piece (63,232 bytes) counts from 0 to its total once, full
// and quick alike.
TEST_F(JsonEventsCliTest, TheReadBackCountsOnceFromZeroToItsTotal) {
    AddRecording("a.wav", 150000);
    for (const char* mode : {"full", "quick"}) {
        SCOPED_TRACE(mode);
        modules_.clear();
        const std::string port = AddModule().PortPath();
        const ProcessResult result = Download({"--modules", "1", "--verify", mode});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<JsonValue> reading = Events::Parse(result).Of(port, "verify_progress");
        ASSERT_FALSE(reading.empty());
        for (std::size_t i = 1; i < reading.size(); ++i) {
            EXPECT_GT(reading[i]["done"].number, reading[i - 1]["done"].number) << i;
            EXPECT_EQ(reading[i]["total"].number, reading[0]["total"].number) << i;
        }
        EXPECT_EQ(reading.back()["done"].number, reading.back()["total"].number);
        if (std::string(mode) == "full") {
            EXPECT_GE(reading.back()["total"].number, 150000);
        }
    }
}

// One done module, with the operator answering nothing (--modules) and hands-free (--auto), where
// the module is first found new.
TEST_F(JsonEventsCliTest, ADoneModuleIsStartedWrittenVerifiedEndedAndSummed) {
    AddRecording("a.wav", 700);
    AddRecording("B.wav", 30000);
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> sequence;
        std::string humanLine;  // on stderr
    } cases[] = {
        {{"--modules", "1"},
         {"phase connecting", "module_start", "estimate", "phase writing", "progress 1",
          "progress 2", "phase verifying", "verify_progress", "module_end"},
         "module 1 done (verified full)"},
        {{"--auto", "--modules", "1"},
         {"phase connecting", "exchange", "module_start", "estimate", "phase writing", "progress 1",
          "progress 2", "phase verifying", "verify_progress", "module_end"},
         "完成（完整校验）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        modules_.clear();
        std::filesystem::remove(RecordFile());
        const std::string port = AddModule().PortPath();

        const ProcessResult result = Download(c.args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Events events = Events::Parse(result);
        ExpectCommonKeys(events);
        EXPECT_EQ(Sequence(events.Of(port)), c.sequence);
        EXPECT_EQ(events.Last()["event"].text, "summary");
        for (const JsonValue& exchange : events.Of(port, "exchange"))
            EXPECT_EQ(exchange["found"].text, "new_module");

        const std::vector<JsonValue> progress = events.Of(port, "progress");
        ExpectProgressOfEachRow(progress);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front()["name"].text, "a.wav");
        EXPECT_EQ(progress.front()["done"].number, 0);
        EXPECT_EQ(progress.back()["name"].text, "B.wav");
        EXPECT_EQ(progress.back()["total"].number, 30000);
        EXPECT_EQ(progress.back()["module"].number, 1);

        // The read-back counts up to everything it reads, a line per whole percent at most.
        const std::vector<JsonValue> reading = events.Of(port, "verify_progress");
        ASSERT_FALSE(reading.empty());
        EXPECT_LE(reading.size(), 101u);
        for (std::size_t i = 1; i < reading.size(); ++i)
            EXPECT_GT(reading[i]["done"].number, reading[i - 1]["done"].number);
        EXPECT_EQ(reading.back()["done"].number, reading.back()["total"].number);
        EXPECT_GE(reading.back()["total"].number, 30700);
        EXPECT_EQ(reading.back()["module"].number, 1);

        const JsonValue end = events.Of(port, "module_end").at(0);
        EXPECT_EQ(end["module"].number, 1);
        EXPECT_EQ(end["outcome"].text, "done");
        EXPECT_EQ(end["verify"].text, "full");
        EXPECT_EQ(end["repairs"].number, 0);
        for (const char* none : {"failure", "first_difference", "file", "error"})
            EXPECT_TRUE(end[none].IsNull()) << none;
        EXPECT_EQ(end["seconds"].kind, JsonValue::Kind::Number);
        EXPECT_GT(end["bytes"].number, 30700);                     // the audio and the table
        EXPECT_EQ(end["erase_ms"].kind, JsonValue::Kind::Number);  // the module answered its erases

        const auto rows = RecordRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(end["record"].kind, JsonValue::Kind::Number);
        EXPECT_EQ(end["record"].Integer(), rows.begin()->first);
        EXPECT_EQ(rows.begin()->second["outcome"].text, end["outcome"].text);
        EXPECT_EQ(rows.begin()->second["port"].text, port);

        const JsonValue& summary = events.Last();
        EXPECT_EQ(summary["done"].number, 1);
        EXPECT_EQ(summary["failed"].number, 0);
        EXPECT_EQ(summary["exit_code"].number, 0);
        ASSERT_EQ(summary["ports"].elements.size(), 1u);
        EXPECT_EQ(summary["ports"].elements[0]["port"].text, port);

        // The operator's lines are still written, on stderr.
        EXPECT_NE(result.err.find(c.humanLine), std::string::npos) << result.err;
    }
}

// Each module's estimate follows its start: the first counts the typical erase time, the next
// the one the first module's answers showed (a 60 ms flash), as its end gave it.
TEST_F(JsonEventsCliTest, TheSecondModuleIsEstimatedWithTheFirstOnesEraseTime) {
    AddRecording("a.wav", 9000);
    const std::string port = AddModule({}, 60).PortPath();
    testing::ProcessOptions answers;
    answers.input = "y\ny\nn\n";  // go on, write the same module again, finish

    const ProcessResult result = Download({"--verify", "off"}, answers);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Events events = Events::Parse(result);
    const std::vector<JsonValue> estimates = events.Of(port, "estimate");
    const std::vector<JsonValue> ends = events.Of(port, "module_end");
    ASSERT_EQ(estimates.size(), 2u);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(estimates[0]["module"].number, 1);
    EXPECT_EQ(estimates[0]["erase_ms_from"].text, "typical");
    EXPECT_EQ(estimates[0]["erase_ms"].number, 45);
    EXPECT_EQ(estimates[1]["module"].number, 2);
    EXPECT_EQ(estimates[1]["erase_ms_from"].text, "measured");
    ASSERT_EQ(ends[0]["erase_ms"].kind, JsonValue::Kind::Number);
    EXPECT_EQ(estimates[1]["erase_ms"].number, ends[0]["erase_ms"].number);
    EXPECT_GE(estimates[1]["erase_ms"].number, 55);
    EXPECT_GT(estimates[1]["estimate_seconds"].number, estimates[0]["estimate_seconds"].number);
}

// A run that ends without a module still ends with the summary, and its human lines stay off
// stdout: no module answers within --wait, or the operator stops it while it waits.
TEST_F(JsonEventsCliTest, ARunWithoutAModuleEndsWithTheSummary) {
    AddRecording("a.wav", 300);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int signalAfterMs;
        int exitCode;
        std::string humanLine;
    } cases[] = {
        {"gives up", {"--modules", "1", "--wait", "1"}, -1, 4, "no module answered within 1 s"},
        // The module never answers, so the wait is where the signal finds the run.
        {"stopped", {"--modules", "1"}, 1500, 130, "下载停止"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        modules_.clear();
        const std::string port = AddModule({{zelmo::FaultKind::Silent, 0}}).PortPath();
        testing::ProcessOptions options;
        options.signalAfterMs = c.signalAfterMs;

        const ProcessResult result = Download(c.args, options);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const Events events = Events::Parse(result);
        ExpectCommonKeys(events);
        const std::vector<std::string> expected = {"phase connecting", "phase no_module"};
        EXPECT_EQ(Sequence(events.Of(port)), expected);
        const JsonValue& summary = events.Last();
        ASSERT_EQ(summary["event"].text, "summary");
        EXPECT_EQ(summary["exit_code"].number, c.exitCode);
        ASSERT_EQ(summary["ports"].elements.size(), 1u);
        EXPECT_EQ(summary["ports"].elements[0]["no_module"].boolean, c.exitCode == 4);
        EXPECT_NE(result.err.find(c.humanLine), std::string::npos) << result.err;
    }
}

// A module that fails names why, where and which file, as its record row does; the exit code
// is the one without --json.
TEST_F(JsonEventsCliTest, AFailedModuleNamesItsDifferenceAndRow) {
    AddRecording("a.wav", 700);
    AddRecording("B.wav", 5000);             // from 0x1400 to 0x2788
    constexpr std::uint32_t kWorn = 0x2000;  // a cell B.wav needs that stays erased
    const struct {
        const char* verify;
        int exitCode;
        const char* outcome;
        std::optional<std::uint32_t> firstDifference;
    } cases[] = {
        {"full", 5, "failed", kWorn},
        {"quick", 5, "failed", kWorn},
        {"off", 0, "done", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--verify ") + c.verify);
        modules_.clear();
        std::filesystem::remove(RecordFile());
        const std::string port =
            AddModule({{zelmo::FaultKind::StuckByte, static_cast<int>(kWorn)}}).PortPath();

        const ProcessResult result = Download({"--modules", "1", "--verify", c.verify});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const Events events = Events::Parse(result);
        ExpectCommonKeys(events);
        const std::vector<JsonValue> ends = events.Of(port, "module_end");
        ASSERT_EQ(ends.size(), 1u);
        const JsonValue& end = ends[0];
        EXPECT_EQ(end["outcome"].text, c.outcome);
        const auto rows = RecordRows();
        ASSERT_EQ(rows.size(), 1u);
        const JsonValue& row = rows.begin()->second;
        EXPECT_EQ(end["record"].Integer(), row["id"].Integer());
        EXPECT_EQ(row["outcome"].text, end["outcome"].text);
        EXPECT_EQ(row["repairs"].number, end["repairs"].number);
        if (c.firstDifference) {
            EXPECT_EQ(end["failure"].text, "verification");
            EXPECT_EQ(end["first_difference"].number, *c.firstDifference);
            EXPECT_EQ(end["file"].text, "B.wav");
            EXPECT_NE(end["error"].text.find("0x002000"), std::string::npos) << end["error"].text;
            EXPECT_EQ(row["first_difference"].number, *c.firstDifference);
            EXPECT_EQ(row["file"].text, "B.wav");
            EXPECT_EQ(row["error"].text, end["error"].text);
        } else {
            EXPECT_TRUE(end["first_difference"].IsNull());
            EXPECT_EQ(end["verify"].text, "off");
        }
        const JsonValue& summary = events.Last();
        EXPECT_EQ(summary["event"].text, "summary");
        EXPECT_EQ(summary["failed"].number, c.firstDifference ? 1 : 0);
        EXPECT_EQ(summary["exit_code"].number, c.exitCode);
    }
}

// A module stopped while it is written: its row says what the pass was to write and the
// verification asked for under names of their own, and every key the row shares with the
// module_end event holds the same value.
TEST_F(JsonEventsCliTest, AStoppedModulesRowAgreesWithItsEvent) {
    constexpr std::size_t kAudio = 200000;
    AddRecording("a.wav", kAudio);
    const std::string port = AddModule().PortPath();
    zelmo::VirtualModule& module = *modules_.back();
    testing::ProcessOptions options;
    options.signalWhen = [&] {
        const std::vector<std::uint8_t> start = module.FlashAt(0x1000, 4096);
        return std::any_of(start.begin(), start.end(), [](std::uint8_t b) { return b != 0xFF; });
    };

    const ProcessResult result = Download({"--modules", "1", "--verify", "full"}, options);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    const std::vector<JsonValue> ends = Events::Parse(result).Of(port, "module_end");
    ASSERT_EQ(ends.size(), 1u);
    const JsonValue& end = ends[0];
    EXPECT_EQ(end["outcome"].text, "stopped");
    EXPECT_EQ(end["verify"].text, "off");  // never read back
    EXPECT_GT(end["bytes"].number, 0);
    EXPECT_LT(end["bytes"].number, kAudio);

    const auto rows = RecordRows();
    ASSERT_EQ(rows.count(end["record"].Integer()), 1u);
    const JsonValue& row = rows.at(end["record"].Integer());
    EXPECT_EQ(row["audio_bytes"].number, kAudio);
    EXPECT_EQ(row["verify_asked"].text, "full");
    for (std::size_t i = 0; i < end.keys.size(); ++i) {
        const std::string& key = end.keys[i];
        if (!row.Has(key)) continue;
        SCOPED_TRACE(key);
        EXPECT_EQ(row[key].kind, end.elements[i].kind);
        if (key == "seconds")  // the row's is from its start to its end, to the millisecond
            EXPECT_NEAR(row[key].number, end.elements[i].number, 0.5);
        else
            EXPECT_EQ(row[key].text, end.elements[i].text);
    }
}

// Each module's end and row give the line's error rate: 0 on a clean line; a line that garbles
// one byte in a thousand fails the module after its first read-back, naming the rate, with no
// repair round.
TEST_F(JsonEventsCliTest, TheLineErrorRateIsMeasuredAndABadLineNamed) {
    AddRecording("a.wav", 60000);
    const struct {
        double noise;
        int exitCode;
        const char* failure;
        double lowest, highest;
    } cases[] = {
        {0, 0, nullptr, 0, 0},
        {0.001, 4, "line_errors", 0.0004, 0.003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noise);
        modules_.clear();
        std::filesystem::remove(RecordFile());
        zelmo::Options options;
        options.strict = true;
        options.noise = {c.noise, 7};
        modules_.push_back(std::make_unique<zelmo::VirtualModule>(options));
        ASSERT_TRUE(modules_.back()->Start());
        const std::string port = modules_.back()->PortPath();

        const ProcessResult result = Download({"--modules", "1"});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const std::vector<JsonValue> ends = Events::Parse(result).Of(port, "module_end");
        ASSERT_EQ(ends.size(), 1u);
        const JsonValue& end = ends[0];
        ASSERT_EQ(end["line_error_rate"].kind, JsonValue::Kind::Number);
        EXPECT_GE(end["line_error_rate"].number, c.lowest);
        EXPECT_LE(end["line_error_rate"].number, c.highest);
        const auto rows = RecordRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.begin()->second["line_error_rate"].number, end["line_error_rate"].number);
        if (c.failure) {
            EXPECT_EQ(end["failure"].text, c.failure);
            EXPECT_EQ(end["repairs"].number, 0);
            EXPECT_NE(result.err.find("线路误码率约 1/"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("请检查接线、接地和终端电阻"), std::string::npos);
        } else {
            EXPECT_EQ(end["outcome"].text, "done");
        }
    }
}

// A module pulled after its 5th erase and another plugged in 0.8 s later: a failed end and row
// for the one pulled ("模块无应答：已拔出？"), then a done end and row for the next.
TEST_F(JsonEventsCliTest, AModulePulledMidPassHasItsOwnFailedRowAndTheNextItsDoneRow) {
    AddRecording("a.wav", 30000);
    zelmo::Options options;
    options.strict = true;
    options.faults = {{zelmo::FaultKind::PullAfterErase, 5}};
    options.replugMs = 800;
    modules_.push_back(std::make_unique<zelmo::VirtualModule>(options));
    ASSERT_TRUE(modules_.back()->Start());
    const std::string port = modules_.back()->PortPath();

    const ProcessResult result = Download({"--auto", "--modules", "2"});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("模块无应答：已拔出？"), std::string::npos) << result.err;
    const std::vector<JsonValue> ends = Events::Parse(result).Of(port, "module_end");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0]["outcome"].text, "failed");
    EXPECT_EQ(ends[0]["failure"].text, "module_gone");
    EXPECT_EQ(ends[1]["outcome"].text, "done");
    const auto rows = RecordRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(ends[0]["record"].Integer())["outcome"].text, "failed");
    EXPECT_EQ(rows.at(ends[1]["record"].Integer())["outcome"].text, "done");
    EXPECT_EQ(modules_.back()->ModuleNumber(), 2);
}

// Two stations write at once: their lines never mix (each parses), each port's events are in
// its own order, and each module has its own row.
TEST_F(JsonEventsCliTest, TwoPortsWriteWholeLinesEachInItsOwnOrder) {
    const std::string first = AddModule().PortPath();
    const std::string second = AddModule().PortPath();
    AddRecording("a.wav", 20000);
    AddRecording("b.wav", 20000);

    const ProcessResult result = Download({"--modules", "1"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Events events = Events::Parse(result);
    ExpectCommonKeys(events);
    const auto rows = RecordRows();
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::int64_t> recorded;
    for (const std::string& port : {first, second}) {
        SCOPED_TRACE(port);
        const std::vector<JsonValue> own = events.Of(port);
        const std::vector<std::string> sequence = Sequence(own);
        ASSERT_GE(sequence.size(), 2u);
        EXPECT_EQ(sequence.front(), "phase connecting");
        EXPECT_EQ(sequence.back(), "module_end");
        ExpectProgressOfEachRow(events.Of(port, "progress"));
        const JsonValue end = events.Of(port, "module_end").at(0);
        EXPECT_EQ(end["outcome"].text, "done");
        ASSERT_TRUE(rows.count(end["record"].Integer()));
        EXPECT_EQ(rows.at(end["record"].Integer())["port"].text, port);
        recorded.push_back(end["record"].Integer());
    }
    EXPECT_NE(recorded[0], recorded[1]);

    const JsonValue& summary = events.Last();
    ASSERT_EQ(summary["event"].text, "summary");
    EXPECT_EQ(summary["done"].number, 2);
    EXPECT_EQ(summary["exit_code"].number, 0);
    ASSERT_EQ(summary["ports"].elements.size(), 2u);
    EXPECT_EQ(summary["ports"].elements[1]["port"].text, second);
    EXPECT_EQ(summary["ports"].elements[1]["done"].number, 1);
    EXPECT_NE(result.err.find("完成（完整校验）"), std::string::npos) << result.err;
}

// stdout holds events and nothing else, whatever else the run has to say: a folder refused
// before any port opens, a record that cannot be written, the question between modules, names
// that need escaping or are not UTF-8.
TEST_F(JsonEventsCliTest, NothingButEventsOnStdout) {
    AddModule();
    {
        SCOPED_TRACE("an empty folder");
        const ProcessResult refused = Download({"--modules", "1"});
        EXPECT_EQ(refused.exitCode, 3);
        const Events events = Events::Parse(refused);
        ASSERT_EQ(events.lines.size(), 1u) << refused.out;
        EXPECT_EQ(events.Last()["event"].text, "summary");
        EXPECT_EQ(events.Last()["exit_code"].number, 3);
        EXPECT_EQ(events.Last()["done"].number, 0);
        EXPECT_EQ(testing::FramesIn(*modules_[0]), 0u);
        EXPECT_NE(refused.err.find("请先选择录音文件"), std::string::npos) << refused.err;
    }
    AddRecording("say \"hi\"\\.wav", 300);
    AddRecording("line\nbreak.wav", 300);
    AddRecording("语音\xFF.wav", 300);
    {
        SCOPED_TRACE("a record that cannot be written");
        testing::TempFolder blocked;
        const std::string inside = blocked.Write("file", {1}) + "/records.db";
        const ProcessResult result = Download({"--modules", "1"}, {}, inside);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const Events events = Events::Parse(result);
        ExpectCommonKeys(events);
        std::vector<std::string> names;
        for (const JsonValue& line : events.lines)
            if (line["event"].text == "progress" &&
                (names.empty() || names.back() != line["name"].text))
                names.push_back(line["name"].text);
        const std::vector<std::string> expected = {"line\nbreak.wav", "say \"hi\"\\.wav",
                                                   "语音\xEF\xBF\xBD.wav"};
        EXPECT_EQ(names, expected);
        const std::vector<JsonValue> ends = events.Of(modules_[0]->PortPath(), "module_end");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0]["outcome"].text, "done");
        EXPECT_TRUE(ends[0]["record"].IsNull());
        EXPECT_NE(result.err.find("生产记录未能保存"), std::string::npos) << result.err;
    }
    {
        SCOPED_TRACE("the question between modules");
        testing::ProcessOptions answer;
        answer.input = "n\n";
        const ProcessResult result = Download({}, answer);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const Events events = Events::Parse(result);
        EXPECT_EQ(events.Of(modules_[0]->PortPath(), "module_end").size(), 1u);
        EXPECT_EQ(events.Last()["event"].text, "summary");
        EXPECT_NE(result.err.find("恭喜你，下载完成!"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace pellrun
