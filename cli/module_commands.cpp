// list, extract, dump and verify: reading what a module holds, from a terminal. Every command
// sends SPI read frames only (after the connection's handshake), so none changes the module.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/link_texts.h"
#include "cli/module_link.h"
#include "cli/paths.h"
#include "cli/text_columns.h"
#include "cli/whole_file.h"
#include "core/download/download_job.h"
#include "core/download/flash_reader.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/download/module_reader.h"
#include "core/download/wav_writer.h"
#include "core/link/serial_port.h"

namespace pellrun::cli {

namespace {

// "\rread 12345 / 67890 bytes  18%  5.4 KB/s" on stderr, at most five times a second.
class ProgressLine {
  public:
    // The clock starts with construction, so build the object right before the read it measures.
    explicit ProgressLine(std::string what) : what_(std::move(what)) {}
    ~ProgressLine() {
        // Ends the line that "\r" kept rewriting, so later output starts on a fresh one. Callers
        // keep the object in an inner block for this reason: its end must come before their own
        // messages.
        if (shown_) std::cerr << "\n";
    }
    // ReadOptions keeps a pointer to the object, and a copy would end the line a second time.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void operator()(std::uint32_t done, std::uint32_t total) {
        const auto now = Clock::now();
        // The first call and the one with done == total get past the 200 ms limit, so a short read
        // still shows a line and a finished one ends at its total.
        if (shown_ && done != total && now - lastShown_ < std::chrono::milliseconds(200)) return;
        lastShown_ = now;
        shown_ = true;
        // Set for shown calls only. Since the final call is shown, Rate counts all bytes once a
        // read is complete; after a broken read it may lag by the last reports skipped.
        done_ = done;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        // A total of 0 counts as complete instead of dividing by zero. The 64-bit product matters
        // from 42,949,673 bytes on, where done * 100 no longer fits 32 bits.
        const int percent = total ? static_cast<int>(std::uint64_t{done} * 100 / total) : 100;
        char line[160];
        // The trailing spaces cover what a slightly longer previous line left behind. KB here is
        // 1000 bytes.
        std::snprintf(line, sizeof line, "\r%s %u / %u bytes  %3d%%  %.1f KB/s  ", what_.c_str(),
                      done, total, percent, seconds > 0 ? done / seconds / 1000 : 0.0);
        std::cerr << line << std::flush;
    }
    // Average over the time since construction, up to this call: call it as soon as the read
    // returns, or the waiting lowers the figure.
    double Rate() const {
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        return seconds > 0 ? done_ / seconds : 0;
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::string what_;
    Clock::time_point start_ = Clock::now();
    // Has no meaning until shown_ is true, which is why the time limit tests shown_ first.
    Clock::time_point lastShown_{};
    bool shown_ = false;
    std::uint32_t done_ = 0;
};

// Pads to six digits, enough for any address in the 8 MiB flash: 4096 gives 0x001000. A larger
// value gets more digits and is not cut.
std::string Hex6(std::uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", address);
    return text;
}

// The exit code of a read that did not complete, after saying why.
int ReadFailed(const LinkResult& link, std::uint32_t address, const SignalScope& signals) {
    // A stop is not a link failure, so it gets its own text and exit code.
    if (link.error == LinkError::Stopped) {
        std::cerr << "读取已停止 at " << Hex6(address) << std::endl;
        // The recorded signal decides the code; with none recorded, the stop is reported as if
        // SIGINT had caused it.
        return signals.ExitCode() != 0 ? signals.ExitCode() : kExitSignalBase + SIGINT;
    }
    std::cerr << "read failed at " << Hex6(address) << ": " << Describe(link) << std::endl;
    return kExitLinkFailed;
}

// The result points at the stop flag and at the progress object, so both must outlive the read
// that uses it. With a null progress the callback keeps its default.
FlashReadOptions ReadOptions(const SignalScope& signals, ProgressLine* progress) {
    FlashReadOptions options;
    options.stop = &signals.StopFlag();
    if (progress)
        options.progress = [progress](std::uint32_t done, std::uint32_t total) {
            (*progress)(done, total);
        };
    return options;
}

// The table, or an exit code after saying why there is none.
std::optional<FileTable> ReadTable(SerialPort& port, const SignalScope& signals, int& code) {
    // Passes no progress line, so nothing but error text reaches stderr while the table is read.
    const TableRead read = ReadModuleTable(port, ReadOptions(signals, nullptr));
    if (!read.link) {
        // Set on this path alone: callers may return code when the result is empty, and otherwise
        // it keeps the value they gave it.
        code = ReadFailed(read.link, read.failedAddress, signals);
        return std::nullopt;
    }
    return read.table;
}

// A table whose header is not right says so; true when it is right.
bool ReportHeader(const FileTable& table) {
    // Tested first, so an erased table is reported as holding no recordings, whatever headerOk
    // says.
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

// StartInTable leaves the switch for the final return, so every path gives a text and callers can
// print it without a null check.
const char* EntryStateText(EntryState state) {
    switch (state) {
        case EntryState::Ok:
            return "ok";
        case EntryState::Empty:
            return "empty";
        case EntryState::CheckWrong:
            return "check byte wrong";
        case EntryState::CopiesDiffer:
            return "copies differ";
        case EntryState::UnknownFormat:
            return "unknown format";
        case EntryState::EndBeyondFlash:
            return "invalid: end beyond the flash";
        case EntryState::EndBeforeStart:
            return "invalid: end before start";
        case EntryState::StartInTable:
            break;
    }
    return "invalid: start inside the configuration sector or the file table";
}

// A number a download left empty (a file skipped with --skip-refused): both copies erased. It is
// what was asked, not a damaged entry.
bool LeftEmpty(const FileTable& table, const TableEntry& entry) {
    return JudgeEntry(table, entry) == EntryState::Empty;
}

// --- list ---

void PrintTableText(const FileTable& table) {
    std::printf("%d recordings\n", table.count);
    std::printf("  no  format                start     end          bytes  seconds  check\n");
    for (const TableEntry& e : table.entries) {
        // An erased entry shows its number alone, since its format and addresses describe no
        // recording.
        if (e.erased) {
            std::printf("%4d  (empty)\n", e.number);
            continue;
        }
        // The strings from Hex6 are temporaries; they live until the whole printf statement ends,
        // so their c_str() pointers hold for the call.
        std::printf("%4d  %-20s  %s  %s  %9u  %7.2f  %s\n", e.number,
                    FormatDescription(e.formatCode), Hex6(e.start).c_str(), Hex6(e.end).c_str(),
                    EntryBytes(e), RecordingSeconds(e.formatCode, EntryBytes(e)),
                    EntryStateText(JudgeEntry(table, e)));
    }
}

void PrintTableJson(const FileTable& table) {
    std::printf("{\"count\": %d, \"recordings\": [", table.count);
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const TableEntry& e = table.entries[i];
        // Empty for a code that is not known, so each use below tests it before reading a field.
        const auto format = FormatForCode(e.formatCode);
        // Erased is tested before the format, so an empty number is called "empty" whatever its
        // format code looks like.
        const char* name = e.erased        ? "empty"
                           : !format       ? "unknown"
                           : format->adpcm ? "ima-adpcm"
                                           : "pcm";
        const EntryState state = JudgeEntry(table, e);
        // Rate and bits are 0 for empty and unknown entries, so the keys are present in each
        // object. The separator comes before every entry but the first.
        std::printf(
            "%s{\"number\": %d, \"format\": \"%s\", \"rate\": %d, \"bits\": %d, \"start\": %u, "
            "\"end\": %u, \"bytes\": %u, \"seconds\": %.3f, \"ok\": %s, \"check\": \"%s\"}",
            i ? ", " : "", e.number, name, format && !e.erased ? format->sampleRate : 0,
            format && !e.erased ? format->bitsPerSample : 0, e.start, e.end, EntryBytes(e),
            RecordingSeconds(e.formatCode, EntryBytes(e)),
            state == EntryState::Ok ? "true" : "false", EntryStateText(state));
    }
    std::printf("]}\n");
}

int RunList(const LinkOptions& link, bool json) {
    return WithModule(link, [&](SerialPort& port, const SignalScope& signals) {
        int code = kExitOk;
        const auto table = ReadTable(port, signals, code);
        if (!table) return code;
        if (json)
            PrintTableJson(*table);
        else
            PrintTableText(*table);
        bool allOk = ReportHeader(*table);
        for (const TableEntry& e : table->entries)
            allOk = allOk && (EntryUsable(*table, e) || LeftEmpty(*table, e));
        return allOk ? kExitOk : kExitDifference;
    });
}

// --- extract ---

int RunExtract(const LinkOptions& link, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "cannot create " << folder.string() << ": " << error.message() << std::endl;
        return kExitFailed;
    }
    return WithModule(link, [&](SerialPort& port, const SignalScope& signals) {
        int code = kExitOk;
        const auto table = ReadTable(port, signals, code);
        if (!table) return code;
        if (!ReportHeader(*table)) return kExitDifference;
        ExtractResult result;
        {
            ProgressLine progress("extract");
            result = ExtractRecordings(port, *table, folder, ReadOptions(signals, &progress));
        }
        for (int number : result.written)
            std::cout << (folder / RecordingFileName(number)).string() << "\n";
        bool allOk = true;
        for (int number : result.skipped) {
            const TableEntry& entry = table->entries[static_cast<std::size_t>(number - 1)];
            const bool empty = LeftEmpty(*table, entry);
            allOk = allOk && empty;
            std::cerr << "recording " << number
                      << (empty ? " is empty: nothing to extract"
                                : std::string(" not extracted: ") +
                                      EntryStateText(JudgeEntry(*table, entry)))
                      << std::endl;
        }
        if (!result.link) return ReadFailed(result.link, result.failedAddress, signals);
        if (!result.fileError.empty()) {
            std::cerr << result.fileError << std::endl;
            return kExitFailed;
        }
        return allOk ? kExitOk : kExitDifference;
    });
}

// --- dump ---

// Saves the flash up to the end of the last recording (or all of it). Nothing is written unless
// every byte was read: a file that looks like a module must hold what the module holds.
int RunDump(const LinkOptions& link, const std::filesystem::path& file, bool all) {
    return WithModule(link, [&](SerialPort& port, const SignalScope& signals) {
        // With --all this length stands and the table is never read, so a module with an erased or
        // damaged table can still be dumped.
        std::uint32_t length = kFlashSize;
        if (!all) {
            int code = kExitOk;
            const auto table = ReadTable(port, signals, code);
            if (!table) return code;
            if (!ReportHeader(*table)) {
                std::cerr << "nothing written; dump --all saves the whole flash" << std::endl;
                return kExitDifference;
            }
            // The dump starts at 0, so the end address is also the length: an end of 0x001000
            // means 4096 bytes.
            length = UsedEnd(*table);
        }
        FlashReadResult dump;
        double rate = 0;
        {
            ProgressLine progress("dump");
            dump = DumpFlash(port, length, ReadOptions(signals, &progress));
            // Read inside the block, while the progress object exists, and before the file is
            // written, so disk time does not count.
            rate = progress.Rate();
        }
        if (!dump.link) {
            const int code = ReadFailed(dump.link, dump.failedAddress, signals);
            std::cerr << "nothing written to " << file.string() << std::endl;
            return code;
        }
        // An empty text means the file was written.
        if (const std::string error = WriteWholeFile(file, dump.bytes); !error.empty()) {
            std::cerr << error << std::endl;
            return kExitFailed;
        }
        std::printf("%u bytes from 0x000000 to %s into %s, %.0f bytes/s\n", length,
                    Hex6(length).c_str(), file.string().c_str(), rate);
        return kExitOk;
    });
}

// --- verify ---

struct VerifyOptions {
    LinkOptions link;
    std::string folder;
    bool quick = false;
    bool skipRefused = false;
};

// "recording 2 (b.wav)", "the file table", or where nothing is written.
std::string PlaceText(const FolderComparison& comparison) {
    if (comparison.recording > 0)
        return "recording " + std::to_string(comparison.recording) + " (" +
               TerminalSafe(comparison.owner) + ")";
    if (!comparison.owner.empty()) return "the file table";
    return "outside the table and the recordings";
}

int RunVerify(const VerifyOptions& options) {
    const std::filesystem::path folder = PathFromUtf8(options.folder);
    // The download's own pre-flight: a folder it would refuse gives nothing to compare with.
    const DownloadPreflight preflight = PreflightDownload(ScanFolder(folder), options.skipRefused);
    if (preflight.refusal != PlanRefusal::None) {
        PrintRefusal(preflight.plan, preflight.refusal);
        return kExitRefused;
    }
    const VerifyMode mode = options.quick ? VerifyMode::Quick : VerifyMode::Full;
    return WithModule(options.link, [&](SerialPort& port, const SignalScope& signals) {
        FolderComparison comparison;
        {
            ProgressLine progress(std::string("verify ") + VerifyModeName(mode));
            comparison =
                CompareWithPlan(port, preflight.plan, mode, ReadOptions(signals, &progress));
        }
        if (!comparison.fileError.empty()) {
            std::cerr << "cannot read the folder's files: " << comparison.fileError << std::endl;
            return kExitFailed;
        }
        const VerifyResult& verify = comparison.verify;
        if (!verify.link) return ReadFailed(verify.link, verify.failedAddress, signals);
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

void AddModuleCommands(CLI::App& app, Commands& commands, const CliOptions& shared) {
    {
        auto link = std::make_shared<LinkOptions>();
        auto json = std::make_shared<bool>(false);
        CLI::App* command =
            app.add_subcommand("list", "Show the recordings the module's file table lists");
        AddLinkOptions(command, *link, shared, false);
        command->add_flag("--json", *json, "Print the table as JSON");
        commands.Add(command, [link, json] { return RunList(*link, *json); });
    }
    {
        auto link = std::make_shared<LinkOptions>();
        auto folder = std::make_shared<std::string>();
        CLI::App* command = app.add_subcommand(
            "extract", "Write each recording of the module as DIR/NNN.wav (NNN: its number)");
        AddLinkOptions(command, *link, shared, false);
        command->add_option("DIR", *folder, "Folder for the WAV files")->required();
        commands.Add(command, [link, folder] { return RunExtract(*link, PathFromUtf8(*folder)); });
    }
    {
        auto link = std::make_shared<LinkOptions>();
        auto file = std::make_shared<std::string>();
        auto all = std::make_shared<bool>(false);
        CLI::App* command = app.add_subcommand(
            "dump", "Save the flash from 0 to the end of the last recording into FILE");
        AddLinkOptions(command, *link, shared, false);
        command->add_option("-o,--output", *file, "Image file")->required();
        command->add_flag("--all", *all, "The whole 8 MiB flash");
        commands.Add(command,
                     [link, file, all] { return RunDump(*link, PathFromUtf8(*file), *all); });
    }
    {
        auto options = std::make_shared<VerifyOptions>();
        CLI::App* command = app.add_subcommand(
            "verify", "Compare the module with what a download of FOLDER writes (reads only)");
        AddLinkOptions(command, options->link, shared, false);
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
        commands.Add(command, [options] { return RunVerify(*options); });
    }
}

}  // namespace pellrun::cli
