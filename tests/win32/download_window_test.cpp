// A download through the window against the virtual module: 录音下载's mode prompt, the worker's
// progress in the list, the completion prompt and the counter.
#include <fstream>

#ifdef PELLRUN_HAS_RECORD
#include "core/record/production_record.h"
#include "core/record/record_settings.h"
#endif
#include "tests/support/wav_fixture.h"
#include "tests/win32/device_fixture.h"
#include "win32/download_dlgs.h"

namespace pellrun::win32::testing {
namespace {

class DownloadWindowTest : public DeviceCommandsTest {
  protected:
    // A folder of two short recordings, one with a Chinese name, listed in the window.
    void ListRecordings() {
        recordings = folder.Path() / std::filesystem::path(L"录音");
        std::filesystem::create_directory(recordings);
        for (const auto& [name, samples] : {std::pair{std::wstring(L"欢迎光临.wav"), 3000},
                                            std::pair{std::wstring(L"b.wav"), 1500}}) {
            pellrun::testing::WavLayout wav;
            wav.audio.assign(static_cast<size_t>(samples), 0x80);
            const std::vector<std::uint8_t> bytes = pellrun::testing::WavBytes(wav);
            std::ofstream(recordings / std::filesystem::path(name), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        window->SetFolderChooser(
            [this](HWND, const std::filesystem::path&) { return std::optional(recordings); });
        Command(ID_OPEN_FOLDER);
    }
    std::wstring Cell(int row, int column) const {
        wchar_t text[64] = {};
        ListView_GetItemText(window->List().Handle(), row, column, text, 64);
        return text;
    }

    std::filesystem::path recordings;
};

TEST_F(DownloadWindowTest, WithoutAConnectionNothingStarts) {
    CMainDlg& main = Open();
    ListRecordings();
    ModalWatch watch([](HWND) {});
    Command(ID_DOWNLOAD);
    EXPECT_EQ(watch.Seen(), 0);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"请先进行设备连接"});
    EXPECT_FALSE(main.DownloadStation().WorkerExists());
}

TEST_F(DownloadWindowTest, DownloadsTheFolderToTheModuleAndCountsIt) {
    const std::string port = ModulePort();
    if (port.empty()) GTEST_SKIP() << "no virtual module (PELLRUN_MODULE_PORT)";
    CMainDlg& main = Open();
    ListRecordings();
    Connect({Wide(port)});
    ASSERT_TRUE(main.Model().Connected());
    // Who, which batch and the module's scanned serial go into its record row.
    ASSERT_TRUE(main.BenchEntry().Model().SetEntry({"王工", "B-7", 500}));
    for (wchar_t key : std::wstring(L"SN-0042"))
        SendMessageW(Control(IDC_BENCH_SERIAL), WM_CHAR, key, 0);
    SendMessageW(Control(IDC_BENCH_SERIAL), WM_KEYDOWN, VK_RETURN, 0);

    // Esc in the mode prompt starts nothing.
    {
        ModalWatch watch([](HWND) {});
        Command(ID_DOWNLOAD);
        EXPECT_EQ(watch.Seen(), 1);
        EXPECT_FALSE(main.DownloadStation().WorkerExists());
    }

    std::vector<std::wstring> prompts;
    std::wstring headline;
    bool fullVerifyChosen = false;
    ModalWatch watch(
        [&](HWND prompt) {
            prompts.push_back(WindowText(prompt));
            if (prompts.back() == L"录音下载") {
                fullVerifyChosen = IsDlgButtonChecked(prompt, IDC_VERIFY_FULL) == BST_CHECKED;
                PostMessageW(prompt, WM_COMMAND, IDC_FULL_SPEED, 0);
            } else {
                headline = WindowText(GetDlgItem(prompt, IDC_DONE_HEADLINE));
                PostMessageW(prompt, WM_COMMAND, IDC_DONE_FINISH, 0);
            }
        },
        ModalWatch::Closing::ByInspect);
    Command(ID_DOWNLOAD);
    ASSERT_TRUE(main.DownloadStation().WorkerExists());
    // 打开 is refused while the worker runs.
    Command(ID_OPEN_FOLDER);
    ASSERT_TRUE(DispatchUntil([&] { return !main.DownloadStation().WorkerExists(); }, 60000));

    EXPECT_EQ(prompts, (std::vector<std::wstring>{L"录音下载", L"下载完成"}));
    EXPECT_TRUE(fullVerifyChosen);
    EXPECT_EQ(headline, L"恭喜你，下载完成!");
    EXPECT_EQ(messages, std::vector<std::wstring>{L"正在下载，请先停止下载"});
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(Cell(row, 2), L"100%") << row;
    EXPECT_EQ(Cell(0, 0), L"b.wav");
    EXPECT_EQ(WindowText(Control(IDC_COUNTER)), L"已下载完成次数：1");
    EXPECT_EQ(WindowText(Control(IDC_HANDSHAKE)), L"");
    EXPECT_TRUE(main.Model().Connected());

#ifdef PELLRUN_HAS_RECORD
    // The module's row is in records.db beside settings.ini, as the CLI finds it.
    auto opened = ProductionRecord::Open(ResolveRecordTarget({}, SettingsPath()));
    ASSERT_NE(opened.record, nullptr) << opened.error;
    std::vector<RecordRow> rows;
    std::string error;
    ASSERT_TRUE(opened.record->List({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, RecordOutcome::Done);
    EXPECT_EQ(rows[0].port, ModulePort());  // "COM5", as the operator knows the port
    EXPECT_EQ(rows[0].recordings, 2);
    EXPECT_TRUE(rows[0].folder.ends_with(Utf8(L"\\录音"))) << rows[0].folder;  // UTF-8
    EXPECT_EQ(rows[0].operatorName, "王工");
    EXPECT_EQ(rows[0].batch, "B-7");
    EXPECT_EQ(rows[0].serial, "SN-0042");
    EXPECT_EQ(WindowText(Control(IDC_BENCH_SERIAL)), L"");  // taken by the module
    EXPECT_TRUE(DispatchUntil([&] {
        return WindowText(Control(IDC_BENCH_STATUS)) == L"操作员：王工　批次：B-7　本批 1 / 500";
    })) << WindowText(Control(IDC_BENCH_STATUS));
#endif
}

}  // namespace
}  // namespace pellrun::win32::testing
