/*
 * Composes the Chinese texts for download progress, phases and module ends. The functions keep no
 * state and depend only on their arguments, so the window and the rows of several stations can
 * share them. They are layered: a row's end text wraps the problem text, which in turn uses the
 * port failure text and the helpers for addresses and system reasons. An empty string means that
 * there is nothing to say.
 */
#include "gui/download_texts.h"

#include "core/link/os_reason_zh.h"

namespace pellrun::gui {

namespace {

QString Hex6(std::uint32_t address) {
    // Pads to at least six upper-case digits: 60664 becomes 0x00ECF8.
    return QString::asprintf("0x%06X", address);
}

QString WithReason(const QString& text, const pellrun::LinkResult& link) {
    // Without a system message the text stands alone, with no dangling colon.
    if (link.osMessage.empty()) return text;
    return text + QStringLiteral("：") +
           QString::fromStdString(pellrun::ChineseOsReasons(link.osMessage));
}

}  // namespace

QString PortFailureText(const pellrun::LinkResult& failure) {
    return WithReason(pellrun::IsOpenFailure(failure.error)
                          ? QStringLiteral("打开串口失败")
                          : QStringLiteral("下载失败，请检查设备连接"),
                      failure);
}

QString ModuleProblemText(const pellrun::ModuleEnd& end) {
    using pellrun::FailureKind;
    using pellrun::ModuleOutcome;
    // The outcome is settled before the failure kind: a stopped or unverified module gets its own
    // text whatever the failure field holds.
    if (end.outcome == ModuleOutcome::Stopped) return QStringLiteral("下载已停止，本模块未完成");
    if (end.outcome == ModuleOutcome::Unverified)
        return QStringLiteral("已发送，未能校验（无握手，模块无应答）");
    switch (end.failure) {
        case FailureKind::Link:
            // An unread address means that the link failed while reading back, so the text names
            // the place; other link failures get the port wording.
            if (end.unreadAddress)
                return WithReason(QStringLiteral("校验失败：模块没有回答地址 %1 处的读取")
                                      .arg(Hex6(*end.unreadAddress)),
                                  end.link);
            return PortFailureText(end.link);
        case FailureKind::File:
            return QStringLiteral("下载失败：无法读取文件 ") +
                   (end.file.empty() ? QString() : QString::fromStdString(end.file) + "：") +
                   QString::fromStdString(pellrun::ChineseOsReasons(end.fileError));
        case FailureKind::Verification: {
            QString text = QStringLiteral("校验失败：地址 %1 处的数据与文件不符")
                               .arg(Hex6(end.firstDifference.value_or(0)));
            // A recording number above 0 names the segment and the file: recording 2 of b.wav adds
            // "（第 2 段，b.wav）". With number 0 only the file is named, and without a file nothing is
            // added.
            if (end.recording > 0)
                text += QStringLiteral("（第 %1 段，%2）")
                            .arg(end.recording)
                            .arg(QString::fromStdString(end.file));
            else if (!end.file.empty())
                text += QStringLiteral("（%1）").arg(QString::fromStdString(end.file));
            return text;
        }
        case FailureKind::SettingsDamaged:
            return QStringLiteral("模块设置被破坏");
        case FailureKind::None:
            // No failure to describe, so the result is empty.
            break;
    }
    return {};
}

MessageKind MessageKindOf(const pellrun::ModuleEnd& end) {
    switch (end.outcome) {
        case pellrun::ModuleOutcome::Done:
        case pellrun::ModuleOutcome::Stopped:
            return MessageKind::Information;
        case pellrun::ModuleOutcome::Unverified:
            return MessageKind::Warning;
        case pellrun::ModuleOutcome::Failed:
            // Failed leaves the switch and gets the error box below.
            break;
    }
    return MessageKind::Error;
}

QString CheckedText(const pellrun::ModuleEnd& end) {
    QString text;
    switch (end.verified) {
        case pellrun::VerifyMode::Full:
            text = QStringLiteral("完整校验");
            break;
        case pellrun::VerifyMode::Quick:
            text = QStringLiteral("快速校验");
            break;
        case pellrun::VerifyMode::Off:
            text = QStringLiteral("未校验");
            break;
    }
    // One repair after a full check gives "完整校验，修复 1 次"; with none the mode stands alone.
    if (end.repairs > 0) text += QStringLiteral("，修复 %1 次").arg(end.repairs);
    return text;
}

QString ProgressText(std::uint64_t done, std::uint64_t total) {
    // Tested first, which also keeps a total of 0 away from the division below.
    if (done >= total) return QStringLiteral("100%");
    // Integer division rounds down: 999 of 1000 gives 99, so 100 is not shown before the end.
    return QStringLiteral("%1 %").arg(done * 100 / total);
}

QString PhaseLabelText(pellrun::StationPhase phase) {
    switch (phase) {
        case pellrun::StationPhase::WaitingForModule:
            return QStringLiteral("正在握手，等待硬件连接...");
        case pellrun::StationPhase::Verifying:
            return QStringLiteral("正在校验...");
        case pellrun::StationPhase::Repairing:
            return QStringLiteral("正在修复...");
        case pellrun::StationPhase::Connecting:
        case pellrun::StationPhase::Writing:
        case pellrun::StationPhase::AwaitingNextModule:
            // These phases have no label text and give an empty string.
            break;
    }
    return {};
}

// The file name matters only while writing; the other phases ignore it.
QString RowStateText(pellrun::StationPhase phase, const QString& file) {
    switch (phase) {
        case pellrun::StationPhase::Connecting:
        case pellrun::StationPhase::WaitingForModule:
            return QStringLiteral("等待模块");
        case pellrun::StationPhase::Writing:
            return file.isEmpty() ? QStringLiteral("正在下载") : QStringLiteral("正在下载 ") + file;
        case pellrun::StationPhase::Verifying:
            return QStringLiteral("正在校验");
        case pellrun::StationPhase::Repairing:
            return QStringLiteral("正在修复");
        case pellrun::StationPhase::AwaitingNextModule:
            return QStringLiteral("请更换模块");
    }
    return {};
}

QString ExchangeText(pellrun::ExchangeEvent event) {
    // Any event other than NewModule gets the second text.
    return event == pellrun::ExchangeEvent::NewModule ? QStringLiteral("检测到新模块")
                                                      : QStringLiteral("模块已是本文件夹的内容");
}

QString RowEndText(const pellrun::ModuleEnd& end) {
    switch (end.outcome) {
        case pellrun::ModuleOutcome::Done:
            return QStringLiteral("完成（%1）").arg(CheckedText(end));
        case pellrun::ModuleOutcome::Stopped:
            return QStringLiteral("已停止");
        case pellrun::ModuleOutcome::Unverified:
            // Used without the failure prefix, since the data was sent and only the check is
            // missing.
            return ModuleProblemText(end);
        case pellrun::ModuleOutcome::Failed:
            break;
    }
    // A failed module with damaged settings and an erased table reads "失败：模块设置被破坏（已擦除文件表）".
    return QStringLiteral("失败：") + ModuleProblemText(end) +
           (end.tableErased ? QStringLiteral("（已擦除文件表）") : QString());
}

}  // namespace pellrun::gui
