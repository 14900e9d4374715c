#include "gui/sound_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "gui/message_box.h"

namespace pellrun::gui {

namespace {

// How long a file may take to load before the player is taken to have failed.
constexpr int kLoadTimeoutMs = 5000;

bool HasAudioOutput() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

}  // namespace

CSoundPlayer::CSoundPlayer(QObject* parent)
    : QObject(parent), loadWatch_(new QTimer(this)), outputProbe_(HasAudioOutput) {
    loadWatch_->setSingleShot(true);
    connect(loadWatch_, &QTimer::timeout, this, &CSoundPlayer::OnLoadTimedOut);
}

CSoundPlayer::~CSoundPlayer() {
    // Close would emit Aborted for a running playback; stopping the player directly adds no such
    // report during destruction.
    if (open_ && player_) {
        player_->stop();
    }
}

void CSoundPlayer::EnsurePlayer() {
    if (player_) {
        return;
    }
    player_ = std::make_unique<QMediaPlayer>();
    output_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(output_.get());
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { OnMediaStatus(status); });
    connect(player_.get(), &QMediaPlayer::errorOccurred, this, [this] { OnPlayerError(); });
}

int CSoundPlayer::Play(QWidget* window, const QString& path) {
    // Closed before `window_` changes, so the Aborted report of the earlier playback still depends
    // on the earlier window.
    if (open_) {
        Close();
    }
    window_ = window;
    lastErrorText_.clear();
    // Without an output the player would wait for ever for a place to play to.
    if (!outputProbe_()) {
        lastErrorText_ = QString::fromUtf8(kNoAudioOutputText);
        ShowMciError(kNoAudioOutputCode);
        return kNoAudioOutputCode;
    }
    EnsurePlayer();
    open_ = true;
    playing_ = true;
    player_->setSource(QUrl::fromLocalFile(path));
    player_->play();  // starts once loaded
    if (const int code = ErrorCode()) {
        // Cleared before Close, which then sees no aborted playback and emits nothing; the
        // returned code is the caller's only report.
        playing_ = false;
        ShowMciError(code);
        Close();
        return code;
    }
    loadWatch_->start(kLoadTimeoutMs);
    return 0;
}

int CSoundPlayer::ErrorCode() {
    if (player_->error() == QMediaPlayer::NoError) {
        return 0;
    }
    lastErrorText_ = player_->errorString();
    return static_cast<int>(player_->error());
}

int CSoundPlayer::Close() {
    loadWatch_->stop();
    if (!open_) {
        return 0;
    }
    // Remembered before the flags are reset, and the flags are reset before stop(), so signals
    // raised by stopping find `playing_` false and cannot report a second end.
    const bool aborted = playing_;
    playing_ = false;
    open_ = false;
    player_->stop();
    player_->setSource(QUrl());
    if (aborted && window_) {
        emit MciNotify(PlaybackEnd::Aborted);
    }
    return 0;
}

void CSoundPlayer::ShowMciError(int code) {
    if (code == 0) {
        return;
    }
    const QString text =
        lastErrorText_.isEmpty() ? QString::fromLatin1(kUnknownPlayerError) : lastErrorText_;
    ShowMessage(window_, text, MessageKind::Warning);
}

void CSoundPlayer::OnMediaStatus(int status) {
    if (!playing_) return;
    switch (status) {
        // Each of these shows that the file has loaded, so the time limit no longer applies,
        // however long the recording is.
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            loadWatch_->stop();
            return;
        case QMediaPlayer::InvalidMedia:
            Fail(player_->errorString());
            return;
        case QMediaPlayer::EndOfMedia:
            loadWatch_->stop();
            playing_ = false;
            if (window_) emit MciNotify(PlaybackEnd::Successful);
            return;
        default:
            return;
    }
}

// A file that cannot be loaded or played: no end will ever be reported, so say so.
void CSoundPlayer::OnPlayerError() {
    if (!playing_) {
        return;
    }
    Fail(player_->errorString());
}

void CSoundPlayer::OnLoadTimedOut() {
    if (playing_) Fail(QString::fromUtf8(kLoadTimedOutText));
}

// The state is settled before the message and the report, so a receiver of MciNotify that calls
// Play again finds the player closed. Failure is 8, which passes ShowMciError's test for zero, and
// the box shows `text`, or "Unknown Error" when it is empty.
void CSoundPlayer::Fail(const QString& text) {
    loadWatch_->stop();
    playing_ = false;
    lastErrorText_ = text;
    open_ = false;
    player_->stop();
    player_->setSource(QUrl());
    ShowMciError(static_cast<int>(PlaybackEnd::Failure));
    if (window_) emit MciNotify(PlaybackEnd::Failure);
}

}  // namespace pellrun::gui
