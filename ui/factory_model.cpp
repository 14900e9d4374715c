#include "ui/factory_model.h"

#include <algorithm>
#include <set>

#include "ui/download_texts.h"
#include "ui/operator_texts.h"

namespace pellrun::ui {

namespace {

constexpr const char* kExchangeDone = "，请更换模块";
constexpr const char* kRejectFailed = "，请将此模块放入不良品盒";

std::uint64_t SizeOf(const ListedFile& file) {
    return file.size > 0 ? static_cast<std::uint64_t>(file.size) : 0;
}

// Phases in which the station looks for the next module: they leave a shown end as it is.
bool Awaiting(StationPhase phase) {
    return phase == StationPhase::Connecting || phase == StationPhase::WaitingForModule ||
           phase == StationPhase::AwaitingNextModule;
}

}  // namespace

std::string FactoryRowView::CountsText() const {
    return "完成 " + std::to_string(modulesDone) + "  失败 " + std::to_string(modulesFailed);
}

void FactoryRowsModel::AddRow() {
    rows_.emplace_back();
}

void FactoryRowsModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    rows_.erase(rows_.begin() + row);
}

void FactoryRowsModel::Begin(std::vector<ListedFile> files) {
    files_ = std::move(files);
    fileStart_.clear();
    total_ = 0;
    for (const ListedFile& file : files_) {
        fileStart_.push_back(total_);
        total_ += SizeOf(file);
    }
    for (int row = 0; row < RowCount(); ++row) {
        rows_[Index(row)] = PortRow{};
        ShowBar(rows_[Index(row)]);
        for (const RowChanged& observer : observers_)
            observer(row);
    }
}

void FactoryRowsModel::SetState(int row, std::string text) {
    Update(row, [&](PortRow& port) {
        port.ended = false;
        ShowWork(port, std::move(text));
    });
}

template <typename Change>
void FactoryRowsModel::Update(int station, Change change) {
    if (station < 0 || station >= RowCount()) return;
    PortRow& row = rows_[Index(station)];
    change(row);
    ShowBar(row);
    for (const RowChanged& observer : observers_)
        observer(station);
}

void FactoryRowsModel::ShowWork(PortRow& row, std::string state) {
    row.view.state = std::move(state);
    row.view.tone = RowTone::Working;
}

// While the module is read back, the bar shows how much of it is; a shown end fills it.
void FactoryRowsModel::ShowBar(PortRow& row) const {
    FactoryRowView& view = row.view;
    const bool verifying =
        (row.phase == StationPhase::Verifying || row.phase == StationPhase::Rechecking) &&
        row.toVerify > 0;
    view.barTotal = std::max<std::uint64_t>(verifying ? row.toVerify : total_, 1);
    view.barValue = std::min(verifying ? row.verified : row.written, view.barTotal);
    if (row.ended && view.tone != RowTone::Working) view.barValue = view.barTotal;
}

void FactoryRowsModel::PhaseChanged(int station, StationPhase phase) {
    Update(station, [&](PortRow& row) {
        row.phase = phase;
        row.verified = 0;
        row.toVerify = 0;
        if (phase == StationPhase::Connecting) row.file.clear();
        if (row.ended && Awaiting(phase)) return;
        // The first pass keeps what the window said before it (a port that failed to open).
        if (phase == StationPhase::Connecting && !row.view.state.empty()) return;
        row.ended = false;
        ShowWork(row, RowStateText(phase, row.file));
    });
}

void FactoryRowsModel::ModuleStarted(int station, int) {
    Update(station, [](PortRow& row) {
        row.ended = false;
        row.written = 0;
        ShowWork(row, RowStateText(StationPhase::Writing, {}));
    });
}

void FactoryRowsModel::RowStarted(int station, int file) {
    if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return;
    Update(station, [&](PortRow& row) {
        row.file = files_[static_cast<std::size_t>(file)].name;
        ShowWork(row, RowStateText(row.phase, row.file));
    });
}

