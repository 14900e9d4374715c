// The window icon and toolbar pictures live in the static GUI library: they are registered on
// first use, since nothing else would pull them into the program.
#pragma once

namespace pellrun::gui {

void InitAppResources();

}  // namespace pellrun::gui
