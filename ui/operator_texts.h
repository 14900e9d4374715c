// Every text the window shows that is not a control's caption: refusals, questions, status lines,
// results. Each is written once, here; views and models name them.
#pragma once

namespace pellrun::ui {

enum class Text {
    // Refusals of the main window's commands.
    DownloadBusy,
    NotConnected,
    StillConnecting,
    FactoryBusy,
    NoRecordings,
    TooManyRecordings,
    NothingToConvert,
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

}  // namespace pellrun::ui
