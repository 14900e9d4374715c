// The prompts around the window's download: the mode asked first, the prompt after each module.
#include "ui/download_prompts.h"

#include <gtest/gtest.h>

namespace {

using namespace pellrun;
using namespace pellrun::ui;

TEST(DownloadModeModelTest, OnlyAButtonStartsADownloadAndOnlyAChangedChoiceIsKept) {
    struct Case {
        const char* name;
        DownloadMode chosen;  // None: closed by Esc, the close box or a hidden button
        VerifyMode verify;
        bool preview;
        bool remember;
    };
    const Case cases[] = {
        {"全速下载 as remembered", DownloadMode::FullSpeed, VerifyMode::Quick, false, false},
        {"播放下载 with a new check", DownloadMode::PlayWhileDownloading, VerifyMode::Off, true,
         true},
        {"closed after changing the check", DownloadMode::None, VerifyMode::Full, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadModeModel model(VerifyMode::Quick);
        EXPECT_EQ(model.Verify(), VerifyMode::Quick);  // opens with the remembered choice
        model.ChooseVerify(c.verify);
        if (c.chosen == DownloadMode::None)
            model.Close();
        else
            model.Choose(c.chosen);
        EXPECT_EQ(model.Chosen(), c.chosen != DownloadMode::None);
        EXPECT_EQ(model.Preview(), c.preview);
        EXPECT_EQ(model.VerifyToRemember(), c.remember);
    }
}

TEST(CompletionPromptModelTest, OnlyAModuleReadBackAsWrittenIsCongratulated) {
    ModuleEnd full;
    full.outcome = ModuleOutcome::Done;
    full.verified = VerifyMode::Full;
    full.repairs = 1;
    ModuleEnd notChecked = full;
    notChecked.verified = VerifyMode::Off;
    notChecked.repairs = 0;
    ModuleEnd silent;
    silent.outcome = ModuleOutcome::Unverified;
    struct Case {
        const char* name;
        ModuleEnd end;
        const char* headline;
        const char* checked;
        bool verified;
    };
    const Case cases[] = {
        {"verified", full, "恭喜你，下载完成!", "完整校验，修复 1 次", true},
        {"not read back", notChecked, "下载完成（未读回核对）", "未校验", false},
        {"no answer", silent, "已发送，未能校验", "无握手，模块无应答：请检查模块是否已写入",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CompletionPromptModel prompt(c.end, 4);
        EXPECT_EQ(prompt.Headline(), c.headline);
        EXPECT_EQ(prompt.CheckedText(), c.checked);
        EXPECT_EQ(prompt.Verified(), c.verified);
        EXPECT_EQ(prompt.Count(), 4);
    }
}

TEST(CompletionPromptModelTest, OnlyContinueGoesOn) {
    CompletionPromptModel prompt(ModuleEnd{}, 1);
    EXPECT_FALSE(prompt.ContinueResult());
    prompt.Choose(true);
    EXPECT_TRUE(prompt.ContinueResult());
    prompt.Close();  // Esc or the close box after all
    EXPECT_FALSE(prompt.ContinueResult());
}

}  // namespace
