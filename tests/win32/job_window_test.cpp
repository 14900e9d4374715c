// Production jobs in the Windows window: 打开作业… with the job's name in the title and the
// status line, its folder listed and its settings held; a folder that changed refused; 新建作业…;
// and a job's download through the window against the virtual module, each module with its own
// device ID.
#include <algorithm>
#include <fstream>

#include "core/config/dialog_mapping.h"
#include "core/job/job_folder.h"
#include "core/job/job_run.h"
#include "core/job/production_job.h"
#include "core/record/production_record.h"
#include "core/record/record_settings.h"
#include "tests/support/wav_fixture.h"
#include "tests/win32/device_fixture.h"
#include "ui/operator_texts.h"
#include "win32/factory_dlg.h"
#include "win32/settings_dlg.h"

namespace pellrun::win32::testing {
namespace {

constexpr int kLastRate = kRateCount - 1;  // 115200 BPS

class JobWindowTest : public DeviceCommandsTest {
  protected:
    void SetUp() override {
        DeviceCommandsTest::SetUp();
        recordings = folder.Path() / std::filesystem::path(L"录音");
        std::filesystem::create_directory(recordings);
        WriteRecording(L"欢迎光临.wav", 900);
        WriteRecording(L"b.wav", 300);
    }

    // `stamped`: content of this run's own, which no module can hold from an earlier run.
    void WriteRecording(const std::wstring& name, int samples, bool stamped = false) {
        pellrun::testing::WavLayout wav;
        wav.audio.assign(static_cast<size_t>(samples), 0x80);
        const ULONGLONG now = GetTickCount64();
        for (size_t i = 0; stamped && i < 8; ++i)
            wav.audio[i] = static_cast<std::uint8_t>(now >> (8 * i));
        const std::vector<std::uint8_t> bytes = pellrun::testing::WavBytes(wav);
        std::ofstream(recordings / std::filesystem::path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // 门铃 A: the folder pinned (relative to the job file), 115200 BPS, relay 可控, device IDs 5
    // to 20, quick verification.
    ProductionJob WriteJob() {
        jobFile = folder.Path() / "door.job";
        const FolderPin pin = PinFolder(recordings);
        EXPECT_TRUE(pin.ok()) << pin.error;
        ProductionJob job;
        job.name = "门铃 A";
        job.folder = JobFolderText(recordings, jobFile, true);
        job.files = pin.files;
        job.imageSha256 = pin.imageSha256;
        job.verify = VerifyMode::Quick;
        job.ids = ParseIdRange("5-20").ids;
        DeviceSettingsPositions positions;
        positions.rate = kLastRate;
        positions.relayMode = 1;
        job.block = DeviceSettingsBlock(positions, 5);
        EXPECT_EQ(WriteJobFile(jobFile, job), "");
        return job;
    }

    CMainDlg& OpenWithChoosers() {
        CMainDlg& main = Open();
        main.SetJobFileChooser([this](HWND, const std::filesystem::path& suggested, bool saving) {
            jobChoices.push_back({suggested, saving});
            return std::optional(jobFile);
        });
        main.SetFolderChooser([this](HWND, const std::filesystem::path&) {
            ++folderChoices;
            return std::optional(recordings);
        });
        return main;
    }

    std::wstring Title() const { return WindowText(window->Handle()); }
    std::wstring Status() const { return WindowText(Control(IDC_STATUS)); }
    int Rows() const { return ListView_GetItemCount(window->List().Handle()); }

    std::vector<RecordRow> RecordRows() {
        auto opened = ProductionRecord::Open(ResolveRecordTarget({}, SettingsPath()));
        EXPECT_NE(opened.record, nullptr) << opened.error;
        std::vector<RecordRow> rows;
        std::string error;
        if (opened.record) {
            EXPECT_TRUE(opened.record->List({}, rows, error)) << error;
        }
        return rows;
    }

    // The module's configuration block, read through the window's controller.
    ConfigBlock ModuleBlock() {
        std::optional<ConfigReadResult> read;
        EXPECT_TRUE(window->Controller().ReadSettings(
            false, [&](const ui::Exchanged<ConfigReadResult>& end) { read = end.value; }));
        EXPECT_TRUE(DispatchUntil([&] { return read.has_value(); }));
        EXPECT_EQ(read.value_or(ConfigReadResult{}).status, ConfigReadStatus::Read);
        return read.value_or(ConfigReadResult{}).block;
    }

    struct JobChoice {
        std::filesystem::path suggested;
        bool saving;
    };
    std::filesystem::path recordings;
    std::filesystem::path jobFile;
    std::vector<JobChoice> jobChoices;
    int folderChoices = 0;
};

TEST_F(JobWindowTest, AnOpenJobShowsItselfListsItsFolderAndHoldsTheWindowToIt) {
    CMainDlg& main = OpenWithChoosers();
    WriteJob();
    Command(ID_CLOSE_JOB);  // nothing open: nothing happens

    Command(ID_OPEN_JOB);
    ASSERT_TRUE(messages.empty()) << Utf8(messages.front());
    ASSERT_EQ(jobChoices.size(), 1u);
    EXPECT_FALSE(jobChoices[0].saving);
    EXPECT_EQ(Title(), L"Zelmo_REC V4.0 — 作业：门铃 A");
    EXPECT_EQ(Status(), L"未连接　作业：门铃 A　下一个设备ID：5");
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(std::filesystem::path(WindowText(Control(IDC_PATH))), recordings);

    // The job's folder is the one listed, and its settings the only ones 设置 shows.
    Command(ID_OPEN_FOLDER);
    Command(ID_CHANNEL_SET);
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"作业已打开，请先关闭作业",
                                                   L"作业使用设备设置，请在“设置”中查看"}));
    EXPECT_EQ(folderChoices, 0);
    messages.clear();
    bool listsLocked = false, idEditable = false;
    std::wstring rateShown, relayShown, idShown;
    {
        ModalWatch watch([&](HWND dialog) {
            const auto text = [&](int id) { return WindowText(GetDlgItem(dialog, id)); };
            listsLocked = !IsWindowEnabled(GetDlgItem(dialog, IDC_SET_RATE)) &&
                          !IsWindowEnabled(GetDlgItem(dialog, IDC_SET_RELAY_MODE));
            idEditable = (GetWindowLongW(GetDlgItem(dialog, IDC_SET_DEVICE_ID), GWL_STYLE) &
                          ES_READONLY) == 0;
            rateShown = text(IDC_SET_RATE);
            relayShown = text(IDC_SET_RELAY_MODE);
            idShown = text(IDC_SET_DEVICE_ID);
        });
        Command(ID_DEVICE_SET);
        EXPECT_EQ(watch.Seen(), 1);
    }
    EXPECT_TRUE(listsLocked);
    EXPECT_TRUE(idEditable);  // a module done before may be given its ID again
    EXPECT_EQ(rateShown, L"115200 BPS");
    EXPECT_EQ(relayShown, L"可控");
    EXPECT_EQ(idShown, L"5");
    EXPECT_TRUE(messages.empty()) << Utf8(messages.front());  // no read of an absent module

