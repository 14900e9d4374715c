// pellrun-cli job: make a production job from a folder and the settings options, show it, check
// that its folder still matches; and what `download --job` needs of it.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/job_download.h"
#include "cli/paths.h"
#include "cli/settings_options.h"
#include "cli/text_columns.h"
#include "core/config/dialog_mapping.h"
#include "core/download/download_job.h"
#include "core/job/device_id_ledger.h"
#include "core/job/job_folder.h"
#include "core/record/record_settings.h"

namespace pellrun::cli {

namespace {

struct CreateOptions {
    std::string folder;
    std::string output;
    std::string name;
    std::string note;
    bool channels = false;
    DeviceSettingOptions settings;
    std::vector<std::string> channelTexts;
    std::string ids;
    std::string idsFile;
    std::string verify = "full";
};

int Fail(const std::string& text, int exitCode) {
    std::cerr << text << std::endl;
    return exitCode;
}

std::string ReadText(const std::string& path, std::string& error) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The job's IDs from --ids or --ids-file; none given: an empty list.
bool IdsOf(const CreateOptions& options, std::vector<int>& ids, std::string& error) {
    if (options.ids.empty() && options.idsFile.empty()) return true;
    ParsedIds parsed;
    if (!options.ids.empty()) {
        parsed = ParseIdRange(options.ids);
    } else {
        const std::string text = ReadText(options.idsFile, error);
        if (!error.empty()) return false;
        parsed = ParseIdList(text);
        if (!parsed.error.empty()) parsed.error = options.idsFile + ": " + parsed.error;
    }
    error = parsed.error;
    ids = std::move(parsed.ids);
    return error.empty();
}

// The block the options give, from the settings dialog's defaults; an error text when an option
// is not one the dialog offers.
std::string BlockOf(const CreateOptions& options, Byte idByte, ConfigBlock& block) {
    const int rate = RateListPosition(options.settings.rate);
    if (!options.channels) {
        block = DeviceSettingsBlock(GivenOver({}, options.settings), idByte);
        return {};
    }
    ChannelSettings settings{};
    std::vector<bool> named(kChannelCount, false);
    for (const std::string& text : options.channelTexts)
        if (std::string error = ParseChannelOption(text, settings, named); !error.empty())
            return error;
    ChannelPositionsSet positions{};
    std::transform(settings.begin(), settings.end(), positions.begin(), ChannelPositionsOf);
    block = ChannelSettingsBlock(rate, idByte, positions);
    return {};
}

int RunCreate(const CreateOptions& options) {
    for (const CLI::Option* option : options.settings.deviceOnly)
        if (options.channels && option->count() > 0)
            return Fail("job create: " + option->get_name() +
                            " is a device setting; with --channels give --baud, --id and "
                            "--channel",
                        kExitUsage);
    if (!options.channels && !options.channelTexts.empty())
        return Fail("job create: --channel needs --channels", kExitUsage);

    ProductionJob job;
    std::string error;
    if (!IdsOf(options, job.ids, error)) return Fail("job create: " + error, kExitUsage);
    Byte idByte = 0;
    if (job.ids.empty()) {
        const DeviceIdRuling ruling = ApplyDeviceIdRule(options.settings.id);
        if (!ruling.accepted) return Fail(ruling.refusalText, kExitUsage);
        idByte = ruling.idByte;
    } else {
        idByte = static_cast<Byte>(job.ids.front());
    }
    if (std::string problem = BlockOf(options, idByte, job.block); !problem.empty())
        return Fail(problem, kExitUsage);
    job.layout = options.channels ? JobLayout::Channels : JobLayout::DeviceSettings;
    job.verify = ParseVerifyMode(options.verify).value_or(VerifyMode::Full);

    const std::filesystem::path folder = PathFromUtf8(options.folder);
    const FolderPinning pinning = PinJobFolder(job, folder);
    if (!pinning.error.empty()) return Fail(pinning.error, kExitRefused);
    if (!pinning.ok()) {
        PrintRefusal(pinning.preflight.plan, pinning.preflight.refusal);
        return kExitRefused;
    }
    job.folder = JobFolderText(folder, PathFromUtf8(options.output), !folder.is_absolute());
    const std::u8string folderName = PathFromUtf8(options.folder).filename().u8string();
    job.name =
        options.name.empty() ? std::string(folderName.begin(), folderName.end()) : options.name;
    job.note = options.note;
    if (std::string failed = WriteJobFile(PathFromUtf8(options.output), job); !failed.empty())
        return Fail(failed, kExitFailed);
    std::cout << "作业 " << job.name << "：" << job.files.size() << " 个录音，"
              << (job.ids.empty() ? "设备ID " + std::to_string(idByte)
                                  : "设备ID " + IdsText(job.ids, "–"))
              << std::endl;
    return kExitOk;
}

std::optional<ProductionJob> ReadOrSay(const std::string& path) {
    ParsedJob parsed = ReadJobFile(PathFromUtf8(path));
    if (!parsed.job) std::cerr << parsed.error << std::endl;
    return parsed.job;
}

void PrintNextId(const CliOptions& shared, const ProductionJob& job) {
    std::string error;
    auto ledger = DeviceIdLedger::Open(CommandRecordTarget(shared), job.name, job.ids, {}, error);
    if (!ledger) {
        std::cout << "下一个设备ID：未知（" << error << "）\n";
        return;
    }
    const std::vector<int> used = ledger->Used(error);
    const std::optional<int> next = ledger->Next(error);
    std::cout << "已用设备ID：" << used.size() << " 个\n";
    if (next)
        std::cout << "下一个设备ID：" << *next << "\n";
    else
        std::cout << (error.empty() ? IdsUsedUpText(job.ids)
                                    : "下一个设备ID：未知（" + error + "）")
                  << "\n";
}

int RunShow(const CliOptions& shared, const std::string& path) {
    const std::optional<ProductionJob> job = ReadOrSay(path);
    if (!job) return kExitUsage;
    std::uint64_t bytes = 0;
    for (const PinnedFile& file : job->files)
        bytes += static_cast<std::uint64_t>(file.size);
    std::cout << "作业：" << job->name << "\n";
    if (!job->note.empty()) std::cout << "说明：" << job->note << "\n";
    std::cout << "录音文件夹：" << DisplayName(JobFolderPath(*job, PathFromUtf8(path))) << "\n"
              << "录音：" << job->files.size() << " 个，" << bytes << " 字节\n";
    for (std::size_t i = 0; i < job->files.size(); ++i)
        std::cout << "  " << i + 1 << " " << TerminalSafe(job->files[i].name) << " "
                  << job->files[i].size << "\n";
    std::cout << "映像SHA-256：" << job->imageSha256 << "\n"
              << "校验：" << VerifyModeName(job->verify) << "\n"
              << (job->layout == JobLayout::Channels ? "分路设置" : "设备设置") << "：\n";
    PrintSettingsBlock(BlockWithDeviceId(job->block, job->block[2]),
                       job->layout == JobLayout::Channels);
    if (!job->ids.empty()) {
        std::cout << "每个模块的设备ID：" << IdsText(job->ids, "–") << "（" << job->ids.size()
                  << " 个）\n";
        PrintNextId(shared, *job);
    }
    std::cout << std::flush;
    return kExitOk;
}

int RunCheck(const std::string& path) {
    const std::optional<ProductionJob> job = ReadOrSay(path);
    if (!job) return kExitUsage;
    FolderPin pin;
    const auto changes = JobFolderChangesNow(*job, JobFolderPath(*job, PathFromUtf8(path)), pin);
    if (!changes.empty()) return Fail(TerminalSafe(JobChangedText(changes)), kExitRefused);
    std::cout << "作业与录音文件夹一致" << std::endl;
    return kExitOk;
}

}  // namespace

std::optional<JobForDownload> LoadJobForDownload(const std::string& path, int& exitCode) {
    JobLoad load = LoadJob(PathFromUtf8(path));
    if (!load.loaded) {
        const bool changed = load.error.empty();
        exitCode = Fail(changed ? TerminalSafe(load.Refusal()) : load.error,
                        changed ? kExitRefused : kExitUsage);
    }
    return std::move(load.loaded);
}

std::unique_ptr<DeviceIdSource> OpenJobIds(const CliOptions& shared, const JobForDownload& job,
                                           const std::vector<std::string>& ports) {
    std::vector<std::string> holders;
    for (const std::string& port : ports)
        holders.push_back(CommandStationName(shared) + " " + port);
    std::string error;
    auto ledger = DeviceIdLedger::Open(CommandRecordTarget(shared), job.job.name, job.job.ids,
                                       std::move(holders), error);
    if (!ledger) std::cerr << "设备ID无法分配：" << error << std::endl;
    return ledger;
}

void AddJobCommand(CLI::App& app, Commands& commands, const CliOptions& shared) {
    CLI::App* jobCommand = app.add_subcommand(
        "job", "Production jobs: a folder pinned by its hashes, the settings, the device IDs");
    jobCommand->require_subcommand(1);

    auto create = std::make_shared<CreateOptions>();
    CLI::App* createCommand = jobCommand->add_subcommand(
        "create",
        "Make a job of FOLDER and the settings given (the settings dialog's defaults "
        "for the rest)");
    createCommand->add_option("FOLDER", create->folder, "Folder of WAV recordings")
        ->required()
        ->check(ExistingFolder());
    createCommand->add_option("-o,--output", create->output, "The job file to write")->required();
    createCommand->add_option("--name", create->name, "The job's name (default: the folder's)");
    createCommand->add_option("--note", create->note, "A note kept in the job");
    AddDeviceSettingOptions(createCommand, create->settings, "One device ID for every module");
    createCommand->add_flag("--channels", create->channels,
                            "The per-channel layout (--channel) instead of the device settings");
    createCommand->add_option("--channel", create->channelTexts,
                              "N=MODE,PLAY[,stop]: channel 1-12, input mode 0-4, "
                              "queue|preempt|nosample");
    CLI::Option* ids =
        createCommand->add_option("--ids", create->ids,
                                  "FIRST-LAST: each module takes the lowest ID not yet used (240 "
                                  "skipped)");
    CLI::Option* idsFile = createCommand->add_option(
        "--ids-file", create->idsFile, "FILE: one device ID a line, taken in that order");
    ids->excludes(idsFile)->excludes(create->settings.idOption);
    idsFile->excludes(create->settings.idOption);
    createCommand
        ->add_option("--verify", create->verify, "How each module is read back: full, quick, off")
        ->check(CLI::IsMember({"quick", "full", "off"}))
        ->capture_default_str();
    commands.Add(createCommand, [create] { return RunCreate(*create); });

    auto showPath = std::make_shared<std::string>();
    CLI::App* show = jobCommand->add_subcommand("show", "Print a job, and its next device ID");
    show->add_option("JOB", *showPath, "The job file")->required();
    commands.Add(show, [showPath, &shared] { return RunShow(shared, *showPath); });

    auto checkPath = std::make_shared<std::string>();
    CLI::App* check = jobCommand->add_subcommand(
        "check", "Whether the job's folder still holds what it pins (exit 3 naming what changed)");
    check->add_option("JOB", *checkPath, "The job file")->required();
    commands.Add(check, [checkPath] { return RunCheck(*checkPath); });
}

}  // namespace pellrun::cli
