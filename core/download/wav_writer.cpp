/*
 * Builds a mono WAV file from a format code and raw audio bytes, in memory or on disk.
 * WavFileBytes looks the code up, appends header fields through the Put helpers to one growing
 * vector, adds the audio and last patches the RIFF size at offset 4. WriteWavFile takes those
 * bytes, reads an empty vector as an unknown code, and moves a finished temporary file onto the
 * target.
 */
#include "core/download/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/download/recording_reader.h"

namespace pellrun {

namespace {

constexpr std::uint16_t kTagPcm = 0x0001;
constexpr std::uint16_t kTagImaAdpcm = 0x0011;

// Low byte first whatever the host's byte order. Bits above the low 16 are dropped, which Put32
// relies on to split its value.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Copies exactly four characters without the terminating zero, so `tag` must hold at least four.
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

void PutPcmFormat(std::vector<std::uint8_t>& out, const RecordingFormat& format) {
    // Bytes per sample of the single channel: 16 bits give 2, so 11025 Hz needs 22050 bytes a
    // second. Four bits would give 0 here, hence the separate ADPCM writer.
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(format.bitsPerSample / 8);
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, kTagPcm);
    Put16(out, 1);
    Put32(out, static_cast<std::uint32_t>(format.sampleRate));
    Put32(out, static_cast<std::uint32_t>(format.sampleRate) * blockAlign);
    Put16(out, blockAlign);
    Put16(out, static_cast<std::uint32_t>(format.bitsPerSample));
}

void PutAdpcmFormat(std::vector<std::uint8_t>& out, const RecordingFormat& format,
                    std::uint64_t samples) {
    // For 11025 Hz, 11025 * 256 / 505 is 5588.9; adding half the divisor first yields 5589 where
    // plain integer division would give 5588.
    const auto rate = static_cast<std::uint32_t>(format.sampleRate);
    // Rounded to the nearest byte, as common editors write it.
    const std::uint32_t byteRate =
        (rate * kAdpcmBlockAlign + kAdpcmSamplesPerBlock / 2) / kAdpcmSamplesPerBlock;
    PutTag(out, "fmt ");
    // The 16 bytes of the PCM layout plus the extra-size field and the samples per block, two
    // bytes each.
    Put32(out, 20);
    Put16(out, kTagImaAdpcm);
    Put16(out, 1);
    Put32(out, rate);
    Put32(out, byteRate);
    Put16(out, kAdpcmBlockAlign);
    Put16(out, 4);
    Put16(out, 2);  // extra format bytes
    Put16(out, kAdpcmSamplesPerBlock);
    PutTag(out, "fact");
    Put32(out, 4);
    Put32(out, static_cast<std::uint32_t>(samples));
}

std::string OsReason(const std::string& what, const std::filesystem::path& path) {
    // Copied before any string is built, since an allocation may change errno. Zero leaves the
    // reason out.
    const int error = errno;
    return what + " " + path.string() + (error ? std::string(": ") + std::strerror(error) : "");
}

}  // namespace

std::optional<RecordingFormat> FormatForCode(int formatCode) {
    switch (formatCode) {
        case kFormat11k8Bit:
            return RecordingFormat{11025, 8, false};
        case kFormat11k16Bit:
            return RecordingFormat{11025, 16, false};
        case kFormat22k16Bit:
            return RecordingFormat{22050, 16, false};
        case kFormat11k4Bit:
            return RecordingFormat{11025, 4, true};
        default:
            return std::nullopt;
    }
}

std::uint64_t AdpcmSampleCount(std::uint64_t bytes) {
    // 300 bytes are one block of 505 samples and 44 bytes over; those hold 1 + 40 * 2 = 81, so 586
    // in all. A rest under 4 bytes lacks a whole block header and counts nothing.
    const std::uint64_t whole = bytes / kAdpcmBlockAlign;
    const std::uint64_t rest = bytes % kAdpcmBlockAlign;
    return whole * kAdpcmSamplesPerBlock + (rest >= 4 ? 1 + (rest - 4) * 2 : 0);
}

std::vector<std::uint8_t> WavFileBytes(int formatCode, std::span<const std::uint8_t> audio,
                                       std::optional<std::uint64_t> adpcmSamples) {
    const auto format = FormatForCode(formatCode);
    if (!format) return {};
    std::vector<std::uint8_t> out;
    // The ADPCM headers take 60 bytes and the pad at most one, so the vector need not grow again.
    out.reserve(audio.size() + 64);
    PutTag(out, "RIFF");
    Put32(out, 0);  // filled in below
    PutTag(out, "WAVE");
    if (format->adpcm)
        PutAdpcmFormat(out, *format, adpcmSamples.value_or(AdpcmSampleCount(audio.size())));
    else
        PutPcmFormat(out, *format);
    PutTag(out, "data");
    Put32(out, static_cast<std::uint32_t>(audio.size()));
    out.insert(out.end(), audio.begin(), audio.end());
    if (audio.size() % 2 != 0) out.push_back(0);
    // Counts the pad byte, unlike the data size: 3 bytes of 8-bit PCM make a 48-byte file with 40
    // here and 3 there.
    const auto riffSize = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return out;
}

std::string WriteWavFile(const std::filesystem::path& path, int formatCode,
                         std::span<const std::uint8_t> audio) {
    const std::vector<std::uint8_t> bytes = WavFileBytes(formatCode, audio);
    // A known code gives at least 44 header bytes even without audio, so empty can only mean an
    // unknown code.
    if (bytes.empty()) return "unknown format code " + std::to_string(formatCode);
    std::filesystem::path temporary = path;
    temporary += ".part";
    std::error_code ignored;
    {
        // Cleared so that OsReason cannot report a stale error from an earlier call.
        errno = 0;
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return OsReason("cannot create", temporary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what the stream still buffers, so a full disk may show only now; the
        // check has to follow it.
        file.close();
        if (!file) {
            std::string reason = OsReason("cannot write", temporary);
            std::filesystem::remove(temporary, ignored);
            return reason;
        }
    }
    std::error_code error;
    // Replaces an existing file at `path`; the stream's scope has ended, so the temporary file is
    // no longer open.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, ignored);
        return "cannot rename to " + path.string() + ": " + error.message();
    }
    return {};
}

}  // namespace pellrun
