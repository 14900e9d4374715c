#include "gui/dialog_controls.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/config/config_block.h"
#include "gui/controls/songti_font.h"
#include "gui/dialog_units.h"
#include "gui/message_box.h"

namespace pellrun::gui {

namespace {

constexpr int kRateItemHeight = 15;  // pixels, each drop-down item of a rate list
constexpr int kListHeight = 20;      // pixels, the closed list

}  // namespace

QLabel* NewDialogLabel(QWidget* parent, const QString& text, int x, int y, int width, int height) {
    auto* label = new QLabel(text, parent);
    // Keeps Qt from detecting markup in the text and rendering it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(DialogUnitRect(x, y, width, height));
    return label;
}

QComboBox* NewDialogList(QWidget* parent, const QString& name, int x, int y, int width) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    // Position and width are dialog units but the height is fixed in pixels: (109, 15) with width
    // 88 becomes (163, 22) with width 132, fractions cut off.
    list->setGeometry(DialogUnitsToPixels(x), DialogUnitsToPixels(y), DialogUnitsToPixels(width),
                      kListHeight);
    return list;
}

QPushButton* NewDialogButton(QWidget* parent, const QString& name, const QString& text, int x,
                             int y, int width, int height) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default otherwise, and Enter could then press one that
    // does not have the focus.
    button->setAutoDefault(false);
    button->setGeometry(DialogUnitRect(x, y, width, height));
    return button;
}

void FillList(QComboBox* list, const std::vector<QString>& texts, int position) {
    // Needed from the start, because clearing the list and adding the first item already change
    // the current index.
    const QSignalBlocker blocker(list);
    list->clear();
    for (const QString& text : texts)
        list->addItem(text);
    // Checked after the items are in, since the count decides: position 2 in a list of two texts
    // gives -1, no selection.
    list->setCurrentIndex(position < list->count() ? position : -1);
}

void FillRateList(QComboBox* list, int position) {
    std::vector<QString> texts;
    for (const char* text : pellrun::kRateTexts)
        texts.push_back(QString::fromUtf8(text));
    FillList(list, texts, position);
    // The items must exist before their size hints can be set; the width of 0 leaves only the
    // height as a demand.
    for (int i = 0; i < list->count(); ++i)
        list->setItemData(i, QSize(0, kRateItemHeight), Qt::SizeHintRole);
}

std::vector<QString> ListTexts(std::initializer_list<const char*> texts) {
    std::vector<QString> result;
    for (const char* text : texts)
        result.push_back(QString::fromUtf8(text));
    return result;
}

void SelectSilently(QComboBox* list, int position) {
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
}

void ShowRateOfCode(QComboBox* list, unsigned char code) {
    // The combo box shows its placeholder only while nothing is selected, so setting it for a
    // known code as well does no harm.
    list->setPlaceholderText(QString::fromStdString(pellrun::RateTextOfBaudCode(code)));
    SelectSilently(list, pellrun::RateIndexOfBaudCode(code));
}

bool ReportConfigRead(QWidget* dialog, pellrun::ConfigReadStatus status) {
    switch (status) {
        case pellrun::ConfigReadStatus::Read:
            return true;
        case pellrun::ConfigReadStatus::Skipped:
            return false;
        case pellrun::ConfigReadStatus::Erased:
            ShowMessage(dialog, QString::fromUtf8(pellrun::kNoSettingsText),
                        MessageKind::Information);
            return false;
        case pellrun::ConfigReadStatus::Invalid:
            ShowMessage(dialog, QString::fromUtf8(pellrun::kInvalidSettingsText),
                        MessageKind::Warning);
            return false;
        case pellrun::ConfigReadStatus::Failed:
        case pellrun::ConfigReadStatus::NotAnAnswer:
            break;
    }
    ShowMessage(dialog, QString::fromUtf8(pellrun::kReadFailedText), MessageKind::Warning);
    return false;
}

bool IsPlainEnter(const QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that bit is masked out; Shift with either key
    // still leaves a modifier and gives false.
    return enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool ClickFocusedButton(QWidget* dialog) {
    auto* button = qobject_cast<QPushButton*>(dialog->focusWidget());
    if (button == nullptr) return false;
    // The button's handlers run before click() returns. A disabled button ignores the click, yet
    // the result is still true.
    button->click();
    return true;
}

}  // namespace pellrun::gui
