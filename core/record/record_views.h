// The views a dashboard (Grafana, Metabase, ...) reads on a line's PostgreSQL record, so that
// the line's IT writes no SQL of its own: times as timestamptz, outcomes with interrupted rows
// named, the first-pass flag and the failure cause as the report counts them.
//   pellrun_attempts         one row per attempt
//   pellrun_hourly           attempts per hour, station, socket and outcome
//   pellrun_yield_hourly     first-pass yield per hour and station (stopped attempts left out)
//   pellrun_failure_causes   failed attempts per day, station and cause
//   pellrun_sockets_daily    counts per day, station and socket
#pragma once

#include <string>
#include <vector>

namespace pellrun {

// The statements that create or renew the views (CREATE OR REPLACE VIEW: a view someone built
// on them stays).
std::vector<std::string> RecordViewStatements();
std::vector<std::string> RecordViewNames();

}  // namespace pellrun
