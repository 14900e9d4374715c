#include "ui/operator_texts.h"

namespace pellrun::ui {

namespace {

struct Entry {
    Text id;
    const char* text;
    Severity kind;
};

constexpr Severity kInform = Severity::Information;
constexpr Severity kWarn = Severity::Warning;

constexpr Entry kTexts[] = {
    {Text::DownloadBusy, "正在下载，请先停止下载", kWarn},
    {Text::NotConnected, "请先进行设备连接", kWarn},
    {Text::StillConnecting, "正在连接，请稍候", kInform},
    {Text::FactoryBusy, "正在多路下载，请先全部停止", kWarn},
    {Text::NoRecordings, "请先选择录音文件", kWarn},
    {Text::TooManyRecordings, "录音文件不能超过255个", kWarn},
    {Text::NotConnectedStatus, "未连接", kInform},
    {Text::HandshakeFailed, "与设备握手失败,请重新连接!", kWarn},
    {Text::ConnectingStatus, "正在连接…", kInform},
    {Text::CancellingStatus, "正在取消连接…", kInform},
    {Text::ConnectButton, "设备连接", kInform},
    {Text::DisconnectButton, "设备断开", kInform},
    {Text::CancelConnectButton, "取消连接", kInform},
    {Text::DisconnectQuestion, "是否断开连接？", kInform},
    {Text::DisconnectCaption, "连接", kInform},
    {Text::NoPort, "打开串口为空，请连接串口", kWarn},
    {Text::ExitDuringDownload, "正在下载，确定要停止并退出吗？", kInform},
    {Text::RewriteHeldModule,
     "此模块已含本次录音，是否重新下载？\n点“取消”后请更换模块，新模块接上后自动下载。", kInform},
    {Text::CounterFormat, "已下载完成次数：%1", kInform},
    {Text::CounterSaveFailed, "计数未能保存：", kInform},
    {Text::ResetQuestion, "是否将已下载完成次数清零？", kInform},
    {Text::ReadDone, "读取完成", kInform},
    {Text::OpeningReadFailed, "读取失败，显示的是默认值", kWarn},
    {Text::NotAnInteger, "请键入一个整数。", kInform},
    {Text::SegmentOutOfRange, "请输入1到240之间的整数", kWarn},
};

const Entry* EntryOf(Text text) {
    for (const Entry& entry : kTexts)
        if (entry.id == text) return &entry;
    return nullptr;
}

}  // namespace

const char* TextOf(Text text) {
    const Entry* entry = EntryOf(text);
    return entry != nullptr ? entry->text : "";
}

Severity KindOf(Text text) {
    const Entry* entry = EntryOf(text);
    return entry != nullptr ? entry->kind : Severity::Information;
}

Notice NoticeOf(Text text) {
    return {TextOf(text), KindOf(text)};
}

}  // namespace pellrun::ui
