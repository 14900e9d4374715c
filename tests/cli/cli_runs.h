// Runs of the command-line tool that several tests share.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/virtual_module_fixture.h"

namespace pellrun::testing {

// `download --port PORT --modules 1 EXTRA... FOLDER` into the virtual module, returning once the
// module has taken every byte.
inline ProcessResult DownloadOneModule(zelmo::VirtualModule& module,
                                       const std::filesystem::path& folder,
                                       const std::vector<std::string>& extra,
                                       const ProcessOptions& options = {}) {
    std::vector<std::string> args = {PELLRUN_CLI,       "download",  "--port",
                                     module.PortPath(), "--modules", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(folder.string());
    ProcessResult result = RunProcess(args, options);
    Settle(module);
    return result;
}

// The flash image `image FOLDER -o PATH EXTRA...` writes, read back from PATH.
inline std::vector<std::uint8_t> ImageOfFolder(const std::filesystem::path& folder,
                                               const std::filesystem::path& path,
                                               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {PELLRUN_CLI, "image", folder.string(), "-o", path.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunProcess(args).exitCode, 0);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace pellrun::testing
