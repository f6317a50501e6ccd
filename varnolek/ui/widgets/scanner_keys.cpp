#include "varnolek/ui/widgets/scanner_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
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

}  // namespace

ScannerKeys::ScannerKeys(QWidget* scope, QLineEdit* field, std::function<void()> on_code)
    : QObject(scope), _scope(scope), _field(field), _on_code(std::move(on_code)) {
    _clock.start();
    _hold.setSingleShot(true);
    _hold.setInterval(SCANNER_KEY_GAP_MS);
    connect(&_hold, &QTimer::timeout, this, [this] { _give_back(); });
    qApp->installEventFilter(this);
}

bool ScannerKeys::_watches(QWidget* receiver) const {
    // A key goes to the focus widget first and then up its parents while they ignore it: only
    // the first of these deliveries counts.
    return receiver && _scope->isVisible() && receiver->window() == _scope->window() &&
           (receiver == QApplication::focusWidget() || (_field && receiver == _field));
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
    if (!_watches(receiver)) return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (_count(key, _clock.elapsed()) && _on_code) {
        _give_back();
        _on_code();
        return true;
    }

    if (_field && (receiver == _field || _field->isAncestorOf(receiver))) return false;

    if (_field && keeps_its_typing(receiver)) {
        if (!is_character(key)) {
            // Enter or a move ends what was held: it was a person's typing, in its order.
            _give_back();
            return false;
        }
        if (!_held.isEmpty() && _held_for != receiver) _give_back();
        _held.push_back({key.key(), key.modifiers(), key.text()});
        _held_for = receiver;
        if (_held.size() >= SCANNER_BURST_KEYS) {
            _hold.stop();
            const QList<HeldKey> burst = std::exchange(_held, {});
            _hand_on(burst);
        } else {
            _hold.start();
        }
        return true;
    }

    // A button, a table, any other control: a character is part of a code. A lone Space stays:
    // it presses the focused button.
    if (!is_character(key) || (key.key() == Qt::Key_Space && _run <= 1)) return false;
    if (_field) _hand_on({{key.key(), key.modifiers(), key.text()}});
    return true;
}

void ScannerKeys::_hand_on(const QList<HeldKey>& keys) {
    _field->setFocus(Qt::OtherFocusReason);
    _sending = true;
    for (const HeldKey& held : keys) {
        QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, held.text);
        QCoreApplication::sendEvent(_field, &press);
    }
    _sending = false;
}

void ScannerKeys::_give_back() {
    _hold.stop();
    const QList<HeldKey> keys = std::exchange(_held, {});
    if (!_held_for) return;
    _sending = true;
    for (const HeldKey& held : keys) {
        QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, held.text);
        QCoreApplication::sendEvent(_held_for, &press);
    }
    _sending = false;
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
