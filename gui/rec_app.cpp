#include "gui/rec_app.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "core/config/last_config_frame.h"
#include "core/settings/counter.h"
#include "gui/main_dlg.h"

namespace pellrun::gui {

namespace {

// The program's name, the caption of every operator message whatever the executable is called.
constexpr const char* kApplicationTitle = "Pellrun";

// Qt's own texts (standard buttons, the folder chooser) in Chinese: from Qt's translations folder,
// or from "translations" beside the executable in a Windows install.
void LoadQtChinese(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    const QString name = QStringLiteral("qtbase_zh_CN");
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        translator->load(name, beside)) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace

CRecApp::CRecApp(int& argc, char** argv)
    : QApplication(argc, argv),
      exeDirectory_(QFile::decodeName(pellrun::GetExeDirectory().c_str())),
      title_(QString::fromUtf8(kApplicationTitle)) {
    LoadQtChinese(*this);
}

CRecApp* CRecApp::Instance() {
    return qobject_cast<CRecApp*>(QCoreApplication::instance());
}

int CRecApp::InitInstance() {
    pellrun::ClearLastConfigFrame();
    CMainDlg window;
    // "--channels": straight to the per-channel settings dialog, over the main window.
    if (arguments().contains(QStringLiteral("--channels"))) {
        QTimer::singleShot(0, &window, [&window] { window.OnCommand(kCmdChannelSet); });
    }
    window.exec();
    return 0;
}

QString CRecApp::SettingsPath() const {
    return QFile::decodeName(
        pellrun::SettingsFilePath(QFile::encodeName(exeDirectory_).toStdString()).c_str());
}

}  // namespace pellrun::gui
