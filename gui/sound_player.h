// CSoundPlayer: plays one WAV file on the PC without blocking and reports the end of playback.
//
// Lives on the window thread. The player's own error texts are shown, "Unknown Error" where it
// gives none.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QWidget;

namespace pellrun::gui {

// The codes of the end-of-playback report.
inline constexpr int kMciNotifySuccessful = 1;
inline constexpr int kMciNotifyAborted = 4;
inline constexpr int kMciNotifyFailure = 8;

inline constexpr const char* kUnknownPlayerError = "Unknown Error";

class CSoundPlayer : public QObject {
    Q_OBJECT
  public:
    explicit CSoundPlayer(QObject* parent = nullptr);
    ~CSoundPlayer() override;  // closes a file still open

    // Starts playing `path` from its start; when it ends, MciNotify(kMciNotifySuccessful) is
    // emitted, provided a window was given. Returns 0 once playing, otherwise the error code
    // after showing it.
    int Play(QWidget* window, const QString& path);
    // Stops and closes the open file. Returns 0 (also when none was open).
    int Close();
    // For a non-zero code: a message box with the player's text for it.
    void ShowMciError(int code);

    bool IsOpen() const { return open_; }
    QString LastErrorText() const { return lastErrorText_; }

  signals:
    // The end-of-playback report, on the window thread.
    void MciNotify(int code);

  private:
    void EnsurePlayer();
    int WaitUntilLoaded();
    int ErrorCode();
    void OnMediaStatus(int status);
    void OnPlayerError();

    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
    QPointer<QWidget> window_;
    bool open_ = false;
    bool playing_ = false;
    QString lastErrorText_;
};

}  // namespace pellrun::gui
