// Every text the window shows that is not a control's caption: refusals, questions, status lines,
// results. Each is written once, here; views and models name them.
#pragma once

#include <string>
#include <utility>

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
    // The download.
    RewriteHeldModule,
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

// The caption of 打开's folder chooser, in both windows.
inline constexpr const char* kRecordingFolderCaption = "选择录音文件夹";
// The box the text is shown in: refusals and failures warn, results and questions inform.
Severity KindOf(Text text);

// A message made elsewhere (by a model or the core, with names and reasons in it) with the box it
// is shown in: whoever writes the text says what it reports.
struct Notice {
    std::string text;
    Severity severity = Severity::Information;

    static Notice Inform(std::string text) { return {std::move(text), Severity::Information}; }
    static Notice Warn(std::string text) { return {std::move(text), Severity::Warning}; }
};
// One of the texts above in the box of its kind.
Notice NoticeOf(Text text);

}  // namespace pellrun::ui
