// Every text the window shows that is not a control's caption: refusals, questions, status lines,
// results. Each is written once, here; views and models name them.
#pragma once

#include <string_view>

namespace pellrun::ui {

// What a message reports, and so which icon its box carries.
enum class Severity { Information, Warning, Error };

enum class Text {
    // Refusals of the main window's commands.
    DownloadBusy,
    NotConnected,
    StillConnecting,
    FactoryBusy,
    NoRecordings,
    TooManyRecordings,
    // The connection.
    NotConnectedStatus,
    ConnectingStatus,
    CancellingStatus,
    ConnectButton,
    DisconnectButton,
    CancelConnectButton,
    DisconnectQuestion,
    DisconnectCaption,
    NoPort,
    HandshakeFailed,
    ExitDuringDownload,
    // The counter.
    CounterFormat,  // "%1" stands for the count
    CounterSaveFailed,
    ResetQuestion,
    // The settings dialogs.
    ReadDone,
    OpeningReadFailed,
    // The play test.
    NotAnInteger,
    SegmentOutOfRange,
};

// The text, UTF-8.
const char* TextOf(Text text);
// The box the text is shown in: refusals and failures warn, results and questions inform.
Severity KindOf(Text text);

// The box of a message that is not one of the texts above (a reason a model or the core wrote):
// a text of the table has its own kind; otherwise one that names a failure or a refusal
// ("打开串口失败", "未找到设备", "设备ID:0xF0 已被系统占用…") warns, anything else informs.
Severity KindOfMessage(std::string_view message);

}  // namespace pellrun::ui
