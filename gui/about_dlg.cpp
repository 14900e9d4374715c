/*
 * Builds the fixed-size dialog that names the program, its version and its build, the last two
 * being compile-time macros.
 */
#include "gui/about_dlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "gui/app_resources.h"
#include "gui/controls/dialog_frame.h"
#include "gui/dialog_units.h"

#ifndef PELLRUN_VERSION
// Used when the build defines no version. A definition must be a string literal, since
// QStringLiteral works on literals only.
#define PELLRUN_VERSION "0"
#endif
#ifndef PELLRUN_BUILD
#define PELLRUN_BUILD "unknown"
#endif

namespace pellrun::gui {

QString VersionText() {
    return QStringLiteral("Pellrun 版本 %1（构建 %2）")
        .arg(QStringLiteral(PELLRUN_VERSION), QStringLiteral(PELLRUN_BUILD));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    // Must come before the icon is loaded: a ":/" path is found only once its resources are
    // registered.
    InitAppResources();
    SetUpDialogFrame(this, QStringLiteral("关于 Pellrun"), 235, 55);

    // The controls get the dialog as parent, which deletes them with itself.
    auto* icon = new QLabel(this);
    icon->setGeometry(DialogUnitRect(11, 17, 20, 20));
    icon->setPixmap(QIcon(QStringLiteral(":/pellrun/icon128.svg")).pixmap(icon->size()));

    auto* model = new QLabel(QStringLiteral("Zelmo v4.0 20180826"), this);
    model->setTextFormat(Qt::PlainText);
    model->setGeometry(DialogUnitRect(40, 10, 119, 8).adjusted(0, 0, 0, 4));

    // Which program this is, for a support question: its version and the commit it was built from.
    auto* version = new QLabel(VersionText(), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setTextFormat(Qt::PlainText);
    // Lets the operator copy the text into a support question.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    version->setGeometry(DialogUnitRect(40, 26, 135, 8).adjusted(0, 0, 0, 4));

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setGeometry(DialogUnitRect(178, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace pellrun::gui
