// Where the production record is kept and what this bench is called: keys in settings.ini's own
// section ("Pellrun"), beside the remembered choices.
//   RecordTarget   a file path or a postgresql:// URL; empty: records.db beside settings.ini
//   RecordStation  the station name written into each row; empty: the host name
//   RecordOperator, RecordBatch   the window's last operator and batch
#pragma once

#include <string>

#include "core/record/production_record.h"

namespace pellrun {

struct RecordSettings {
    std::string target;
    std::string station;
    std::string operatorName;
    std::string batch;
};

RecordSettings LoadRecordSettings(const std::string& settingsPath);

// Stores a new target; a URL holding a password or one libpq cannot read, and a target holding a
// control character, are refused (false with `error`) and nothing is written.
bool SaveRecordTarget(const std::string& settingsPath, const std::string& target,
                      std::string& error);
// False when the file cannot be written or the name holds a control character.
bool SaveRecordStation(const std::string& settingsPath, const std::string& station);
bool SaveRecordOperatorAndBatch(const std::string& settingsPath, const std::string& operatorName,
                                const std::string& batch);

// records.db in the folder of settings.ini.
std::string DefaultRecordFile(const std::string& settingsPath);

// The record a command uses: `option` (--record) when given, else the settings key, else
// DefaultRecordFile(). A server target keeps its queue in DefaultRecordFile().
RecordTarget ResolveRecordTarget(const std::string& option, const std::string& settingsPath);

// The station key, else the host name.
std::string StationName(const std::string& settingsPath);
std::string HostName();

}  // namespace pellrun
