#include "core/record/record_settings.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>

#include "core/record/postgres_connection.h"
#include "core/settings/bench_entry.h"
#include "core/settings/private_profile.h"
#include "core/settings/remembered_choices.h"

namespace pellrun {

namespace {

constexpr const char* kTargetKey = "RecordTarget";
constexpr const char* kStationKey = "RecordStation";

}  // namespace

RecordSettings LoadRecordSettings(const std::string& settingsPath) {
    const BenchEntry bench = LoadBenchEntry(settingsPath);
    return {ReadRememberedText(settingsPath, kTargetKey),
            ReadRememberedText(settingsPath, kStationKey), bench.operatorName, bench.batch};
}

bool SaveRecordTarget(const std::string& settingsPath, const std::string& target,
                      std::string& error) {
    if (HoldsControlCharacter(target)) {
        error = "the target holds a control character; it is not stored";
        return false;
    }
    if (IsServerTarget(target)) {
        error = ServerUrlRefusal(target);
        if (!error.empty()) return false;
    }
    if (!WriteRememberedText(settingsPath, kTargetKey, target)) {
        error = settingsPath + ": cannot be written";
        return false;
    }
    return true;
}

bool SaveRecordStation(const std::string& settingsPath, const std::string& station) {
    return WriteRememberedText(settingsPath, kStationKey, station);
}

bool SaveRecordOperatorAndBatch(const std::string& settingsPath, const std::string& operatorName,
                                const std::string& batch) {
    BenchEntry bench = LoadBenchEntry(settingsPath);
    bench.operatorName = operatorName;
    bench.batch = batch;
    return SaveBenchEntry(settingsPath, bench);
}

std::string DefaultRecordFile(const std::string& settingsPath) {
    // For a bare "settings.ini" the parent is empty and the result is records.db in the working
    // directory.
    return (std::filesystem::path(settingsPath).parent_path() / "records.db").string();
}

RecordTarget ResolveRecordTarget(const std::string& option, const std::string& settingsPath) {
    std::string target = option.empty() ? ReadRememberedText(settingsPath, kTargetKey) : option;
    if (target.empty()) target = DefaultRecordFile(settingsPath);
    return {target, DefaultRecordFile(settingsPath)};
}

std::string HostName() {
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (GetComputerNameA(name, &size)) return name;
#else
    // Zero-filled and passed one byte short, so that a cut-off name still ends in a terminator,
    // which gethostname does not promise.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) return name;
#endif
    // Reached only when the system call fails.
    return "unknown";
}

std::string StationName(const std::string& settingsPath) {
    const std::string station = ReadRememberedText(settingsPath, kStationKey);
    return station.empty() ? HostName() : station;
}

}  // namespace pellrun
