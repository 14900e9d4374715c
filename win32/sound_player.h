// CSoundPlayer: plays one WAV file through MCI and has its end posted to a window as
// MM_MCINOTIFY. Every MCI error is shown at once (the system's text, "Unknown Error" where it has
// none) and returned.
#pragma once

#include <filesystem>
#include <string>

#include "win32/win32_api.h"

namespace pellrun::win32 {

class CSoundPlayer {
  public:
    CSoundPlayer() = default;
    ~CSoundPlayer();  // closes a device still open
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    // Plays `path` from its start, the end reported to `window` (none: no report). 0 when it
    // started; otherwise the MCI error code, after its message.
    DWORD Play(HWND window, const std::filesystem::path& path);
    // Closes the open device (which ends its playback); 0 also when none was open.
    DWORD Close();
    // For a non-zero code: a box with the system's text for it.
    void ShowMciError(DWORD code) const;
    // The system's text for an MCI error code, "Unknown Error" where it has none.
    static std::wstring ErrorText(DWORD code);

    MCIDEVICEID Device() const { return device_; }

  private:
    MCIDEVICEID device_ = 0;
};

}  // namespace pellrun::win32
