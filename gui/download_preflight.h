// The window's part of the checks before a download: refusals as message boxes, the question
// about files that cannot be written, and the remembered verification choice.
#pragma once

#include <QObject>

#include "core/download/download_job.h"
#include "core/download/verify_mode.h"

class QWidget;

namespace pellrun::gui {

enum class PreflightAnswer {
    Download,  // nothing to refuse, or "继续下载" for the listed refused files
    Stop,      // the refusal's message box has been shown, or "取消" chosen
    Convert,   // "转换格式…": convert the files refused for their format instead
};

// `offerConversion` false: the question has no "转换格式…" and never answers Convert.
PreflightAnswer ConfirmDownloadPlan(QWidget* owner, const pellrun::DownloadPreflight& preflight,
                                    bool offerConversion = true);

// The verification choice from settings.ini (full until one was chosen), and saving a new one.
pellrun::VerifyMode RememberedVerifyMode();
void RememberVerifyMode(pellrun::VerifyMode mode);

// Tells what shows the verification choice (the capacity line's time) that a new one was saved.
class VerifyChoiceNotifier : public QObject {
    Q_OBJECT
  public:
    static VerifyChoiceNotifier& Instance();

  signals:
    void Remembered(pellrun::VerifyMode mode);
};

}  // namespace pellrun::gui
