#include "ui/job_model.h"

#include <algorithm>
#include <utility>

#include "core/job/device_id_ledger.h"
#include "core/record/record_settings.h"

namespace pellrun::ui {

namespace {

constexpr const char* kTitleJob = " — 作业：";
constexpr const char* kStatusJob = "　作业：";
constexpr const char* kNextId = "下一个设备ID：";
constexpr const char* kOneId = "设备ID：";
constexpr const char* kIdUnknown = "下一个设备ID：未知（";
constexpr const char* kNoLedger = "设备ID无法分配：";
constexpr const char* kJobHoldsTheFolder = "作业已打开，请先关闭作业";
constexpr const char* kNoSettingsYet =
    "请先用“设置”或“分路设置”写入模块的设置：新作业保存最近一次写入的设置";
constexpr const char* kSavesJobSettings = "设置：作业“";
constexpr const char* kSavesDeviceSettings = "设置：最近一次“设置”写入的设备设置";
constexpr const char* kSavesChannelSettings = "设置：最近一次“分路设置”写入的分路设置";
constexpr const char* kSavesNothingYet = "设置：尚未写入（请先用“设置”或“分路设置”写入模块）";
constexpr const char* kBadIds = "设备ID范围无效：";
constexpr const char* kIdsExample = "（如 5-20；ID 为 1 至 255，240 除外）";
constexpr const char* kOnlyJobSettings = "作业已打开：只能写入作业的设置";
constexpr const char* kOnlyJobId = "作业已打开：设备ID只能是作业的设备ID（";
constexpr const char* kOnlyUsedId =
    "作业已打开：设备ID只能是本作业已完成模块的设备ID（请先读取模块）";
constexpr const char* kDeviceLayoutJob = "作业使用设备设置，请在“设置”中查看";
constexpr const char* kChannelLayoutJob = "作业使用分路设置，请在“分路设置”中查看";
// A module read back is what uses a job's ID up; without a handshake none is read back, so
// every module would give its ID back and the next one would take the same.
constexpr const char* kIdsNeedHandshake =
    "作业的设备ID只用在校验过的模块上：无握手连接不能运行此作业";

SettingsLayout LayoutOf(const ProductionJob& job) {
    return job.layout == JobLayout::Channels ? SettingsLayout::Channels : SettingsLayout::Device;
}

}  // namespace

JobModel::JobModel(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}

JobModel::~JobModel() = default;

std::string JobModel::OpenLedger(std::vector<std::string> holders) {
    std::string error;
    auto ledger = DeviceIdLedger::Open(ResolveRecordTarget({}, settingsPath_), loaded_->job.name,
                                       loaded_->job.ids, holders, error);
    if (!ledger) return kNoLedger + error;
    ledger_ = std::move(ledger);
    ledgerHolders_ = std::move(holders);
    return {};
}

std::string JobModel::Open(const std::filesystem::path& path) {
    JobLoad load = LoadJob(path);
    if (!load.loaded) return load.Refusal();
    std::optional<LoadedJob> before = std::exchange(loaded_, std::move(load.loaded));
    std::unique_ptr<DeviceIdLedger> beforeLedger = std::move(ledger_);
    std::vector<std::string> beforeHolders = ledgerHolders_;
    if (!loaded_->job.ids.empty()) {
        if (std::string refusal = OpenLedger({StationName(settingsPath_)}); !refusal.empty()) {
            loaded_ = std::move(before);
            ledger_ = std::move(beforeLedger);
            ledgerHolders_ = std::move(beforeHolders);
            return refusal;
        }
    }
    RefreshDeviceId();
    return {};
}

std::string JobModel::Create(const NewJob& draft) {
    ProductionJob job;
    if (loaded_) {
        job.layout = loaded_->job.layout;
        job.block = loaded_->job.block;
        job.verify = loaded_->job.verify;
    } else if (draft.lastWritten) {
        job.layout = draft.lastWritten->layout == SettingsLayout::Channels
                         ? JobLayout::Channels
                         : JobLayout::DeviceSettings;
        job.block = draft.lastWritten->block;
        job.verify = draft.verify;
    } else {
        return kNoSettingsYet;
    }
    if (!draft.idsText.empty()) {
        ParsedIds parsed = ParseIdRange(draft.idsText);
        if (!parsed.error.empty()) return kBadIds + draft.idsText + kIdsExample;
        job.ids = std::move(parsed.ids);
        job.block[2] = static_cast<Byte>(job.ids.front());
    }
    const FolderPinning pinning = PinJobFolder(job, draft.folder);
    if (!pinning.error.empty()) return pinning.error;
    if (!pinning.ok()) return pinning.preflight.text;
    std::error_code error;
    const std::filesystem::path inside =
        std::filesystem::absolute(draft.folder, error)
            .lexically_normal()
            .lexically_relative(
                std::filesystem::absolute(draft.file, error).parent_path().lexically_normal());
    const bool relative = !inside.empty() && *inside.begin() != "..";
    job.folder = JobFolderText(draft.folder, draft.file, relative);
    const std::u8string folderName = draft.folder.filename().u8string();
    job.name = draft.name.empty() ? std::string(folderName.begin(), folderName.end()) : draft.name;
    if (std::string failed = WriteJobFile(draft.file, job); !failed.empty()) return failed;
    return Open(draft.file);
}

std::string JobModel::NewJobSettingsText(const std::optional<WrittenSettings>& lastWritten) const {
    if (loaded_) return kSavesJobSettings + loaded_->job.name + "”的设置";
    if (!lastWritten) return kSavesNothingYet;
    return lastWritten->layout == SettingsLayout::Channels ? kSavesChannelSettings
                                                           : kSavesDeviceSettings;
}

void JobModel::Close() {
    if (!loaded_) return;
    loaded_.reset();
    ledger_.reset();
    ledgerHolders_.clear();
    nextId_.reset();
    deviceIdText_.clear();
    Notify();
}

std::string JobModel::OpenFolderRefusal() const {
    return loaded_ ? kJobHoldsTheFolder : std::string();
}

std::string JobModel::WindowTitle(const std::string& title) const {
    if (!loaded_) return title;
    std::string trimmed = title;
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.pop_back();
    return trimmed + kTitleJob + loaded_->job.name;
}

std::string JobModel::StatusLine(const std::string& connection) const {
    if (!loaded_) return connection;
    return connection + kStatusJob + loaded_->job.name + "　" + deviceIdText_;
}

namespace {

// `text` without its last UTF-8 character.
void DropLastCharacter(std::string& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80) return;  // a character's first byte
    }
}

}  // namespace

