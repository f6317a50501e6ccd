#include "varnolek/ui/widgets/scanner_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include <utility>

namespace varnolek::ui::widgets {

namespace {

// A character a scanner may type: no control character, and no Ctrl or Alt alone (those are
// shortcuts; Ctrl and Alt together are AltGr on Windows, which types "@", "#" and the like).
bool is_character(const QKeyEvent& key) {
    if (key.text().isEmpty()) return false;
    for (const QChar c : key.text())
        if (!c.isPrint()) return false;
    const Qt::KeyboardModifiers mods = key.modifiers();
    if (mods & Qt::MetaModifier) return false;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    return ctrl == alt;
}

bool is_return(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

// A key that only changes what the next one types: a keyboard (and a scanner typing as one)
// sends Shift before each capital letter.
bool is_modifier(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

// A control with typing of its own: a text field, a date or number field, a list that finds its
// entries by their first letters.
bool keeps_its_typing(const QWidget* widget) {
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w))
            return true;
    }
    return false;
}

// True when `widget` is `ancestor` or lies below it, across windows (a popup or a box belongs to
// the control or page that opened it).
bool lies_below(const QWidget* widget, const QWidget* ancestor) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

// The first widget a key for `window` is delivered to: its focus widget, else the window.
const QWidget* first_receiver(const QWidget* window) {
    const QWidget* focus = window->focusWidget();
    return focus ? focus : window;
}

// True while a modal dialog other than `box` is open: a box over it belongs to that dialog's work.
bool over_another_dialog(const QWidget* box) {
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != box && w->isVisible() && qobject_cast<const QDialog*>(w) && w->windowModality() != Qt::NonModal)
            return true;
    return false;
}

// The button that Return presses in `box`: the one set as its default, else the one the dialog
// made its default when it was shown.
QPushButton* default_button_of(QMessageBox* box) {
    if (QPushButton* chosen = box->defaultButton()) return chosen;
    for (QPushButton* button : box->findChildren<QPushButton*>())
        if (button->isDefault()) return button;
    return nullptr;
}

// Closes the open drop-down lists and calendars that lie below `scope`, the last opened first.
void close_popups_of(const QWidget* scope) {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!lies_below(popup, scope)) return;
        QComboBox* combo = nullptr;
        for (QWidget* w = popup->parentWidget(); w && !combo; w = w->parentWidget()) combo = qobject_cast<QComboBox*>(w);
        if (combo && combo->view() && combo->view()->window() == popup)
            combo->hidePopup();
        else
            popup->close();
        if (QApplication::activePopupWidget() == popup) return;  // it would not close
    }
}

}  // namespace

ScannerKeys::ScannerKeys(QWidget* scope, QLineEdit* field, std::function<void()> on_code)
    : QObject(scope), _scope(scope), _field(field), _on_code(std::move(on_code)) {
    _clock.start();
    _hold_timer.setSingleShot(true);
    _hold_timer.setInterval(SCANNER_KEY_GAP_MS);
    connect(&_hold_timer, &QTimer::timeout, this, [this] { _give_back(); });
    _enter_timer.setSingleShot(true);
    connect(&_enter_timer, &QTimer::timeout, this, [this] { _enter_waiting_codes(); });
    qApp->installEventFilter(this);
}

QMessageBox* ScannerKeys::_box_of(QWidget* receiver) const {
    auto* box = qobject_cast<QMessageBox*>(receiver->window());
    if (!box || !_behind_boxes || !_field || !lies_below(box->parentWidget(), _scope) || over_another_dialog(box))
        return nullptr;
    return box;
}

ScannerKeys::Place ScannerKeys::_place_of(QWidget* receiver) const {
    if (!receiver || !_scope->isVisible()) return Place::Elsewhere;
    const QWidget* window = receiver->window();
    if (window != _scope->window()) {
        // A key goes to the focus widget first and then up its parents while they ignore it:
        // only the first of these deliveries counts.
        if (receiver != first_receiver(window)) return Place::Elsewhere;
        if (_box_of(receiver)) return Place::Box;
        if (_field && window->windowType() == Qt::Popup && lies_below(window->parentWidget(), _scope))
            return Place::Popup;
        return Place::Elsewhere;
    }
    if (receiver != QApplication::focusWidget() && !(_field && receiver == _field)) return Place::Elsewhere;
    if (_field && (receiver == _field || _field->isAncestorOf(receiver))) return Place::Field;
    if (_field && keeps_its_typing(receiver)) return Place::Typing;
    return Place::Other;
}

