/*
 * Gives a dialog its caption, title bar, font and fixed pixel size in one call.
 */
#include "gui/controls/dialog_frame.h"

#include "gui/controls/songti_font.h"
#include "gui/dialog_units.h"

namespace pellrun::gui {

QFont DialogFont() {
    QFont font = SongtiFont();
    font.setPointSize(9);
    return font;
}

void SetUpDialogFrame(QDialog* dialog, const QString& caption, int widthUnits, int heightUnits) {
    dialog->setWindowTitle(caption);
    // Replaces all window flags. setWindowFlags hides a widget that is already visible, so call
    // this before showing the dialog.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setFont(DialogFont());
    dialog->setFixedSize(DialogUnitsToPixels(widthUnits), DialogUnitsToPixels(heightUnits));
}

}  // namespace pellrun::gui
