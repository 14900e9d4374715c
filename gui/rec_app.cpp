#include "gui/rec_app.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "core/settings/counter.h"
#include "gui/main_dlg.h"

namespace pellrun::gui {

namespace {

// The program's name, the caption of every operator message whatever the executable is called.
constexpr const char* kApplicationTitle = "Pellrun";

// Qt's own texts (standard buttons, the folder chooser, the player's errors) in Chinese: from
// Qt's translations folder, or from "translations" beside the executable in a Windows install
// (windeployqt puts them there). Sizes, dates and numbers in the choosers follow the Chinese
// locale too ("38.2 KB", "2024/5/1").
void LoadQtChinese(QCoreApplication& application) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    for (const char* module : {"qtbase", "qtmultimedia"}) {
        auto* translator = new QTranslator(&application);
        const QString name = QString::fromLatin1(module) + QStringLiteral("_zh_CN");
        if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
            translator->load(name, beside)) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
        }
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
    CMainDlg window;
    // "--channels": straight to the per-channel settings dialog, over the main window.
    if (arguments().contains(QStringLiteral("--channels"))) {
        QTimer::singleShot(0, &window, &CMainDlg::OnChannelSet);
    }
#ifdef PELLRUN_HAS_JOB
    // "--job FILE": the production job opened once the window is up (a refusal is shown there).
    const QStringList args = arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--job")); at >= 0 && at + 1 < args.size())
        QTimer::singleShot(0, &window, [&window, path = args.at(at + 1)] { window.OpenJob(path); });
#endif
    window.exec();
    return 0;
}

QString CRecApp::SettingsPath() const {
    return QFile::decodeName(
        pellrun::SettingsFilePath(QFile::encodeName(exeDirectory_).toStdString()).c_str());
}

}  // namespace pellrun::gui
