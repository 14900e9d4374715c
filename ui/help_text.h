// What 说明 (the instructions) tells: a short daily routine, what 低速 and 无握手 mean, and what
// each failure message asks of the operator. Both windows show these sections as they stand.
#pragma once

#include <string>
#include <vector>

namespace pellrun::ui {

struct HelpSection {
    std::string title;
    std::vector<std::string> lines;
};

const std::vector<HelpSection>& HelpSections();

// The sections as one plain text: each title on a line of its own, its lines below it.
std::string HelpText();

// 分路设置 has no toolbar button: where its key is told.
inline constexpr const char* kChannelShortcutText = "分路设置：任务菜单，或 Ctrl+Shift+C";

}  // namespace pellrun::ui
