#include <QApplication>

#include "app/main_dlg.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CMainDlg window;
    window.show();
    return application.exec();
}
