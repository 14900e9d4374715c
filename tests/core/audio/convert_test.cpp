#include "core/audio/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/audio/recording_writer.h"
#include "core/download/folder_listing.h"
#include "core/download/layout_plan.h"
#include "core/download/name_order.h"
#include "core/download/recording_reader.h"
#include "tests/core/audio/audio_fixture.h"
#include "tests/support/wav_fixture.h"

namespace pellrun::audio {
namespace {

namespace fs = std::filesystem;
using testing::Sox;

// Recordings the module accepts as they are. They belong to the source tree, so tests use them as
// sources or copy them, and never convert into this folder.
const fs::path kSamples = fs::path(PELLRUN_SOURCE_DIR) / "samples";

class ConvertTest : public ::testing::Test {
  protected:
    fs::path In(const std::string& name) const { return in_.Path() / name; }
    // Only a path: the fixture does not create the folder, which lets a test show that a refused
    // conversion wrote nothing at all.
    fs::path Out() const { return out_.Path() / "converted"; }

    // Converts a single source and returns its result. EXPECT does not stop the function, so at(0)
    // is used: with an empty list it throws, where plain indexing would be undefined.
    ConvertResult ConvertOne(const fs::path& source, ConvertOptions options = {}) {
        const auto results = ConvertRecordings({source}, Out(), options);
        EXPECT_EQ(results.size(), 1u);
        return results.at(0);
    }

