/*
 * Gives dialogs a shared look: a 9-point Songti font and a fixed size converted from dialog units.
 */
#include "app/controls/dialog_frame.h"

#include "app/controls/songti_font.h"
#include "app/dialog_units.h"

QFont DialogFont() {
    QFont font = SongtiFont();
    font.setPointSize(9);
    return font;
}

void SetUpDialogFrame(QDialog* dialog, const QString& caption, int widthUnits, int heightUnits) {
    dialog->setWindowTitle(caption);
    // CustomizeWindowHint turns off the default title-bar hints, so the bar has just what is
    // listed here.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setFont(DialogFont());
    dialog->setFixedSize(DialogUnitsToPixels(widthUnits), DialogUnitsToPixels(heightUnits));
}