std::string JobModel::StatusLineWithin(const std::string& connection, int width,
                                       const TextWidth& measure) const {
    const std::string whole = StatusLine(connection);
    if (!loaded_ || measure(whole) <= width) return whole;
    const auto line = [&](const std::string& name) {
        return connection + kStatusJob + name + "…　" + deviceIdText_;
    };
    std::string name = loaded_->job.name;
    while (!name.empty() && measure(line(name)) > width) {
        DropLastCharacter(name);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
    }
    return line(name);
}

void JobModel::RefreshDeviceId() {
    if (!loaded_) return;
    const ProductionJob& job = loaded_->job;
    if (job.ids.empty() || !ledger_) {
        nextId_ = job.block[2];
        deviceIdText_ = kOneId + std::to_string(*nextId_);
    } else {
        std::string error;
        nextId_ = ledger_->Next(error);
        if (nextId_)
            deviceIdText_ = kNextId + std::to_string(*nextId_);
        else if (error.empty())
            deviceIdText_ = IdsUsedUpText(job.ids);
        else
            deviceIdText_ = kIdUnknown + error + "）";
    }
    Notify();
}

std::string JobModel::SettingsDialogRefusal(SettingsLayout layout) const {
    if (!loaded_ || LayoutOf(loaded_->job) == layout) return {};
    return LayoutOf(loaded_->job) == SettingsLayout::Device ? kDeviceLayoutJob : kChannelLayoutJob;
}

ConfigBlock JobModel::ShownBlock() const {
    const ConfigBlock& block = loaded_->job.block;
    return BlockWithDeviceId(block, nextId_.value_or(block[2]));
}

std::string JobModel::SettingsWriteRefusal(SettingsLayout layout, const ConfigBlock& block) const {
    if (!loaded_) return {};
    if (std::string refusal = SettingsDialogRefusal(layout); !refusal.empty()) return refusal;
    const ProductionJob& job = loaded_->job;
    for (std::size_t i = 1; i < block.size(); ++i)
        if (i != 2 && block[i] != job.block[i]) return kOnlyJobSettings;
    const int id = block[2];
    if (job.ids.empty()) {
        if (id == job.block[2]) return {};
        return kOnlyJobId + std::to_string(job.block[2]) + "）";
    }
    // An ID of the range that no done module holds is the record's to give: written here, a
    // download could give it to a second module on the same bus.
    std::string error;
    const std::vector<int> used = ledger_ ? ledger_->Used(error) : std::vector<int>{};
    if (std::find(used.begin(), used.end(), id) != used.end()) return {};
    return kOnlyUsedId;
}

std::string JobModel::Prepare(DownloadJob& download, const std::vector<std::string>& ports,
                              bool noHandshake) {
    if (!loaded_) return {};
    const ProductionJob& job = loaded_->job;
    if (!job.ids.empty() && noHandshake) return kIdsNeedHandshake;
    FolderPin pin;
    const std::vector<std::string> changes = JobFolderChangesNow(job, loaded_->folder, pin);
    if (!changes.empty()) return JobChangedText(changes);
    loaded_->files = std::move(pin.listed);
    if (std::string refusal = PrepareJobDownload(*loaded_, download); !refusal.empty())
        return refusal;
    std::vector<std::string> holders;
    for (const std::string& port : ports)
        holders.push_back(StationName(settingsPath_) + " " + port);
    if (!job.ids.empty() && holders != ledgerHolders_) return OpenLedger(std::move(holders));
    return {};
}

DeviceIdSource* JobModel::DeviceIds() const {
    return ledger_.get();
}

void JobModel::Notify() {
    for (const Observer& observer : observers_)
        observer();
}

}  // namespace pellrun::ui
