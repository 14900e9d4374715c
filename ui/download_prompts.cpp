#include "ui/download_prompts.h"

#include "ui/download_texts.h"

namespace pellrun::ui {

CompletionPromptModel::CompletionPromptModel(const ModuleEnd& end, int passCount)
    : count_(passCount) {
    verified_ = end.outcome == ModuleOutcome::Done && end.verified != VerifyMode::Off;
    if (verified_) {
        headline_ = "恭喜你，下载完成!";
        checked_ = pellrun::ui::CheckedText(end);
    } else if (end.outcome == ModuleOutcome::Done) {
        headline_ = "下载完成（未读回核对）";
        checked_ = pellrun::ui::CheckedText(end);
    } else {
        headline_ = "已发送，未能校验";
        checked_ = "无握手，模块无应答：请检查模块是否已写入";
    }
}

const char* CompletionPromptModel::Advice() {
    return "如果需要\"继续下载\"，请先更换模块，再点击“继续下载”。";
}

}  // namespace pellrun::ui
