// list, extract, dump and verify: reading what a module holds, from a terminal. Every command
// sends SPI read frames only (after the connection's handshake), so none changes the module.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/link_texts.h"
#include "cli/paths.h"
#include "cli/trace_option.h"
#include "core/download/download_job.h"
#include "core/download/flash_reader.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/download/module_reader.h"
#include "core/download/wav_writer.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

namespace {

std::atomic<int> g_stop{0};
volatile std::sig_atomic_t g_signal = 0;

void OnStopSignal(int signal) {
    g_signal = signal;
    g_stop.store(1);
}

// Ctrl-C (and SIGTERM, SIGHUP) stop a read between two frames.
class StopSignals {
  public:
    StopSignals() {
        g_stop.store(0);
        g_signal = 0;
        for (int s : kSignals)
            previous_[Index(s)] = std::signal(s, OnStopSignal);
    }
    ~StopSignals() {
        for (int s : kSignals)
            std::signal(s, previous_[Index(s)]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
#ifdef SIGHUP
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
#else
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
#endif
    static std::size_t Index(int s) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            if (kSignals[i] == s) return i;
        return 0;
    }
    void (*previous_[std::size(kSignals)])(int) = {};
};

// "\rread 12345 / 67890 bytes  18%  5.4 KB/s" on stderr, at most five times a second.
class ProgressLine {
  public:
    explicit ProgressLine(std::string what) : what_(std::move(what)) {}
    ~ProgressLine() {
        if (shown_) std::cerr << "\n";
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void operator()(std::uint32_t done, std::uint32_t total) {
        const auto now = Clock::now();
        if (shown_ && done != total && now - lastShown_ < std::chrono::milliseconds(200)) return;
        lastShown_ = now;
        shown_ = true;
        done_ = done;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const int percent = total ? static_cast<int>(std::uint64_t{done} * 100 / total) : 100;
        char line[160];
        std::snprintf(line, sizeof line, "\r%s %u / %u bytes  %3d%%  %.1f KB/s  ", what_.c_str(),
                      done, total, percent, seconds > 0 ? done / seconds / 1000 : 0.0);
        std::cerr << line << std::flush;
    }
    double Rate() const {
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        return seconds > 0 ? done_ / seconds : 0;
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::string what_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_{};
    bool shown_ = false;
    std::uint32_t done_ = 0;
};

struct ReadLink {
    std::string port;
    bool lowSpeed = false;
};

void AddReadLinkOptions(CLI::App* command, ReadLink& link) {
    command->add_option("--port", link.port, "Serial port (COM3, ttyUSB0 or a path)")->required();
    command->add_flag("--low-speed", link.lowSpeed, "Open the port at 9600 instead of 115200");
}

std::string Hex6(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", address);
    return text;
}

// The exit code of a read that did not complete, after saying why.
int ReadFailed(const LinkResult& link, std::uint32_t address) {
    if (link.error == LinkError::Stopped) {
        std::cerr << "读取已停止 at " << Hex6(address) << std::endl;
        return 128 + (g_signal ? static_cast<int>(g_signal) : SIGINT);
    }
    std::cerr << "read failed at " << Hex6(address) << ": " << Describe(link) << std::endl;
    return kExitLinkFailed;
}

// Connects as the connect command does, then runs `job` holding the exchange lock. The job's
// result is the exit code.
template <typename Job>
int WithModule(const ReadLink& link, Job job) {
    StopSignals signals;  // from the start: a stop during the handshake stops the first read
    SerialPort port;
    port.SetTrace(TraceSink());
    const Connection connection =
        ConnectModule(port, link.port, link.lowSpeed, false,
                      [](const std::string& text) { std::cerr << text << std::endl; });
    if (connection.result != 1) {
        std::cerr << ConnectFailureText(connection.link, link.port) << std::endl;
        return kExitLinkFailed;
    }
    int code = kExitOk;
    {
        auto exchange = port.LockExchange();
        code = job(port);
    }
    port.CloseComPort();
    return code;
}

FlashReadOptions ReadOptions(ProgressLine* progress) {
    FlashReadOptions options;
    options.stop = &g_stop;
    if (progress)
        options.progress = [progress](std::uint32_t done, std::uint32_t total) {
            (*progress)(done, total);
        };
    return options;
}

// The table, or an exit code after saying why there is none.
std::optional<FileTable> ReadTable(SerialPort& port, int& code) {
    const TableRead read = ReadModuleTable(port, ReadOptions(nullptr));
    if (!read.link) {
        code = ReadFailed(read.link, read.failedAddress);
        return std::nullopt;
    }
    return read.table;
}

// A table whose header is not right says so; true when it is right.
bool ReportHeader(const FileTable& table) {
    if (table.headerErased) {
        std::cerr << "file table erased: the module holds no recordings" << std::endl;
        return false;
    }
    if (!table.headerOk) {
        std::cerr << "file table header damaged (copies differ or check byte wrong)" << std::endl;
        return false;
    }
    return true;
}

std::string EntryCheckText(const TableEntry& entry) {
    if (entry.erased) return "empty";
    if (!entry.checkOk) return "check byte wrong";
    if (!entry.copiesAgree) return "copies differ";
    if (!FormatForCode(entry.formatCode)) return "unknown format";
    return "ok";
}

// --- list ---

void PrintTableText(const FileTable& table) {
    std::printf("%d recordings\n", table.count);
    std::printf("  no  format                start     end          bytes  seconds  check\n");
    for (const TableEntry& e : table.entries) {
        if (e.erased) {
            std::printf("%4d  (empty)\n", e.number);
            continue;
        }
        std::printf("%4d  %-20s  %s  %s  %9u  %7.2f  %s\n", e.number,
                    FormatDescription(e.formatCode), Hex6(e.start).c_str(), Hex6(e.end).c_str(),
                    EntryBytes(e), RecordingSeconds(e.formatCode, EntryBytes(e)),
                    EntryCheckText(e).c_str());
    }
}

void PrintTableJson(const FileTable& table) {
    std::printf("{\"count\": %d, \"recordings\": [", table.count);
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const TableEntry& e = table.entries[i];
        const auto format = FormatForCode(e.formatCode);
        const char* name = e.erased        ? "empty"
                           : !format       ? "unknown"
                           : format->adpcm ? "ima-adpcm"
                                           : "pcm";
        std::printf(
            "%s{\"number\": %d, \"format\": \"%s\", \"rate\": %d, \"bits\": %d, \"start\": %u, "
            "\"end\": %u, \"bytes\": %u, \"seconds\": %.3f, \"ok\": %s}",
            i ? ", " : "", e.number, name, format && !e.erased ? format->sampleRate : 0,
            format && !e.erased ? format->bitsPerSample : 0, e.start, e.end, EntryBytes(e),
            RecordingSeconds(e.formatCode, EntryBytes(e)), e.ok() && format ? "true" : "false");
    }
    std::printf("]}\n");
}

int RunList(const ReadLink& link, bool json) {
    return WithModule(link, [&](SerialPort& port) {
        int code = kExitOk;
        const auto table = ReadTable(port, code);
        if (!table) return code;
        if (json)
            PrintTableJson(*table);
        else
            PrintTableText(*table);
        bool allOk = ReportHeader(*table);
        for (const TableEntry& e : table->entries)
            allOk = allOk && e.ok();
        return allOk ? kExitOk : kExitDifference;
    });
}

// --- extract ---

int RunExtract(const ReadLink& link, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "cannot create " << folder.string() << ": " << error.message() << std::endl;
        return kExitFailed;
    }
    return WithModule(link, [&](SerialPort& port) {
        int code = kExitOk;
        const auto table = ReadTable(port, code);
        if (!table) return code;
        if (!ReportHeader(*table)) return kExitDifference;
        ExtractResult result;
        {
            ProgressLine progress("extract");
            result = ExtractRecordings(port, *table, folder, ReadOptions(&progress));
        }
        for (int number : result.written)
            std::cout << (folder / RecordingFileName(number)).string() << "\n";
        for (int number : result.skipped)
            std::cerr << "recording " << number << " not extracted: its entry is empty or damaged"
                      << std::endl;
        if (!result.link) return ReadFailed(result.link, result.failedAddress);
        if (!result.fileError.empty()) {
            std::cerr << result.fileError << std::endl;
            return kExitFailed;
        }
        return result.skipped.empty() ? kExitOk : kExitDifference;
    });
}

// --- dump ---

int RunDump(const ReadLink& link, const std::filesystem::path& file, bool all) {
    return WithModule(link, [&](SerialPort& port) {
        std::uint32_t length = kFlashSize;
        if (!all) {
            int code = kExitOk;
            const auto table = ReadTable(port, code);
            if (!table) return code;
            length = UsedEnd(*table);
        }
        FlashReadResult dump;
        double rate = 0;
        {
            ProgressLine progress("dump");
            dump = DumpFlash(port, length, ReadOptions(&progress));
            rate = progress.Rate();
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(dump.bytes.data()),
                  static_cast<std::streamsize>(dump.bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "cannot write " << file.string() << std::endl;
            return kExitFailed;
        }
        if (!dump.link) return ReadFailed(dump.link, dump.failedAddress);
        std::printf("%u bytes from 0x000000 to %s into %s, %.0f bytes/s\n", length,
                    Hex6(length).c_str(), file.string().c_str(), rate);
        return kExitOk;
    });
}

// --- verify ---

struct VerifyOptions {
    ReadLink link;
    std::string folder;
    bool quick = false;
    bool skipRefused = false;
};

// "recording 2 (b.wav)", "the file table", or where nothing is written.
std::string PlaceText(const FolderComparison& comparison) {
    if (comparison.recording > 0)
        return "recording " + std::to_string(comparison.recording) + " (" + comparison.owner + ")";
    if (!comparison.owner.empty()) return "the file table";
    return "outside the table and the recordings";
}

int RunVerify(const VerifyOptions& options) {
    const std::filesystem::path folder = PathFromUtf8(options.folder);
    // The download's own pre-flight: a folder it would refuse gives nothing to compare with.
    const DownloadPreflight preflight = PreflightDownload(ScanFolder(folder), options.skipRefused);
    if (preflight.refusal != PlanRefusal::None) {
        std::cerr << preflight.text << std::endl;
        return kExitRefused;
    }
    const VerifyMode mode = options.quick ? VerifyMode::Quick : VerifyMode::Full;
    return WithModule(options.link, [&](SerialPort& port) {
        FolderComparison comparison;
        {
            ProgressLine progress(std::string("verify ") + VerifyModeName(mode));
            comparison = CompareWithPlan(port, preflight.plan, mode, ReadOptions(&progress));
        }
        if (!comparison.fileError.empty()) {
            std::cerr << "cannot read the folder's files: " << comparison.fileError << std::endl;
            return kExitFailed;
        }
        const VerifyResult& verify = comparison.verify;
        if (!verify.link) return ReadFailed(verify.link, verify.failedAddress);
        if (verify.comparison.differs) {
            std::cout << "different: first difference at "
                      << Hex6(verify.comparison.firstDifference) << " in " << PlaceText(comparison)
                      << std::endl;
            return kExitDifference;
        }
        std::cout << "equal: the module holds " << options.folder << " (verified "
                  << VerifyModeName(mode) << ")" << std::endl;
        return kExitOk;
    });
}

}  // namespace

void AddModuleCommands(CLI::App& app) {
    {
        auto link = std::make_shared<ReadLink>();
        auto json = std::make_shared<bool>(false);
        CLI::App* command =
            app.add_subcommand("list", "Show the recordings the module's file table lists");
        AddReadLinkOptions(command, *link);
        command->add_flag("--json", *json, "Print the table as JSON");
        command->callback([link, json] { SetExitCode(RunList(*link, *json)); });
    }
    {
        auto link = std::make_shared<ReadLink>();
        auto folder = std::make_shared<std::string>();
        CLI::App* command = app.add_subcommand(
            "extract", "Write each recording of the module as DIR/NNN.wav (NNN: its number)");
        AddReadLinkOptions(command, *link);
        command->add_option("DIR", *folder, "Folder for the WAV files")->required();
        command->callback(
            [link, folder] { SetExitCode(RunExtract(*link, PathFromUtf8(*folder))); });
    }
    {
        auto link = std::make_shared<ReadLink>();
        auto file = std::make_shared<std::string>();
        auto all = std::make_shared<bool>(false);
        CLI::App* command = app.add_subcommand(
            "dump", "Save the flash from 0 to the end of the last recording into FILE");
        AddReadLinkOptions(command, *link);
        command->add_option("-o,--output", *file, "Image file")->required();
        command->add_flag("--all", *all, "The whole 8 MiB flash");
        command->callback(
            [link, file, all] { SetExitCode(RunDump(*link, PathFromUtf8(*file), *all)); });
    }
    {
        auto options = std::make_shared<VerifyOptions>();
        CLI::App* command = app.add_subcommand(
            "verify", "Compare the module with what a download of FOLDER writes (reads only)");
        AddReadLinkOptions(command, options->link);
        command->add_flag("--quick", options->quick,
                          "Compare as the download's quick verification does (the table, the "
                          "start of every sector, the end of every page and recording); by "
                          "default every byte");
        command->add_flag("--skip-refused", options->skipRefused,
                          "Compare files that cannot be downloaded as empty numbers, as a "
                          "download with --skip-refused leaves them");
        command->add_option("FOLDER", options->folder, "Folder of WAV recordings")
            ->required()
            ->check(ExistingFolder());
        command->callback([options] { SetExitCode(RunVerify(*options)); });
    }
}

}  // namespace pellrun::cli
