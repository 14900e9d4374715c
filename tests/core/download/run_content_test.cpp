// The content of a run: read once, written from memory whatever the folder does afterwards, and
// told apart from the folder as soon as a byte, a file or a name has changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/download/flash_image.h"
#include "core/download/run_content.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

std::vector<std::uint8_t> Wav(std::size_t bytes, std::uint8_t seed) {
    testing::WavLayout wav;
    wav.audio = testing::PatternAudio(bytes, seed);
    return testing::WavBytes(wav);
}

class RunContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_.Write("a.wav", Wav(5000, 1));
        folder_.Write("b.wav", Wav(300, 2));
    }
    std::filesystem::path At(const char* name) const { return folder_.Path() / name; }

    testing::TempFolder folder_;
};

TEST_F(RunContentTest, TheImageIsTheContentAsReadWhateverTheFilesBecome) {
    const RunContent content = ReadRunContent(ScanFolder(folder_.Path()));
    const FlashImage before = BuildFlashImage(*content);
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(before.bytes, BuildFlashImage(PlanLayout(ScanFolder(folder_.Path()))).bytes);
    folder_.Write("a.wav", Wav(5000, 9));
    std::filesystem::remove(At("b.wav"));
    const FlashImage after = BuildFlashImage(*content);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST_F(RunContentTest, AChangedFolderIsTold) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool changed;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"the same bytes written again", [&] { folder_.Write("a.wav", Wav(5000, 1)); }, false},
        {"one audio byte", [&] { folder_.Write("a.wav", Wav(5000, 3)); }, true},
        {"a longer recording", [&] { folder_.Write("b.wav", Wav(301, 2)); }, true},
        {"a file added", [&] { folder_.Write("c.wav", Wav(10, 4)); }, true},
        {"a file removed", [&] { std::filesystem::remove(At("b.wav")); }, true},
        {"a file renamed", [&] { std::filesystem::rename(At("b.wav"), At("c.wav")); }, true},
        {"a file no longer a recording",
         [&] {
             folder_.Write("b.wav", {1, 2, 3});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::filesystem::remove(At("c.wav"));
        const RunContent content = ReadRunContent(ScanFolder(folder_.Path()));
        c.change();
        EXPECT_EQ(FolderChanged(*content, folder_.Path()), c.changed);
    }
}

}  // namespace
}  // namespace pellrun
