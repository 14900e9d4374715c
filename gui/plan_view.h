// The main window's view of the folder's plan (ui::MainWindowModel): the capacity line under the
// recording list, and each row that cannot be downloaded with its reason as a tooltip and in a
// colour of its own (red: refused for its format; grey: cannot be read).
#pragma once

#include <QObject>

class QLabel;

namespace pellrun::gui {

class CMainDlg;

class CPlanView : public QObject {
    Q_OBJECT
  public:
    // Made under the list when the window is set up: the list gives up a line of its height.
    static CPlanView& AttachTo(CMainDlg& window);
    // The window's view, or null before AttachTo.
    static CPlanView* Of(const CMainDlg& window);

    QLabel* Line() const { return line_; }

  private:
    explicit CPlanView(CMainDlg& window);
    void MarkRows();
    void UpdateLine();

    CMainDlg& window_;
    QLabel* line_ = nullptr;
};

}  // namespace pellrun::gui
