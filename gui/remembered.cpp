#include "gui/remembered.h"

#include <QFile>

#include "gui/rec_app.h"

namespace pellrun::gui {

namespace {

std::string SettingsFile() {
    const CRecApp* application = CRecApp::Instance();
    return application != nullptr ? QFile::encodeName(application->SettingsPath()).toStdString()
                                  : std::string();
}

}  // namespace

pellrun::RememberedChoices LoadRemembered() {
    const std::string path = SettingsFile();
    return path.empty() ? pellrun::RememberedChoices{} : pellrun::LoadRememberedChoices(path);
}

void UpdateRemembered(const std::function<void(pellrun::RememberedChoices&)>& change) {
    const std::string path = SettingsFile();
    if (!path.empty()) pellrun::UpdateRememberedChoices(path, change);
}

}  // namespace pellrun::gui
