#include "gui/rec_app.h"

int main(int argc, char** argv) {
    pellrun::gui::CRecApp application(argc, argv);
    return application.InitInstance();
}
