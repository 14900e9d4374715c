#include "gui/window_record.h"

#include <QFile>
#include <QMetaObject>
#include <QWidget>

#include "core/record/image_digest.h"
#include "core/record/production_record.h"
#include "core/record/record_settings.h"
#include "core/record/station_record.h"
#include "core/settings/port_labels.h"
#include "gui/message_box.h"

namespace pellrun::gui {

WindowRecord::WindowRecord(QWidget* owner, QString settingsPath)
    : owner_(owner), settingsPath_(std::move(settingsPath)) {}

WindowRecord::~WindowRecord() = default;

void WindowRecord::Warn(const std::string& why) {
    if (warned_.exchange(true)) return;
    const QString text = QString::fromStdString(RecordNotSavedMessage(why));
    // Said on the window thread, whichever thread found it.
    QMetaObject::invokeMethod(
        owner_, [owner = owner_, text] { ShowMessage(owner, text); }, Qt::QueuedConnection);
}

std::unique_ptr<StationObserver> WindowRecord::Attach(StationObserver& front,
                                                      const DownloadJob& job,
                                                      const std::vector<std::string>& ports) {
    if (settingsPath_.isEmpty()) return nullptr;
    const std::string settings = QFile::encodeName(settingsPath_).toStdString();
    if (!opened_) {
        opened_ = true;
        auto opened = ProductionRecord::Open(ResolveRecordTarget({}, settings));
        record_ = std::move(opened.record);
        if (!record_) Warn(opened.error);
        if (record_) record_->OnSaveFailure([this](const std::string& why) { Warn(why); });
    }
    if (!record_) return nullptr;

    const RecordSettings remembered = LoadRecordSettings(settings);
    const LayoutPlan plan = PlanLayout(job.files);
    std::string error;
    AttemptStart attempt;
    attempt.station = StationName(settings);
    attempt.operatorName = remembered.operatorName;
    attempt.batch = remembered.batch;
    const std::u8string folder = job.folder.u8string();
    attempt.folder.assign(folder.begin(), folder.end());
    attempt.imageSha256 = ImageSha256(plan, error);
    for (const PlannedRow& row : plan.rows) {
        if (!row.accepted()) continue;
        ++attempt.recordings;
        attempt.bytes += row.end - row.start;
    }
    attempt.baud = job.baud;
    attempt.verify = VerifyModeName(job.verify);
    attempt.version = PELLRUN_VERSION;
    std::vector<std::string> sockets;
    const std::vector<PortLabel> labels = LoadPortLabels(settings);
    for (const std::string& port : ports)
        sockets.push_back(LabelOf(labels, port));
    return std::make_unique<StationRecord>(*record_, front, attempt, ports, std::move(sockets));
}

}  // namespace pellrun::gui