bool ScannerKeys::_count(const QKeyEvent& key, qint64 now) {
    const bool quick = _last_key_at >= 0 && now - _last_key_at <= SCANNER_KEY_GAP_MS;
    bool ends_burst = false;
    if (is_character(key)) {
        _run = quick ? _run + 1 : 1;
    } else {
        ends_burst = is_return(key) && quick && _run >= SCANNER_BURST_KEYS;
        _run = 0;
    }
    _last_key_at = now;
    return ends_burst;
}

bool ScannerKeys::eventFilter(QObject* watched, QEvent* event) {
    if (_sending || event->type() != QEvent::KeyPress) return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    const Place place = _place_of(receiver);
    if (place == Place::Elsewhere) return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    // Shift and the like belong to the character after them: they neither count nor end anything.
    if (is_modifier(key)) return false;
    const bool ends_burst = _count(key, _clock.elapsed());

    if (place == Place::Box) {
        if (ends_burst) {
            _close_for_code(_box_of(receiver));
            return true;
        }
        return _hold(receiver, place, key);
    }
    if (ends_burst && _on_code) {
        _give_back();
        _on_code();
        return true;
    }
    switch (place) {
        case Place::Field: return false;
        case Place::Typing:
        case Place::Popup: return _hold(receiver, place, key);
        default: break;
    }

    // A button, a table, any other control: a character is part of a code. A lone Space stays:
    // it presses the focused button.
    if (!is_character(key) || (key.key() == Qt::Key_Space && _run <= 1)) return false;
    if (_field) _hand_on({{key.key(), key.modifiers(), key.text()}}, place);
    return true;
}

bool ScannerKeys::_hold(QWidget* receiver, Place place, const QKeyEvent& key) {
    if (!is_character(key)) {
        // Enter or a move ends what was held: it was a person's typing, in its order.
        _give_back();
        return false;
    }
    // A slow key starts a run of its own; what was held before it was a person's.
    if (_run == 1 || (!_held.isEmpty() && _held_for != receiver)) _give_back();
    _held.push_back({key.key(), key.modifiers(), key.text()});
    _held_for = receiver;
    if (_run >= SCANNER_BURST_KEYS) {
        _hold_timer.stop();
        const QList<HeldKey> burst = std::exchange(_held, {});
        _hand_on(burst, place);
    } else {
        _hold_timer.start();
    }
    return true;
}

void ScannerKeys::_hand_on(const QList<HeldKey>& keys, Place place) {
    if (place == Place::Popup) {
        close_popups_of(_scope);
        // Where the window manager does not give the window back its activation, the code
        // would have no field to go to.
        if (!_field->window()->isActiveWindow()) _field->window()->activateWindow();
    }
    // Over a box the field cannot take the focus; the box keeps it until the code's Return.
    if (place != Place::Box) _field->setFocus(Qt::OtherFocusReason);
    _sending = true;
    for (const HeldKey& held : keys) {
        QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, held.text);
        QCoreApplication::sendEvent(_field, &press);
    }
    _sending = false;
}

void ScannerKeys::_give_back() {
    _hold_timer.stop();
    const QList<HeldKey> keys = std::exchange(_held, {});
    if (!_held_for) return;
    _sending = true;
    for (const HeldKey& held : keys) {
        QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, held.text);
        QCoreApplication::sendEvent(_held_for, &press);
    }
    _sending = false;
}

void ScannerKeys::_close_for_code(QMessageBox* box) {
    _give_back();
    const QString code = _field->text();
    _field->clear();
    if (!code.isEmpty()) _waiting << code;
    if (QPushButton* button = default_button_of(box))
        button->click();
    else
        box->reject();
    _enter_timer.start(0);
}

void ScannerKeys::_enter_waiting_codes() {
    if (_waiting.isEmpty()) return;
    // The box's handler may still be on its way out, or have opened another window.
    if (QApplication::activeModalWidget()) {
        _enter_timer.start(SCANNER_KEY_GAP_MS);
        return;
    }
    _field->setText(_waiting.takeFirst());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(_field, &press);
    if (!_waiting.isEmpty()) _enter_timer.start(0);
}

void take_focus_by_tab_only(QWidget* root) {
    const auto keep = [](QWidget* w) {
        if (w->focusPolicy() & Qt::ClickFocus) w->setFocusPolicy(Qt::TabFocus);
    };
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) keep(button);
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) keep(view);
    for (QComboBox* box : root->findChildren<QComboBox*>())
        if (!box->isEditable()) keep(box);
}

}  // namespace varnolek::ui::widgets