    Command(ID_CLOSE_JOB);
    EXPECT_FALSE(main.Job().IsOpen());
    EXPECT_EQ(Title(), L"Zelmo_REC V4.0 ");
    EXPECT_EQ(Status(), L"未连接");
    Command(ID_OPEN_FOLDER);
    EXPECT_EQ(folderChoices, 1);
    EXPECT_TRUE(messages.empty());
}

// The pixel width of `text` in `control`'s font.
int TextWidth(HWND control, const std::wstring& text) {
    HDC dc = GetDC(control);
    const HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return size.cx;
}

int ClientWidth(HWND control) {
    RECT r{};
    GetClientRect(control, &r);
    return r.right - r.left;
}

// The status line names the job and the next ID in a label of fixed width: a long name is cut,
// never the connection or the ID, and the handshake label keeps the room its text needs.
TEST_F(JobWindowTest, TheStatusLineFitsItsLabelWithTheNextIdWhole) {
    OpenWithChoosers();
    struct Case {
        std::string name;
        bool whole;
    };
    for (const Case& c :
         {Case{"门铃 A", true}, Case{"门铃 A 型 二号楼东门 全部语音 2027 年春季版", false}}) {
        SCOPED_TRACE(c.name);
        ProductionJob job = WriteJob();
        job.name = c.name;
        ASSERT_EQ(WriteJobFile(jobFile, job), "");
        Command(ID_OPEN_JOB);
        ASSERT_TRUE(window->Job().IsOpen()) << Utf8(messages.front());
        const HWND status = Control(IDC_STATUS), handshake = Control(IDC_HANDSHAKE);
        const std::wstring shown = Status();
        EXPECT_LE(TextWidth(status, shown), ClientWidth(status)) << Utf8(shown);
        EXPECT_TRUE(shown.starts_with(L"未连接　作业：门铃")) << Utf8(shown);
        EXPECT_TRUE(shown.ends_with(L"　下一个设备ID：5")) << Utf8(shown);
        EXPECT_EQ(shown.find(Wide(c.name)) != std::wstring::npos, c.whole) << Utf8(shown);
        EXPECT_EQ(shown.find(L"…") != std::wstring::npos, !c.whole) << Utf8(shown);
        const RECT statusRect = ClientRectOf(window->Handle(), status);
        const RECT handshakeRect = ClientRectOf(window->Handle(), handshake);
        EXPECT_LE(statusRect.right, handshakeRect.left);
        EXPECT_GE(ClientWidth(handshake), TextWidth(handshake, L"正在握手，等待硬件连接..."));
        Command(ID_CLOSE_JOB);
    }
    EXPECT_EQ(ClientWidth(Control(IDC_STATUS)), window->Scaled(300));
}

TEST_F(JobWindowTest, AJobWhoseFolderChangedSaysWhatChangedAndOpensNothing) {
    CMainDlg& main = OpenWithChoosers();
    WriteJob();
    WriteRecording(L"b.wav", 301);
    Command(ID_OPEN_JOB);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"作业的录音文件夹已改变：b.wav 已修改"});
    EXPECT_FALSE(main.Job().IsOpen());
    EXPECT_EQ(Title(), L"Zelmo_REC V4.0 ");
    EXPECT_EQ(Status(), L"未连接");
    EXPECT_EQ(Rows(), 0);
}

