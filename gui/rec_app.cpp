#include "gui/rec_app.h"

#include <QFile>
#include <QFileInfo>

#include "core/config/last_config_frame.h"
#include "core/settings/counter.h"
#include "gui/main_dlg.h"

namespace pellrun::gui {

CRecApp::CRecApp(int& argc, char** argv)
    : QApplication(argc, argv),
      exeDirectory_(QFile::decodeName(pellrun::GetExeDirectory().c_str())),
      title_(QFileInfo(applicationFilePath()).completeBaseName()) {}

CRecApp* CRecApp::Instance() {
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

}  // namespace pellrun::gui
