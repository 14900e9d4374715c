// Building blocks shared by the configuration dialogs: controls placed in dialog units, lists
// filled and selected without running the operator's selection handlers.
#pragma once

#include <QString>
#include <initializer_list>
#include <vector>

#include "core/config/config_block.h"

class QComboBox;
class QDialog;
class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace pellrun::gui {

// A label whose rectangle is given in dialog units.
QLabel* NewDialogLabel(QWidget* parent, const QString& text, int x, int y, int width, int height);
// A drop-down list named `name` at (x, y), `width` units wide.
QComboBox* NewDialogList(QWidget* parent, const QString& name, int x, int y, int width);
// A push button that Enter presses only while it has the focus.
QPushButton* NewDialogButton(QWidget* parent, const QString& name, const QString& text, int x,
                             int y, int width, int height);

// Empties `list`, adds `texts` and selects `position`; no selection signal is emitted.
void FillList(QComboBox* list, const std::vector<QString>& texts, int position);
// Fills a rate list with the seven rate texts, each item 15 pixels high, and selects `position`.
void FillRateList(QComboBox* list, int position);
std::vector<QString> ListTexts(std::initializer_list<const char*> texts);
// Selects `position` (-1 or beyond the end: no selection); no selection signal is emitted.
void SelectSilently(QComboBox* list, int position);
// Selects the rate of a baud code read from the module; a code outside the table leaves no
// selection and shows "未知波特率 0x%02X" in the list.
void ShowRateOfCode(QComboBox* list, unsigned char code);
// What a configuration read that gave no block shows: "读取失败", "模块中没有设置",
// "模块中的设置无效", or nothing (skipped). True when the read gave a block.
bool ReportConfigRead(QWidget* dialog, pellrun::ConfigReadStatus status);

// The Enter key with no modifier but the keypad's.
bool IsPlainEnter(const QKeyEvent* event);
// Presses the push button of `dialog` that has the focus; false when no push button has it.
bool ClickFocusedButton(QWidget* dialog);
}  // namespace pellrun::gui
