// libFuzzer target: any file given to the recording reader is judged without reading out of
// bounds, and an accepted file never claims more audio than it holds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/download/recording_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/pellrun-fuzz-" + std::to_string(::getpid()) + ".wav";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    pellrun::Recording recording = pellrun::OpenRecording(path, [](const std::string&) {});
    if (recording.outcome == pellrun::RecordingOutcome::Accepted) {
        std::uint8_t buffer[256];
        std::size_t audio = 0;
        while (std::size_t got = recording.Read(buffer, sizeof buffer))
            audio += got;
        if (recording.dataLength > audio || recording.formatCode < 0 || recording.formatCode > 3)
            std::abort();
    }
    return 0;
}
