// 转换格式 (template 163) over the convert model: files added from any folder, the run with its
// bar and a line per file, and 转换格式… in the main window with its choosers (where they open,
// the recording folder refused, the converted folder listed afterwards).
#include <cmath>
#include <fstream>

#include "core/download/recording_reader.h"
#include "tests/support/wav_fixture.h"
#include "tests/win32/device_fixture.h"
#include "win32/convert_dlg.h"

namespace pellrun::win32::testing {
namespace {

namespace fs = std::filesystem;

// Half a second of a tone, 44.1 kHz stereo 16-bit: a format the module does not play.
void WriteStereo(const fs::path& path) {
    pellrun::testing::WavLayout wav;
    wav.channels = 2;
    wav.sampleRate = 44100;
    wav.bitsPerSample = 16;
    for (int i = 0; i < 22050 * 2; ++i) {
        const auto sample = static_cast<std::int16_t>(8000 * std::sin(i / 9.0));
        wav.audio.push_back(static_cast<std::uint8_t>(sample));
        wav.audio.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
    const std::vector<std::uint8_t> bytes = pellrun::testing::WavBytes(wav);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// An 11025 Hz 8-bit file, which the module plays as it is.
void WriteAccepted(const fs::path& path) {
    pellrun::testing::WavLayout wav;
    wav.audio.assign(2000, 0x70);
    const std::vector<std::uint8_t> bytes = pellrun::testing::WavBytes(wav);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Closes the modal 转换格式 once its 关闭 may be used again, i.e. once the run has ended.
void CALLBACK CloseWhenFinished(HWND dialog, UINT, UINT_PTR timer, DWORD) {
    if (!IsWindowEnabled(GetDlgItem(dialog, IDC_CONVERT_CLOSE))) return;
    KillTimer(dialog, timer);
    PostMessageW(dialog, WM_COMMAND, IDC_CONVERT_CLOSE, 0);
}

class ConvertDialogTest : public DialogTest<CConvertDlg> {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        for (const fs::path& made : {recordings, elsewhere, output})
            fs::create_directory(made);
    }
    ConvertChoosers Choosers() {
        return {[this](HWND, const fs::path& start) {
                    folderStarts.push_back(start);
                    return chosenFolder;
                },
                [this](HWND, const fs::path& start) {
                    fileStarts.push_back(start);
                    return chosenFiles;
                }};
    }
    std::wstring Text(int id) const { return WindowText(Item(id)); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }

    const fs::path recordings = folder.Path() / fs::path(L"录音");
    const fs::path elsewhere = folder.Path() / fs::path(L"别处");
    const fs::path output = folder.Path() / fs::path(L"转换后");
    std::optional<fs::path> chosenFolder;
    std::vector<fs::path> chosenFiles;
    std::vector<fs::path> folderStarts, fileStarts;
};

TEST_F(ConvertDialogTest, FilesFromAnotherFolderAreAddedConvertedAndListedLinePerFile) {
    Open();
    const fs::path stereo = elsewhere / fs::path(L"外来.wav");
    WriteStereo(stereo);
    std::ofstream(elsewhere / "notes.txt") << "not audio\n";
    Show(std::make_unique<CConvertDlg>(
        std::vector<fs::path>{}, output, recordings,
        [this](std::function<void()> event) { window->PostEvent(std::move(event)); }, Choosers()));
    EXPECT_EQ(WindowText(dialog->Handle()), L"转换格式");
    EXPECT_EQ(Text(IDC_CONVERT_TARGET), L"转换到：" + output.wstring());
    EXPECT_EQ(Entries(IDC_CONVERT_FORMAT).size(), std::size(ui::kConvertFormats));
    EXPECT_FALSE(Enabled(IDC_CONVERT_START));  // nothing to convert yet

    chosenFiles = {stereo, elsewhere / "notes.txt", output / "x.wav"};
    Press(IDC_CONVERT_ADD);
    chosenFiles = {stereo};
    Press(IDC_CONVERT_ADD);  // the same file again: listed once
    EXPECT_EQ(fileStarts, (std::vector<fs::path>{recordings, elsewhere}));
    EXPECT_EQ(Text(IDC_CONVERT_RESULTS),
              stereo.wstring() + L"\r\n" + (elsewhere / "notes.txt").wstring());
    EXPECT_EQ(Text(IDC_CONVERT_CURRENT), L"共 2 个文件");
    ASSERT_TRUE(Enabled(IDC_CONVERT_START));

    Choose(IDC_CONVERT_FORMAT, 2);  // 11025 Hz 16 位
    Press(IDC_CONVERT_START);
    EXPECT_FALSE(Enabled(IDC_CONVERT_ADD));
    EXPECT_FALSE(Enabled(IDC_CONVERT_CLOSE));
    Press(IDCANCEL);  // Esc while it runs: ignored
    EXPECT_FALSE(dialog->Ended());
    ASSERT_TRUE(DispatchUntil([&] { return dialog->Model().Finished(); }));

    EXPECT_EQ(SendMessageW(Item(IDC_CONVERT_PROGRESS), PBM_GETPOS, 0, 0), 1000);
    EXPECT_EQ(Text(IDC_CONVERT_CURRENT), L"完成：1 个文件可以下载，1 个没有转换");
    const std::wstring lines = Text(IDC_CONVERT_RESULTS);
    EXPECT_EQ(lines.substr(0, lines.find(L"\r\n")),
              L"外来.wav → 外来.wav：11025 Hz 16 位，0.50 秒");
    EXPECT_NE(lines.find(L"notes.txt：不能转换（"), std::wstring::npos) << Utf8(lines);
    const Recording converted =
        OpenRecording(output / fs::path(L"外来.wav"), [](const std::string&) {});
    EXPECT_EQ(converted.formatCode, kFormat11k16Bit);
    EXPECT_TRUE(Enabled(IDC_CONVERT_CLOSE));
    Press(IDC_CONVERT_CLOSE);
    EXPECT_TRUE(dialog->Ended());
}

// 转换格式… from the window: its output chooser opens beside the recording folder the first
// time and in the last output folder after; the recording folder itself is refused; the
// converted folder is listed afterwards, every row ready to download.
TEST_F(ConvertDialogTest, TheWindowConvertsItsRowsAndListsTheConvertedFolder) {
    WriteAccepted(recordings / "a-welcome.wav");
    WriteStereo(recordings / "b-studio.wav");
    CMainDlg& main = Open();
    main.SetFolderChooser(
        [this](HWND, const std::filesystem::path&) { return std::optional(recordings); });
    main.SetConvertChoosers(Choosers());
    Command(ID_OPEN_FOLDER);

    chosenFolder = recordings;
    Command(ID_CONVERT);
    EXPECT_EQ(messages, std::vector<std::wstring>{Wide(ui::kConvertSameFolderText)});

    chosenFolder = output;
    {
        ModalWatch watch(
            [](HWND converting) {
                PostMessageW(converting, WM_COMMAND, IDC_CONVERT_START, 0);
                SetTimer(converting, 1, 20, CloseWhenFinished);
            },
            ModalWatch::Closing::ByInspect);
        Command(ID_CONVERT);
        EXPECT_EQ(watch.Seen(), 1);
    }
    EXPECT_EQ(main.RecordingFolder(), output);
    const std::vector<ListedFile>& listed = main.Model().ListedFiles();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].name, "b-studio.wav");
    EXPECT_EQ(OpenRecording(listed[1].path, [](const std::string&) {}).formatCode, kFormat22k16Bit);
    EXPECT_EQ(messages.size(), 1u);  // no number moved: nothing more to say

    chosenFolder = std::nullopt;  // cancelled
    Command(ID_CONVERT);
    ASSERT_EQ(folderStarts.size(), 3u);
    EXPECT_EQ(folderStarts[0], folder.Path());  // beside the recording folder
    EXPECT_EQ(folderStarts[2], output);         // where the last conversion went
}

}  // namespace
}  // namespace pellrun::win32::testing
