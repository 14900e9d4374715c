// pellrun-cli convert: its report and exit codes, and a converted folder downloaded end to end
// into the virtual module.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/download/file_table.h"
#include "core/download/folder_listing.h"
#include "sim/virtual_module.h"
#include "tests/core/audio/audio_fixture.h"
#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

namespace fs = std::filesystem;
using testing::RunProcess;
using testing::Sox;

// Built from the source directory, so the samples are found whatever folder the tests are run
// from.
const fs::path kSamples = fs::path(PELLRUN_SOURCE_DIR) / "samples";

// Keeps sources and results in separate temporary folders, so listing the output never picks up a
// source file.
class ConvertCliTest : public ::testing::Test {
  protected:
    fs::path In(const std::string& name) const { return in_.Path() / name; }
    // A subfolder that the fixture does not create: the program has to make it, and its absence
    // later proves that nothing was written.
    fs::path Out() const { return out_.Path() / "ready"; }

    // Lets sox synthesise a source file, so the tests need no recordings of their own for each
    // format. The format options must stand before the file name and the effects after it, as sox
    // reads its arguments in that order.
    void MakeSource(const std::string& name, std::vector<std::string> format,
                    const std::string& seconds) {
        std::vector<std::string> args = {"-n"};
        args.insert(args.end(), format.begin(), format.end());
        args.insert(args.end(), {In(name).string(), "synth", seconds, "sine", "300", "sine", "2000",
                                 "gain", "-6"});
        ASSERT_TRUE(Sox(args));
    }

    // Converts into Out(). extra holds the sources and may hold options such as --format, but not
    // -o, which is added here.
    testing::ProcessResult Convert(std::vector<std::string> extra) {
        std::vector<std::string> args = {PELLRUN_CLI, "convert"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-o", Out().string()});
        return RunProcess(args);
    }

    testing::TempFolder in_, out_;
};

TEST_F(ConvertCliTest, ReportsEachSourceAndExitsThreeForUnreadableOnes) {
    MakeSource("studio.wav", {"-r", "44100", "-c", "2", "-b", "16"}, "1.5");
    // Already in a format the module takes, so it is expected to be copied unchanged rather than
    // converted.
    fs::copy_file(kSamples / "04-thanks-11k-adpcm.wav", In("thanks.wav"));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program reads it.
    std::ofstream(In("notes.txt")) << "not audio\n";

    const auto all =
        Convert({In("studio.wav").string(), In("thanks.wav").string(), In("notes.txt").string()});
    // One unreadable source is enough for exit 3, yet the other two are still converted and
    // reported on stdout; the refusal goes to stderr.
    EXPECT_EQ(all.exitCode, 3) << all.err;
    EXPECT_NE(all.out.find(
                  "studio.wav：WAV 16 位 PCM，44100 Hz 立体声 → studio.wav（22050/16，1.50 秒）\n"),
              std::string::npos)
        << all.out;
    EXPECT_NE(
        all.out.find("thanks.wav：WAV IMA ADPCM，11025 Hz 单声道 → 原样复制为 thanks.wav（adpcm，"),
        std::string::npos)
        << all.out;
    EXPECT_NE(all.err.find("notes.txt：不能转换：无法解码（"), std::string::npos) << all.err;
    EXPECT_TRUE(fs::exists(Out() / "studio.wav"));
    EXPECT_FALSE(fs::exists(Out() / "notes.wav"));

    // Writes studio.wav into the same folder a second time: the earlier result is replaced, and
    // the name does not change.
    const auto readable = Convert({In("studio.wav").string(), "--format", "11025/8"});
    EXPECT_EQ(readable.exitCode, 0) << readable.err;
    EXPECT_NE(readable.out.find("→ studio.wav（11025/8，1.50 秒）"), std::string::npos)
        << readable.out;

    EXPECT_EQ(Convert({In("studio.wav").string(), "--format", "44100/16"}).exitCode, 2);  // usage
}

// A source's name is shown, not obeyed: its control characters cannot clear or move the terminal.
TEST_F(ConvertCliTest, ASourcesNameCannotDriveTheTerminal) {
    const std::string name = "a\x1b[2Jb.wav";
    MakeSource(name, {"-r", "11025", "-c", "1", "-b", "8"}, "0.1");
    std::ofstream(In("c\rd.txt")) << "not audio\n";

    const auto result = Convert({In(name).string(), In("c\rd.txt").string()});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.out.find("a\\x1B[2Jb.wav："), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("c\\x0Dd.txt：不能转换："), std::string::npos) << result.err;
    EXPECT_EQ((result.out + result.err).find_first_of("\x1b\r"), std::string::npos);
    EXPECT_TRUE(fs::exists(Out() / name));  // the file itself keeps its name
}

