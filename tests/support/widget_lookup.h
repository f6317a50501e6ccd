// Finds widgets the way a user sees them (by object name or by the member that holds them) and
// drives them: click, type, press Enter, and act on a modal dialog once the code under test shows it.
//
//   auto* name = testing::find_member<QLineEdit>(&dialog, "_username_input");
//   testing::type_text(name, "admin");
//   testing::click(testing::find_named<QPushButton>(&dialog, "loginButton"));
//
//   // The code under test calls exec() on a dialog; answer it from inside its own event loop:
//   testing::when_shown<LoginDialog>([](LoginDialog* d) { ...; d->reject(); });
//   const auto user = app::_authenticate_user(...);
#pragma once

#include "varnolek/ui/member_tag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace varnolek::testing {

// The first descendant of `root` of type T with this object name, or nullptr.
template <class T = QWidget>
T* find_named(const QObject* root, const QString& object_name) {
    return root->findChild<T*>(object_name);
}

// Every descendant of `root` of type T with this object name, in creation order.
template <class T = QWidget>
QList<T*> find_all_named(const QObject* root, const QString& object_name) {
    return root->findChildren<T*>(object_name);
}

// The descendant of `root` of type T tagged with ui::tag_member(…, member), or nullptr.
template <class T = QWidget>
T* find_member(const QObject* root, const char* member) {
    const QString wanted = QString::fromLatin1(member);
    for (T* child : root->findChildren<T*>())
        if (child->property(ui::MEMBER_PROPERTY).toString() == wanted) return child;
    return nullptr;
}

// The first visible top-level widget of type T, or nullptr.
template <class T>
T* visible_top_level() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Clicks like a user: a mouse click when the button is on screen, else its click() (which still
// refuses a disabled button, as the mouse would).
void click(QAbstractButton* button);

// Replaces the text of `edit` by typing `text` key by key (textEdited and textChanged fire).
void type_text(QLineEdit* edit, const QString& text);

// Types `text` into `edit` as a person does: like type_text, then a pause longer than a
// scanner's between two keys, so that an Enter that follows is a person's and no scanned code's.
void type_by_hand(QLineEdit* edit, const QString& text);

// Sends the key press and release of one character, or of `key` with no text, to `widget`.
void type_key(QWidget* widget, QChar c);

// Presses Enter (Return) in `widget`.
void press_enter(QWidget* widget);

// Calls `action` with the first visible top-level T as soon as one is shown, polling from the
// event loop; fails the test when none shows within `timeout_ms`. Use it before a call that runs
// a modal dialog: the action runs inside that dialog's own event loop.
template <class T>
void when_shown(std::function<void(T*)> action, int timeout_ms = 60000) {
    // Measured on the wall clock: on a loaded machine the 10 ms ticks come late, and password
    // hashing before a dialog appears can take seconds.
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, started, action = std::move(action), timeout_ms] {
        if (T* shown = visible_top_level<T>()) {
            timer->stop();
            timer->deleteLater();
            action(shown);
            return;
        }
        if (started->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no " << T::staticMetaObject.className() << " was shown";
        }
    });
    timer->start();
}

}  // namespace varnolek::testing
