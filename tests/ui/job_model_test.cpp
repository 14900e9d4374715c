// The window's production job without a toolkit: opening one, a folder that changed refused,
// the job's settings as the only ones a dialog may write, the next device ID as modules end, the
// download it sets up, and closing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "core/config/dialog_mapping.h"
#include "core/job/job_folder.h"
#include "core/job/production_job.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_fixture.h"
#include "ui/job_model.h"
#include "ui/settings_models.h"

namespace pellrun::ui {
namespace {

using pellrun::testing::TempFolder;

std::vector<std::uint8_t> Recording(std::size_t size, std::uint8_t seed) {
    pellrun::testing::WavLayout wav;
    wav.audio = pellrun::testing::PatternAudio(size, seed);
    return pellrun::testing::WavBytes(wav);
}

void AddRecording(const std::filesystem::path& folder, const std::string& name, std::size_t size,
                  std::uint8_t seed) {
    const auto bytes = Recording(size, seed);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class JobModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(Folder());
        Add("a.wav", 400, 1);
        Add("b.wav", 700, 2);
    }

    std::filesystem::path Folder() const { return dir_.Path() / "voices"; }
    std::filesystem::path JobFile() const { return dir_.Path() / "door.job"; }
    std::string Settings() const { return (dir_.Path() / "settings.ini").string(); }
    void Add(const std::string& name, std::size_t size, std::uint8_t seed) const {
        AddRecording(Folder(), name, size, seed);
    }

    // A job of the folder at 115200 in the device-settings layout, with `ids` ("5-20") or the
    // one ID 3.
    ProductionJob WriteJob(const std::string& ids, JobLayout layout = JobLayout::DeviceSettings) {
        const FolderPin pin = PinFolder(Folder());
        EXPECT_TRUE(pin.ok()) << pin.error;
        ProductionJob job;
        job.name = "门铃 A";
        job.folder = "voices";
        job.files = pin.files;
        job.imageSha256 = pin.imageSha256;
        job.layout = layout;
        job.verify = VerifyMode::Quick;
        if (!ids.empty()) job.ids = ParseIdRange(ids).ids;
        const Byte id = static_cast<Byte>(job.ids.empty() ? 3 : job.ids.front());
        if (layout == JobLayout::DeviceSettings) {
            DeviceSettingsPositions positions;
            positions.rate = kRateCount - 1;
            positions.relayMode = 1;
            job.block = DeviceSettingsBlock(positions, id);
        } else {
            ChannelPositionsSet channels{};
            channels[2].input = 2;
            job.block = ChannelSettingsBlock(kRateCount - 1, id, channels);
        }
        EXPECT_EQ(WriteJobFile(JobFile(), job), "");
        return job;
    }

    TempFolder dir_;
    JobModel model_{Settings()};
};

TEST_F(JobModelTest, OpensAJobWithItsFolderNameAndNextId) {
    WriteJob("5-20");
    int notices = 0;
    model_.Observe([&] { ++notices; });

    ASSERT_EQ(model_.Open(JobFile()), "");

    EXPECT_TRUE(model_.IsOpen());
    EXPECT_GT(notices, 0);
    EXPECT_EQ(model_.Job().folder, Folder());
    ASSERT_EQ(model_.Job().files.size(), 2u);
    EXPECT_EQ(model_.Job().files[1].name, "b.wav");
    EXPECT_EQ(model_.WindowTitle("Zelmo_REC V4.0 "), "Zelmo_REC V4.0 — 作业：门铃 A");
    EXPECT_EQ(model_.DeviceIdText(), "下一个设备ID：5");
    EXPECT_EQ(model_.StatusLine("未连接"), "未连接　作业：门铃 A　下一个设备ID：5");
    EXPECT_NE(model_.DeviceIds(), nullptr);
    EXPECT_EQ(model_.OpenFolderRefusal(), "作业已打开，请先关闭作业");
}

TEST_F(JobModelTest, AJobWithOneIdShowsItAndTakesNone) {
    WriteJob("");
    ASSERT_EQ(model_.Open(JobFile()), "");
    EXPECT_EQ(model_.DeviceIdText(), "设备ID：3");
    EXPECT_EQ(model_.DeviceIds(), nullptr);
}

TEST_F(JobModelTest, AFolderThatChangedIsRefusedNamingTheChange) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& folder)> change;
        const char* named;
    };
    const Case cases[] = {
        {"changed", [](const auto& folder) { AddRecording(folder, "a.wav", 400, 9); },
         "a.wav 已修改"},
        {"removed", [](const auto& folder) { std::filesystem::remove(folder / "b.wav"); },
         "b.wav 已删除"},
        {"added", [](const auto& folder) { AddRecording(folder, "c.wav", 100, 3); }, "c.wav 新增"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        SetUp();
        WriteJob("5-20");
        c.change(Folder());
        JobModel model(Settings());
        const std::string refusal = model.Open(JobFile());
        EXPECT_EQ(refusal.rfind("作业的录音文件夹已改变：", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.named), std::string::npos) << refusal;
        EXPECT_FALSE(model.IsOpen());
    }
}

