#include "gui/app_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource initialiser in the enclosing namespace, so it is called
// from the global one.
static void InitPellrunResources() {
    Q_INIT_RESOURCE(pellrun);
}

namespace pellrun::gui {

void InitAppResources() {
    InitPellrunResources();
}

}  // namespace pellrun::gui
