#include "tests/support/widget_lookup.h"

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
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            at = QPoint(std::min(8, button->width() / 2), button->height() / 2);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
    }
    else
        button->click();
}

void type_text(QLineEdit* edit, const QString& text) {
    if (edit == nullptr) {
        ADD_FAILURE() << "no field to type into";
        return;
    }
    edit->selectAll();
    edit->del();
    // QTest::keyClicks takes characters through Latin-1 and would lose Turkish letters.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

void press_enter(QWidget* widget) {
    if (widget == nullptr) {
        ADD_FAILURE() << "no widget to press Enter in";
        return;
    }
    QTest::keyClick(widget, Qt::Key_Return);
}

}  // namespace varnolek::testing
