#include "gui/rec_app.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "core/settings/counter.h"
#include "gui/held_key_filter.h"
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
    HeldKeyFilter::InstallOnApplication();
}

CRecApp* CRecApp::Instance() {
    return qobject_cast<CRecApp*>(QCoreApplication::instance());
}

int CRecApp::InitInstance() {
    CMainDlg window;
    StartWith(window, arguments());
    window.exec();
    return 0;
}

void CRecApp::StartWith(CMainDlg& window, const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--channels")))
        QTimer::singleShot(0, &window, &CMainDlg::OnChannelSet);
#ifdef PELLRUN_HAS_JOB
    const qsizetype at = arguments.indexOf(QStringLiteral("--job"));
    if (at >= 0 && at + 1 < arguments.size())
        QTimer::singleShot(0, &window,
                           [&window, path = arguments.at(at + 1)] { window.OpenJob(path); });
#endif
}

QString CRecApp::SettingsPath() const {
    return QFile::decodeName(
        pellrun::SettingsFilePath(QFile::encodeName(exeDirectory_).toStdString()).c_str());
}

}  // namespace pellrun::gui
