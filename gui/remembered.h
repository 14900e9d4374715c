// The operator's remembered choices in the window's settings file (see
// core/settings/remembered_choices.h).
#pragma once

#include <functional>

#include "core/settings/remembered_choices.h"

namespace pellrun::gui {

// The choices kept in the running application's settings file (defaults without an application).
pellrun::RememberedChoices LoadRemembered();

// Loads, lets `change` edit, saves. Nothing happens without an application object.
void UpdateRemembered(const std::function<void(pellrun::RememberedChoices&)>& change);

}  // namespace pellrun::gui
