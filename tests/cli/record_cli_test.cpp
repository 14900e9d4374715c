// pellrun-cli record and --record, run as the built program over a record the test fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/record/image_digest.h"
#include "core/record/production_record.h"
#include "core/record/sha256.h"
#include "tests/core/record/record_fixture.h"
#include "tests/support/postgres_server.h"
#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun::testing {
namespace {

// Seed and the program work on the same record: Seed writes through the fixture's File(), and Cli
// hands that same path to `--record`. Tests seed first and then read the rows back through the
// command line.
class RecordCli : public RecordFixture {
  protected:
    ProcessResult Cli(std::vector<std::string> args, const std::string& program = PELLRUN_CLI) {
        // The record option goes before the subcommand, so `record list` runs as program,
        // `--record`, file, `record`, `list`.
        args.insert(args.begin(), {program, "--record", File()});
        return RunProcess(args);
    }

    // Rows 1 to 4: done on p1 (12-14), failed on p2 (12-15), stopped on p1 (12-15), done after a
    // repair on p2 (12-16).
    void Seed() {
        auto record = OpenFile();
        const struct {
            const char* started;
            const char* port;
            RecordOutcome outcome;
            int repairs;
        } seeds[] = {{"2026-12-14T10:00:00.000Z", "p1", RecordOutcome::Done, 0},
                     {"2026-12-15T10:00:00.000Z", "p2", RecordOutcome::Failed, 3},
                     {"2026-12-15T23:00:00.000Z", "p1", RecordOutcome::Stopped, 0},
                     {"2026-12-16T10:00:00.000Z", "p2", RecordOutcome::Done, 1}};
        for (const auto& seed : seeds) {
            // Each attempt ends 30 seconds after it starts, which is why every median in the
            // summary test is 30.000.
            const AttemptStart start = StartOf(seed.port, seed.started);
            AttemptEnd end = EndOf(seed.outcome, start.started + std::chrono::seconds(30));
            end.repairs = seed.repairs;
            // Only the failed row has a difference, a file and an error. The quotes in the file
            // name and the comma in the error are there to make the JSON and CSV output escape
            // them.
            if (seed.outcome == RecordOutcome::Failed) {
                end.firstDifference = 0x0014FF;
                end.file = "B \"二\".wav";
                end.error = "校验失败, 地址 0x0014FF";
            }
            // Begin opens the row and returns what Finish needs to close it. Rows are added one
            // after another, so their IDs are 1 to 4 in the order of the seeds, and the filter
            // test relies on that.
            record->Finish(record->Begin(start), end);
        }
    }
};

// Returns the keys of one flat JSON object in the order they are written. Values must not be
// objects or arrays, because the scan stops at the first comma or closing brace outside a string.
std::vector<std::string> Keys(const std::string& object) {
    std::vector<std::string> keys;
    for (std::size_t at = object.find("{\""); at != std::string::npos;) {
        // `at` points to a two-character opening, either `{"` or `,"`, so the key starts at at + 2
        // in both cases. In `{"id":1,"port":"p1"}` at is 0 and end is 4, giving `id`; the scan
        // then stops at the comma at 7, and the next key starts at 9.
        const auto end = object.find("\":", at + 2);
        keys.push_back(object.substr(at + 2, end - at - 2));
        // The next key follows a value: skip to the next ",\"" outside strings.
        bool quoted = false;
        std::size_t i = object.find(':', end) + 1;
        for (; i < object.size(); ++i) {
            // An escaped character is skipped together with its backslash. Without this the `\"`
            // in the seeded file name would flip the quoted state, and a comma inside a string
            // could pass for the end of a value.
            if (object[i] == '\\') {
                ++i;
                continue;
            }
            if (object[i] == '"') quoted = !quoted;
            if (!quoted && (object[i] == ',' || object[i] == '}')) break;
        }
        // A comma means another key follows; a closing brace or the end of the text ends the outer
        // loop.
        at = i < object.size() && object[i] == ',' ? i : std::string::npos;
    }
    return keys;
}

TEST_F(RecordCli, ListJsonHasExactlyTheRowKeys) {
    Seed();
    const ProcessResult result = Cli({"record", "list", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(result.out.front(), '[');
    // Rows are printed one to a line, so the text from the first brace to the line's end is the
    // first row.
    const auto first = result.out.find("{");
    const auto line = result.out.substr(first, result.out.find('\n', first) - first);
    const std::vector<std::string> expected(std::begin(kRecordKeys), std::end(kRecordKeys));
    // Comparing the vectors checks the order of the keys as well as their names, and catches a key
    // too many or too few.
    EXPECT_EQ(Keys(line), expected) << line;
    // The address 0x0014FF is printed in decimal as 5375, and the quotes in the file name are
    // escaped with backslashes.
    EXPECT_NE(result.out.find("\"first_difference\":5375,\"file\":\"B \\\"二\\\".wav\""),
              std::string::npos)
        << result.out;
    // A row without a difference says null, since 0 would be a real flash address.
    EXPECT_NE(result.out.find("\"first_difference\":null"), std::string::npos);
}

TEST_F(RecordCli, ListCsvHasAHeaderOfTheSameKeys) {
    Seed();
    const ProcessResult result = Cli({"record", "list", "--csv", "--outcome", "failed"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string header;
    // The header is built from the same key list the JSON test uses, so the two formats cannot
    // drift apart unnoticed. A comma is added only once the header has text.
    for (const char* key : kRecordKeys)
        header += (header.empty() ? "" : ",") + std::string(key);
    // The two extra characters take in the line end, so a further column after the last key would
    // fail here.
    EXPECT_EQ(result.out.substr(0, header.size() + 2), header + "\r\n");
    // CSV doubles a quote inside a field and puts quotes round a field that contains quotes or a
    // comma. Without them the error text would split into two columns.
    EXPECT_NE(result.out.find(",\"B \"\"二\"\".wav\",\"校验失败, 地址 0x0014FF\","),
              std::string::npos)
        << result.out;
    // One header and one row: the outcome filter leaves just the failed attempt.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);
}

// A text cell that a spreadsheet would run as a formula opens as text: a leading ' before =, +, -
// and @; the same characters inside a cell, and the numbers, stay as they are.
TEST_F(RecordCli, ListCsvCellsNeverOpenAsFormulas) {
    auto record = OpenFile();
    AttemptStart start = StartOf("p1", "2026-12-14T10:00:00.000Z");
    start.station = "=HYPERLINK(\"http://x\",\"y\")";
    start.operatorName = "+86 王工";
    start.batch = "-7";
    start.folder = "/srv/a=b";
    AttemptEnd end = EndOf(RecordOutcome::Failed, start.started + std::chrono::seconds(30));
    end.file = "@SUM(A1).wav";
    end.firstDifference = 0x10;
    record->Finish(record->Begin(start), end);
    const ProcessResult result = Cli({"record", "list", "--csv"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* cell :
         {",\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",", ",'+86 王工,'-7,/srv/a=b,",
          ",16,'@SUM(A1).wav,", "\r\n1,2026-12-14T10:00:00.000Z,"})
        EXPECT_NE(result.out.find(cell), std::string::npos) << cell << "\n" << result.out;
}

TEST_F(RecordCli, ListFiltersAsCases) {
    Seed();
    // The seeds sit close to the limits. Row 3 starts at 23:00 on the 15th and is still within
    // `--until 2026-12-15`; row 2 starts at 10:00 that day and drops out when the limit is 12:00.
    // Filters given together must all match, and a filter that matches nothing still succeeds with
    // a header alone.
    const struct {
        std::vector<std::string> filter;
        std::vector<std::string> ids;
    } cases[] = {
        {{}, {"1", "2", "3", "4"}},
        {{"--since", "2026-12-15"}, {"2", "3", "4"}},
        {{"--until", "2026-12-15"}, {"1", "2", "3"}},  // the whole of that day
        {{"--since", "2026-12-15T12:00:00Z", "--until", "2026-12-16"}, {"3", "4"}},
        {{"--port", "p1"}, {"1", "3"}},
        {{"--outcome", "done", "--port", "p2"}, {"4"}},
        {{"--station", "bench-1", "--batch", "B-7"}, {"1", "2", "3", "4"}},
        {{"--batch", "none"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"record", "list", "--csv"};
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        const ProcessResult result = Cli(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> ids;
        // Each line end before the last starts another row, whose ID runs up to the first comma.
        // With only a header, the first line end is also the end of the output and no ID is
        // collected. It relies on the ID being the first column.
        for (std::size_t at = result.out.find("\r\n"); at + 2 < result.out.size();
             at = result.out.find("\r\n", at + 2))
            ids.push_back(result.out.substr(at + 2, result.out.find(',', at) - at - 2));
        EXPECT_EQ(ids, c.ids) << ::testing::PrintToString(c.filter);
    }
}

TEST_F(RecordCli, SummaryJsonCountsEachOutcome) {
    Seed();
    const ProcessResult result = Cli({"record", "summary", "--json", "--by", "port"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"attempts\":4,\"done\":2,\"failed\":1,\"stopped\":1,\"unverified\":0,"
              "\"interrupted\":0,\"first_pass_yield\":0.333,\"median_seconds\":30.000,"
              "\"groups\":[{\"group\":\"p1\",\"attempts\":2,\"done\":1,\"failed\":0,"
              "\"stopped\":1,\"unverified\":0,\"interrupted\":0,\"first_pass_yield\":1.000,"
              "\"median_seconds\":30.000},{\"group\":\"p2\",\"attempts\":2,\"done\":1,"
              "\"failed\":1,\"stopped\":0,\"unverified\":0,\"interrupted\":0,"
              "\"first_pass_yield\":0.000,\"median_seconds\":30.000}]}\n");
}

TEST_F(RecordCli, ReportWritesOneHtmlPageReplacingALink) {
    Seed();
    const std::filesystem::path target = folder_.Path() / "elsewhere.txt";
    folder_.Write("elsewhere.txt", {'k', 'e', 'e', 'p'});
    const std::filesystem::path report = folder_.Path() / "report.html";
    std::filesystem::create_symlink(target, report);
    const ProcessResult result =
        Cli({"record", "report", "--by", "day", "--since", "2026-12-15", "-o", report.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("3 attempts"), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::is_symlink(report));
    std::ifstream in(report);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("起：2026-12-15"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(target), 4u);  // the link's target untouched

    EXPECT_NE(Cli({"record", "report"}).exitCode, 0);  // -o is required
    const ProcessResult views = Cli({"record", "views"});
    EXPECT_NE(views.exitCode, 0);
    EXPECT_NE(views.err.find("PostgreSQL"), std::string::npos) << views.err;
}

TEST_F(RecordCli, UsageErrorsAndPasswordsNeverShown) {
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"record", "list", "--since", "16.12.2026"}},
        {{"record", "list", "--outcome", "lost"}},
        {{"record", "summary", "--by", "week"}},
        {{"record", "list", "--json", "--csv"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cli(c.args).exitCode, 2) << ::testing::PrintToString(c.args);
    for (const char* url :
         {"postgresql://line:s3cret@db/pellrun", "postgresql://db/pellrun?%70assword=s3cret"}) {
        const ProcessResult password = RunProcess({PELLRUN_CLI, "--record", url, "record", "list"});
        EXPECT_EQ(password.exitCode, 2);
        EXPECT_NE(password.err.find("pgpass"), std::string::npos) << password.err;
        EXPECT_EQ((password.out + password.err).find("s3cret"), std::string::npos);
    }
}

// `record target` and `record station` keep their values in the settings file in use: beside
// the program, or the one --settings names (and then nothing is written beside the program).
TEST_F(RecordCli, TargetAndStationAreKeptInTheSettingsInUse) {
    const auto program = folder_.Path() / "pellrun-cli";
    std::filesystem::copy_file(PELLRUN_CLI, program);
    TempFolder elsewhere;
    const auto given = elsewhere.Path() / "bench.ini";
    const struct {
        std::vector<std::string> settingsOption;
        std::filesystem::path settings;   // written
        std::filesystem::path untouched;  // never written
    } cases[] = {
        {{}, folder_.Path() / "settings.ini", given},
        {{"--settings", given.string()}, given, folder_.Path() / "settings.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.string());
        std::filesystem::remove(c.settings);
        std::filesystem::remove(c.untouched);
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), c.settingsOption.begin(), c.settingsOption.end());
            args.insert(args.begin(), program.string());
            return RunProcess(args);
        };
        EXPECT_EQ(run({"record", "target"}).out,
                  (c.settings.parent_path() / "records.db").string() + "\n");
        const ProcessResult refused = run({"record", "target", "postgresql://u:s3cret@db/x"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_FALSE(std::filesystem::exists(c.settings));
        EXPECT_EQ(run({"record", "target", "postgresql://u@db/x?sslmode=require"}).exitCode, 0);
        EXPECT_EQ(run({"record", "target"}).out, "postgresql://u@db/x?sslmode=require\n");
        EXPECT_EQ(run({"record", "station", "工位 3"}).exitCode, 0);
        EXPECT_EQ(run({"record", "station", "工位 4\nRecordTarget=/tmp/x.db"}).exitCode, 2);
        EXPECT_EQ(run({"record", "station"}).out, "工位 3\n");
        std::ifstream in(c.settings);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("RecordTarget"), std::string::npos) << text;
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(c.untouched));
        // A password written in by hand is never printed, however it is spelled.
        std::ofstream(c.settings, std::ios::trunc)
            << "[Pellrun]\nRecordTarget=postgresql://u@db/x?%70assword=s3cret\n";
        const ProcessResult shown = run({"record", "target"});
        EXPECT_EQ(shown.exitCode, 1);
        EXPECT_NE(shown.err.find("pgpass"), std::string::npos) << shown.err;
        EXPECT_EQ((shown.out + shown.err).find("s3cret"), std::string::npos);
    }
}

// A download without --record keeps its rows in records.db beside the --settings file, with the
// station that file names.
TEST_F(RecordCli, ADownloadKeepsItsRecordBesideTheSettingsFile) {
    TempFolder recordings;
    WavLayout wav;
    wav.audio = PatternAudio(1000, 7);
    recordings.Write("a.wav", WavBytes(wav));
    const std::string settings = (folder_.Path() / "bench.ini").string();
    ASSERT_EQ(
        RunProcess({PELLRUN_CLI, "--settings", settings, "record", "station", "工位 9"}).exitCode,
        0);
    auto module = StartStrictModule({});
    ASSERT_TRUE(module);
    const auto download =
        RunProcess({PELLRUN_CLI, "--settings", settings, "download", "--port", module->PortPath(),
                    "--modules", "1", recordings.Path().string()});
    EXPECT_EQ(download.exitCode, 0) << download.out << download.err;
    module->Stop();
    const auto list = RunProcess({PELLRUN_CLI, "--record", (folder_.Path() / "records.db").string(),
                                  "record", "list", "--json"});
    EXPECT_NE(list.out.find("\"station\":\"工位 9\",\"port\":"), std::string::npos)
        << list.out << list.err;
    EXPECT_NE(list.out.find("\"outcome\":\"done\""), std::string::npos) << list.out;
}

// image_sha256 names exactly the image `pellrun-cli image` writes.
TEST_F(RecordCli, ImageDigestIsTheDigestOfTheImageFile) {
    TempFolder recordings;
    // The first byte of each name seeds its audio, 97 for a.wav and 98 for b.wav, so the
    // recordings differ and a mix-up between them would change the digest. The cast keeps bytes
    // above 127 from becoming negative.
    for (const char* name : {"a.wav", "b.wav", "语音.wav"}) {
        WavLayout wav;
        wav.audio = PatternAudio(3000, static_cast<std::uint8_t>(name[0]));
        recordings.Write(name, WavBytes(wav));
    }
    const std::string image = (folder_.Path() / "flash.bin").string();
    const ProcessResult made =
        RunProcess({PELLRUN_CLI, "image", recordings.Path().string(), "-o", image});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::ifstream in(image, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // The image is always the full 8 MiB, 8388608 bytes, however short the recordings are, so the
    // digest covers the unused part as well.
    ASSERT_EQ(bytes.size(), 8u * 1024 * 1024);
    std::string error;
    EXPECT_EQ(ImageSha256(recordings.Path(), error), Sha256Hex(bytes.data(), bytes.size()))
        << error;
}

// A download leaves one row per module, finished with how the module ended: a module with a
// worn cell fails with the address and its recording, a sound one is done and names the image.
TEST_F(RecordCli, EachDownloadedModuleLeavesOneFinishedRow) {
    TempFolder recordings;
    // The first element spells out its type because a braced list gives the loop nothing to deduce
    // from; the second one follows it.
    for (const auto& [name, size] :
         {std::pair<const char*, std::size_t>{"a.wav", 1000}, {"b.wav", 5000}}) {
        WavLayout wav;
        wav.audio = PatternAudio(size, static_cast<std::uint8_t>(size));
        recordings.Write(name, WavBytes(wav));
    }
    // The worn cell at 0x2005 is 8197 in decimal, the address the row must report, and it lies
    // within b.wav. The failed row also shows that one repair was tried before giving up.
    const struct {
        std::vector<zelmo::Fault> faults;
        int exitCode;
        std::string row;
    } cases[] = {
        {{}, 0, "\"outcome\":\"done\",\"repairs\":0,\"first_difference\":null"},
        {{{zelmo::FaultKind::StuckByte, 0x2005}},
         5,
         "\"outcome\":\"failed\",\"repairs\":1,\"first_difference\":8197,\"file\":\"b.wav\""},
    };
    std::string sha;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto module = StartStrictModule(c.faults);
        ASSERT_TRUE(module);
        const auto download = Cli({"download", "--port", module->PortPath(), "--modules", "1",
                                   "--operator", "李四", recordings.Path().string()});
        EXPECT_EQ(download.exitCode, c.exitCode) << download.out << download.err;
        // Rows from earlier cases stay in the record, so the second pass lists two. The search is
        // therefore for this case's own combination of outcome, repairs and difference.
        const auto list = Cli({"record", "list", "--json"});
        EXPECT_NE(list.out.find(c.row), std::string::npos) << list.out;
        EXPECT_NE(list.out.find("\"operator\":\"李四\""), std::string::npos) << list.out;
        module->Stop();
    }
    std::string error;
    // The recordings are the same in both cases, so one digest computed here is enough to compare
    // with the list.
    const std::string image = ImageSha256(recordings.Path(), error);
    const auto list = Cli({"record", "list", "--json"});
    EXPECT_NE(list.out.find("\"image_sha256\":\"" + image + "\""), std::string::npos) << list.out;
    // Interrupted is an outcome of its own; its absence shows that neither download left its row
    // open.
    EXPECT_EQ(list.out.find("\"interrupted\""), std::string::npos) << list.out;
}

// A scanned serial goes into the module's row; the same serial downloaded again in its batch is
// warned of (and still written), in another batch it is not. A serial names one module only.
TEST_F(RecordCli, ASerialIsKeptAndOneWrittenTwiceInABatchIsWarnedOf) {
    TempFolder recordings;
    WavLayout wav;
    wav.audio = PatternAudio(1000, 3);
    recordings.Write("a.wav", WavBytes(wav));
    auto module = StartStrictModule();
    ASSERT_TRUE(module);
    const auto download = [&](const std::string& batch) {
        return Cli({"download", "--port", module->PortPath(), "--modules", "1", "--verify", "off",
                    "--batch", batch, "--serial", "SN-0042", recordings.Path().string()});
    };
    const struct {
        const char* batch;
        bool warned;
    } runs[] = {{"B-7", false}, {"B-7", true}, {"B-8", false}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.batch);
        const ProcessResult result = download(run.batch);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err.find("序列号 SN-0042 在本批已写过（记录 1）") != std::string::npos,
                  run.warned)
            << result.err;
    }
    const ProcessResult listed = Cli({"record", "list", "--csv", "--serial", "SN-0042"});
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4) << listed.out;
    EXPECT_NE(listed.out.find(",SN-0042\r\n"), std::string::npos) << listed.out;

    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--modules", "2"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {"download", "--port", module->PortPath(),
                                         "--serial", "SN-1",   recordings.Path().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult refused = Cli(args);
        EXPECT_EQ(refused.exitCode, 2) << refused.err;
        EXPECT_NE(refused.err.find("--serial names one module"), std::string::npos) << refused.err;
    }
    module->Stop();
}

// With a line's server, the row download --json names is the row record list --json shows,
// though another bench filled the server first.
TEST_F(RecordCli, ADownloadsRecordIdIsTheServersId) {
    if (!PostgresServer::Available()) GTEST_SKIP() << kNoPostgresServer;
    PostgresServer server;
    ASSERT_TRUE(server.Created() && server.Start()) << server.Log();
    {
        auto other = ProductionRecord::Open({server.Url(), File() + ".other"});
        ASSERT_TRUE(other.record) << other.error;
        for (int i = 0; i < 2; ++i)
            other.record->Finish(other.record->Begin(StartOf("other")), EndOf(RecordOutcome::Done));
        std::string error;
        ASSERT_EQ(other.record->SendQueued(error), 0) << error;
    }
    TempFolder recordings;
    WavLayout wav;
    wav.audio = PatternAudio(1000, 3);
    recordings.Write("a.wav", WavBytes(wav));
    const std::string settings = (folder_.Path() / "bench.ini").string();
    auto module = StartStrictModule({});
    ASSERT_TRUE(module);
    const auto download = RunProcess({PELLRUN_CLI, "--settings", settings, "--record", server.Url(),
                                      "download", "--json", "--port", module->PortPath(),
                                      "--modules", "1", recordings.Path().string()});
    module->Stop();
    ASSERT_EQ(download.exitCode, 0) << download.out << download.err;
    const auto at = download.out.find("\"record\":");
    ASSERT_NE(at, std::string::npos) << download.out;
    const std::string id =
        download.out.substr(at + 9, download.out.find_first_of(",}", at) - at - 9);
    EXPECT_EQ(id, "3") << download.out;
    const auto list = RunProcess({PELLRUN_CLI, "--settings", settings, "--record", server.Url(),
                                  "record", "list", "--json"});
    EXPECT_NE(list.out.find("{\"id\":" + id + ",\"started\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"port\":\"" + module->PortPath() + "\""), std::string::npos)
        << list.out;
}

}  // namespace
}  // namespace pellrun::testing
