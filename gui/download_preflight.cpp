#include "gui/download_preflight.h"

#include <QFile>

#include "core/settings/remembered_choices.h"
#include "gui/message_box.h"
#include "gui/rec_app.h"
#include "gui/refused_files_dlg.h"

namespace pellrun::gui {

namespace {

std::string SettingsFile() {
    const CRecApp* app = CRecApp::Instance();
    // encodeName gives the path in the encoding the file system expects, as a byte string; an
    // empty string means there is no application object.
    return app != nullptr ? QFile::encodeName(app->SettingsPath()).toStdString() : std::string();
}

}  // namespace

PreflightAnswer ConfirmDownloadPlan(QWidget* owner, const pellrun::DownloadPreflight& preflight,
                                    bool offerConversion) {
    switch (preflight.refusal) {
        case pellrun::PlanRefusal::None:
            return PreflightAnswer::Download;
        case pellrun::PlanRefusal::HasRefusedRows: {
            CRefusedFilesDlg dialog(preflight.plan, offerConversion, owner);
            switch (dialog.exec()) {
                case QDialog::Accepted:
                    return PreflightAnswer::Download;
                case CRefusedFilesDlg::kConvertChosen:
                    return PreflightAnswer::Convert;
                default:
                    return PreflightAnswer::Stop;
            }
        }
        default:
            ShowMessage(owner, ui::Notice::Warn(preflight.text));
            return PreflightAnswer::Stop;
    }
}

pellrun::VerifyMode RememberedVerifyMode() {
    const std::string path = SettingsFile();
    if (path.empty()) return pellrun::VerifyMode::Full;
    const std::string remembered = pellrun::LoadRememberedChoices(path).verification;
    // A remembered text that does not parse as a mode counts as the full check.
    return pellrun::ParseVerifyMode(remembered).value_or(pellrun::VerifyMode::Full);
}

void RememberVerifyMode(pellrun::VerifyMode mode) {
    const std::string path = SettingsFile();
    if (path.empty()) return;
    pellrun::UpdateRememberedChoices(path, [mode](pellrun::RememberedChoices& choices) {
        choices.verification = pellrun::VerifyModeName(mode);
    });
    // Emitted after the update, so a directly connected receiver that calls RememberedVerifyMode
    // reads the file after it.
    emit VerifyChoiceNotifier::Instance().Remembered(mode);
}

VerifyChoiceNotifier& VerifyChoiceNotifier::Instance() {
    // Created on first use and kept until the program ends.
    static VerifyChoiceNotifier notifier;
    return notifier;
}

}  // namespace pellrun::gui
