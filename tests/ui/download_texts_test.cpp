// The window's words for a download's ends, as the rows and boxes show them.
#include "ui/download_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace pellrun;
using namespace pellrun::ui;

ModuleEnd Ended(ModuleOutcome outcome, FailureKind failure = FailureKind::None) {
    ModuleEnd end;
    end.outcome = outcome;
    end.failure = failure;
    return end;
}

TEST(DownloadTextsTest, EachEndHasItsRowTextAndBox) {
    ModuleEnd done = Ended(ModuleOutcome::Done);
    done.verified = VerifyMode::Full;
    done.repairs = 2;
    ModuleEnd differs = Ended(ModuleOutcome::Failed, FailureKind::Verification);
    differs.firstDifference = 0xECF8;
    differs.recording = 2;
    differs.file = "b.wav";
    differs.tableErased = true;
    ModuleEnd unanswered = Ended(ModuleOutcome::Failed, FailureKind::Link);
    unanswered.unreadAddress = 0x1000;
    ModuleEnd withId = Ended(ModuleOutcome::Done);
    withId.verified = VerifyMode::Quick;
    withId.deviceId = 17;
    ModuleEnd unreadable = Ended(ModuleOutcome::Failed, FailureKind::File);
    unreadable.file = "b.wav";
    unreadable.fileError = std::strerror(ENOENT);
    struct Case {
        ModuleEnd end;
        const char* row;
        Severity severity;
    };
    const Case cases[] = {
        {done, "完成（完整校验，修复 2 次）", Severity::Information},
        {withId, "完成，设备ID 17（快速校验）", Severity::Information},
        {Ended(ModuleOutcome::Stopped), "已停止", Severity::Information},
        {Ended(ModuleOutcome::Unverified), "已发送，未能校验（无握手，模块无应答）",
         Severity::Warning},
        {differs,
         "失败：校验失败：地址 0x00ECF8 处的数据与文件不符（第 2 段，b.wav）（已擦除文件表）",
         Severity::Error},
        {unanswered, "失败：校验失败：模块没有回答地址 0x001000 处的读取", Severity::Error},
        {Ended(ModuleOutcome::Failed, FailureKind::SettingsDamaged), "失败：模块设置被破坏",
         Severity::Error},
        {unreadable, "失败：下载失败：无法读取文件 b.wav：没有那个文件或目录", Severity::Error},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SocketEndText(c.end), c.row);
        EXPECT_EQ(SeverityOf(c.end), c.severity) << c.row;
    }
}

TEST(DownloadTextsTest, ProgressNeverShowsMoreThanAll) {
    EXPECT_EQ(ProgressText(0, 10), "0 %");
    EXPECT_EQ(ProgressText(37, 100), "37 %");
    EXPECT_EQ(ProgressText(10, 10), "100%");
    EXPECT_EQ(ProgressText(11, 10), "100%");
}

}  // namespace
