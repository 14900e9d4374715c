// CSoundPlayer: plays one WAV file on the PC without blocking and reports the end of playback.
//
// Lives on the window thread and never waits there: the file loads in the background, and a
// failure to load or play comes as a report like the end does. The player's own error texts are
// shown, "Unknown Error" where it gives none, "没有可用的音频输出设备" when the PC has no output.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QTimer;
class QWidget;

namespace pellrun::gui {

// Play's result when the PC has no audio output.
inline constexpr int kNoAudioOutputCode = 1000;

inline constexpr const char* kUnknownPlayerError = "Unknown Error";
inline constexpr const char* kNoAudioOutputText = "没有可用的音频输出设备";
inline constexpr const char* kLoadTimedOutText = "录音未能载入播放器";

class CSoundPlayer : public QObject {
    Q_OBJECT
  public:
    // How a playback ended, as the end-of-playback report gives it.
    enum class PlaybackEnd { Successful = 1, Aborted = 4, Failure = 8 };
    Q_ENUM(PlaybackEnd)

    explicit CSoundPlayer(QObject* parent = nullptr);
    ~CSoundPlayer() override;  // closes a file still open

    // Starts playing `path` from its start and returns 0; when it ends, MciNotify(Successful) is
    // emitted, when it cannot be loaded or played MciNotify(Failure) after its message, provided
    // a window was given. A non-zero result
    // (no audio output, a player that fails at once) comes after its message, with no report.
    int Play(QWidget* window, const QString& path);
    // Stops and closes the open file, also one still loading. Returns 0 (also when none was open).
    int Close();
    // For a non-zero code: a message box with the player's text for it.
    void ShowMciError(int code);

    bool IsOpen() const { return open_; }
    // Loading or playing: no report has come yet.
    bool IsPlaying() const { return playing_; }
    QString LastErrorText() const { return lastErrorText_; }

    // Whether the PC has an audio output (by default: Qt lists one). Tests replace it.
    void SetOutputProbe(std::function<bool()> probe) { outputProbe_ = std::move(probe); }

  signals:
    // The end-of-playback report, on the window thread.
    void MciNotify(CSoundPlayer::PlaybackEnd end);

  private:
    void EnsurePlayer();
    int ErrorCode();
    void OnMediaStatus(int status);
    void OnPlayerError();
    void OnLoadTimedOut();
    void Fail(const QString& text);

    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
    QTimer* loadWatch_ = nullptr;
    std::function<bool()> outputProbe_;
    QPointer<QWidget> window_;
    bool open_ = false;
    bool playing_ = false;
    QString lastErrorText_;
};

}  // namespace pellrun::gui
