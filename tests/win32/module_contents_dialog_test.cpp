// 模块内容 (template 162) over the module contents model: refused without a connection; against
// the virtual module, the table of a folder downloaded through the window, a recording played on
// the module, the module compared with that folder and exported into another.
#include <fstream>

#include "tests/support/wav_fixture.h"
#include "tests/win32/device_fixture.h"
#include "win32/module_contents_dlg.h"

namespace pellrun::win32::testing {
namespace {

class ModuleContentsDialogTest : public DialogTest<CModuleContentsDlg> {
  protected:
    // Two recordings downloaded to the module through the window, full speed, 结束下载.
    std::filesystem::path Download() {
        const std::filesystem::path recordings = folder.Path() / std::filesystem::path(L"内容");
        std::filesystem::create_directory(recordings);
        for (const auto& [name, samples] :
             {std::pair{L"a.wav", 1200}, std::pair{L"门铃.wav", 800}}) {
            pellrun::testing::WavLayout wav;
            wav.audio.assign(static_cast<size_t>(samples), 0x70);
            const std::vector<std::uint8_t> bytes = pellrun::testing::WavBytes(wav);
            std::ofstream(recordings / std::filesystem::path(name), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        window->SetFolderChooser(
            [recordings](HWND, const std::filesystem::path&) { return std::optional(recordings); });
        Command(ID_OPEN_FOLDER);
        ModalWatch watch(
            [](HWND prompt) {
                const bool mode = GetDlgItem(prompt, IDC_FULL_SPEED) != nullptr;
                PostMessageW(prompt, WM_COMMAND, mode ? IDC_FULL_SPEED : IDC_DONE_FINISH, 0);
            },
            ModalWatch::Closing::ByInspect);
        Command(ID_DOWNLOAD);
        EXPECT_TRUE(DispatchUntil([&] { return !window->DownloadStation().WorkerExists(); }));
        return recordings;
    }
    // The folder chooser gives `chosen` at each asking and keeps where it was to open.
    CModuleContentsDlg& OpenDialog(const std::filesystem::path& recordingFolder) {
        Show(std::make_unique<CModuleContentsDlg>(
            window->Controller(), 1,
            [this](HWND, const std::filesystem::path& start) {
                starts.push_back(start);
                return std::optional(chosen);
            },
            recordingFolder, SettingsPath(), &window->SoundPlayer()));
        EXPECT_TRUE(DispatchUntil([&] { return !dialog->Busy(); }));
        return *dialog;
    }
    // Every shown cell is drawn whole: its text is narrower than its column.
    void ExpectCellsFitTheirColumns(size_t rows) const {
        HWND list = Item(IDC_CONTENTS_LIST);
        for (int column = 0; column < ui::kColumnCount; ++column) {
            const int width = ListView_GetColumnWidth(list, column);
            if (width == 0) continue;
            for (int row = 0; row < static_cast<int>(rows); ++row)
                EXPECT_LT(ListView_GetStringWidth(list, Cell(row, column).c_str()), width)
                    << Utf8(Cell(row, column)) << " in column " << column;
        }
    }
    std::wstring Cell(int row, int column) const {
        wchar_t text[128] = {};
        ListView_GetItemText(Item(IDC_CONTENTS_LIST), row, column, text, 128);
        return text;
    }
    void Press(int id) {
        SendMessageW(dialog->Handle(), WM_COMMAND, id, 0);
        EXPECT_TRUE(DispatchUntil([&] { return !dialog->Busy(); }));
    }

    std::filesystem::path chosen;
    std::vector<std::filesystem::path> starts;
};

TEST_F(ModuleContentsDialogTest, WithoutAConnectionTheCommandOpensNothing) {
    Open();
    ModalWatch watch([](HWND) {});
    Command(ID_MODULE_CONTENTS);
    EXPECT_EQ(watch.Seen(), 0);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"请先进行设备连接"});
}

TEST_F(ModuleContentsDialogTest, ShowsTheModulesTablePlaysARecordingAndComparesTheFolder) {
    CMainDlg* main = OpenOnModule();
    if (main == nullptr) GTEST_SKIP() << kNoModule;
    ASSERT_TRUE(main->Model().Connected());
    const std::filesystem::path recordings = Download();
    ASSERT_TRUE(messages.empty()) << Utf8(messages.front());

    CModuleContentsDlg& contents = OpenDialog(recordings);
    EXPECT_EQ(WindowText(contents.Handle()), L"模块内容");
    const std::vector<ui::ContentsRow>& rows = contents.Model().Rows();
    ASSERT_EQ(rows.size(), 2u) << Utf8(WindowText(Item(IDC_CONTENTS_STATUS)));
    ASSERT_EQ(ListView_GetItemCount(Item(IDC_CONTENTS_LIST)), 2);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < ui::kColumnCount; ++column)
            EXPECT_EQ(Cell(row, column),
                      Wide(rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)]))
                << row << "," << column;
    EXPECT_EQ(WindowText(Item(IDC_CONTENTS_STATUS)), Wide(contents.Model().Status()));
    ExpectCellsFitTheirColumns(rows.size());
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_CONTENTS_PLAY)));  // nothing selected

    ListView_SetItemState(Item(IDC_CONTENTS_LIST), 1, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_TRUE(IsWindowEnabled(Item(IDC_CONTENTS_PLAY)));
    Press(IDC_CONTENTS_PLAY);
    EXPECT_FALSE(contents.Model().Status().empty());
    EXPECT_EQ(WindowText(Item(IDC_CONTENTS_STATUS)), Wide(contents.Model().Status()));

    // 试听 reads the recording and plays it on the PC (ALSA's null device under wine) to its end.
    ASSERT_TRUE(IsWindowEnabled(Item(IDC_CONTENTS_PREVIEW)));
    Press(IDC_CONTENTS_PREVIEW);
    EXPECT_EQ(contents.Model().Status(), "正在试听第 2 段");
    EXPECT_TRUE(DispatchUntil([&] { return contents.Model().Status() == "试听结束"; }))
        << contents.Model().Status();
    EXPECT_EQ(WindowText(Item(IDC_CONTENTS_STATUS)), L"试听结束");

    chosen = recordings;
    Press(IDC_CONTENTS_COMPARE);
    EXPECT_EQ(starts.back(), recordings);  // the comparison starts in the recording folder
    EXPECT_TRUE(contents.Model().ComparedShown());
    EXPECT_GT(ListView_GetColumnWidth(Item(IDC_CONTENTS_LIST), ui::kCompared), 0);
    EXPECT_EQ(Cell(0, ui::kCompared), Wide(rows[0].cells[ui::kCompared]));
    EXPECT_FALSE(rows[0].cells[ui::kCompared].empty());
    ExpectCellsFitTheirColumns(rows.size());
    EXPECT_LE(messages.size(), 1u);

    // 导出… writes each recording as a WAV file into the chosen folder.
    chosen = folder.Path() / "exported";
    std::filesystem::create_directory(chosen);
    Press(IDC_CONTENTS_EXPORT);
    EXPECT_EQ(WindowText(Item(IDC_CONTENTS_STATUS)), Wide(contents.Model().Status()));
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(chosen))
        written += entry.path().extension() == ".wav" && entry.file_size() > 44 ? 1 : 0;
    EXPECT_EQ(written, 2) << Utf8(WindowText(Item(IDC_CONTENTS_STATUS)));
    EXPECT_EQ(starts.back(), std::filesystem::path());  // no export before: the browser as it comes

    // The next export, in this run or the next, starts where the last one went.
    Press(IDC_CONTENTS_EXPORT);
    EXPECT_EQ(starts.back(), chosen);
}

}  // namespace
}  // namespace pellrun::win32::testing
