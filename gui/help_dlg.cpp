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

// What the operations beyond the names above do, a few lines each.
constexpr const char* kExplanations =
    "校验：每个模块下载后都从模块读回并与文件比较。完整校验比较每个字节；快速校验只比较文件表和"
    "各段的开头结尾；也可以不校验。有差异时自动重写有差异的扇区，结束时说明是怎样校验的。\n\n"
    "模块内容：读取已连接模块中的文件表，列出每段录音的格式、时长和地址；可在模块上放音、在电脑上"
    "试听、把全部录音导出为 WAV 文件，或与一个录音文件夹逐字节比较。\n\n"
    "多路下载：每行一个端口，同时给多个模块下载同一个录音文件夹。某行显示“完成”后取下模块、"
    "插上下一个，该行会自动继续；已下载过的模块不会重复写入。\n\n"
    "转换格式：把其他格式的音频（WAV、FLAC、Ogg、MP3）转换为模块能播放的录音，列表中红色的文件"
    "可以这样转换后再下载。\n\n"
    "生产记录：每个模块的每次下载（成功、失败或停止）都记入生产记录，可按日期和端口查询和汇总。";

}  // namespace

CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent) {
    SetUpDialogFrame(this, QStringLiteral("操作说明"), 267, 157);
    for (const HelpLabel& label : kLabels) {
        auto* text = new QLabel(QString::fromUtf8(label.text), this);
        text->setGeometry(label.rect);
    }
    // 分路设置 has no toolbar button: where its keyboard shortcut is told.
    auto* shortcut = new QLabel(QStringLiteral("分路设置：Ctrl+Shift+C"), this);
    shortcut->setObjectName(QStringLiteral("channelShortcut"));
    shortcut->setGeometry(DialogUnitRect(55, 130, 160, 14));

    auto* explanations = new QLabel(QString::fromUtf8(kExplanations), this);
    explanations->setObjectName(QStringLiteral("explanations"));
    explanations->setTextFormat(Qt::PlainText);
    explanations->setWordWrap(true);
    explanations->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As tall as its lines need in the font it is shown in.
    const QRect place = DialogUnitRect(12, 150, 243, 0);
    explanations->setGeometry(place.x(), place.y(), place.width(),
                              explanations->heightForWidth(place.width()));
    setFixedHeight(explanations->geometry().bottom() + DialogUnitsToPixels(8));
}

}  // namespace pellrun::gui