    testing::TempFolder in_, out_;
};

struct SourceKind {
    const char* name;
    std::vector<std::string> soxFormat;  // sox's output options for the source
    double seconds;
    int sourceRate;
    int formatCode;  // asked for; kChooseFormat: the default choice
    int expectedCode;
    int maxLag;    // samples the reference may be shifted by (MP3 decoders differ in delay)
    double bound;  // relative RMS error against sox's own conversion
};

// Sources made by sox: two tones, one per channel when stereo (the 44.1 kHz one has a tone at
// 9 kHz, which must be filtered out when going to 11025 Hz rather than folded back as 2 kHz).
// Each converted file is compared with what sox makes of the same source.
TEST_F(ConvertTest, EachSourceKindBecomesAnAcceptedRecordingThatSoundsLikeSoxsConversion) {
    // Left to choose, the conversion takes 22 kHz 16-bit for the 44.1 and 48 kHz sources and 11
    // kHz 16-bit for the 8 kHz one. The bounds widen as the target gets coarser: 0.01 for 16-bit,
    // 0.03 for 8-bit and 0.12 for 4-bit.
    const SourceKind kinds[] = {
        {"cd.wav",
         {"-r", "44100", "-c", "2", "-b", "16"},
         1.5,
         44100,
         kChooseFormat,
         kFormat22k16Bit,
         1,
         0.01},
        {"cd-low.wav",
         {"-r", "44100", "-c", "2", "-b", "16"},
         1.5,
         44100,
         kFormat11k16Bit,
         kFormat11k16Bit,
         1,
         0.01},
        {"float.wav",
         {"-r", "48000", "-c", "1", "-e", "floating-point", "-b", "32"},
         1.2,
         48000,
         kChooseFormat,
         kFormat22k16Bit,
         1,
         0.01},
        {"phone.wav",
         {"-r", "8000", "-c", "1", "-e", "mu-law"},
         1.3,
         8000,
         kChooseFormat,
         kFormat11k16Bit,
         1,
         0.01},
        {"studio.flac",
         {"-r", "32000", "-c", "1", "-b", "24"},
         1.1,
         32000,
         kFormat11k8Bit,
         kFormat11k8Bit,
         1,
         0.03},
        {"speech.wav",
         {"-r", "44100", "-c", "2", "-b", "16"},
         2.0,
         44100,
         kFormat11k4Bit,
         kFormat11k4Bit,
         1,
         0.12},
    };
    for (const SourceKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const fs::path source = In(kind.name);
        std::vector<std::string> args = {"-n"};
        args.insert(args.end(), kind.soxFormat.begin(), kind.soxFormat.end());
        // Sox applies format options to the file name that follows them, so they have to come
        // before the source's path; `-n` stands for no input, as the tones are synthesised.
        args.insert(args.end(), {source.string(), "synth", std::to_string(kind.seconds), "sine",
                                 "300", "sine", "9000", "gain", "-6"});
        ASSERT_TRUE(Sox(args));

        ConvertOptions options;
        options.formatCode = kind.formatCode;
        const ConvertResult result = ConvertOne(source, options);
        ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
        EXPECT_EQ(result.output, Out() / (source.stem().string() + ".wav"));
        EXPECT_EQ(result.formatCode, kind.expectedCode);
        EXPECT_FALSE(result.sourceFormat.empty());

        // Opens the result with the reader the download code uses, so accepted here means accepted
        // for the module. Any message the reader gives counts as a failure.
        Recording recording =
            OpenRecording(result.output, [](const std::string& m) { FAIL() << m; });
        ASSERT_EQ(recording.outcome, RecordingOutcome::Accepted);
        EXPECT_EQ(recording.formatCode, kind.expectedCode);

        const int rate = SampleRateOf(kind.expectedCode);
        const std::vector<float> converted = testing::Samples(result.output);
        const testing::WavChunks wav = testing::ReadWavChunks(result.output);
        // 4-bit audio is stored in whole blocks, so decoding can yield more samples than the
        // source had; the fact chunk holds the true count. The check below allows one sample,
        // because a length need not be whole: 1.3 s at 11025 Hz is 14332.5 samples.
        const double length =
            kind.expectedCode == kFormat11k4Bit ? wav.factSamples : double(converted.size());
        EXPECT_NEAR(length / rate, kind.seconds, 1.0 / rate);

        // Each pass overwrites the same reference file. It is 16-bit for every kind, so for the
        // 8-bit and 4-bit targets the measured error includes the loss from their coarser samples.
        const fs::path reference = In("reference.wav");
        ASSERT_TRUE(Sox({source.string(), "-r", std::to_string(rate), "-c", "1", "-b", "16",
                         reference.string()}));
        EXPECT_LT(testing::RelativeRmsError(converted, testing::Samples(reference), kind.maxLag),
                  kind.bound);
    }
}

TEST_F(ConvertTest, Mp3IsReadWhereTheDecoderHasIt) {
    const fs::path source = In("voice.mp3");
    // Calls sox without the Sox helper, which would record a failure; here a sox without MP3
    // support only means the test is skipped.
    if (testing::RunProcess({testing::kSox, "-q", "-n", "-r", "44100", "-c", "2", source.string(),
                             "synth", "2", "sine", "300", "sine", "1200", "gain", "-6"})
            .exitCode != 0)
        GTEST_SKIP() << "this sox cannot write MP3";
    const ConvertResult result = ConvertOne(source);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
    EXPECT_EQ(result.formatCode, kFormat22k16Bit);
    EXPECT_NE(result.sourceFormat.find("Layer III"), std::string::npos) << result.sourceFormat;

    // The header's frame count is only an estimate for MP3: the length is that of the decoded
    // audio.
    const std::size_t decodedFrames = ReadMono(source, 44100).samples.size();
    const std::vector<float> converted = testing::Samples(result.output);
    // Compared in seconds, since the two counts are at different rates: 44100 Hz as decoded and
    // 22050 Hz as converted.
    EXPECT_NEAR(double(converted.size()) / 22050, double(decodedFrames) / 44100, 1.0 / 22050);
    // The reference is sox's conversion of the same tones, made without MP3 in between; the
    // decoder's delay is found by the shift.
    const fs::path reference = In("reference.wav");
    ASSERT_TRUE(Sox({"-n", "-r", "22050", "-c", "1", "-b", "16", reference.string(), "synth", "2",
                     "sine", "300", "sine", "1200", "gain", "-6", "remix", "1,2"}));
    // A shift of 2500 samples is about 113 ms at 22050 Hz. The comparison leaves out 64 + 2500
    // samples at either end, so the shifted index stays inside the signal, and two seconds of
    // audio still leave some 39000 samples to compare.
    EXPECT_LT(testing::RelativeRmsError(converted, testing::Samples(reference), 2500), 0.1);
}

// An MP3 holds whole frames, with the encoder's delay before the audio and its padding after;
// LAME's info tag in the first frame says how long each is, and the conversion leaves both out:
// as many samples as the source had, starting where the source started.
TEST_F(ConvertTest, AnMp3ByLameConvertsToItsSourcesLength) {
    const fs::path lame = "/usr/bin/lame";
    if (!fs::exists(lame)) GTEST_SKIP() << "no lame (the lame package)";
    const struct {
        const char* rate;
        const char* channels;
        std::vector<std::string> lameOptions;
        int formatCode;
        int convertedRate;
    } cases[] = {
        {"44100", "2", {}, kFormat11k16Bit, 11025},
        {"22050", "1", {"-b", "64"}, kFormat11k16Bit, 11025},
        {"48000", "1", {}, kFormat22k16Bit, 22050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " Hz");
        // 1.2 s: the audio ends inside a frame, so the last frame is padded.
        const fs::path wav = In(std::string("tone") + c.rate + ".wav");
        ASSERT_TRUE(Sox({"-n", "-r", c.rate, "-c", c.channels, "-b", "16", wav.string(), "synth",
                         "1.2", "sine", "300", "gain", "-6"}));
        const fs::path mp3 = fs::path(wav).replace_extension(".mp3");
        std::vector<std::string> args = {lame.string(), "--quiet"};
        args.insert(args.end(), c.lameOptions.begin(), c.lameOptions.end());
        args.insert(args.end(), {wav.string(), mp3.string()});
        ASSERT_EQ(testing::RunProcess(args).exitCode, 0);

        ConvertOptions options;
        options.formatCode = c.formatCode;
        const ConvertResult result = ConvertOne(mp3, options);
        ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
        const std::vector<float> converted = testing::Samples(result.output);
        EXPECT_EQ(converted.size(), std::size_t(c.convertedRate * 6 / 5));
        // Aligned with the tone made at the converted rate: the delay came off the start.
        const fs::path reference = In(std::string("reference") + c.rate + ".wav");
        ASSERT_TRUE(Sox({"-n", "-r", std::to_string(c.convertedRate), "-c", "1", "-b", "16",
                         reference.string(), "synth", "1.2", "sine", "300", "gain", "-6"}));
        EXPECT_LT(testing::RelativeRmsError(converted, testing::Samples(reference), 2), 0.1);
    }
}

TEST_F(ConvertTest, AcceptedRecordingsAreCopiedUnchangedUnlessAFormatIsAsked) {
    // With default options an accepted file is copied byte for byte, whichever of these four
    // formats it has.
    for (const char* name : {"01-welcome-11k-8bit.wav", "02-notice-11k-16bit.wav",
                             "03-door-22k-16bit.wav", "04-thanks-11k-adpcm.wav"}) {
        const ConvertResult result = ConvertOne(kSamples / name);
        ASSERT_EQ(result.outcome, ConvertOutcome::Copied) << name << result.reason;
        EXPECT_EQ(testing::FileBytes(result.output), testing::FileBytes(kSamples / name)) << name;
    }

    // Asking for the format the file already has is no reason to convert it.
    ConvertOptions sameFormat;
    sameFormat.formatCode = kFormat11k16Bit;
    EXPECT_EQ(ConvertOne(kSamples / "02-notice-11k-16bit.wav", sameFormat).outcome,
              ConvertOutcome::Copied);

    ConvertOptions adpcm;
    adpcm.formatCode = kFormat11k4Bit;
    // The copy made in the loop above is still at this output path, so the conversion also has to
    // replace an earlier output.
    const ConvertResult forced = ConvertOne(kSamples / "02-notice-11k-16bit.wav", adpcm);
    ASSERT_EQ(forced.outcome, ConvertOutcome::Converted) << forced.reason;
    // The sample count survives the packing into blocks, about 4.58 s at 11025 Hz. The rate does
    // not change either, so the comparison below allows no shift.
    EXPECT_EQ(testing::ReadWavChunks(forced.output).factSamples, 50456u);
    EXPECT_LT(testing::RelativeRmsError(testing::Samples(forced.output),
                                        testing::Samples(kSamples / "02-notice-11k-16bit.wav"), 0),
              0.2);
}

// The module decodes 4-bit audio in 256-byte blocks only: a file in other blocks is refused by the
// plan with the reason, and converting it into ADPCM decodes it and writes 256-byte blocks.
TEST_F(ConvertTest, AdpcmInOtherBlocksIsRefusedByThePlanAndReencodedByConvert) {
    std::vector<short> tone(20000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<short>(8000 * std::sin(2 * M_PI * 440 * double(i) / 11025));
    struct Case {
        int blockAlign;
        bool accepted;
        ConvertOutcome converted;
    };
    const Case cases[] = {
        {256, true, ConvertOutcome::Copied},
        {512, false, ConvertOutcome::Converted},
        {1024, false, ConvertOutcome::Converted},
    };
    ConvertOptions adpcm;
    adpcm.formatCode = kFormat11k4Bit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockAlign);
        const fs::path source = In("tone-" + std::to_string(c.blockAlign) + ".wav");
        ASSERT_TRUE(testing::WriteImaAdpcm(source, tone, c.blockAlign));

        const LayoutPlan plan = PlanLayout(ScanFolder(in_.Path()));
        const auto row = std::find_if(plan.rows.begin(), plan.rows.end(),
                                      [&](const PlannedRow& r) { return r.file.path == source; });
        ASSERT_NE(row, plan.rows.end());
        EXPECT_EQ(row->accepted(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(row->reason, "4 位 ADPCM 的块长为 " + std::to_string(c.blockAlign) +
                                       " 字节，模块只能播放 256 字节的块（可用 convert 转换）");
        }

        const ConvertResult result = ConvertOne(source, adpcm);
        ASSERT_EQ(result.outcome, c.converted) << result.reason;
        const testing::WavChunks out = testing::ReadWavChunks(result.output);
        EXPECT_EQ(out.blockAlign, 256);
        EXPECT_EQ(out.sampleRate, 11025u);
        // As long as the source says it is (libsndfile counts its last block whole).
        EXPECT_EQ(out.factSamples, testing::ReadWavChunks(source).factSamples);
        EXPECT_EQ(out.dataLength % 256, 0u);
        EXPECT_LT(
            testing::RelativeRmsError(testing::Samples(result.output), testing::Samples(source), 0),
            0.15);
        fs::remove(source);
    }
}

TEST_F(ConvertTest, NormalizeRaisesTheLoudestSampleToMinusOneDecibel) {
    // Already in an accepted format at 22050 Hz, 16-bit mono, so with default options it would be
    // copied and stay quiet.
    const fs::path source = In("quiet.wav");
    ASSERT_TRUE(Sox({"-n", "-r", "22050", "-c", "1", "-b", "16", source.string(), "synth", "1",
                     "sine", "300", "gain", "-30"}));
    ConvertOptions options;
    options.normalize = true;  // also makes an accepted file go through the conversion
    const ConvertResult result = ConvertOne(source, options);
    ASSERT_EQ(result.outcome, ConvertOutcome::Converted);
    const std::vector<float> samples = testing::Samples(result.output);
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    // Minus one decibel is 10^(-1/20), about 0.891 of full scale. The source peaked near 0.03, so
    // without normalising the check would fail by far.
    EXPECT_NEAR(peak, 0.891f, 0.002f);
}

TEST_F(ConvertTest, UnreadableSourcesAreReportedWithTheReason) {
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the conversion looks at it.
    std::ofstream(In("notes.txt")) << "not audio at all\n";
    const auto results =
        ConvertRecordings({In("notes.txt"), In("missing.wav")}, Out(), ConvertOptions{});
    ASSERT_EQ(results.size(), 2u);
    for (const ConvertResult& result : results) {
        EXPECT_EQ(result.outcome, ConvertOutcome::Unreadable);
        // A result names its output path even when the source could not be read, but no file may
        // be there, not even an empty one.
        EXPECT_FALSE(fs::exists(result.output));
    }
    EXPECT_NE(results[1].reason.find("No such file"), std::string::npos) << results[1].reason;
    EXPECT_FALSE(results[0].reason.empty());
}

// A source cut short is never converted into a shorter recording, nor copied with a header that
// claims audio it does not hold: it is refused with the reason and nothing is written.
TEST_F(ConvertTest, ASourceShortOfWhatItsHeaderClaimsIsRefused) {
    const fs::path whole = In("whole.wav");
    ASSERT_TRUE(Sox(
        {"-n", "-r", "44100", "-c", "2", "-b", "16", whole.string(), "synth", "1", "sine", "440"}));
    const std::vector<std::uint8_t> bytes = testing::FileBytes(whole);
    const auto writeCut = [&](const std::string& name, std::size_t keep) {
        std::ofstream(In(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(keep));
    };
    writeCut("half.wav", 44 + (bytes.size() - 44) / 2);
    testing::WavLayout claims4Gb;
    claims4Gb.audio = testing::PatternAudio(11025);
    claims4Gb.claimedDataLength = 0xFFFFFF00;
    std::ofstream(In("claims-4gb.wav"), std::ios::binary)
        << std::string(reinterpret_cast<const char*>(testing::WavBytes(claims4Gb).data()),
                       testing::WavBytes(claims4Gb).size());

    struct Case {
        const char* name;
        int formatCode;
        const char* reason;
    };
    const Case cases[] = {
        {"half.wav", kChooseFormat,
         "文件不完整：文件头声明音频 176400 字节，文件中只有 88200 字节"},
        {"claims-4gb.wav", kChooseFormat,
         "文件不完整：文件头声明音频 4294967040 字节，文件中只有 11025 字节"},
        {"claims-4gb.wav", kFormat11k8Bit,
         "文件不完整：文件头声明音频 4294967040 字节，文件中只有 11025 字节"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.formatCode));
        ConvertOptions options;
        options.formatCode = c.formatCode;
        const ConvertResult result = ConvertOne(In(c.name), options);
        EXPECT_EQ(result.outcome, ConvertOutcome::Unreadable);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_FALSE(fs::exists(result.output));
    }
    EXPECT_EQ(ConvertOne(whole).outcome, ConvertOutcome::Converted);

    // A FLAC file states its length in its stream header: half of it decodes short.
    const fs::path flac = In("whole.flac");
    ASSERT_TRUE(Sox({whole.string(), flac.string()}));
    const std::vector<std::uint8_t> flacBytes = testing::FileBytes(flac);
    std::ofstream(In("half.flac"), std::ios::binary)
        .write(reinterpret_cast<const char*>(flacBytes.data()),
               std::streamsize(flacBytes.size() / 2));
    const ConvertResult cut = ConvertOne(In("half.flac"));
    EXPECT_EQ(cut.outcome, ConvertOutcome::Unreadable);
    EXPECT_TRUE(cut.reason.starts_with("解码出错")) << cut.reason;
    EXPECT_FALSE(fs::exists(cut.output));

    // A VBR MP3 states its frame count in its Xing tag: the whole converts, half of it is refused.
    const fs::path lame = "/usr/bin/lame";
    if (!fs::exists(lame)) GTEST_SKIP() << "no lame (the lame package)";
    const fs::path mp3 = In("whole.mp3");
    ASSERT_EQ(
        testing::RunProcess({lame.string(), "--quiet", "-V", "4", whole.string(), mp3.string()})
            .exitCode,
        0);
    EXPECT_EQ(ConvertOne(mp3).outcome, ConvertOutcome::Converted);
    const std::vector<std::uint8_t> mp3Bytes = testing::FileBytes(mp3);
    std::ofstream(In("half.mp3"), std::ios::binary)
        .write(reinterpret_cast<const char*>(mp3Bytes.data()),
               std::streamsize(mp3Bytes.size() / 2));
    const ConvertResult cutMp3 = ConvertOne(In("half.mp3"));
    EXPECT_EQ(cutMp3.outcome, ConvertOutcome::Unreadable);
    EXPECT_TRUE(cutMp3.reason.starts_with("解码出错")) << cutMp3.reason;
    EXPECT_FALSE(fs::exists(cutMp3.output));

    // A constant-bit-rate MP3 has no length in a tag, but its size and bit rate tell it: one
    // garbled through its frames decodes far short and is refused.
    const fs::path tone = In("tone22.wav");
    ASSERT_TRUE(Sox({"-n", "-r", "22050", "-c", "1", tone.string(), "synth", "3", "sine", "440"}));
    const fs::path cbr = In("cbr.mp3");
    ASSERT_TRUE(Sox({tone.string(), cbr.string()}));
    EXPECT_EQ(ConvertOne(cbr).outcome, ConvertOutcome::Converted);
    std::vector<std::uint8_t> garbled = testing::FileBytes(cbr);
    std::minstd_rand flips(3);  // bytes flipped through the frames, past the first
    for (int i = 0; i < 200; ++i)
        garbled[600 + flips() % (garbled.size() - 600)] ^= 0xFF;
    std::ofstream(In("garbled.mp3"), std::ios::binary)
        .write(reinterpret_cast<const char*>(garbled.data()), std::streamsize(garbled.size()));
    const ConvertResult broken = ConvertOne(In("garbled.mp3"));
    EXPECT_EQ(broken.outcome, ConvertOutcome::Unreadable);
    EXPECT_TRUE(broken.reason.starts_with("解码出错")) << broken.reason;
    EXPECT_FALSE(fs::exists(broken.output));
}

TEST_F(ConvertTest, NeverWritesOverASource) {
    const fs::path stereo = In("door.wav");
    ASSERT_TRUE(Sox({"-n", "-r", "44100", "-c", "2", "-b", "16", stereo.string(), "synth", "0.5",
                     "sine", "300"}));
    // The bytes are kept from before the conversion, to prove afterwards that the refused source
    // was not touched.
    const auto before = testing::FileBytes(stereo);
    const fs::path accepted = In("bell.wav");
    fs::copy_file(kSamples / "03-door-22k-16bit.wav", accepted);
    const fs::path flac = In("door.flac");
    ASSERT_TRUE(
        Sox({"-n", "-r", "32000", "-c", "1", flac.string(), "synth", "0.5", "sine", "300"}));

    // Into the sources' own folder: door.wav would be replaced by its own conversion; bell.wav
    // is already where it belongs; door.flac becomes door.flac.wav beside them.
    const auto results = ConvertRecordings({stereo, accepted, flac}, in_.Path(), ConvertOptions{});
    ASSERT_EQ(results.size(), 3u);
    // Each source has its own outcome here: the refusal of door.wav does not keep the other two
    // from being handled. A name clash differs, as it stops the whole conversion.
    EXPECT_EQ(results[0].outcome, ConvertOutcome::Failed);
    EXPECT_EQ(results[0].reason, "会覆盖原文件 door.wav");
    EXPECT_EQ(results[1].outcome, ConvertOutcome::Copied);
    EXPECT_EQ(results[2].outcome, ConvertOutcome::Converted);
    EXPECT_EQ(results[2].output, in_.Path() / "door.flac.wav");
    EXPECT_EQ(testing::FileBytes(stereo), before);
    EXPECT_EQ(testing::FileBytes(accepted), testing::FileBytes(kSamples / "03-door-22k-16bit.wav"));
    // No partly written file may stay behind in the folder, whether its source succeeded or was
    // refused.
    for (const auto& entry : fs::directory_iterator(in_.Path()))
        EXPECT_NE(entry.path().extension(), ".part");
}

// Sources that would share a name keep their whole name before ".wav", so none is lost and the
// folder's order stays; names that still meet refuse the whole conversion.
TEST(ConvertedPathsTest, EverySourceGetsANameOfItsOwnInTheFoldersOrder) {
    // Only names are worked out here; neither this folder nor the sources exist.
    const fs::path folder = "/out";
    // A source whose stem is its own gets the plain name, x.mp3 to x.wav. When stems meet, even in
    // different case, the full name is kept and ".wav" added, except that a WAV source keeps its
    // stem and only has its ending put in lower case: VOICE.WAV becomes VOICE.wav.
    const struct {
        const char* name;
        std::vector<fs::path> sources;
        std::vector<fs::path> outputs;
    } cases[] = {
        {"one name each", {"a/x.mp3", "a/y.flac", "a/z.wav"}, {"x.wav", "y.wav", "z.wav"}},
        {"three kinds of voice",
         {"a/voice.flac", "a/voice.mp3", "a/voice.wav"},
         {"voice.flac.wav", "voice.mp3.wav", "voice.wav"}},
        {"without case, as on Windows",
         {"a/Voice.MP3", "a/voice.ogg"},
         {"Voice.MP3.wav", "voice.ogg.wav"}},
        {"a WAV in capitals keeps its place",
         {"a/VOICE.WAV", "a/voice.ogg"},
         {"VOICE.wav", "voice.ogg.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fs::path> expected;
        for (const fs::path& name : c.outputs)
            expected.push_back(folder / name);
        EXPECT_EQ(ConvertedPaths(c.sources, folder), expected);

        // The new names sort as their sources did.
        std::vector<std::size_t> order(c.sources.size()), newOrder(c.sources.size());
        // Both lists start as the indices 0, 1, 2 and so on. One is sorted by source name and the
        // other by output name, so they end up equal only if the renaming kept every recording's
        // place.
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = newOrder[i] = i;
        std::sort(order.begin(), order.end(), [&](auto a, auto b) {
            return NameBefore(c.sources[a].filename(), c.sources[b].filename());
        });
        std::sort(newOrder.begin(), newOrder.end(),
                  [&](auto a, auto b) { return NameBefore(c.outputs[a], c.outputs[b]); });
        EXPECT_EQ(order, newOrder);
    }
}

TEST_F(ConvertTest, VoiceInThreeFormatsBecomesThreeRecordings) {
    // Each source has a length of its own, 0.3, 0.5 or 0.7 s, which shows that every output holds
    // the audio of its own source and not that of a namesake.
    const struct {
        const char* name;
        const char* seconds;
        const char* output;
    } sources[] = {{"voice.flac", "0.3", "voice.flac.wav"},
                   {"voice.ogg", "0.5", "voice.ogg.wav"},
                   {"voice.wav", "0.7", "voice.wav"}};
    std::vector<fs::path> paths;
    for (const auto& source : sources) {
        paths.push_back(In(source.name));
        ASSERT_TRUE(Sox({"-n", "-r", "44100", "-c", "2", paths.back().string(), "synth",
                         source.seconds, "sine", "300"}));
    }
    const auto results = ConvertRecordings(paths, Out(), ConvertOptions{});
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(sources[i].name);
        EXPECT_EQ(results[i].outcome, ConvertOutcome::Converted) << results[i].reason;
        EXPECT_EQ(results[i].output, Out() / sources[i].output);
        // Sources at 44100 Hz become 22050 Hz by default, so dividing by that rate gives seconds.
        const double seconds = double(testing::Samples(results[i].output).size()) / 22050;
        EXPECT_NEAR(seconds, std::stod(sources[i].seconds), 1e-3);
    }
    // Lists the folder the way a download finds it. The order must match the sources, since a
    // file's place gives the recording its number.
    const std::vector<ListedFile> listed = ScanFolder(Out());
    ASSERT_EQ(listed.size(), 3u);
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i].name, sources[i].output);
}

TEST_F(ConvertTest, NamesThatStillMeetWriteNothingAndAreNamed) {
    fs::create_directories(In("a"));
    fs::create_directories(In("b"));
    for (const char* name : {"a/voice.wav", "b/voice.wav", "a/other.flac"})
        ASSERT_TRUE(Sox(
            {"-n", "-r", "44100", "-c", "2", In(name).string(), "synth", "0.2", "sine", "300"}));
    // Both voice.wav files already carry their full name, so adding the source's ending cannot
    // separate them.
    const auto results = ConvertRecordings(
        {In("a/voice.wav"), In("a/other.flac"), In("b/voice.wav")}, Out(), ConvertOptions{});
    ASSERT_EQ(results.size(), 3u);
    // other.flac clashes with nothing, yet it is refused as well. Converting only some of the
    // files would shift the numbers of the rest.
    for (const ConvertResult& result : results)
        EXPECT_EQ(result.outcome, ConvertOutcome::NameClash);
    EXPECT_NE(results[0].reason.find(DisplayName(In("b/voice.wav"))), std::string::npos)
        << results[0].reason;
    EXPECT_NE(results[0].reason.find("同名 voice.wav"), std::string::npos) << results[0].reason;
    // The two clashing results name each other, so either message is enough to find the pair.
    EXPECT_NE(results[2].reason.find(DisplayName(In("a/voice.wav"))), std::string::npos);
    EXPECT_EQ(results[1].reason, "另有文件转换后同名，所以没有转换任何文件");
    EXPECT_FALSE(fs::exists(Out()));

    // "voice" and "voice.ogg" could be "voice.wav" and "voice.ogg.wav", but those two sort the
    // other way round, which would swap their numbers.
    ASSERT_TRUE(Sox({"-n", "-r", "44100", "-c", "2", "-t", "wav", In("voice").string(), "synth",
                     "0.2", "sine", "300"}));
    ASSERT_TRUE(Sox(
        {"-n", "-r", "44100", "-c", "2", In("voice.ogg").string(), "synth", "0.2", "sine", "300"}));
    // The reason names the plain output both sources would share, voice.wav, and the other source
    // that wants it.
    const auto swapped = ConvertRecordings({In("voice"), In("voice.ogg")}, Out(), ConvertOptions{});
    ASSERT_EQ(swapped.size(), 2u);
    EXPECT_EQ(swapped[0].outcome, ConvertOutcome::NameClash);
    EXPECT_EQ(swapped[0].reason, "与 " + DisplayName(In("voice.ogg")) + " 转换后同名 voice.wav");
    // Covers both refused conversions: the output folder still has not been created.
    EXPECT_FALSE(fs::exists(Out()));
}

// A recording that alone fills more than the module's flash is written, and marked.
TEST_F(ConvertTest, ARecordingLongerThanTheModuleHoldsIsMarked) {
    // The module holds 8388608 bytes. 185 s make 8158500 bytes and fit; 195 s make 8599500 and do
    // not. The two lengths lie close to either side of the limit.
    const struct {
        const char* seconds;
        bool tooLarge;
    } cases[] = {{"185", false}, {"195", true}};  // 22050 Hz 16-bit: 44100 bytes a second
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const fs::path source = In(std::string("long-") + c.seconds + ".flac");
        ASSERT_TRUE(Sox(
            {"-n", "-r", "22050", "-c", "1", source.string(), "synth", c.seconds, "sine", "300"}));
        const ConvertResult result = ConvertOne(source);
        // Being too long is only a mark on the result: the conversion still succeeds and its file
        // is written.
        ASSERT_EQ(result.outcome, ConvertOutcome::Converted) << result.reason;
        EXPECT_EQ(result.tooLargeForModule, c.tooLarge);
    }
}