TEST_F(JobWindowTest, PellrunJobFileOpensTheJobOnceTheWindowIsUp) {
    WriteJob();
    window = std::make_unique<CMainDlg>(SettingsPath());
    window->OpenJobOnOpening(jobFile);
    ASSERT_NE(window->Create(), nullptr);
    DispatchPending();
    EXPECT_TRUE(messages.empty()) << Utf8(messages.front());
    EXPECT_EQ(Title(), L"Zelmo_REC V4.0 — 作业：门铃 A");
    EXPECT_EQ(Rows(), 2);

    // A file that is not there is told, and the window opens in the free mode.
    window = std::make_unique<CMainDlg>(SettingsPath());
    window->OpenJobOnOpening(folder.Path() / "missing.job");
    ASSERT_NE(window->Create(), nullptr);
    DispatchPending();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"missing.job"), std::wstring::npos) << Utf8(messages[0]);
    EXPECT_EQ(Title(), L"Zelmo_REC V4.0 ");
}

TEST(StartArgumentsTest, EachArgumentIsTakenWithItsValue) {
    struct Case {
        const wchar_t* commandLine;
        bool version, checkWindow;
        int command;
        std::filesystem::path job;
    };
    for (const Case& c : {
             Case{L"", false, false, 0, {}}, Case{L"--version", true, false, 0, {}},
             Case{L"--job \"C:\\作业\\门铃 A.job\" --check-window", false, true, 0,
                  L"C:\\作业\\门铃 A.job"},
             Case{L"--command 32774 --job door.job", false, false, 32774, L"door.job"},
             Case{L"--command 12 --job", false, false, 0, {}},  // no command, no file
         }) {
        SCOPED_TRACE(Utf8(c.commandLine));
        const StartArguments arguments = ParseStartArguments(c.commandLine);
        EXPECT_EQ(arguments.version, c.version);
        EXPECT_EQ(arguments.checkWindow, c.checkWindow);
        EXPECT_EQ(arguments.command, c.command);
        EXPECT_EQ(arguments.job, c.job);
    }
}