// voice.wav, voice.ogg and voice.flac: three recordings, each with its own audio, in the order the
// sources had; a damaged source is refused with the decoder's reason; two sources of one name
// from two folders write nothing and are named.
TEST_F(ConvertCliTest, NoSourceIsDroppedAndBrokenOnesAreRefused) {
    // The three lengths differ, so a mix-up of names and audio would show in the sample counts
    // checked below.
    MakeSource("voice.flac", {"-r", "44100", "-c", "2"}, "0.3");
    MakeSource("voice.ogg", {"-r", "44100", "-c", "2"}, "0.5");
    MakeSource("voice.wav", {"-r", "44100", "-c", "2", "-b", "16"}, "0.7");
    const auto three =
        Convert({In("voice.flac").string(), In("voice.ogg").string(), In("voice.wav").string()});
    ASSERT_EQ(three.exitCode, 0) << three.err;
    EXPECT_EQ(three.err, "");
    const std::vector<ListedFile> listed = ScanFolder(Out());
    // All three would become voice.wav. The source that already has that name keeps it, and the
    // others keep their old extension in front of .wav.
    const char* const names[] = {"voice.flac.wav", "voice.ogg.wav", "voice.wav"};
    const double seconds[] = {0.3, 0.5, 0.7};
    ASSERT_EQ(listed.size(), 3u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, names[i]);
        EXPECT_NE(three.out.find(std::string("→ ") + names[i] + "（22050/16，"), std::string::npos)
            << three.out;
        // Length in seconds from the sample count at 22050 Hz: 0.3 s is 6615 samples. The
        // tolerance of 1 ms allows about 22 samples for resampling.
        EXPECT_NEAR(double(testing::Samples(listed[i].path).size()) / 22050, seconds[i], 1e-3);
    }

    auto flac = testing::FileBytes(In("voice.flac"));
    // The first 200 bytes stay intact, so the file is still recognised as FLAC and fails while
    // decoding, which gives a different message from a file that is no audio at all.
    for (std::size_t i = 200; i < flac.size(); ++i)
        flac[i] ^= 0xFF;
    in_.Write("broken.flac", flac);
    const auto broken = Convert({In("broken.flac").string()});
    EXPECT_EQ(broken.exitCode, 3);
    EXPECT_EQ(broken.err,
              "broken.flac：不能转换：解码出错，文件可能已损坏或不完整（Error : flac decoder lost "
              "sync.）\n");
    // A source that fails part way must not leave a shortened recording behind.
    EXPECT_FALSE(fs::exists(Out() / "broken.wav"));

    fs::create_directory(In("again"));
    fs::copy_file(In("voice.wav"), In("again/voice.wav"));
    // Removes the earlier results, so the last check can show that a clash does not even create
    // the folder.
    fs::remove_all(Out());
    // Both sources are called voice.wav, so the extension cannot tell them apart; neither is
    // written, and the message names the other file's path.
    const auto clash = Convert({In("voice.wav").string(), In("again/voice.wav").string()});
    EXPECT_EQ(clash.exitCode, 3);
    EXPECT_EQ(clash.out, "");
    EXPECT_NE(clash.err.find("voice.wav：没有写入：与 " + In("again/voice.wav").string() +
                             " 转换后同名 voice.wav\n"),
              std::string::npos)
        << clash.err;
    EXPECT_FALSE(fs::exists(Out()));
}

