#include "ui/operator_texts.h"

#include <utility>

namespace pellrun::ui {

namespace {

constexpr std::pair<Text, const char*> kTexts[] = {
    {Text::DownloadBusy, "正在下载，请先停止下载"},
    {Text::NotConnected, "请先进行设备连接"},
    {Text::StillConnecting, "正在连接，请稍候"},
    {Text::FactoryBusy, "正在多路下载，请先全部停止"},
    {Text::NoRecordings, "请先选择录音文件"},
    {Text::TooManyRecordings, "录音文件不能超过255个"},
    {Text::NothingToConvert, "没有需要转换格式的录音"},
    {Text::NotConnectedStatus, "未连接"},
    {Text::HandshakeFailed, "与设备握手失败,请重新连接!"},
    {Text::ConnectingStatus, "正在连接…"},
    {Text::CancellingStatus, "正在取消连接…"},
    {Text::ConnectButton, "设备连接"},
    {Text::DisconnectButton, "设备断开"},
    {Text::CancelConnectButton, "取消连接"},
    {Text::DisconnectQuestion, "是否断开连接？"},
    {Text::DisconnectCaption, "连接"},
    {Text::NoPort, "打开串口为空，请连接串口"},
    {Text::ExitDuringDownload, "正在下载，确定要停止并退出吗？"},
    {Text::CounterFormat, "已下载完成次数：%1"},
    {Text::CounterSaveFailed, "计数未能保存："},
    {Text::ResetQuestion, "是否将已下载完成次数清零？"},
    {Text::ReadDone, "读取完成"},
    {Text::OpeningReadFailed, "读取失败，显示的是默认值"},
    {Text::NotAnInteger, "请键入一个整数。"},
    {Text::SegmentOutOfRange, "请输入1到240之间的整数"},
};

}  // namespace

const char* TextOf(Text text) {
    for (const auto& [id, value] : kTexts)
        if (id == text) return value;
    return "";
}

}  // namespace pellrun::ui
