#include <atomic>
#include <iostream>
#include <memory>
#include <thread>

#include "cli/commands.h"
#include "cli/download_texts.h"
#include "cli/exit_codes.h"
#include "cli/factory_terminal.h"
#include "cli/json_events.h"
#include "cli/paths.h"
#include "cli/port_names.h"
#include "cli/signal_scope.h"
#include "cli/terminal.h"
#include "cli/terminal_front.h"
#include "cli/text_columns.h"
#include "core/download/folder_listing.h"
#include "core/download/station.h"
#include "core/download/verify_mode.h"
#include "core/link/connection.h"
#ifdef PELLRUN_HAS_JOB
#include "cli/job_download.h"
#include "core/job/job_run.h"
#endif
#ifdef PELLRUN_HAS_RECORD
#include "core/record/batch_progress.h"
#include "core/record/production_record.h"
#include "core/record/station_record.h"
#include "core/settings/bench_entry.h"
#endif

namespace pellrun::cli {

namespace {

struct DownloadOptions {
    std::vector<std::string> ports;
    bool autoExchange = false;
    std::string folder;
    bool lowSpeed = false;
    bool noHandshake = false;
    bool play = false;
    int modules = 0;
    std::string verify = "full";
    bool skipRefused = false;
    int waitSeconds = 0;
    std::string operatorName;
    std::string batch;
    std::string serial;  // of the one module this download writes
    bool json = false;
    std::string jobFile;  // --job
    // Set from the job: the record's job columns, and where each module's ID comes from.
    std::string jobName, jobSha256;
    std::string jobImageSha256;  // the image the job pins, checked against what the run read
    DeviceIdSource* deviceIds = nullptr;
};

// What the stations of a download came to.
struct DownloadEnd {
    // Empty when the download was refused before any station ran.
    std::vector<StationTally> tallies;  // by station index
    int exitCode = 0;
};

// The reason the options cannot run together (a usage error), or empty.
std::string UsageError(const DownloadOptions& options) {
    if (options.folder.empty() == options.jobFile.empty()) return "give either FOLDER or --job JOB";
    const bool several = options.ports.size() > 1;
    if (several && options.modules == 0 && !options.autoExchange)
        return "several ports need --modules N (per port) or --auto";
    if (options.autoExchange && options.noHandshake)
        return "--auto finds modules by their handshake answer: it cannot run with --no-handshake";
    if (several && options.noHandshake) return "--no-handshake needs one port";
    if (options.play && (several || options.autoExchange))
        return "--play needs one port and no --auto";
    if (!options.serial.empty() && (several || options.modules != 1))
        return "--serial names one module: it needs one port and --modules 1";
    return {};
}

// Without --modules the operator answers after each module, and is asked again before a module
// that holds the folder already is written; with it the station awaits the exchange between
// modules, so an attached module is never written twice unasked.
StationOptions StationOptionsOf(const DownloadOptions& options) {
    StationOptions station;
    station.modules = options.modules;
    station.waitSeconds = options.waitSeconds;
    station.deviceIds = options.deviceIds;
    if (options.autoExchange)
        station.exchange = ExchangePolicy::HandsFree;
    else if (options.modules > 0)
        station.exchange = ExchangePolicy::AwaitExchange;
    else
        station.heldModule = HeldModulePolicy::Ask;
    return station;
}

// Where the operator's lines go: stdout, or stderr when stdout carries the JSON events.
std::ostream& HumanOut(const DownloadOptions& options) {
    return options.json ? std::cerr : std::cout;
}

// The observer the stations report to (through the record): the JSON events, which pass every
// event on to the operator's front, or that front alone.
StationObserver& FrontOf(JsonEventsFront* events, StationObserver& human) {
    if (events == nullptr) return human;
    events->Forward(human);
    return *events;
}

std::vector<EventPort> EventPortsOf(const CliOptions& shared,
                                    const std::vector<std::string>& ports) {
    std::vector<EventPort> named;
    for (const std::string& port : ports)
        named.push_back({port, PortLabelOf(shared, port)});
    return named;
}

// Refusals before the first frame; a list of files that cannot be downloaded ends with the way
// past it.
int Refuse(const DownloadPreflight& preflight) {
    PrintRefusal(preflight.plan, preflight.refusal);
    return kExitRefused;
}

// Waits for every station to end by itself, or stops them all at a signal.
int WaitForStations(std::vector<std::unique_ptr<Station>>& stations, const SignalScope& signals) {
    auto running = [&] {
        for (const auto& station : stations)
            if (station->WorkerExists()) return true;
        return false;
    };
    while (running() && signals.ExitCode() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int interrupted = signals.ExitCode();
    if (interrupted != 0) {
        std::cerr << "下载停止" << std::endl;
        for (const auto& station : stations)
            station->RequestStop();
    }
    for (const auto& station : stations)
        station->Wait();
    return interrupted;
}

#ifdef PELLRUN_HAS_RECORD
// The production record of this download, with every station's events going through it to
// `front`; none when it cannot be opened (the operator is told once, and the download goes on).
class DownloadRecord {
  public:
    DownloadRecord(const CliOptions& shared, const DownloadOptions& options, const DownloadJob& job,
                   StationObserver& front)
        : front_(front) {
        std::string error;
        record_ = OpenCommandRecord(shared, error);
        if (!record_) {
            Warn(error);
            return;
        }
        record_->OnSaveFailure([this](const std::string& why) { Warn(why); });
        record_->OnHeldLocally([](const std::string& why) {
            std::cerr << RecordHeldLocallyMessage(why) << std::endl;
        });
        AttemptStart attempt = AttemptStartOf(job, CommandStationName(shared), options.operatorName,
                                              options.batch, PELLRUN_VERSION);
        attempt.job = options.jobName;
        attempt.jobSha256 = options.jobSha256;
        attempt.serial = options.serial;
        WarnOfSerialWrittenBefore(options);
        std::vector<std::string> sockets;
        for (const std::string& port : options.ports)
            sockets.push_back(PortLabelOf(shared, port));
        observer_ = std::make_unique<StationRecord>(*record_, front, attempt, options.ports,
                                                    std::move(sockets));
    }

    StationObserver& Observer() { return observer_ ? *observer_ : front_; }

  private:
    // The module is still written: the operator may mean to write it again.
    void WarnOfSerialWrittenBefore(const DownloadOptions& options) {
        std::string error;
        if (const std::optional<RecordRow> before =
                SerialWrittenBefore(*record_, options.batch, options.serial, error))
            std::cerr << TerminalSafe(SerialWrittenTwiceText(options.serial, before->id))
                      << std::endl;
    }

    void Warn(const std::string& why) {
        if (!warned_.exchange(true)) std::cerr << RecordNotSavedMessage(why) << std::endl;
    }

    StationObserver& front_;
    std::unique_ptr<ProductionRecord> record_;
    std::unique_ptr<StationRecord> observer_;
    std::atomic<bool> warned_{false};
};
#else
// Without the record's libraries the stations report to the front alone.
class DownloadRecord {
  public:
    DownloadRecord(const CliOptions&, const DownloadOptions&, const DownloadJob&,
                   StationObserver& front)
        : front_(front) {}
    StationObserver& Observer() { return front_; }

  private:
    StationObserver& front_;
};
#endif

// `label` is the port's prefix with its trailing space, or empty for a single port. The return
// value is for the caller to merge with what the modules themselves came to.
int GaveUp(const DownloadOptions& options, const std::string& label) {
    HumanOut(options) << label << "no module answered within " << options.waitSeconds << " s"
                      << std::endl;
    return kExitLinkFailed;
}

DownloadEnd RunOnePort(const CliOptions& shared, const DownloadOptions& options,
                       const DownloadJob& job, JsonEventsFront* events) {
    std::ostream& out = HumanOut(options);
    TerminalFront front(job.files, options.noHandshake, out, !options.json && StdoutIsTerminal());
    DownloadRecord record(shared, options, job, FrontOf(events, front));
    std::vector<std::unique_ptr<Station>> stations;
    stations.push_back(std::make_unique<Station>(record.Observer()));
    Station& station = *stations.front();
    station.Port().SetTrace(shared.TraceSink());
    front.Attach(&station);

    const SignalScope signals;
    if (!station.Start(job, StationOptionsOf(options), options.play))
        return {{}, Refuse(PreflightDownload(job.files, job.skipRefused))};
    const int interrupted = WaitForStations(stations, signals);
    front.StopPreview();
    station.Port().CloseComPort();

    const std::vector<StationTally> tallies = {station.Tally()};
    if (interrupted != 0) {
        if (!front.ReportedStop()) out << "stopped: no module was being written" << std::endl;
        return {tallies, interrupted};
    }
    if (tallies.front().noModule)
        return {tallies, WorseExitCode(front.ExitCode(), GaveUp(options, ""))};
    return {tallies, front.ExitCode()};
}

DownloadEnd RunSeveralPorts(const CliOptions& shared, const DownloadOptions& options,
                            const DownloadJob& job, JsonEventsFront* events) {
    std::vector<std::string> labels;
    for (const std::string& name : options.ports)
        labels.push_back(PortLabel(shared, name));
    FactoryTerminal terminal(labels, job.files, HumanOut(options),
                             !options.json && StdoutIsTerminal());
    DownloadRecord record(shared, options, job, FrontOf(events, terminal));
    std::vector<std::unique_ptr<Station>> stations;
    for (std::size_t i = 0; i < options.ports.size(); ++i) {
        stations.push_back(std::make_unique<Station>(record.Observer(), static_cast<int>(i)));
        stations.back()->Port().SetTrace(shared.TraceSink());
    }

    const SignalScope signals;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        DownloadJob portJob = job;
        portJob.portPath = PortPath(options.ports[i]);
        stations[i]->Start(portJob, StationOptionsOf(options), false);
    }
    const int interrupted = WaitForStations(stations, signals);

    std::vector<StationTally> tallies;
    int exitCode = terminal.ExitCode();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        tallies.push_back(stations[i]->Tally());
        stations[i]->Port().CloseComPort();
        if (tallies.back().noModule)
            exitCode = WorseExitCode(exitCode, GaveUp(options, labels[i] + " "));
    }
    terminal.PrintSummary(tallies);
    return {tallies, interrupted != 0 ? interrupted : exitCode};
}

// Ends a download's JSON events with their summary; the exit code as it is.
int Ended(JsonEventsFront* events, const DownloadEnd& end) {
    // The terminal front was local to the finished run and no longer exists here, so Summary must
    // not forward anything to it.
    if (events != nullptr) events->Summary(end.tallies, end.exitCode);
    return end.exitCode;
}

int RunFolderDownload(const CliOptions& shared, const DownloadOptions& options,
                      std::vector<ListedFile> files, std::optional<ConfigFrame> configFrame,
                      VerifyMode verify);

#ifdef PELLRUN_HAS_JOB
// The job's folder, as checked against its hashes, with its settings and verification; each
// module's ID from the record when the job gives IDs.
int RunJobDownload(const CliOptions& shared, DownloadOptions options) {
    int exitCode = kExitOk;
    std::optional<JobForDownload> job = LoadJobForDownload(options.jobFile, exitCode);
    if (!job) return exitCode;
    std::unique_ptr<DeviceIdSource> ids;
    if (!job->job.ids.empty() && options.noHandshake) {
        // Every module would end unverified and give its ID back: all would get the same one.
        std::cerr << "download: a job's device IDs are used up only by modules read back; "
                     "--no-handshake reads none"
                  << std::endl;
        return kExitUsage;
    }
    if (!job->job.ids.empty()) {
        ids = OpenJobIds(shared, *job, options.ports);
        if (!ids) return kExitRefused;
    }
    options.folder = DisplayName(job->folder);
    options.jobName = job->job.name;
    options.jobSha256 = job->sha256;
    options.jobImageSha256 = job->job.imageSha256;
    options.deviceIds = ids.get();
    return RunFolderDownload(shared, options, std::move(job->files), JobConfigFrame(job->job),
                             job->job.verify);
}
#endif

int RunDownload(const CliOptions& shared, const DownloadOptions& options) {
    if (const std::string usage = UsageError(options); !usage.empty()) {
        std::cerr << "download: " << usage << std::endl;
        return kExitUsage;
    }
    if (!options.jobFile.empty()) {
#ifdef PELLRUN_HAS_JOB
        return RunJobDownload(shared, options);
#else
        std::cerr << "download: this build has no production jobs" << std::endl;
        return kExitUsage;
#endif
    }
    return RunFolderDownload(shared, options, ScanFolder(PathFromUtf8(options.folder)),
                             std::nullopt,
                             ParseVerifyMode(options.verify).value_or(VerifyMode::Full));
}

int RunFolderDownload(const CliOptions& shared, const DownloadOptions& options,
                      std::vector<ListedFile> files, std::optional<ConfigFrame> configFrame,
                      VerifyMode verify) {
    std::unique_ptr<JsonEventsFront> events;
    if (options.json)
        events = std::make_unique<JsonEventsFront>(EventPortsOf(shared, options.ports), files,
                                                   std::cout);
    const DownloadPreflight preflight = PreflightDownload(files, options.skipRefused);
    if (preflight.refusal != PlanRefusal::None) return Ended(events.get(), {{}, Refuse(preflight)});

    DownloadJob job;
    job.portPath = PortPath(options.ports.front());
    job.baud = options.lowSpeed ? kLowSpeedBaud : kFullSpeedBaud;
    job.noHandshake = options.noHandshake;
    job.folder = PathFromUtf8(options.folder);
    job.files = std::move(files);
    job.content = ReadRunContent(job.files);  // one copy for every port and the record
#ifdef PELLRUN_HAS_JOB
    // The job's folder was checked before this read: what was read must still be what it pins.
    if (!options.jobImageSha256.empty()) {
        if (const std::string refusal = JobContentRefusal(options.jobImageSha256, job.content);
            !refusal.empty()) {
            std::cerr << TerminalSafe(refusal) << std::endl;
            return Ended(events.get(), {{}, kExitRefused});
        }
    }
#endif
    job.skipRefused = options.skipRefused;
    job.verify = verify;
    job.configFrame = configFrame;
    if (options.ports.size() == 1 && !options.autoExchange)
        return Ended(events.get(), RunOnePort(shared, options, job, events.get()));
    return Ended(events.get(), RunSeveralPorts(shared, options, job, events.get()));
}

}  // namespace

