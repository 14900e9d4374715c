#include "gui/help_dlg.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "gui/controls/dialog_frame.h"
#include "gui/dialog_units.h"
#include "ui/help_text.h"

namespace pellrun::gui {

CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent) {
    SetUpDialogFrame(this, QStringLiteral("操作说明"), 267, 200);

    auto* page = new QWidget;
    auto* lines = new QVBoxLayout(page);
    for (const ui::HelpSection& section : ui::HelpSections()) {
        auto* title = new QLabel(QString::fromStdString(section.title), page);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        lines->addWidget(title);
        for (const std::string& line : section.lines) {
            auto* text = new QLabel(QString::fromStdString(line), page);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            lines->addWidget(text);
        }
    }
    // 分路设置 has no toolbar button: where it is found.
    auto* shortcut = new QLabel(QString::fromUtf8(ui::kChannelShortcutText), page);
    shortcut->setObjectName(QStringLiteral("channelShortcut"));
    lines->addWidget(shortcut);
    lines->addStretch();

    // A small screen scrolls the text rather than cutting it off.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("explanations"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
}

}  // namespace pellrun::gui
