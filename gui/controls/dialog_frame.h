// The frame every dialog of the program shares: a caption with a close box, the 9-pt "宋体" font,
// and a fixed size given in dialog units; and the rule that keeps a dialog on a small screen.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

namespace pellrun::gui {

// "宋体" 9 pt (or the installed CJK font that stands in for it).
QFont DialogFont();

// Also fits the dialog to its screen whenever it is shown (FitDialogOnShow).
void SetUpDialogFrame(QDialog* dialog, const QString& caption, int widthUnits, int heightUnits);

// The caption and borders Windows draws around a dialog, in logical pixels.
inline constexpr QSize kDialogFrameAllowance(16, 48);

// Keeps `dialog`, frame included, within `available` (a screen's available area in logical
// pixels; 1024 × 768 at 150 % less the task bar offers 682 × 464). A dialog whose layout lets it
// shrink is made smaller; one whose controls have fixed places (分路设置) keeps them and scrolls
// them in the room there is. A dialog that fits is left as it is.
void FitDialogToScreen(QDialog* dialog, const QSize& available);

// Fits `dialog` to the screen it is shown on, at each showing. The offscreen platform's
// pretend screen (800 × 600) is not fitted to: tests call FitDialogToScreen with the screen they
// stand for.
void FitDialogOnShow(QDialog* dialog);

}  // namespace pellrun::gui
