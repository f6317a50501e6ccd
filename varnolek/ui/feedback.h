// What a screen tells its user after work is stored, and the busy cursor of a long job.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace varnolek::ui {

// After a commit: runs `reload` (the list's refresh). When it fails, the work is still stored, so
// the user gets a separate warning "Liste yenilenemedi: " and the reason, never a failure text for
// the work itself; the error is logged. Returns whether the reload succeeded.
bool reload_after_commit(QWidget* parent, const std::function<void()>& reload);

// After a commit: reloads as above, then shows `success_text` in the "Başarılı" box and, when the
// reload failed, the warning after it.
void report_committed(QWidget* parent, const QString& success_text, const std::function<void()>& reload);

// Enables or disables `widget`; a disabled one carries `reason` as its tool tip, so that the user
// learns why it cannot be used, and an enabled one no tool tip.
void enable_with_reason(QWidget* widget, bool enabled, const QString& reason);

// Shows the busy cursor for the lifetime of the object (nests).
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace varnolek::ui
