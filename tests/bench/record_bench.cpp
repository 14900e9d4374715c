// The production record's speed:
//   record_bench [ROWS [BEFORE_CLI]]    (default 100000; BEFORE_CLI: an older pellrun-cli)
// - the time to write one row (Begin + Finish, each its own synchronous transaction), over 300
//   rows, median and 95th percentile;
// - summary over ROWS rows (all, grouped by day, and today's), and list of them;
// - `pellrun-cli record list` (JSON, CSV, text) against sqlite3 giving the same rows (time and
//   peak memory of each process, side by side), and the filters by batch and port;
// - 生产记录 on ROWS rows (where the window is built): time until shown and painted, until its
//   rows, footer and charts are there, and the window thread's longest stall meanwhile, while
//   filtering by an absent batch and while scrolling through the first pages.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/record/production_record.h"
#include "core/record/record_queries.h"

extern char** environ;

#ifdef RECORD_BENCH_WINDOW
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>

#include "gui/record_dlg.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The double representation keeps fractions of a millisecond; a cast to whole milliseconds would
// round a fast row write down to 0.
double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void TimeRowWrites(const std::string& file) {
    auto opened = pellrun::ProductionRecord::Open({file, {}});
    if (!opened.record) {
        std::printf("cannot open %s: %s\n", file.c_str(), opened.error.c_str());
        return;
    }
    std::vector<double> times;
    for (int i = 0; i < 300; ++i) {
        pellrun::AttemptStart start;
        start.station = "bench";
        start.port = "/dev/ttyUSB0";
        start.folder = "/srv/recordings";
        start.verifyAsked = "full";
        const auto begun = Clock::now();
        const pellrun::RecordId id = opened.record->Begin(start);
        opened.record->Finish(id, {});
        times.push_back(Ms(Clock::now() - begun));
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "row write (Begin + Finish, synchronous=FULL): median %.2f ms, p95 %.2f ms, "
        "max %.2f ms (target < 5 ms)\n",
        times[times.size() / 2], times[times.size() * 95 / 100], times.back());
}

