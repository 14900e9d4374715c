// The operator's remembered choices in the window's settings file (see
// core/settings/remembered_choices.h).
#pragma once

#include <QString>
#include <functional>

#include "core/settings/remembered_choices.h"

namespace pellrun::gui {

// The choices kept in the running application's settings file (defaults without an application).
pellrun::RememberedChoices LoadRemembered();

// Loads, lets `change` edit, saves. Nothing happens without an application object.
void UpdateRemembered(const std::function<void(pellrun::RememberedChoices&)>& change);

// A folder remembered for one purpose of its own ("ExportFolder"), so that each chooser starts
// where it was last used; empty when none is remembered.
QString RememberedFolder(const char* key);
void RememberFolder(const char* key, const QString& folder);

}  // namespace pellrun::gui