TEST_F(ConvertTest, ReportsProgressForEachSource) {
    const fs::path first = In("long.wav");
    const fs::path second = In("other.wav");
    ASSERT_TRUE(Sox(
        {"-n", "-r", "44100", "-c", "2", "-b", "16", first.string(), "synth", "3", "sine", "300"}));
    // A second source of equal length, so the progress has to move from one file to the next.
    fs::copy_file(first, second);
    std::vector<ConvertProgress> seen;
    ConvertRecordings({first, second}, Out(), ConvertOptions{},
                      [&](const ConvertProgress& p) { seen.push_back(p); });
    // More than four reports for two sources means that progress also comes from within a file and
    // not just at its start and end.
    ASSERT_GT(seen.size(), 4u);
    EXPECT_EQ(seen.front().index, 0u);
    EXPECT_EQ(seen.front().count, 2u);
    EXPECT_EQ(seen.back().index, 1u);
    // The last report is exactly 1.0, so a display that follows it ends full and not just short of
    // it.
    EXPECT_EQ(seen.back().fraction, 1.0);
    // The fraction may fall only when the next source begins: going from index 0 at 1.0 to index 1
    // at 0.0 is fine, while a drop within the same index fails.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i].index > seen[i - 1].index || seen[i].fraction >= seen[i - 1].fraction);
}

}  // namespace
}  // namespace pellrun::audio
