/*
 * Answers `--version` on standard output, or else constructs the application and returns the
 * result of its `InitInstance` as exit code.
 */
#include <cstdio>
#include <cstring>

#include "gui/rec_app.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {  // answered without a display
            std::printf("pellrun %s\n", PELLRUN_VERSION);
            return 0;
        }
    }
    pellrun::gui::CRecApp application(argc, argv);
    return application.InitInstance();
}
