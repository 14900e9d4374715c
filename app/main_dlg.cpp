/*
 * Gives the main dialog its title and fixed 800x600 size.
 */
#include "app/main_dlg.h"

CMainDlg::CMainDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Zelmo_REC V4.0 "));
    setFixedSize(800, 600);
}
