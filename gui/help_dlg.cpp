#include "gui/help_dlg.h"

#include <QLabel>

#include "gui/controls/dialog_frame.h"
#include "gui/dialog_units.h"

namespace pellrun::gui {

namespace {

struct HelpLabel {
    const char* text;
    QRect rect;
};

const HelpLabel kLabels[] = {
    {"设备连接", DialogUnitRect(55, 27, 36, 14)},   {"打开文件", DialogUnitRect(104, 26, 36, 14)},
    {"录音下载", DialogUnitRect(56, 57, 36, 14)},   {"下载停止", DialogUnitRect(105, 57, 36, 14)},
    {"放音测试", DialogUnitRect(56, 83, 36, 14)},   {"统一设置", DialogUnitRect(55, 108, 36, 14)},
    {"分路设置", DialogUnitRect(104, 107, 36, 14)},
};

}  // namespace

CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent) {
    SetUpDialogFrame(this, QStringLiteral("操作说明"), 267, 157);
    for (const HelpLabel& label : kLabels) {
        auto* text = new QLabel(QString::fromUtf8(label.text), this);
        text->setGeometry(label.rect);
    }
    // 分路设置 has no menu item or toolbar button: its keyboard shortcut.
    auto* shortcut = new QLabel(QStringLiteral("分路设置：Ctrl+Shift+C"), this);
    shortcut->setObjectName(QStringLiteral("channelShortcut"));
    shortcut->setGeometry(DialogUnitRect(55, 130, 160, 14));
}

}  // namespace pellrun::gui
