// A production job's device IDs, kept in the production record: the IDs its done modules hold and
// those reserved by a module being written. Taking an ID is one transaction on the record's file
// or server, so stations of one program, two programs on one file and benches on one server never
// take the same ID. A module that does not end done gives its ID back for the next module.
//
// An ID reserved by a program that was killed before its module ended stays reserved: it is lost
// rather than risked twice (`pellrun-cli job show` says how many are used and which is next).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/download/device_id_source.h"
#include "core/record/production_record.h"
#include "core/record/sql_connection.h"

namespace pellrun {

class DeviceIdLedger : public DeviceIdSource {
  public:
    // `job` names the job whose IDs these are, `ids` in the order they are taken; `holders`
    // names each station (by index) in the reservations: its bench and port.
    static std::unique_ptr<DeviceIdLedger> Open(const RecordTarget& target, std::string job,
                                                std::vector<int> ids,
                                                std::vector<std::string> holders,
                                                std::string& error);

    DeviceIdDraw Take(int station) override;
    void Settle(int station, int id, bool done) override;

    // The ID the next module would take now, without taking it; none when every ID is held.
    std::optional<int> Next(std::string& error);
    // The IDs done modules hold, in the job's order.
    std::vector<int> Used(std::string& error);

  private:
    DeviceIdLedger(std::unique_ptr<SqlConnection> db, std::string serverUrl, std::string job,
                   std::vector<int> ids, std::vector<std::string> holders);
    bool Connected(std::string& error);
    template <typename Work>
    bool InTransaction(std::string& error, Work work);
    // The IDs held (used or reserved) or, with `usedOnly`, used; inside a transaction.
    bool Held(bool usedOnly, std::vector<int>& held, std::string& error);
    std::optional<int> FirstFree(const std::vector<int>& held) const;

    std::mutex mutex_;
    std::unique_ptr<SqlConnection> db_;
    std::string serverUrl_;  // empty for a file
    std::string job_;
    std::vector<int> ids_;
    std::vector<std::string> holders_;
};

}  // namespace pellrun
