// Where a station takes each module's device ID from: a production job's IDs, one per module, used
// up only by a module that ends done. The production record implements it (see
// core/job/device_id_ledger.h), so stations, programs and benches sharing a record never give two
// modules one ID.
#pragma once

#include <optional>
#include <string>

#include "core/download/download_job.h"

namespace pellrun {

struct DeviceIdDraw {
    std::optional<int> id;  // reserved for the station's next module
    std::string refusal;  // without an ID: why, in the operator's words ("设备ID已用完（5–20）")
};

class DeviceIdSource {
  public:
    virtual ~DeviceIdSource() = default;
    // Reserves the ID of the module `station` is about to write. Called on the station's thread.
    virtual DeviceIdDraw Take(int station) = 0;
    // The module that held `id` has ended: done uses the ID up; any other end gives it back.
    virtual void Settle(int station, int id, bool done) = 0;
};

// `frame` (a configuration write frame) carrying `id` as its device ID, its block sum worked out
// again.
ConfigFrame FrameWithDeviceId(ConfigFrame frame, int id);

}  // namespace pellrun
