#include "gui/sound_player.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "gui/message_box.h"

namespace pellrun::gui {

namespace {

// How long a file may take to load before the player is taken to have failed.
constexpr int kLoadTimeoutMs = 5000;

bool IsLoading(QMediaPlayer::MediaStatus status) {
    return status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::NoMedia;
}

}  // namespace

CSoundPlayer::CSoundPlayer(QObject* parent) : QObject(parent) {}

CSoundPlayer::~CSoundPlayer() {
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
    if (open_) {
        Close();
    }
    EnsurePlayer();
    window_ = window;
    lastErrorText_.clear();
    player_->setSource(QUrl::fromLocalFile(path));
    if (const int code = WaitUntilLoaded()) {
        player_->setSource(QUrl());
        ShowMciError(code);
        return code;
    }
    open_ = true;
    playing_ = true;
    player_->play();
    if (const int code = ErrorCode()) {
        playing_ = false;
        ShowMciError(code);
        Close();
        return code;
    }
    return 0;
}

// The source loads in the background: wait (dispatching events) until it has loaded or failed.
int CSoundPlayer::WaitUntilLoaded() {
    if (IsLoading(player_->mediaStatus()) && player_->error() == QMediaPlayer::NoError) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(player_.get(), &QMediaPlayer::mediaStatusChanged, &loop, [&] {
            if (!IsLoading(player_->mediaStatus())) loop.quit();
        });
        connect(player_.get(), &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
        timeout.start(kLoadTimeoutMs);
        loop.exec();
    }
    const QMediaPlayer::MediaStatus status = player_->mediaStatus();
    if (player_->error() == QMediaPlayer::NoError && !IsLoading(status) &&
        status != QMediaPlayer::InvalidMedia) {
        return 0;
    }
    const int code = ErrorCode();
    return code != 0 ? code : static_cast<int>(QMediaPlayer::ResourceError);
}

int CSoundPlayer::ErrorCode() {
    if (player_->error() == QMediaPlayer::NoError) {
        return 0;
    }
    lastErrorText_ = player_->errorString();
    return static_cast<int>(player_->error());
}

int CSoundPlayer::Close() {
    if (!open_) {
        return 0;
    }
    const bool aborted = playing_;
    playing_ = false;
    open_ = false;
    player_->stop();
    player_->setSource(QUrl());
    if (aborted && window_) {
        emit MciNotify(kMciNotifyAborted);
    }
    return 0;
}

void CSoundPlayer::ShowMciError(int code) {
    if (code == 0) {
        return;
    }
    const QString text =
        lastErrorText_.isEmpty() ? QString::fromLatin1(kUnknownPlayerError) : lastErrorText_;
    ShowMessage(window_, text);
}

void CSoundPlayer::OnMediaStatus(int status) {
    if (status != QMediaPlayer::EndOfMedia || !playing_) {
        return;
    }
    playing_ = false;
    if (window_) {
        emit MciNotify(kMciNotifySuccessful);
    }
}

// A failure after the playback has started: no end will ever be reported, so say so.
void CSoundPlayer::OnPlayerError() {
    if (!playing_) {
        return;
    }
    playing_ = false;
    ShowMciError(ErrorCode());
    if (window_) {
        emit MciNotify(kMciNotifyFailure);
    }
}

}  // namespace pellrun::gui
