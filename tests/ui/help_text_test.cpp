// 说明 names every failure the window can show by the words the window shows it with, and tells
// what to do about it.
#include "ui/help_text.h"

#include <gtest/gtest.h>

#include "ui/download_texts.h"
#include "ui/link_texts.h"

namespace {

using namespace pellrun;
using namespace pellrun::ui;

// The words a message begins with, up to its first "：", "，", "（" or blank.
std::string Lead(const std::string& text) {
    std::size_t end = text.size();
    for (const char* mark : {"：", "，", "（", " "})
        end = std::min(end, text.find(mark));
    return text.substr(0, end);
}

TEST(HelpTextTest, EveryFailureTheWindowShowsIsExplained) {
    std::vector<std::string> shown = {Lead(kNoModuleText),
                                      Lead(PortFailureText(LinkResult::Fail(LinkError::PortBusy))),
                                      Lead(PortFailureText(LinkResult::Fail(LinkError::LineLost)))};
    for (FailureKind failure :
         {FailureKind::Link, FailureKind::Verification, FailureKind::SettingsDamaged,
          FailureKind::ModuleGone, FailureKind::LineErrors}) {
        ModuleEnd end;
        end.outcome = ModuleOutcome::Failed;
        end.failure = failure;
        shown.push_back(Lead(ModuleProblemText(end)));
    }
    ModuleEnd stopped;
    shown.push_back(Lead(ModuleProblemText(stopped)));

    const std::string& failures = HelpSections().back().title;  // the last section
    EXPECT_EQ(failures, "出现这些提示时");
    for (const std::string& lead : shown) {
        SCOPED_TRACE(lead);
        bool explained = false;
        for (const std::string& line : HelpSections().back().lines)
            explained = explained || (line.rfind(lead, 0) == 0 && line.size() > lead.size() + 12);
        EXPECT_TRUE(explained);
    }
}

TEST(HelpTextTest, TheRoutineAndTheOptionsAreThere) {
    const std::string text = HelpText();
    for (const char* step :
         {"设备连接", "打开文件", "录音下载", "取下模块", "继续下载", "低速：", "无握手："})
        EXPECT_NE(text.find(step), std::string::npos) << step;
}

}  // namespace