void FactoryRowsModel::RowProgress(int station, int file, std::uint64_t done, std::uint64_t total) {
    if (file < 0 || static_cast<std::size_t>(file) >= files_.size()) return;
    Update(station, [&](PortRow& row) {
        const std::size_t at = static_cast<std::size_t>(file);
        const std::uint64_t bytes = SizeOf(files_[at]);
        row.written = fileStart_[at] + (total == 0 ? bytes : bytes * std::min(done, total) / total);
    });
}

void FactoryRowsModel::VerifyProgress(int station, std::uint64_t done, std::uint64_t total) {
    Update(station, [&](PortRow& row) {
        row.verified = done;
        row.toVerify = total;
    });
}

void FactoryRowsModel::ModuleEnded(int station, const ModuleEnd& end) {
    Update(station, [&](PortRow& row) {
        row.view.state = RowEndText(end);
        row.view.tone = RowTone::Working;
        row.ended = false;
        if (end.outcome == ModuleOutcome::Done) {
            row.written = total_;
            ++row.view.modulesDone;
            row.view.state += kExchangeDone;
            row.view.tone = RowTone::Done;
            row.ended = true;
        }
        if (end.outcome == ModuleOutcome::Failed) {
            ++row.view.modulesFailed;
            row.view.state += kRejectFailed;
            row.view.tone = RowTone::Failed;
            row.ended = true;
        }
    });
    if (end.outcome == ModuleOutcome::Done && counted_) counted_();
}

void FactoryRowsModel::Exchange(int station, ExchangeEvent event) {
    Update(station, [&](PortRow& row) {
        row.ended = false;
        ShowWork(row, ExchangeText(event));
    });
}

void FactoryRowsModel::FolderChanged(int station) {
    Update(station, [&](PortRow& row) {
        row.ended = false;
        ShowWork(row, kFolderChangedText);
    });
}

// The port itself failed: red while it does, but no module to put aside.
void FactoryRowsModel::PortFailed(int station, const LinkResult& failure) {
    Update(station, [&](PortRow& row) {
        row.ended = false;
        row.view.state = "失败：" + PortFailureText(failure);
        row.view.tone = RowTone::Failed;
    });
}

void FactoryRowsModel::Finished(int station) {
    if (finished_) finished_(station);
}

std::optional<std::string> FactoryStartRefusal(bool mainDownloadRuns,
                                               const std::vector<std::string>& paths,
                                               const std::vector<std::string>& names) {
    if (mainDownloadRuns) return std::string(TextOf(Text::DownloadBusy));
    if (paths.empty()) return std::string(kNoPortText);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) return std::string(kNoPortText);
        if (!seen.insert(paths[i]).second)
            return "端口重复：" + (i < names.size() ? names[i] : paths[i]);
    }
    return std::nullopt;
}

FactoryControls FactoryControlsFor(bool running, bool labelsKept,
                                   const std::vector<bool>& identifying) {
    const bool anyIdentifying =
        std::find(identifying.begin(), identifying.end(), true) != identifying.end();
    FactoryControls controls;
    controls.add = !running;
    controls.start = !running && !anyIdentifying;
    controls.stop = running;
    for (const bool busy : identifying) {
        FactoryRowControls row;
        row.port = !running && !busy;
        row.label = !running && labelsKept;
        row.identify = !running && !busy;
        row.remove = !running && !busy && identifying.size() > 1;
        controls.rows.push_back(row);
    }
    return controls;
}

std::string PortLabelRefusalText(const PortLabelResult& result) {
    std::string why;
    switch (result.error) {
        case PortLabelError::BadName:
            why = "“" + result.detail +
                  "”不能作工位名：不能含控制字符、引号、=、/ 或 \\，也不能是端口名（COMn、tty…）";
            break;
        case PortLabelError::NameTaken:
            why = "已用于 " + result.detail;
            break;
        default:
            why = result.detail;
            break;
    }
    return "工位名未保存：" + why;
}

}  // namespace pellrun::ui
