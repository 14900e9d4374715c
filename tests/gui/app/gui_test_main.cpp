// The GUI test programs run inside the real application object, as the window does.
#include <gtest/gtest.h>

#include "gui/rec_app.h"

using namespace pellrun::gui;  // the window classes under test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    CRecApp application(argc, argv);
    return RUN_ALL_TESTS();
}
