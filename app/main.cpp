/*
 * Builds the application object and returns InitInstance's result as exit code.
 */
#include "app/rec_app.h"

int main(int argc, char** argv) {
    CRecApp application(argc, argv);
    return application.InitInstance();
}
