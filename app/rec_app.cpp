/*
 * Holds the application object, which clears the last configuration frame, runs the main dialog
 * modally and derives the settings path from the executable's directory.
 */
#include "app/rec_app.h"

#include <QFile>
#include <QFileInfo>

#include "app/main_dlg.h"
#include "config/last_config_frame.h"
#include "settings/counter.h"

CRecApp::CRecApp(int& argc, char** argv)
    : QApplication(argc, argv),
      exeDirectory_(QFile::decodeName(pellrun::GetExeDirectory().c_str())),
      title_(QFileInfo(applicationFilePath()).completeBaseName()) {}

CRecApp* CRecApp::Instance() {
    // Null when no application object exists or it is not a CRecApp.
    return qobject_cast<CRecApp*>(QCoreApplication::instance());
}

int CRecApp::InitInstance() {
    pellrun::ClearLastConfigFrame();
    CMainDlg window;
    window.exec();
    return 0;
}

QString CRecApp::SettingsPath() const {
    return QFile::decodeName(
        pellrun::SettingsFilePath(QFile::encodeName(exeDirectory_).toStdString()).c_str());
}