TEST_F(JobWindowTest, ANewJobSavesTheListedFolderTheLastSettingsAndTheIds) {
    const std::string port = ModulePort();
    if (port.empty()) GTEST_SKIP() << "no virtual module (PELLRUN_MODULE_PORT)";
    CMainDlg& main = OpenWithChoosers();
    jobFile = folder.Path() / "new.job";
    std::wstring settingsTold;
    const auto answerNewJob = [&] {
        return std::make_unique<ModalWatch>(
            [&](HWND dialog) {
                settingsTold = WindowText(GetDlgItem(dialog, IDC_JOB_SETTINGS));
                SetDlgItemTextW(dialog, IDC_JOB_NAME, L" 门铃 C ");
                SetDlgItemTextW(dialog, IDC_JOB_IDS, L"5-6");
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            },
            ModalWatch::Closing::ByInspect);
    };
    Command(ID_NEW_JOB);  // no folder listed
    EXPECT_EQ(messages, std::vector<std::wstring>{L"请先选择录音文件"});
    Command(ID_OPEN_FOLDER);
    messages.clear();
    {
        auto watch = answerNewJob();
        Command(ID_NEW_JOB);  // no settings written yet
    }
    EXPECT_EQ(messages,
              std::vector<std::wstring>{
                  L"请先用“设置”或“分路设置”写入模块的设置：新作业保存最近一次写入的设置"});
    EXPECT_EQ(settingsTold, L"设置：尚未写入（请先用“设置”或“分路设置”写入模块）");
    EXPECT_FALSE(std::filesystem::exists(jobFile));

    Connect({Wide(port)});
    ASSERT_TRUE(main.Model().Connected());
    DeviceSettingsPositions positions;
    positions.rate = kLastRate;
    std::optional<ConfigWriteResult> written;
    ASSERT_TRUE(main.Controller().WriteSettings(
        ui::SettingsLayout::Device, DeviceSettingsBlock(positions, 9), false,
        [&](const ui::Exchanged<ConfigWriteResult>& end) { written = end.value; }));
    ASSERT_TRUE(DispatchUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(written->Applied());

    messages.clear();
    jobChoices.clear();
    {
        auto watch = answerNewJob();
        Command(ID_NEW_JOB);
        EXPECT_EQ(watch->Seen(), 1);
    }
    EXPECT_TRUE(messages.empty()) << Utf8(messages.front());
    EXPECT_EQ(settingsTold, L"设置：最近一次“设置”写入的设备设置");
    ASSERT_EQ(jobChoices.size(), 1u);
    EXPECT_TRUE(jobChoices[0].saving);
    EXPECT_EQ(jobChoices[0].suggested, folder.Path() / L"门铃 C.job");
    ASSERT_TRUE(main.Job().IsOpen());
    EXPECT_EQ(Title(), L"Zelmo_REC V4.0 — 作业：门铃 C");
    const ParsedJob saved = ReadJobFile(jobFile);
    ASSERT_TRUE(saved.job) << saved.error;
    EXPECT_EQ(saved.job->name, "门铃 C");
    EXPECT_EQ(saved.job->folder, "录音");  // beside the job file: relative
    EXPECT_EQ(saved.job->ids, (std::vector<int>{5, 6}));
    EXPECT_EQ(saved.job->layout, JobLayout::DeviceSettings);
    EXPECT_EQ(saved.job->block[1], kBaudCodes[kLastRate]);
    EXPECT_EQ(saved.job->block[2], 5);  // the range's first ID, not the one written
    EXPECT_EQ(saved.job->files.size(), 2u);

    // After a per-channel write, a new job holds the per-channel block, and 分路设置 shows it.
    Command(ID_CLOSE_JOB);
    ChannelPositionsSet channels{};
    channels[0].input = 2;
    const ConfigBlock perChannel = ChannelSettingsBlock(kLastRate, 9, channels);
    written.reset();
    ASSERT_TRUE(main.Controller().WriteSettings(
        ui::SettingsLayout::Channels, perChannel, false,
        [&](const ui::Exchanged<ConfigWriteResult>& end) { written = end.value; }));
    ASSERT_TRUE(DispatchUntil([&] { return written.has_value(); }));
    ASSERT_TRUE(written->Applied());
    jobFile = folder.Path() / "channels.job";
    {
        auto watch = answerNewJob();
        Command(ID_NEW_JOB);
    }
    EXPECT_EQ(settingsTold, L"设置：最近一次“分路设置”写入的分路设置");
    const ParsedJob channelJob = ReadJobFile(jobFile);
    ASSERT_TRUE(channelJob.job) << channelJob.error;
    EXPECT_EQ(channelJob.job->layout, JobLayout::Channels);
    EXPECT_EQ(BlockWithDeviceId(channelJob.job->block, 9), BlockWithDeviceId(perChannel, 9));
    Command(ID_DEVICE_SET);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"作业使用分路设置，请在“分路设置”中查看"});
    bool channelListLocked = false;
    {
        ModalWatch watch([&](HWND dialog) {
            channelListLocked = !IsWindowEnabled(GetDlgItem(dialog, IDC_CHANNEL_RATE));
        });
        Command(ID_CHANNEL_SET);
        EXPECT_EQ(watch.Seen(), 1);
    }
    EXPECT_TRUE(channelListLocked);
}

