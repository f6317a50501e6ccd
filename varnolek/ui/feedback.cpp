/*
 * Reports on work that is already stored and keeps a failed list refresh apart from it.
 * try_reload() turns whatever the refresh throws into a value, so that reload_after_commit() and
 * report_committed() can choose when to warn rather than let that exception reach their caller. A
 * tool tip helper and a scoped busy cursor complete the set.
 */
#include "varnolek/ui/feedback.h"

#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/utils/logger.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <optional>

namespace varnolek::ui {

namespace {

// The reason the reload failed, or no value when it succeeded.
std::optional<QString> try_reload(const std::function<void()>& reload) {
    try {
        // An empty function counts as a reload that succeeded; calling it would throw
        // std::bad_function_call.
        if (reload) reload();
        return std::nullopt;
    } catch (...) {
        const QString reason = error_text(std::current_exception());
        LOG_ERROR(QStringLiteral("List reload after a commit failed: ") + reason);
        return reason;
    }
}

void warn_reload_failed(QWidget* parent, const QString& reason) {
    prompts::warning(parent, QStringLiteral("Uyarı"), QStringLiteral("Liste yenilenemedi: ") + reason);
}

}  // namespace

bool reload_after_commit(QWidget* parent, const std::function<void()>& reload) {
    const auto failure = try_reload(reload);
    if (failure) warn_reload_failed(parent, *failure);
    return !failure;
}

void report_committed(QWidget* parent, const QString& success_text, const std::function<void()>& reload) {
    const auto failure = try_reload(reload);
    prompts::information(parent, QStringLiteral("Başarılı"), success_text);
    if (failure) warn_reload_failed(parent, *failure);
}

void enable_with_reason(QWidget* widget, bool enabled, const QString& reason) {
    widget->setEnabled(enabled);
    // Enabling clears the tip, or the reason for an earlier lock would stay on a usable widget.
    widget->setToolTip(enabled ? QString() : reason);
}

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace varnolek::ui
