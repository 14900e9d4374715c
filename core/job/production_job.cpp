#include "core/job/production_job.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "core/record/sha256.h"

namespace pellrun {

namespace {

constexpr const char* kMagic = "pellrun-job";

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<long long> WholeNumber(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

bool IsHex(const std::string& text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string Hex(Byte byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

std::optional<ConfigBlock> ParseBlock(const std::string& text) {
    std::istringstream in(text);
    ConfigBlock block{};
    std::string word;
    std::size_t k = 1;
    while (in >> word) {
        if (k >= block.size() || word.size() != 2) return std::nullopt;
        unsigned value = 0;
        const auto [stop, error] = std::from_chars(word.data(), word.data() + 2, value, 16);
        if (error != std::errc() || stop != word.data() + 2) return std::nullopt;
        block[k++] = static_cast<Byte>(value);
    }
    if (k != block.size()) return std::nullopt;
    return block;
}

std::string IdProblem(long long id) {
    if (id == kReservedDeviceId) return kDeviceIdRefusedText;
    if (id < 1 || id > 255) return "device ID " + std::to_string(id) + " is not 1 to 255";
    return {};
}

// Appends `id` unless it is taken already; an error text otherwise.
std::string AddId(long long id, std::vector<int>& ids, std::set<int>& seen) {
    if (std::string problem = IdProblem(id); !problem.empty()) return problem;
    if (!seen.insert(static_cast<int>(id)).second)
        return "device ID " + std::to_string(id) + " is given twice";
    ids.push_back(static_cast<int>(id));
    return {};
}

// "5-20" (240 left out) or "7".
std::string AddIdItem(const std::string& item, std::vector<int>& ids, std::set<int>& seen) {
    const auto dash = item.find('-');
    if (dash == std::string::npos) {
        const auto id = WholeNumber(Trim(item));
        if (!id) return "\"" + item + "\" is not a device ID";
        return AddId(*id, ids, seen);
    }
    const auto first = WholeNumber(Trim(item.substr(0, dash)));
    const auto last = WholeNumber(Trim(item.substr(dash + 1)));
    if (!first || !last || *first > *last) return "\"" + item + "\" is not a range FIRST-LAST";
    if (*first < 1 || *last > 255) return "the range " + item + " is not within 1 to 255";
    for (long long id = *first; id <= *last; ++id) {
        if (id == kReservedDeviceId) continue;
        if (std::string problem = AddId(id, ids, seen); !problem.empty()) return problem;
    }
    return {};
}

ParsedIds ParseIdItems(const std::string& text) {
    ParsedIds parsed;
    std::set<int> seen;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        parsed.error = AddIdItem(item, parsed.ids, seen);
        if (!parsed.error.empty()) return {{}, parsed.error};
    }
    if (parsed.ids.empty()) parsed.error = "no device IDs";
    return parsed;
}

const char* LayoutName(JobLayout layout) {
    return layout == JobLayout::Channels ? "channels" : "device";
}

// Reads one "key = value" line into `job`; an error text when it cannot.
std::string ParseLine(const std::string& key, const std::string& value, ProductionJob& job) {
    if (key == "name") {
        job.name = value;
    } else if (key == "note") {
        job.note = value;
    } else if (key == "folder") {
        job.folder = value;
    } else if (key == "image_sha256") {
        if (!IsHex(value, 64)) return "image_sha256 is not 64 lower-case hex digits";
        job.imageSha256 = value;
    } else if (key == "file") {
        std::istringstream in(value);
        PinnedFile file;
        std::string size;
        in >> size >> file.sha256;
        const auto bytes = WholeNumber(size);
        if (!bytes || *bytes < 0 || !IsHex(file.sha256, 64))
            return "expected file = SIZE SHA256 NAME";
        file.size = *bytes;
        std::getline(in, file.name);
        file.name = Trim(file.name);
        if (file.name.empty()) return "expected file = SIZE SHA256 NAME";
        job.files.push_back(std::move(file));
    } else if (key == "settings") {
        if (value != "device" && value != "channels") return "settings is device or channels";
        job.layout = value == "channels" ? JobLayout::Channels : JobLayout::DeviceSettings;
    } else if (key == "block") {
        const auto block = ParseBlock(value);
        if (!block) return "block is 15 bytes in hex";
        job.block = *block;
    } else if (key == "verify") {
        const auto mode = ParseVerifyMode(value);
        if (!mode) return "verify is full, quick or off";
        job.verify = *mode;
    } else if (key == "ids") {
        ParsedIds ids = ParseIdItems(value);
        if (!ids.error.empty()) return ids.error;
        job.ids = std::move(ids.ids);
    } else {
        return "unknown key \"" + key + "\"";
    }
    return {};
}

std::string OsReason() {
    return std::strerror(errno);
}

}  // namespace

std::string FormatJob(const ProductionJob& job) {
    std::ostringstream out;
    out << kMagic << " " << kJobFormatVersion << "\n";
    out << "name = " << job.name << "\n";
    if (!job.note.empty()) out << "note = " << job.note << "\n";
    out << "folder = " << job.folder << "\n";
    out << "image_sha256 = " << job.imageSha256 << "\n";
    for (const PinnedFile& file : job.files)
        out << "file = " << file.size << " " << file.sha256 << " " << file.name << "\n";
    out << "settings = " << LayoutName(job.layout) << "\n";
    out << "block =";
    for (std::size_t k = 1; k < job.block.size(); ++k)
        out << " " << Hex(job.block[k]);
    out << "\n";
    out << "verify = " << VerifyModeName(job.verify) << "\n";
    if (!job.ids.empty()) out << "ids = " << IdsText(job.ids) << "\n";
    return out.str();
}

ParsedJob ParseJob(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&number](const std::string& why) {
        return ParsedJob{std::nullopt, "line " + std::to_string(number) + ": " + why};
    };
    bool versioned = false;
    bool hasBlock = false;
    ProductionJob job;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (!versioned) {
            const std::string prefix = std::string(kMagic) + " ";
            if (line.rfind(prefix, 0) != 0) return fail("not a Pellrun job file");
            const auto version = WholeNumber(Trim(line.substr(prefix.size())));
            if (!version || *version < 1) return fail("not a Pellrun job file");
            if (*version > kJobFormatVersion)
                return fail("made by a newer Pellrun (job format " + std::to_string(*version) +
                            ")");
            versioned = true;
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) return fail("expected KEY = VALUE");
        const std::string key = Trim(line.substr(0, equals));
        if (std::string error = ParseLine(key, Trim(line.substr(equals + 1)), job); !error.empty())
            return fail(error);
        hasBlock = hasBlock || key == "block";
    }
    if (!versioned) return {std::nullopt, "not a Pellrun job file"};
    if (job.folder.empty()) return {std::nullopt, "the job names no folder"};
    if (job.imageSha256.empty()) return {std::nullopt, "the job has no image_sha256"};
    if (job.files.empty()) return {std::nullopt, "the job pins no recording"};
    if (!hasBlock) return {std::nullopt, "the job has no block"};
    return {std::move(job), {}};
}

ParsedJob ReadJobFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, DisplayName(path) + ": " + OsReason()};
    std::ostringstream text;
    text << in.rdbuf();
    ParsedJob parsed = ParseJob(text.str());
    if (!parsed.job) parsed.error = DisplayName(path) + ": " + parsed.error;
    return parsed;
}

