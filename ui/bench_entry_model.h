// BenchEntryModel: what the operator enters at the bench, without a toolkit: who runs it and
// which batch (or 工单), with an optional target quantity, remembered across runs and written
// into every record row; and the next module's serial, as a barcode scanner types it and
// presses Enter, taken by the next module's row. A view binds fields to it:
//
//     ui::BenchEntryModel bench(settingsPath, queries);
//     bench.Observe([&] {
//         statusLine.setText(bench.StatusText());
//         if (const std::string warning = bench.TakeWarning(); !warning.empty()) Warn(warning);
//     });
//     void View::OnSerialEntered() { bench.ScanSerial(field.text()); }
//     recordObserver.TakeSerialsFrom([&](int) { return bench.TakeSerial(); });  // station thread
//
// The window's serial field scans into slot kWindowSerial; 多路下载 holds one serial per socket,
// each socket's field scanning into its own slot (SocketSerialSlot) and its station taking it.
//
// The record is asked off the window's thread (a server may be slow to answer): a query is a
// request, and its answer comes back to the model on its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/bench_entry.h"

namespace pellrun::ui {

inline constexpr const char* kControlCharacterRefusal = "操作员和批次不能含控制字符，未保存";
inline constexpr const char* kEntryNotSavedRefusal = "批次设置未能写入 settings.ini，未保存";
inline constexpr const char* kTargetPrompt = "目标数量请填 1 到 1000000 之间的整数，不限则留空";

// What the model asks the production record; a member left empty (no record) asks nothing.
struct BenchRecordQueries {
    // How many modules of the batch ended done: answered through BatchCounted.
    std::function<void(const std::string& batch)> countBatch;
    // The row of a done module of the batch that holds the serial: answered through
    // SerialLookedUp.
    std::function<void(const std::string& batch, const std::string& serial)> lookUpSerial;
};

class BenchEntryModel {
  public:
    // `settingsPath`: settings.ini, where the entry is remembered; empty keeps it in memory.
    explicit BenchEntryModel(std::string settingsPath = {}, BenchRecordQueries queries = {});

    void Observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }
    void SetQueries(BenchRecordQueries queries);

    const BenchEntry& Entry() const { return entry_; }
    // Takes and remembers a new entry (texts trimmed of blanks); false, changing nothing, when a
    // text holds a control character or the entry cannot be saved: EntryRefusal() says which.
    bool SetEntry(BenchEntry entry);
    const std::string& EntryRefusal() const { return refusal_; }

    // 目标数量 as typed: empty is none (0), otherwise a whole number 1 to kMaxTarget; nothing for
    // any other text (kTargetPrompt asks again).
    static std::optional<int> ParseTarget(const std::string& text);
    static constexpr int kMaxTarget = 1000000;

    // "操作员：王工　批次：B-7　本批 312 / 500", leaving out what is not entered; the count only
    // once the record has given it.
    std::string StatusText() const;
    // The batch's done modules as the record last gave them; none without a record.
    std::optional<std::int64_t> DoneInBatch() const { return done_; }
    // Asks the record again (after a module ends, or when the batch changed).
    void RecountBatch();
    // The record's answer; one for a batch no longer entered is dropped. None: not read.
    void BatchCounted(const std::string& batch, std::optional<std::int64_t> done);

    // A scanned serial (trimmed): held for the next module of `slot`, and looked up in the
    // batch; one another slot holds already is warned of at once.
    void ScanSerial(const std::string& text, int slot = kWindowSerial);
    // The record's answer: the row of a done module of `batch` with `serial`, if any. A row
    // found while that batch is still entered makes the warning.
    void SerialLookedUp(const std::string& batch, const std::string& serial,
                        std::optional<std::int64_t> row);
    // "序列号 SN-0042 在本批已写过（记录 418）" once, after the answer that found it; then empty.
    std::string TakeWarning();
    std::string PendingSerial(int slot = kWindowSerial) const;
    // The next module's pass of `slot` starts: its serial, no longer pending. Any thread.
    std::string TakeSerial(int slot = kWindowSerial);
    // 多路下载's sockets changed: no socket holds a serial any more.
    void ForgetSocketSerials();

    static constexpr int kWindowSerial = 0;
    static constexpr int SocketSerialSlot(int socket) { return socket + 1; }

  private:
    void Notify();

    std::string settingsPath_;
    BenchRecordQueries queries_;
    std::vector<std::function<void()>> observers_;
    BenchEntry entry_;
    std::optional<std::int64_t> done_;
    std::string warning_;
    std::string refusal_;
    mutable std::mutex serialMutex_;             // the station's thread takes the serial
    std::map<int, std::string> pendingSerials_;  // by slot
};

// "序列号 SN-0042 已扫给第 2 路的模块" (or "已扫入主窗口的序列号栏"): a serial held for two
// modules at once; `otherSlot` holds it already.
std::string SerialScannedTwiceText(const std::string& serial, int otherSlot);

}  // namespace pellrun::ui
