// Whether every text of a window fits its control: labels, buttons, check boxes and group-box
// titles are measured with their own font against the room their control gives them, and the
// controls inside a group box must start below its title.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QWidget>

namespace pellrun::testing {

// The widest line of a text, ignoring the mnemonic's ampersand.
inline int TextWidth(const QWidget* widget, QString text) {
    text.remove(QLatin1Char('&'));
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, widget->fontMetrics().horizontalAdvance(line));
    return widest;
}

// The room a push button's style gives its label (the text and the icon beside it).
inline int PushButtonRoom(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    int room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    if (!button->icon().isNull()) room -= button->iconSize().width() + 4;
    return room;
}

// The width a combo box needs for its longest item beside its arrow.
inline int ComboNeeds(const QComboBox* combo) {
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, TextWidth(combo, combo->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    return combo->style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, combo->height()), combo)
        .width();
}

// One line per text that does not fit: "kind 'text': needs N, has M".
inline QStringList ClippedTexts(QWidget* window) {
    QStringList clipped;
    const auto report = [&](const char* kind, const QString& text, int needs, int has) {
        if (needs > has)
            clipped << QStringLiteral("%1 '%2': needs %3, has %4")
                           .arg(QString::fromLatin1(kind), text)
                           .arg(needs)
                           .arg(has);
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(window)) continue;
        if (label->wordWrap()) {  // its lines must all be inside
            report("wrapped label", label->text().left(8),
                   label->heightForWidth(label->contentsRect().width()),
                   label->contentsRect().height());
            continue;
        }
        if (label->inherits("ElidedLabel")) continue;  // shortens itself on purpose
        report("label", label->text(), TextWidth(label, label->text()),
               label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent()));
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(window)) continue;
        if (auto* push = qobject_cast<QPushButton*>(button))
            report("button", button->text(), TextWidth(push, push->text()), PushButtonRoom(push));
        else
            report("button", button->text(), button->sizeHint().width(), button->width());
    }
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (combo->count() == 0 || !combo->isVisibleTo(window)) continue;
        report("list", combo->itemText(0), ComboNeeds(combo), combo->width());
    }
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        if (group->title().isEmpty()) continue;
        report("group", group->title(), TextWidth(group, group->title()) + 16, group->width());
        // A sibling placed inside the frame starts below the title line.
        const QRect frame = group->geometry();
        const int firstRow = frame.top() + group->fontMetrics().height();
        for (QWidget* sibling :
             group->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling == group || !sibling->isVisibleTo(window)) continue;
            if (!frame.contains(sibling->geometry())) continue;
            if (sibling->geometry().top() < firstRow)
                clipped << QStringLiteral("group '%1' cuts through '%2'")
                               .arg(group->title(), sibling->objectName());
        }
    }
    return clipped;
}

}  // namespace pellrun::testing