TEST_F(JobWindowTest, AJobsDownloadGivesEachModuleItsOwnIdAndRecordsIt) {
    const std::string port = ModulePort();
    if (port.empty()) GTEST_SKIP() << "no virtual module (PELLRUN_MODULE_PORT)";
    CMainDlg& main = OpenWithChoosers();
    const ProductionJob job = WriteJob();
    Command(ID_OPEN_JOB);
    ASSERT_TRUE(main.Job().IsOpen()) << Utf8(messages.front());
    Connect({Wide(port)});
    ASSERT_TRUE(main.Model().Connected());
    EXPECT_EQ(Status(), Wide("已连接上 " + port + " 115200　作业：门铃 A　下一个设备ID：5"));

    // The job's verification is shown and cannot be changed; the same module twice, as the
    // next one: asked first whether to write it again (confirmed), it takes the next ID.
    std::vector<std::wstring> prompts;
    bool verifyHeld = false;
    ModalWatch watch(
        [&](HWND prompt) {
            prompts.push_back(WindowText(prompt));
            if (prompts.back() == L"录音下载") {
                verifyHeld = IsDlgButtonChecked(prompt, IDC_VERIFY_QUICK) == BST_CHECKED &&
                             !IsWindowEnabled(GetDlgItem(prompt, IDC_VERIFY_FULL));
                PostMessageW(prompt, WM_COMMAND, IDC_FULL_SPEED, 0);
            } else {
                const bool first = prompts.size() == 2;
                PostMessageW(prompt, WM_COMMAND, first ? IDC_DONE_CONTINUE : IDC_DONE_FINISH, 0);
            }
        },
        ModalWatch::Closing::ByInspect);
    Command(ID_DOWNLOAD);
    ASSERT_TRUE(main.DownloadStation().WorkerExists()) << Utf8(messages.front());
    ASSERT_TRUE(DispatchUntil([&] { return !main.DownloadStation().WorkerExists(); }, 90000));
    EXPECT_EQ(messages, std::vector<std::wstring>{Wide(ui::TextOf(ui::Text::RewriteHeldModule))});
    EXPECT_EQ(prompts, (std::vector<std::wstring>{L"录音下载", L"下载完成", L"下载完成"}));
    EXPECT_TRUE(verifyHeld);
    EXPECT_TRUE(Status().ends_with(L"下一个设备ID：7")) << Utf8(Status());

    EXPECT_EQ(ModuleBlock(), BlockWithDeviceId(job.block, 6));
    const std::vector<RecordRow> rows = RecordRows();
    std::vector<int> ids;
    for (const RecordRow& row : rows) {
        if (row.job != "门铃 A") continue;
        EXPECT_EQ(row.outcome, RecordOutcome::Done);
        EXPECT_EQ(row.jobSha256.size(), 64u);
        ids.push_back(row.deviceId.value_or(0));
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{5, 6}));
}

