/*
 * Registers the pellrun Qt resources so the application can open them.
 */
#include "app/app_resources.h"

#include <QtGlobal>

void InitAppResources() {
    Q_INIT_RESOURCE(pellrun);
}
