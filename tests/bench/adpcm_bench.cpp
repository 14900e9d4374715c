// The 4-bit encoder beside sox's: each source (the sample voice, and a minute of speech-band noise
// and tones made by sox) at 11025 Hz 16-bit is encoded into IMA ADPCM by sox and by our encoder,
// once with a single starting step index per block and once searching around it; every result is
// decoded again and its signal-to-noise ratio against the source printed, with the encoding time.
// Usage: adpcm_bench [SECONDS=60]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/audio/audio_source.h"
#include "core/audio/ima_adpcm.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace pellrun;
namespace fs = std::filesystem;

constexpr const char* kSox = "/usr/bin/sox";

std::vector<std::int16_t> Samples16(const fs::path& path) {
    std::vector<std::int16_t> out;
    for (float v : audio::ReadMono(path, 11025).samples)
        out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
    return out;
}

double SnrDb(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded) {
    double signal = 0, noise = 0;
    const std::size_t n = std::min(source.size(), decoded.size());
    for (std::size_t i = 0; i < n; ++i) {
        signal += double(source[i]) * source[i];
        const double d = double(source[i]) - decoded[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

void Ours(const std::vector<std::int16_t>& source, int reach, const char* label) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> blocks = audio::EncodeImaAdpcm(source, reach);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("  %-34s SNR %6.2f dB  encode %7.1f ms\n", label,
                SnrDb(source, audio::DecodeImaAdpcm(blocks, source.size())), ms);
}

bool Compare(const fs::path& source16, const fs::path& folder) {
    const fs::path sox = folder / "sox-adpcm.wav";
    const auto made =
        testing::RunProcess({kSox, "-q", source16.string(), "-e", "ima-adpcm", sox.string()});
    if (made.exitCode != 0) {
        std::fprintf(stderr, "sox failed: %s\n", made.err.c_str());
        return false;
    }
    const std::vector<std::int16_t> source = Samples16(source16);
    std::printf("%s: %zu samples (%.1f s)\n", source16.filename().string().c_str(), source.size(),
                double(source.size()) / 11025);
    std::printf("  %-34s SNR %6.2f dB\n", "sox -e ima-adpcm", SnrDb(source, Samples16(sox)));
    Ours(source, 0, "pellrun, one start per block");
    Ours(source, audio::kImaStartIndexReach, "pellrun, start searched +-3");
    Ours(source, 8, "pellrun, start searched +-8");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    testing::TempFolder folder;
    const fs::path voice = fs::path(PELLRUN_SOURCE_DIR) / "samples" / "02-notice-11k-16bit.wav";
    const fs::path band = folder.Path() / "speech-band.wav";
    const auto made = testing::RunProcess({kSox, "-q", "-n", "-r", "11025", "-c", "1", "-b", "16",
                                           band.string(), "synth", std::to_string(seconds),
                                           "pinknoise", "sine", "300-3000", "gain", "-6"});
    if (made.exitCode != 0) {
        std::fprintf(stderr, "sox failed: %s\n", made.err.c_str());
        return 1;
    }
    return Compare(voice, folder.Path()) && Compare(band, folder.Path()) ? 0 : 1;
}