TEST_F(JobModelTest, ARefusedJobLeavesTheOpenOneAsItWas) {
    WriteJob("5-20");
    ASSERT_EQ(model_.Open(JobFile()), "");
    std::ofstream(dir_.Path() / "broken.job") << "not a job\n";
    EXPECT_NE(model_.Open(dir_.Path() / "broken.job"), "");
    ASSERT_TRUE(model_.IsOpen());
    EXPECT_EQ(model_.Job().job.name, "门铃 A");
    EXPECT_EQ(model_.DeviceIdText(), "下一个设备ID：5");
}

TEST_F(JobModelTest, OnlyTheJobsSettingsMayBeWritten) {
    const ProductionJob job = WriteJob("5-20");
    ASSERT_EQ(model_.Open(JobFile()), "");
    const ConfigBlock shown = model_.ShownBlock();
    EXPECT_EQ(shown[2], 5);  // the next module's ID
    EXPECT_EQ(shown, BlockWithDeviceId(job.block, 5));

    auto with = [&](std::size_t index, Byte value) {
        ConfigBlock block = shown;
        block[index] = value;
        return block;
    };
    struct Case {
        const char* what;
        SettingsLayout layout;
        ConfigBlock block;
        std::string refusal;
    };
    // Module 5 is done: its settings may be written again; 6 is the record's to give.
    model_.DeviceIds()->Settle(0, *model_.DeviceIds()->Take(0).id, true);
    model_.RefreshDeviceId();
    EXPECT_EQ(model_.ShownBlock()[2], 6);
    const std::string otherSettings = "作业已打开：只能写入作业的设置";
    const std::string notDone = "作业已打开：设备ID只能是本作业已完成模块的设备ID（请先读取模块）";
    const Case cases[] = {
        {"a done module's ID", SettingsLayout::Device, shown, ""},
        {"the next module's ID", SettingsLayout::Device, with(2, 6), notDone},
        {"an ID outside the job", SettingsLayout::Device, with(2, 21), notDone},
        {"another rate", SettingsLayout::Device, with(1, 0x70), otherSettings},
        {"another option", SettingsLayout::Device, with(5, static_cast<Byte>(shown[5] ^ 1)),
         otherSettings},
        {"the other layout", SettingsLayout::Channels, shown, "作业使用设备设置，请在“设置”中查看"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model_.SettingsWriteRefusal(c.layout, c.block), c.refusal) << c.what;
    EXPECT_EQ(model_.SettingsDialogRefusal(SettingsLayout::Device), "");
    EXPECT_EQ(model_.SettingsDialogRefusal(SettingsLayout::Channels),
              "作业使用设备设置，请在“设置”中查看");
}

// What the dialogs fill in from the shown block is what they write back, so the job's own
// settings pass the guard unchanged in either layout.
TEST_F(JobModelTest, TheDialogsWriteTheShownSettingsBackUnchanged) {
    WriteJob("", JobLayout::DeviceSettings);
    ASSERT_EQ(model_.Open(JobFile()), "");
    DeviceSettingsModel device;
    device.Fill(model_.ShownBlock());
    ASSERT_TRUE(device.PlanWrite().block);
    EXPECT_EQ(model_.SettingsWriteRefusal(SettingsLayout::Device, *device.PlanWrite().block), "");
    device.id.text = "4";
    EXPECT_EQ(model_.SettingsWriteRefusal(SettingsLayout::Device, *device.PlanWrite().block),
              "作业已打开：设备ID只能是作业的设备ID（3）");

    WriteJob("", JobLayout::Channels);
    ASSERT_EQ(model_.Open(JobFile()), "");
    ChannelSettingsModel channels;
    channels.Fill(model_.ShownBlock());
    ASSERT_TRUE(channels.PlanWrite().block);
    EXPECT_EQ(model_.SettingsWriteRefusal(SettingsLayout::Channels, *channels.PlanWrite().block),
              "");
    channels.ChooseInput(2, 0);
    EXPECT_EQ(model_.SettingsWriteRefusal(SettingsLayout::Channels, *channels.PlanWrite().block),
              "作业已打开：只能写入作业的设置");
}

TEST_F(JobModelTest, TheNextIdAdvancesOnlyPastDoneModulesUntilUsedUp) {
    WriteJob("5-6");
    ASSERT_EQ(model_.Open(JobFile()), "");
    DeviceIdSource& ids = *model_.DeviceIds();

    const DeviceIdDraw failed = ids.Take(0);
    ASSERT_EQ(failed.id, 5);
    ids.Settle(0, 5, false);
    model_.RefreshDeviceId();
    EXPECT_EQ(model_.DeviceIdText(), "下一个设备ID：5");  // given back

    ids.Settle(0, *ids.Take(0).id, true);
    model_.RefreshDeviceId();
    EXPECT_EQ(model_.DeviceIdText(), "下一个设备ID：6");

    // Another program on the same record takes the last one.
    JobModel other(Settings());
    ASSERT_EQ(other.Open(JobFile()), "");
    other.DeviceIds()->Settle(0, *other.DeviceIds()->Take(0).id, true);
    model_.RefreshDeviceId();
    EXPECT_EQ(model_.DeviceIdText(), "设备ID已用完（5–6）");
    EXPECT_FALSE(model_.NextDeviceId());
    EXPECT_EQ(ids.Take(0).refusal, "设备ID已用完（5–6）");
}

TEST_F(JobModelTest, PrepareSetsUpTheJobsDownloadAndChecksTheFolderAgain) {
    const ProductionJob job = WriteJob("5-20");
    ASSERT_EQ(model_.Open(JobFile()), "");

    DownloadJob download;
    ASSERT_EQ(model_.Prepare(download, {"/dev/ttyUSB0"}, false), "");
    EXPECT_EQ(download.folder, Folder());
    ASSERT_EQ(download.files.size(), 2u);
    ASSERT_TRUE(download.content);
    EXPECT_EQ(download.verify, VerifyMode::Quick);
    ASSERT_TRUE(download.configFrame);
    EXPECT_EQ(*download.configFrame, ConfigWriteFrame(BlockWithDeviceId(job.block, 5), 0x00));

    DownloadJob withoutHandshake;
    EXPECT_EQ(model_.Prepare(withoutHandshake, {"/dev/ttyUSB0"}, true),
              "作业的设备ID只用在校验过的模块上：无握手连接不能运行此作业");

    Add("b.wav", 700, 8);  // after the job was opened
    DownloadJob changed;
    EXPECT_EQ(model_.Prepare(changed, {"/dev/ttyUSB0"}, false),
              "作业的录音文件夹已改变：b.wav 已修改");
    EXPECT_FALSE(changed.configFrame);
}

TEST_F(JobModelTest, ANewJobKeepsTheLastSettingsWrittenAndOpens) {
    DeviceSettingsPositions positions;
    positions.rate = 3;
    const ConfigBlock written = DeviceSettingsBlock(positions, 9);
    JobModel::NewJob draft;
    draft.file = dir_.Path() / "new.job";
    draft.folder = Folder();
    draft.verify = VerifyMode::Off;
    EXPECT_EQ(model_.Create(draft),
              "请先用“设置”或“分路设置”写入模块的设置：新作业保存最近一次写入的设置");
    draft.lastWritten = WrittenSettings{SettingsLayout::Device, written};
    draft.idsText = "5-x";
    EXPECT_EQ(model_.Create(draft), "设备ID范围无效：5-x（如 5-20；ID 为 1 至 255，240 除外）");
    EXPECT_FALSE(std::filesystem::exists(draft.file));
    EXPECT_FALSE(model_.IsOpen());

    draft.idsText = "7-9";
    ASSERT_EQ(model_.Create(draft), "");
    ASSERT_TRUE(model_.IsOpen());
    const ProductionJob& job = model_.Job().job;
    EXPECT_EQ(job.name, "voices");
    EXPECT_EQ(job.folder, "voices");  // beside the job file: moves with it
    EXPECT_EQ(job.ids, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(BlockWithDeviceId(job.block, 7), BlockWithDeviceId(written, 7));
    EXPECT_EQ(job.verify, VerifyMode::Off);
    EXPECT_EQ(job.files.size(), 2u);
    EXPECT_EQ(model_.DeviceIdText(), "下一个设备ID：7");

    // With a job open, a new one keeps that job's settings.
    JobModel::NewJob another;
    another.file = dir_.Path() / "elsewhere" / "copy.job";
    std::filesystem::create_directory(another.file.parent_path());
    another.folder = Folder();
    another.name = "门铃 B";
    ASSERT_EQ(model_.Create(another), "");
    EXPECT_EQ(model_.Job().job.name, "门铃 B");
    EXPECT_EQ(model_.Job().job.folder, JobFolderText(Folder(), another.file, false));
    EXPECT_EQ(BlockWithDeviceId(model_.Job().job.block, 7), BlockWithDeviceId(written, 7));
    EXPECT_EQ(model_.Job().job.verify, VerifyMode::Off);
    EXPECT_EQ(model_.DeviceIdText(), "设备ID：7");  // the first job's block, without its range
}

// What 新建作业… saves, and what its dialog says it saves: the last write in its own layout.
TEST_F(JobModelTest, ANewJobSavesTheLastWriteInItsLayout) {
    ChannelPositionsSet channels{};
    channels[0].input = 2;
    channels[11].play = 1;
    const ConfigBlock perChannel = ChannelSettingsBlock(2, 9, channels);
    DeviceSettingsPositions positions;
    positions.relayMode = 1;
    const ConfigBlock device = DeviceSettingsBlock(positions, 9);
    EXPECT_EQ(model_.NewJobSettingsText(std::nullopt),
              "设置：尚未写入（请先用“设置”或“分路设置”写入模块）");
    struct Case {
        WrittenSettings written;
        JobLayout layout;
        std::string told;
    };
    for (const Case& c : {Case{{SettingsLayout::Channels, perChannel},
                               JobLayout::Channels,
                               "设置：最近一次“分路设置”写入的分路设置"},
                          Case{{SettingsLayout::Device, device},
                               JobLayout::DeviceSettings,
                               "设置：最近一次“设置”写入的设备设置"}}) {
        SCOPED_TRACE(c.told);
        model_.Close();
        EXPECT_EQ(model_.NewJobSettingsText(c.written), c.told);
        JobModel::NewJob draft;
        draft.file = dir_.Path() / "new.job";
        draft.folder = Folder();
        draft.idsText = "5-6";
        draft.lastWritten = c.written;
        ASSERT_EQ(model_.Create(draft), "");
        const ParsedJob saved = ReadJobFile(draft.file);
        ASSERT_TRUE(saved.job) << saved.error;
        EXPECT_EQ(saved.job->layout, c.layout);
        EXPECT_EQ(BlockWithDeviceId(saved.job->block, 9), BlockWithDeviceId(c.written.block, 9));
        EXPECT_EQ(saved.job->block[2], 5);
        // The job's own dialog shows it; the other one is refused.
        const SettingsLayout other = c.written.layout == SettingsLayout::Channels
                                         ? SettingsLayout::Device
                                         : SettingsLayout::Channels;
        EXPECT_EQ(model_.SettingsDialogRefusal(c.written.layout), "");
        EXPECT_NE(model_.SettingsDialogRefusal(other), "");
        EXPECT_EQ(model_.ShownBlock(), BlockWithDeviceId(c.written.block, 5));
        EXPECT_EQ(model_.NewJobSettingsText(std::nullopt), "设置：作业“voices”的设置");
    }
}

// The status line within a label: the name is cut, never the connection or the next ID.
TEST_F(JobModelTest, TheStatusLineFitsItsWidthByCuttingTheJobsName) {
    // One unit a character, as a fixed-width font would give it.
    const JobModel::TextWidth characters = [](const std::string& text) {
        return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    EXPECT_EQ(model_.StatusLineWithin("未连接", 5, characters), "未连接");  // no job: as it is
    WriteJob("5-20");
    ASSERT_EQ(model_.Open(JobFile()), "");
    const std::string whole = "未连接　作业：门铃 A　下一个设备ID：5";  // 21 characters
    ASSERT_EQ(characters(whole), 21);
    struct Case {
        int width;
        std::string shown;
    };
    for (const Case& c :
         {Case{40, whole}, Case{21, whole}, Case{20, "未连接　作业：门铃…　下一个设备ID：5"},
          Case{19, "未连接　作业：门…　下一个设备ID：5"},
          Case{18, "未连接　作业：…　下一个设备ID：5"},
          Case{10, "未连接　作业：…　下一个设备ID：5"}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(model_.StatusLineWithin("未连接", c.width, characters), c.shown);
    }
}

TEST_F(JobModelTest, ClosingReturnsToTheFreeMode) {
    WriteJob("5-20");
    ASSERT_EQ(model_.Open(JobFile()), "");
    int notices = 0;
    model_.Observe([&] { ++notices; });
    model_.Close();
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(model_.IsOpen());
    EXPECT_EQ(model_.WindowTitle("Zelmo_REC V4.0 "), "Zelmo_REC V4.0 ");
    EXPECT_EQ(model_.StatusLine("未连接"), "未连接");
    EXPECT_EQ(model_.DeviceIds(), nullptr);
    EXPECT_EQ(model_.SettingsWriteRefusal(SettingsLayout::Channels, ConfigBlock{}), "");
    EXPECT_EQ(model_.SettingsDialogRefusal(SettingsLayout::Channels), "");
    EXPECT_EQ(model_.OpenFolderRefusal(), "");
}

}  // namespace
}  // namespace pellrun::ui
