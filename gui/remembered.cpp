/*
 * Connects the core settings functions to the running application's settings file. The path is
 * looked up on each call; when there is none, loads give defaults or an empty folder and saves do
 * nothing.
 */
#include "gui/remembered.h"

#include <QFile>

#include "core/settings/private_profile.h"
#include "gui/rec_app.h"

namespace pellrun::gui {

namespace {

// An empty result stands for "no application object", which the functions below test before
// touching a file.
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

QString RememberedFolder(const char* key) {
    const std::string path = SettingsFile();
    if (path.empty()) return {};
    // The stored bytes come from encodeName in RememberFolder, so decodeName turns them back; a
    // missing key gives a null QString.
    const auto folder = pellrun::ReadProfileString(path, pellrun::kRememberedSection, key);
    return folder ? QFile::decodeName(folder->c_str()) : QString();
}

void RememberFolder(const char* key, const QString& folder) {
    const std::string path = SettingsFile();
    if (!path.empty())
        pellrun::WriteProfileString(path, pellrun::kRememberedSection, key,
                                    QFile::encodeName(folder).toStdString());
}

}  // namespace pellrun::gui
