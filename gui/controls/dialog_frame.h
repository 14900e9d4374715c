// The frame every dialog of the program shares: a caption with a close box, the 9-pt "宋体" font,
// and a fixed size given in dialog units.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

namespace pellrun::gui {

// "宋体" 9 pt (or the installed CJK font that stands in for it).
QFont DialogFont();

void SetUpDialogFrame(QDialog* dialog, const QString& caption, int widthUnits, int heightUnits);

}  // namespace pellrun::gui