void AddDownloadCommand(CLI::App& app, Commands& commands, const CliOptions& shared) {
    auto options = std::make_shared<DownloadOptions>();
    CLI::App* command = app.add_subcommand(
        "download",
        "Write every recording of FOLDER and its file table into one module after another, "
        "reading each module back");
    command
        ->add_option("--port", options->ports,
                     "Serial port (COM3, ttyUSB0 or a path); give it once per port to load several "
                     "modules at once")
        ->required()
        ->allow_extra_args(false);
    command->add_flag("--auto", options->autoExchange,
                      "Hands-free: await each module, writing only those that do not hold this "
                      "folder yet (请更换模块, 检测到新模块, 模块已是本文件夹的内容)");
    command->add_flag("--low-speed", options->lowSpeed, "Open the port at 9600 instead of 115200");
    command->add_flag("--no-handshake", options->noHandshake,
                      "Do not wait for the module's handshake answer; a module that never answers "
                      "ends \"sent, not verified\"");
    command->add_flag("--play", options->play, "Play each recording while it is written");
    command
        ->add_option("--modules", options->modules,
                     "Write N modules (per port), awaiting the exchange between them, then finish "
                     "(default: ask after each module)")
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--verify", options->verify,
                     "Read each module back: full (every byte, the default), quick (table and "
                     "chunk edges only) or off")
        ->check(CLI::IsMember({"quick", "full", "off"}))
        ->capture_default_str();
    command->add_flag("--skip-refused", options->skipRefused,
                      "Leave the numbers of files that cannot be downloaded empty instead of "
                      "refusing the folder");
    command
        ->add_option("--wait", options->waitSeconds,
                     "Give up (exit 4) when no new module answers within SECONDS")
        ->check(CLI::PositiveNumber);
    command->add_option("--operator", options->operatorName,
                        "Who runs the bench, kept in the production record");
    command->add_option("--batch", options->batch, "The batch, kept in the production record");
    command->add_option("--serial", options->serial,
                        "The module's own serial (its sticker), kept in the production record; "
                        "with one --port and --modules 1. A serial already written done in the "
                        "batch is warned of (序列号 … 在本批已写过)");
    command->add_flag("--json", options->json,
                      "Print the download's events for a line controller on stdout, one JSON "
                      "object a line, ending with \"summary\"; every other line goes to stderr");
    command->add_option("FOLDER", options->folder, "Folder of WAV recordings")
        ->check(ExistingFolder());
    command->add_option("--job", options->jobFile,
                        "Run the production job JOB instead of a FOLDER: its folder (refused, "
                        "exit 3, when it no longer matches the job), its settings written with "
                        "each module's own device ID, its verification");
    command->footer(kExitCodesHelp);
    commands.Add(command, [options, &shared] { return RunDownload(shared, *options); });
}

}  // namespace pellrun::cli
