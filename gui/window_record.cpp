#include "gui/window_record.h"

#include <QFile>
#include <QMetaObject>
#include <QWidget>

#include "core/record/production_record.h"
#include "core/record/record_settings.h"
#include "core/record/station_record.h"
#include "core/settings/port_labels.h"
#include "gui/message_box.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

WindowRecord::WindowRecord(QWidget* owner, QString settingsPath)
    : owner_(owner), settingsPath_(std::move(settingsPath)) {}

WindowRecord::~WindowRecord() {
    {
        std::lock_guard lock(queriesMutex_);
        closing_ = true;
        queries_.clear();
    }
    queriesAsked_.notify_all();
    if (answerer_.joinable()) answerer_.join();
}

void WindowRecord::Ask(std::function<void(ProductionRecord& record)> query) {
    if (Record() == nullptr) return;
    {
        std::lock_guard lock(queriesMutex_);
        queries_.push_back(std::move(query));
    }
    if (!answerer_.joinable()) answerer_ = std::thread(&WindowRecord::AnswerQueries, this);
    queriesAsked_.notify_one();
}

void WindowRecord::AnswerQueries() {
    for (;;) {
        std::function<void(ProductionRecord&)> query;
        {
            std::unique_lock lock(queriesMutex_);
            queriesAsked_.wait(lock, [this] { return closing_ || !queries_.empty(); });
            if (closing_) return;
            query = std::move(queries_.front());
            queries_.pop_front();
        }
        query(*record_);
    }
}

void WindowRecord::Warn(const std::string& why) {
    if (warned_.exchange(true)) return;
    const QString text = QString::fromStdString(RecordNotSavedMessage(why));
    // Said on the window thread, whichever thread found it.
    PostToWindow(owner_,
                 [owner = owner_, text] { ShowMessage(owner, text, MessageKind::Warning); });
}

ProductionRecord* WindowRecord::Record() {
    if (settingsPath_.isEmpty()) return nullptr;
    const std::string settings = QFile::encodeName(settingsPath_).toStdString();
    if (!opened_) {
        opened_ = true;
        auto opened = ProductionRecord::Open(ResolveRecordTarget({}, settings));
        record_ = std::move(opened.record);
        if (!record_) Warn(opened.error);
        if (record_) {
            record_->OnSaveFailure([this](const std::string& why) { Warn(why); });
            // Once per window: the rows are safe on the bench and go to the server later.
            record_->OnHeldLocally([owner = owner_](const std::string& why) {
                const QString text = QString::fromStdString(RecordHeldLocallyMessage(why));
                PostToWindow(owner,
                             [owner, text] { ShowMessage(owner, text, MessageKind::Information); });
            });
        }
    }
    return record_.get();
}

std::unique_ptr<StationObserver> WindowRecord::Attach(
    StationObserver& front, const DownloadJob& job, const std::vector<std::string>& ports,
    const RecordedJob& recordedJob, std::function<std::string(int station)> takeSerial) {
    if (Record() == nullptr) return nullptr;
    const std::string settings = QFile::encodeName(settingsPath_).toStdString();
    const RecordSettings remembered = LoadRecordSettings(settings);
    AttemptStart attempt = AttemptStartOf(job, StationName(settings), remembered.operatorName,
                                          remembered.batch, PELLRUN_VERSION);
    attempt.job = recordedJob.name;
    attempt.jobSha256 = recordedJob.sha256;
    std::vector<std::string> sockets;
    const std::vector<PortLabel> labels = LoadPortLabels(settings);
    const std::vector<PortInfo> listed = labels.empty() ? std::vector<PortInfo>{} : ListPorts();
    for (const std::string& port : ports)
        sockets.push_back(PortLabelOf(labels, listed, port));
    auto recorded =
        std::make_unique<StationRecord>(*record_, front, attempt, ports, std::move(sockets));
    if (takeSerial) recorded->TakeSerialsFrom(std::move(takeSerial));
    return recorded;
}

}  // namespace pellrun::gui