TEST_F(JobWindowTest, MultiPortDownloadRunsTheJobAndNoTwoModulesShareAnId) {
    const char* second = std::getenv("PELLRUN_SECOND_MODULE_PORT");
    const std::string first = ModulePort();
    if (first.empty() || second == nullptr)
        GTEST_SKIP() << "no two virtual modules (PELLRUN_MODULE_PORT, PELLRUN_SECOND_MODULE_PORT)";
    // Hands-free leaves a module alone that already holds the folder.
    WriteRecording(L"b.wav", 300, true);
    CMainDlg& main = OpenWithChoosers();
    const ProductionJob job = WriteJob();
    Command(ID_OPEN_JOB);
    ASSERT_TRUE(main.Job().IsOpen()) << Utf8(messages.front());

    auto factory = std::make_unique<CFactoryDlg>(main.FactoryContext());
    ASSERT_NE(factory->Create(main.Handle()), nullptr);
    SendMessageW(factory->Handle(), WM_COMMAND, IDC_FACTORY_ADD, 0);
    ASSERT_EQ(factory->RowCount(), 2);
    SetWindowTextW(factory->Row(0).port, Wide(first).c_str());
    SetWindowTextW(factory->Row(1).port, Wide(second).c_str());
    SendMessageW(factory->Handle(), WM_COMMAND, IDC_FACTORY_START, 0);
    ASSERT_TRUE(factory->Running()) << Utf8(messages.front());
    ASSERT_TRUE(DispatchUntil(
        [&] {
            return factory->Model().Socket(0).modulesDone == 1 &&
                   factory->Model().Socket(1).modulesDone == 1;
        },
        60000));
    SendMessageW(factory->Handle(), WM_COMMAND, IDC_FACTORY_STOP, 0);
    ASSERT_TRUE(DispatchUntil([&] { return !factory->Running(); }));
    factory.reset();
    EXPECT_TRUE(messages.empty()) << Utf8(messages.front());

    std::vector<int> ids;
    int firstPortId = 0;
    for (const RecordRow& row : RecordRows()) {
        EXPECT_EQ(row.job, "门铃 A");
        EXPECT_EQ(row.verifyAsked, "quick");
        if (row.outcome != RecordOutcome::Done) continue;
        ids.push_back(row.deviceId.value_or(0));
        if (row.port.ends_with(first)) firstPortId = row.deviceId.value_or(0);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{5, 6}));
    EXPECT_TRUE(Status().ends_with(L"下一个设备ID：7")) << Utf8(Status());
    // The module holds the job's settings with the ID the record gives it.
    Connect({Wide(first)});
    EXPECT_EQ(ModuleBlock(), BlockWithDeviceId(job.block, firstPortId));
}

TEST_F(JobWindowTest, AFolderChangedAfterOpeningRunsNothing) {
    const std::string port = ModulePort();
    if (port.empty()) GTEST_SKIP() << "no virtual module (PELLRUN_MODULE_PORT)";
    CMainDlg& main = OpenWithChoosers();
    WriteJob();
    Command(ID_OPEN_JOB);
    ASSERT_TRUE(main.Job().IsOpen());
    Connect({Wide(port)});
    WriteRecording(L"c.wav", 100);
    ModalWatch watch([](HWND) {});
    Command(ID_DOWNLOAD);
    EXPECT_EQ(watch.Seen(), 0);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"作业的录音文件夹已改变：c.wav 新增"});
    EXPECT_FALSE(main.DownloadStation().WorkerExists());
}

}  // namespace
}  // namespace pellrun::win32::testing
