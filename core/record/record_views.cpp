#include "core/record/record_views.h"

#include "core/record/failure_cause.h"

namespace pellrun {

std::vector<std::string> RecordViewStatements() {
    return {
        "CREATE OR REPLACE VIEW pellrun_attempts AS SELECT id, started::timestamptz AS started, "
        "ended::timestamptz AS ended, station, port, COALESCE(socket, port) AS socket, operator, "
        "batch, folder, image_sha256, recordings, audio_bytes, baud, verify_asked, "
        "COALESCE(outcome, 'interrupted') AS outcome, repairs, first_difference, file, error, "
        "seconds, version, line_error_rate, job, job_sha256, device_id, (outcome = 'done' AND "
        "COALESCE(repairs, 0) = 0) AS "
        "first_pass, "
        "CASE WHEN outcome = 'failed' THEN " +
            FailureCauseSql() + " END AS cause, serial FROM attempts",
        "CREATE OR REPLACE VIEW pellrun_hourly AS SELECT date_trunc('hour', started) AS hour, "
        "station, socket, outcome, count(*) AS attempts FROM pellrun_attempts GROUP BY 1, 2, 3, 4",
        "CREATE OR REPLACE VIEW pellrun_yield_hourly AS SELECT date_trunc('hour', started) AS "
        "hour, station, count(*) FILTER (WHERE outcome <> 'stopped') AS counted, "
        "count(*) FILTER (WHERE first_pass) AS first_pass, "
        "count(*) FILTER (WHERE first_pass)::double precision / "
        "NULLIF(count(*) FILTER (WHERE outcome <> 'stopped'), 0) AS first_pass_yield "
        "FROM pellrun_attempts GROUP BY 1, 2",
        "CREATE OR REPLACE VIEW pellrun_failure_causes AS SELECT date_trunc('day', started) AS "
        "day, station, cause, count(*) AS failures FROM pellrun_attempts WHERE outcome = "
        "'failed' GROUP BY 1, 2, 3",
        "CREATE OR REPLACE VIEW pellrun_sockets_daily AS SELECT date_trunc('day', started) AS "
        "day, station, socket, count(*) AS attempts, count(*) FILTER (WHERE outcome = 'done') AS "
        "done, count(*) FILTER (WHERE outcome = 'failed') AS failed, "
        "count(*) FILTER (WHERE outcome = 'stopped') AS stopped, "
        "count(*) FILTER (WHERE first_pass)::double precision / "
        "NULLIF(count(*) FILTER (WHERE outcome <> 'stopped'), 0) AS first_pass_yield, "
        "avg(seconds) FILTER (WHERE outcome = 'done') AS mean_done_seconds "
        "FROM pellrun_attempts GROUP BY 1, 2, 3",
    };
}

std::vector<std::string> RecordViewNames() {
    return {"pellrun_attempts", "pellrun_hourly", "pellrun_yield_hourly", "pellrun_failure_causes",
            "pellrun_sockets_daily"};
}

}  // namespace pellrun
