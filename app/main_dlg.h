/*
 * Declares the main dialog, a QDialog that adds only a constructor.
 */
#pragma once
#include <QDialog>

class CMainDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);
};
