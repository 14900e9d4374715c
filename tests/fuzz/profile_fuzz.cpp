// libFuzzer target: any settings file is read without fault, and an entry written into it reads
// back as written, whatever else the file holds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/settings/private_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/pellrun-fuzz-" + std::to_string(::getpid()) + ".ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    pellrun::ReadProfileString(path, "DATA", "RunTime");
    if (!pellrun::WriteProfileString(path, "DATA", "RunTime", "42")) return 0;
    if (pellrun::ReadProfileString(path, "data", "runtime") != std::string("42")) std::abort();
    return 0;
}
