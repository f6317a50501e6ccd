/*
 * Drives widgets with the mouse and key events a user would cause; text goes in character by
 * character through type_key(). A null button or field adds a test failure instead of a crash, and
 * the test goes on.
 */
#include "tests/support/widget_lookup.h"

#include "varnolek/ui/widgets/scanner_keys.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include <algorithm>

namespace varnolek::testing {

void click(QAbstractButton* button) {
    if (button == nullptr) {
        ADD_FAILURE() << "no button to click";
        return;
    }
    if (button->isVisible()) {
        // A check box or radio button reacts only on its indicator and text, at the left.
        QPoint at = button->rect().center();
        // In a check box 100 wide the click lands at x = 8, in one 10 wide at x = 5.
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            at = QPoint(std::min(8, button->width() / 2), button->height() / 2);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
    }
    else
        button->click();
}

// Qt's key codes for letters are those of the capitals: 'a' goes out as Key_A with the text "a".
void type_key(QWidget* widget, QChar c) {
    // QTest::keyClicks takes characters through Latin-1 and would lose Turkish letters.
    QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

void type_text(QLineEdit* edit, const QString& text) {
    if (edit == nullptr) {
        ADD_FAILURE() << "no field to type into";
        return;
    }
    edit->selectAll();
    edit->del();
    for (const QChar c : text) type_key(edit, c);
}

void type_by_hand(QLineEdit* edit, const QString& text) {
    type_text(edit, text);
    // The wait runs the event loop, so timers that fall due meanwhile fire before this returns.
    QTest::qWait(3 * ui::widgets::SCANNER_KEY_GAP_MS);
}

void press_enter(QWidget* widget) {
    if (widget == nullptr) {
        ADD_FAILURE() << "no widget to press Enter in";
        return;
    }
    QTest::keyClick(widget, Qt::Key_Return);
}

}  // namespace varnolek::testing
