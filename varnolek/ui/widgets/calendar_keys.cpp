/*
 * An event filter watches one date field's key presses and answers Alt+Down or F4 with a synthetic
 * left-button press at the centre of the field's drop-down arrow. The filter is a child of the
 * field and is deleted with it, so nobody has to keep a pointer to it.
 */
#include "varnolek/ui/widgets/calendar_keys.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace varnolek::ui::widgets {

namespace {

bool opens_calendar(const QKeyEvent& key) {
    // Keypad arrows, and on macOS the ordinary arrow keys, carry KeypadModifier, which would make
    // the exact comparison with Alt fail.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_F4) return modifiers == Qt::NoModifier;
    return key.key() == Qt::Key_Down && modifiers == Qt::AltModifier;
}

// The field opens its calendar only from a press on its arrow, so the key presses the arrow.
void press_arrow(QDateTimeEdit* edit) {
    QStyleOptionComboBox option;
    option.initFrom(edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QPoint arrow =
        edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit).center();
    QMouseEvent press(QEvent::MouseButtonPress, arrow, edit->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
}

class CalendarKeys : public QObject {
public:
    explicit CalendarKeys(QDateTimeEdit* edit) : QObject(edit), _edit(edit) { edit->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _edit || event->type() != QEvent::KeyPress) return false;
        if (!_edit->calendarPopup() || !opens_calendar(*static_cast<QKeyEvent*>(event))) return false;
        // A read-only field keeps its calendar shut, yet the key is still consumed and does not
        // reach the field.
        if (!_edit->isReadOnly()) press_arrow(_edit);
        return true;
    }

private:
    QDateTimeEdit* _edit;
};

}  // namespace

void open_calendar_by_keys(QDateTimeEdit* edit) { new CalendarKeys(edit); }

}  // namespace varnolek::ui::widgets
