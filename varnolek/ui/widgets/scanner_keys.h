// Codes that a keyboard-wedge scanner types into the wrong control.
//
// A scanner types a code as fast key presses and a Return, into whatever control has the
// keyboard focus. ScannerKeys watches the keys of one window and sends what is meant for a code
// field there: a control that takes no text of its own (a button, a table) hands every typed
// character on at once, a lone Space excepted (it presses the button); one that does (a date, a
// list, a search, an open drop-down list or calendar) keeps what a person types and hands on only
// a burst at scanner speed, every key of it in its order. Either way the field then has the
// focus, and the rest of the code and its Return go straight to it. Modifier keys (the Shift a
// keyboard sends before each capital) are no part of a code and end no burst.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

#include <functional>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QKeyEvent;
class QLineEdit;
class QMessageBox;
class QWidget;

namespace varnolek::ui::widgets {

// Keys that follow each other closer than this come from a scanner: a person types slower.
inline constexpr int SCANNER_KEY_GAP_MS = 50;
// A burst is at least this many characters at scanner speed, as a code is (shorter ones are refused).
inline constexpr int SCANNER_BURST_KEYS = 3;

class ScannerKeys : public QObject {
public:
    // Watches the keys typed into the window of `scope` while `scope` is shown; lives as long as
    // `scope`. `field` lies inside `scope`; without one (a window with nothing to type into),
    // typed characters are dropped, a lone Space excepted (it still presses a button). When `on_code` is given, a
    // Return that ends a burst at scanner speed is not delivered (it would confirm a choice that
    // the code was not meant for): `on_code` runs instead.
    ScannerKeys(QWidget* scope, QLineEdit* field, std::function<void()> on_code = {});

    // Also watches the message boxes that `scope` opens (not those over another dialog): a code
    // typed at scanner speed while one is open closes it as its default button would, and is
    // then entered into `field` with its Return once no modal window is left open. Keys typed at
    // a person's pace reach the box as ever.
    void take_codes_behind_boxes() { _behind_boxes = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    // Where a key arrived, as far as a code is concerned.
    enum class Place {
        Elsewhere,   // not this window's, or not the key's first delivery
        Field,       // the code field
        Typing,      // a control of the window that keeps its own typing
        Popup,       // an open drop-down list or calendar of the window
        Box,         // a message box of the scope
        Other,       // a button, a table, any other control of the window
    };

    Place _place_of(QWidget* receiver) const;
    QMessageBox* _box_of(QWidget* receiver) const;
    // Counts the key into the run of quick ones; true for a Return that ends a burst.
    bool _count(const QKeyEvent& key, qint64 now);
    bool _hold(QWidget* receiver, Place place, const QKeyEvent& key);
    void _hand_on(const QList<HeldKey>& keys, Place place);
    void _give_back();
    // A code typed over `box` is complete: the box closes, and the code waits for its turn.
    void _close_for_code(QMessageBox* box);
    void _enter_waiting_codes();

    QWidget* _scope;
    QLineEdit* _field;
    std::function<void()> _on_code;
    bool _behind_boxes = false;
    QElapsedTimer _clock;
    qint64 _last_key_at = -1;
    int _run = 0;  // characters in a row at scanner speed, the last one included
    bool _sending = false;
    // Characters typed into a control that keeps its own typing, held back until it is clear
    // whether a person or a scanner typed them.
    QList<HeldKey> _held;
    QPointer<QWidget> _held_for;
    QTimer _hold_timer;
    // Codes typed while a box was open, each entered once no modal window is open.
    QStringList _waiting;
    QTimer _enter_timer;
};

// The buttons, tables and lists below `root` take the keyboard focus by Tab only: a click on
// one of them works as ever but leaves the focus where it was (in a code field, say). A list
// opened by a click gives the focus back when it closes.
void take_focus_by_tab_only(QWidget* root);

}  // namespace varnolek::ui::widgets