std::string WriteJobFile(const std::filesystem::path& path, const ProductionJob& job) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return DisplayName(temporary) + ": " + OsReason();
        out << FormatJob(job);
        out.flush();
        if (!out) return DisplayName(temporary) + ": " + OsReason();
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return DisplayName(path) + ": " + error.message();
    }
    return {};
}

std::string JobFileSha256(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = DisplayName(path) + ": " + OsReason();
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return Sha256Hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::filesystem::path JobFolderPath(const ProductionJob& job,
                                    const std::filesystem::path& jobFile) {
    const std::filesystem::path folder = std::filesystem::u8path(job.folder);
    if (folder.is_absolute()) return folder;
    return jobFile.parent_path() / folder;
}

ParsedIds ParseIdRange(const std::string& text) {
    const auto dash = text.find('-');
    if (dash == std::string::npos || text.find(',') != std::string::npos)
        return {{}, "--ids " + text + ": expected FIRST-LAST"};
    ParsedIds parsed = ParseIdItems(text);
    if (!parsed.error.empty()) parsed.error = "--ids " + text + ": " + parsed.error;
    return parsed;
}

ParsedIds ParseIdList(const std::string& text) {
    ParsedIds parsed;
    std::set<int> seen;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const auto id = WholeNumber(line);
        std::string error = id ? AddId(*id, parsed.ids, seen) : "\"" + line + "\" is not an ID";
        if (!error.empty()) return {{}, "line " + std::to_string(number) + ": " + error};
    }
    if (parsed.ids.empty()) parsed.error = "no device IDs";
    return parsed;
}

std::string IdsText(const std::vector<int>& ids, const char* dash) {
    std::string text;
    for (std::size_t i = 0; i < ids.size();) {
        // A run of ascending IDs, stepping over 240 as a range does.
        std::size_t j = i;
        while (j + 1 < ids.size() &&
               (ids[j + 1] == ids[j] + 1 ||
                (ids[j] + 1 == kReservedDeviceId && ids[j + 1] == kReservedDeviceId + 1)))
            ++j;
        if (!text.empty()) text += ",";
        text += std::to_string(ids[i]);
        if (j > i) text += dash + std::to_string(ids[j]);
        i = j + 1;
    }
    return text;
}

std::string IdsUsedUpText(const std::vector<int>& ids) {
    return "设备ID已用完（" + IdsText(ids, "–") + "）";
}

ConfigBlock BlockWithDeviceId(ConfigBlock block, int id) {
    block[2] = static_cast<Byte>(id);
    block[0] = BlockSum(block);
    return block;
}

}  // namespace pellrun
