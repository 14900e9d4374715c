#include "win32/window_record.h"

#include "core/link/port_listing.h"
#include "core/record/production_record.h"
#include "core/record/record_settings.h"
#include "core/record/station_record.h"
#include "core/settings/port_labels.h"

namespace pellrun::win32 {

CWindowRecord::CWindowRecord(std::string settingsPath, std::function<void(const std::string&)> tell)
    : settingsPath_(std::move(settingsPath)), tell_(std::move(tell)) {}

CWindowRecord::~CWindowRecord() = default;

void CWindowRecord::Warn(const std::string& why) {
    if (warned_.exchange(true)) return;
    tell_(RecordNotSavedMessage(why));
}

ProductionRecord* CWindowRecord::Record() {
    if (settingsPath_.empty()) return nullptr;
    if (!opened_) {
        opened_ = true;
        auto opened = ProductionRecord::Open(ResolveRecordTarget({}, settingsPath_));
        record_ = std::move(opened.record);
        if (!record_) Warn(opened.error);
        if (record_) {
            record_->OnSaveFailure([this](const std::string& why) { Warn(why); });
            // Once per window: the rows are safe on the bench and go to the server later.
            record_->OnHeldLocally(
                [this](const std::string& why) { tell_(RecordHeldLocallyMessage(why)); });
        }
    }
    return record_.get();
}

std::unique_ptr<StationObserver> CWindowRecord::Attach(
    StationObserver& front, const DownloadJob& job, const std::vector<std::string>& ports,
    const RecordedJob& recordedJob, std::function<std::string(int station)> takeSerial) {
    if (Record() == nullptr) return nullptr;
    const RecordSettings remembered = LoadRecordSettings(settingsPath_);
    AttemptStart attempt = AttemptStartOf(job, StationName(settingsPath_), remembered.operatorName,
                                          remembered.batch, PELLRUN_VERSION);
    attempt.job = recordedJob.name;
    attempt.jobSha256 = recordedJob.sha256;
    std::vector<std::string> sockets;
    const std::vector<PortLabel> labels = LoadPortLabels(settingsPath_);
    const std::vector<PortInfo> listed = labels.empty() ? std::vector<PortInfo>{} : ListPorts();
    for (const std::string& port : ports)
        sockets.push_back(PortLabelOf(labels, listed, port));
    auto recorded =
        std::make_unique<StationRecord>(*record_, front, attempt, ports, std::move(sockets));
    if (takeSerial) recorded->TakeSerialsFrom(std::move(takeSerial));
    return recorded;
}

}  // namespace pellrun::win32