// ROWS rows over the last 30 days, `todayShare` of them today; written in one transaction.
void Fill(const std::string& file, int rows, double todayShare) {
    { pellrun::ProductionRecord::Open({file, {}}); }  // the tables
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO attempts (uid, started, ended, station, port, socket, batch, "
        "folder, image_sha256, recordings, audio_bytes, baud, verify_asked, outcome, repairs, "
        "first_difference, file, error, seconds, version) VALUES (?1, ?2, ?2, "
        "'bench', ?3, 'A1', ?4, '/srv/recordings', 'ab', 12, 400000, 115200, "
        "'full', ?5, ?6, ?7, ?8, ?9, ?10, '4.0')",
        -1, &insert, nullptr);
    std::mt19937 random(7);
    const auto now = pellrun::RecordClock::now();
    const char* outcomes[] = {"done", "done", "done",   "done",    "done",      "done",
                              "done", "done", "failed", "stopped", "unverified"};
    for (int i = 0; i < rows; ++i) {
        const bool today = static_cast<double>(i) >= rows * (1 - todayShare);
        const auto started = today
                                 ? now - std::chrono::seconds(rows - i)
                                 : now - std::chrono::hours(24 * 30) + std::chrono::seconds(i * 20);
        const std::string uid = "u" + std::to_string(i);
        const std::string time = pellrun::IsoUtc(started);
        const std::string port = "/dev/ttyUSB" + std::to_string(i % 8);
        const std::string batch = "B" + std::to_string(i / 5000);
        const char* outcome = outcomes[random() % std::size(outcomes)];
        const bool failed = std::string(outcome) == "failed";
        sqlite3_bind_text(insert, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, time.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, port.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, batch.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, outcome, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 6, random() % 20 == 0 ? 1 : 0);
        if (failed) {
            sqlite3_bind_int(insert, 7, 0x0014FF);
            sqlite3_bind_text(insert, 8, "B.wav", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 9, "校验失败", -1, SQLITE_STATIC);
        } else {
            sqlite3_bind_null(insert, 7);
            sqlite3_bind_null(insert, 8);
            sqlite3_bind_null(insert, 9);
        }
        sqlite3_bind_double(insert, 10, 40 + static_cast<double>(random() % 200) / 10.0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void TimeQueries(const std::string& file, int rows) {
    auto opened = pellrun::ProductionRecord::Open({file, {}});
    pellrun::ProductionRecord& record = *opened.record;
    std::string error;
    auto time = [&](const char* what, auto query) {
        const auto begun = Clock::now();
        query();
        std::printf("  %-34s %8.1f ms\n", what, Ms(Clock::now() - begun));
    };
    std::printf("queries over %d rows:\n", rows);
    pellrun::RecordSummary summary;
    time("summary (target < 1000 ms)",
         [&] { record.Summarize({}, pellrun::RecordGrouping::None, summary, error); });
    time("summary --by day",
         [&] { record.Summarize({}, pellrun::RecordGrouping::Day, summary, error); });
    pellrun::RecordFilter today;
    today.since = pellrun::IsoUtc(pellrun::RecordClock::now() - std::chrono::hours(12));
    time("summary of today",
         [&] { record.Summarize(today, pellrun::RecordGrouping::None, summary, error); });
    std::vector<pellrun::RecordRow> list;
    time("list (every row)", [&] { record.List({}, list, error); });
    pellrun::RecordCursor cursor;
    time("first page of 200, newest first",
         [&] { record.Page({}, true, 200, cursor, list, error); });
}

struct ProcessCost {
    double ms = 0;
    double peakMb = 0;
    int exitCode = -1;
};

// Runs `command` with its output thrown away; its wall time and peak resident memory. The peak
// is taken by /usr/bin/time where it is installed: a child spawned from here starts its count
// at this process's size.
[[maybe_unused]] ProcessCost Measure(std::vector<std::string> command) {
    const std::string peakFile =
        (std::filesystem::temp_directory_path() / "pellrun-record-bench-peak").string();
    const bool timed = std::filesystem::exists("/usr/bin/time");
    if (timed) command.insert(command.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ProcessCost cost;
    const auto begun = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        cost.ms = Ms(Clock::now() - begun);
        cost.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
        if (WIFEXITED(status)) cost.exitCode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (timed) {
        std::FILE* peak = std::fopen(peakFile.c_str(), "r");
        long kilobytes = 0;
        if (peak != nullptr && std::fscanf(peak, "%ld", &kilobytes) == 1)
            cost.peakMb = static_cast<double>(kilobytes) / 1024.0;
        if (peak != nullptr) std::fclose(peak);
    }
    return cost;
}

// The CLI's listing against sqlite3 reading the same rows in the same order; with `before` (an
// older pellrun-cli), that one too, over a copy of the file marked with the first schema (the
// older program reads the columns it knows).
void CompareListWithSqlite(const std::string& file, int rows, const std::string& before) {
#ifdef PELLRUN_CLI
    const std::string oldFile = file + ".schema1";
    if (!before.empty()) {
        std::filesystem::copy_file(file, oldFile,
                                   std::filesystem::copy_options::overwrite_existing);
        sqlite3* db = nullptr;
        sqlite3_open(oldFile.c_str(), &db);
        sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string query =
        std::string("SELECT ") + pellrun::kRecordSelectList + " FROM attempts ORDER BY started, id";
    struct Pair {
        const char* what;
        std::vector<std::string> ours, sqlite, old;
    };
    const Pair pairs[] = {
        {"JSON",
         {PELLRUN_CLI, "--record", file, "record", "list", "--json"},
         {"/usr/bin/sqlite3", "-json", file, query},
         {before, "--record", oldFile, "record", "list", "--json"}},
        {"CSV",
         {PELLRUN_CLI, "--record", file, "record", "list", "--csv"},
         {"/usr/bin/sqlite3", "-csv", "-header", file, query},
         {before, "--record", oldFile, "record", "list", "--csv"}},
        {"text",
         {PELLRUN_CLI, "--record", file, "record", "list"},
         {"/usr/bin/sqlite3", "-column", file, query},
         {before, "--record", oldFile, "record", "list"}},
    };
    std::printf("record list over %d rows (targets: peak <= 64 MB, time <= 2 x sqlite3):\n", rows);
    std::printf("  %-5s  %12s %10s  %12s %10s  %6s", "form", "pellrun ms", "peak MB", "sqlite3 ms",
                "peak MB", "ratio");
    if (!before.empty()) std::printf("  %12s %10s  %6s", "before ms", "peak MB", "ratio");
    std::printf("\n");
    for (const Pair& pair : pairs) {
        const ProcessCost ours = Measure(pair.ours);
        const ProcessCost sqlite = Measure(pair.sqlite);
        std::printf("  %-5s  %12.0f %10.1f  %12.0f %10.1f  %6.2f", pair.what, ours.ms, ours.peakMb,
                    sqlite.ms, sqlite.peakMb, ours.ms / sqlite.ms);
        bool failed = ours.exitCode != 0 || sqlite.exitCode != 0;
        if (!before.empty()) {
            const ProcessCost old = Measure(pair.old);
            std::printf("  %12.0f %10.1f  %6.2f", old.ms, old.peakMb, old.ms / sqlite.ms);
            failed = failed || old.exitCode != 0;
        }
        std::printf("%s\n", failed ? "  (a run failed)" : "");
    }
    if (!before.empty()) std::filesystem::remove(oldFile);
#else
    (void)file;
    (void)rows;
    (void)before;
#endif
}

// The filters the window and the report use, with and without a matching batch.
void TimeFilters(const std::string& file) {
    auto opened = pellrun::ProductionRecord::Open({file, {}});
    pellrun::ProductionRecord& record = *opened.record;
    std::string error;
    struct FilterCase {
        const char* what;
        pellrun::RecordFilter filter;
    };
    pellrun::RecordFilter absent, present, port;
    absent.batch = "no-such-batch";
    present.batch = "B3";
    port.port = "/dev/ttyUSB3";
    const FilterCase cases[] = {{"batch absent", absent},
                                {"batch of 5000 rows", present},
                                {"port (1/8 of the rows)", port}};
    std::printf("filters (target: by batch <= 50 ms):\n");
    for (const FilterCase& c : cases) {
        std::vector<pellrun::RecordRow> rows;
        pellrun::RecordCursor cursor;
        auto begun = Clock::now();
        record.Page(c.filter, true, 200, cursor, rows, error);
        const double page = Ms(Clock::now() - begun);
        std::size_t count = 0;
        begun = Clock::now();
        record.Each(
            c.filter,
            [&](const pellrun::RecordRow&) {
                ++count;
                return true;
            },
            error);
        std::printf("  %-24s window's first page %7.1f ms; every row (%zu) %8.1f ms\n", c.what,
                    page, count, Ms(Clock::now() - begun));
    }
}

#ifdef RECORD_BENCH_WINDOW
// The window thread's longest stall while `step` runs and then until the dialog's queries
// end, as an operator would feel it; and the time until they have ended.
template <typename Step>
std::pair<qint64, qint64> Stalls(pellrun::gui::CRecordDlg& dialog, Step step) {
    QElapsedTimer timer;
    timer.start();
    step();
    qint64 longest = timer.elapsed();
    while (dialog.Reading()) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        longest = std::max(longest, turn.elapsed());
    }
    return {longest, timer.elapsed()};
}

void TimeWindow(const std::string& file) {
    auto opened = pellrun::ProductionRecord::Open({file, {}});
    QElapsedTimer timer;
    timer.start();
    pellrun::gui::CRecordDlg dialog(std::move(opened.record));
    dialog.show();
    QApplication::processEvents();
    dialog.grab();  // painted once
    const qint64 opening = timer.elapsed();
    const auto [openStall, counted] = Stalls(dialog, [] {});
    std::printf(
        "window: opened and painted in %lld ms; rows, footer and charts of %d+ rows there after "
        "%lld ms, the window never still for more than %lld ms\n",
        static_cast<long long>(opening), dialog.Table()->model()->rowCount(),
        static_cast<long long>(opening + counted), static_cast<long long>(openStall));
    dialog.BatchBox()->setText(QStringLiteral("无此批次"));
    const auto [filterStall, filtered] = Stalls(dialog, [&] { dialog.Apply(); });
    std::printf(
        "window: filter by an absent batch: longest stall %lld ms (target < 50 ms), its rows "
        "and counts after %lld ms\n",
        static_cast<long long>(filterStall), static_cast<long long>(filtered));
    dialog.BatchBox()->clear();
    (void)Stalls(dialog, [&] { dialog.Apply(); });
    const qint64 charts = Stalls(dialog, [&] {
                              dialog.Tabs()->setCurrentIndex(1);
                              dialog.grab();
                          }).first;
    dialog.Tabs()->setCurrentIndex(0);
    std::printf("window: 图表 drawn and painted in %lld ms\n", static_cast<long long>(charts));
    // Scrolling to the end of what is fetched makes the view fetch the next page.
    qint64 longest = 0;
    for (int step = 0; step < 10; ++step)
        longest =
            std::max(longest, Stalls(dialog, [&] { dialog.Table()->scrollToBottom(); }).first);
    std::printf(
        "window: longest scroll stall %lld ms over 10 pages (%d rows fetched) (target < 100 ms)\n",
        static_cast<long long>(longest), dialog.Table()->model()->rowCount());
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string before = argc > 2 ? argv[2] : "";
    const auto folder = std::filesystem::temp_directory_path() / "pellrun-record-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TimeRowWrites((folder / "writes.db").string());
#ifdef RECORD_BENCH_WINDOW
    QApplication application(argc, argv);
#endif
    for (const double todayShare : {0.03, 1.0}) {
        const std::string file = (folder / ("rows" + std::to_string(todayShare) + ".db")).string();
        Fill(file, rows, todayShare);
        std::printf("-- %.0f %% of the rows today\n", todayShare * 100);
        // The processes first, while this one is small: a child's peak memory counts from
        // the parent's at its start.
        if (todayShare < 1) CompareListWithSqlite(file, rows, before);
        TimeQueries(file, rows);
        if (todayShare < 1) TimeFilters(file);
#ifdef RECORD_BENCH_WINDOW
        TimeWindow(file);
#endif
    }
    std::filesystem::remove_all(folder);
    return 0;
}
