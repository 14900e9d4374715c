// The application object: what the whole program shares, and the start-up steps.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

namespace pellrun::gui {

class CMainDlg;

class CRecApp : public QApplication {
    Q_OBJECT
  public:
    CRecApp(int& argc, char** argv);

    // The one instance, or null when the running application is not a CRecApp.
    static CRecApp* Instance();

    // Start-up: keeps the executable directory, clears the last configuration frame, then runs the
    // main window until it ends. Returns the program's exit status.
    int InitInstance();
    // What the command line asks of `window` once it is up: "--channels" opens the per-channel
    // settings dialog, "--job FILE" opens the production job (a refusal is shown there).
    static void StartWith(CMainDlg& window, const QStringList& arguments);

    // The executable's directory with its trailing separator.
    const QString& ExeDirectory() const { return exeDirectory_; }
    // Tests and portable set-ups point the settings file elsewhere through this.
    void SetExeDirectory(const QString& directory) { exeDirectory_ = directory; }
    // Where settings.ini is read and written, worked out anew at each use.
    QString SettingsPath() const;

    // The program's title, "Pellrun": the caption of every operator message.
    const QString& Title() const { return title_; }

  private:
    QString exeDirectory_;
    QString title_;
};

}  // namespace pellrun::gui