// The whole road: foreign files converted, then downloaded; the module holds every converted
// recording's audio exactly, under the format code its header gives.
TEST_F(ConvertCliTest, ConvertedFolderDownloadsExactlyIntoTheModule) {
    // The sources differ in rate, channels, encoding and container, and the number in front of
    // each name fixes its place in the list, on which the expected codes below rely.
    MakeSource("01-cd.wav", {"-r", "44100", "-c", "2", "-b", "16"}, "0.7");
    MakeSource("02-float.wav", {"-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32"},
               "0.4");
    MakeSource("03-phone.wav", {"-r", "8000", "-c", "1", "-e", "mu-law"}, "0.5");
    MakeSource("04-studio.flac", {"-r", "32000", "-c", "1"}, "0.3");
    fs::copy_file(kSamples / "04-thanks-11k-adpcm.wav", In("05-thanks.wav"));
    std::vector<std::string> sources;
    // The iterator's order is unspecified, which does no harm: the converted names decide the
    // order in the module.
    for (const auto& entry : fs::directory_iterator(in_.Path()))
        sources.push_back(entry.path().string());
    const auto converted = Convert(sources);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    // Converts the phone recording a second time, as ADPCM, into a subfolder, since the result has
    // the same name as the one already in Out().
    const auto adpcm = RunProcess({PELLRUN_CLI, "convert", In("03-phone.wav").string(), "--format",
                                   "adpcm", "-o", (Out() / "adpcm").string()});
    ASSERT_EQ(adpcm.exitCode, 0) << adpcm.err;
    fs::rename(Out() / "adpcm" / "03-phone.wav", Out() / "06-phone-adpcm.wav");
    // Removes a folder only when it is empty, which it is after the rename, and leaves just the
    // six recordings in Out().
    fs::remove(Out() / "adpcm");

    auto module = testing::StartStrictModule();
    ASSERT_TRUE(module);
    const auto download = RunProcess(
        {PELLRUN_CLI, "download", "--port", module->PortPath(), "--modules", "1", Out().string()});
    // Waits until the module has taken in the last bytes; the flash is examined after this.
    testing::Settle(*module);
    ASSERT_EQ(download.exitCode, 0) << download.out << download.err;
    EXPECT_TRUE(module->Violations().empty());

    const std::vector<ListedFile> listed = ScanFolder(Out());
    ASSERT_EQ(listed.size(), 6u);
    // The second byte of the file table is the number of recordings.
    EXPECT_EQ(module->FlashAt(kFileTableAddress + 1, 1)[0], 6);
    // In listing order: 2 for the three 22050/16 results, 1 for the 8000 Hz phone recording, 3 for
    // the two ADPCM files.
    const int expectedCodes[] = {2, 2, 1, 2, 3, 3};
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].name);
        const testing::WavChunks wav = testing::ReadWavChunks(Out() / listed[i].name);
        const auto entry = module->FlashAt(EntryAddress(static_cast<int>(i)), 8);
        // Addresses are stored as three bytes, highest first: 00 1D 00 is 0x1D00.
        const std::uint32_t start = (entry[1] << 16) | (entry[2] << 8) | entry[3];
        const std::uint32_t end = (entry[4] << 16) | (entry[5] << 8) | entry[6];
        EXPECT_EQ(entry[0], expectedCodes[i]);
        const auto record = EntryRecord(expectedCodes[i], start, end);
        // Rebuilding the entry from its decoded parts also checks the eighth byte, which the lines
        // above do not look at.
        EXPECT_EQ(entry, std::vector<std::uint8_t>(record.begin(), record.end()));
        // The end address is one past the last byte, so the difference is the exact length. This
        // stops the test on a mismatch, before the audio is compared.
        ASSERT_EQ(end - start, wav.dataLength);
        // The module holds just the data chunk's bytes, without the WAV header.
        EXPECT_EQ(module->FlashAt(start, wav.dataLength), wav.data);
    }
}

}  // namespace
}  // namespace pellrun
