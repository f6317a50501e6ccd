// The catch boundary of every slot and event handler: no exception may leave one into Qt.
//
// A refusal (services::Refusal, core::AuthenticationError and their kinds) is shown unchanged in a warning box; any other error
// is logged at error level ("Unexpected error: " and the text; a screen that owes a line of its
// own logs it itself) and shown in a critical box "Hata" whose text is the operation's prefix,
// a line break and the error text; a full disk, a read-only database and a failing disk are
// named there in Turkish (db::write_failure_message). Both boxes go through
// ui::prompts.
//
//   connect(_save_btn, &QPushButton::clicked, this, [this] {
//       ui::guard_slot(this, QStringLiteral("Kayıt başarısız:"), [&] { _on_save(); });
//   });
//
//   // A screen whose refusals are titled "Hata":
//   ui::guard_slot(this, QStringLiteral("İşlem başarısız:"), [&] { ... }, QStringLiteral("Hata"));
//
//   // Inside a catch block of one's own:
//   catch (...) { ui::report_exception(this, QStringLiteral("Yedekleme başarısız:"), std::current_exception()); }
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace varnolek::ui {

// The text an error shows: a refusal's or sign-in error's sentence, a std::exception's what() read as UTF-8,
// "Bilinmeyen hata" for anything else.
QString error_text(const std::exception_ptr& error);

// Shows `error` as described above. Never throws.
void report_exception(QWidget* parent, const QString& prefix, const std::exception_ptr& error,
                      const QString& refusal_title = QStringLiteral("Uyarı"));

// Runs `body`; returns true when it ended normally, false when it threw (the error was reported).
bool guard_slot(QWidget* parent, const QString& prefix, const std::function<void()>& body,
                const QString& refusal_title = QStringLiteral("Uyarı"));

// A slot that runs `owner`'s `handler` inside guard_slot, for a screen whose handlers report
// their own expected failures:
//   connect(_save_btn, &QPushButton::clicked, this, guarded_slot(this, &MyDialog::_on_save));
template <class Owner>
auto guarded_slot(Owner* owner, void (Owner::*handler)(), const QString& prefix = QStringLiteral("İşlem başarısız:")) {
    return [owner, handler, prefix] { guard_slot(owner, prefix, [&] { (owner->*handler)(); }); };
}

}  // namespace varnolek::ui
