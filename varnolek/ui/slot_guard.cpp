/*
 * Turns exceptions thrown by slot code into message boxes. guard_slot runs the body and hands what
 * it throws to report_exception, which rethrows it to tell refusals from other failures and takes
 * the wording from error_text. Refusals end in a warning box and are not logged here; other errors
 * are logged before their box opens.
 */
#include "varnolek/ui/slot_guard.h"

#include "varnolek/core/auth.h"
#include "varnolek/db/engine.h"
#include "varnolek/platform/system_error.h"
#include "varnolek/services/refusal.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/utils/logger.h"

#include <QMessageBox>

namespace varnolek::ui {

QString error_text(const std::exception_ptr& error) {
    // Rethrowing brings back the type behind the pointer, which must not be null. Handlers are
    // tried in order, so the refusal types stay ahead of the general std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const services::Refusal& refusal) {
        return refusal.message();
    } catch (const core::AuthenticationError& refusal) {
        return refusal.message();
    } catch (const std::exception& e) {
        return platform::exception_text(e);
    } catch (...) {
        return QStringLiteral("Bilinmeyen hata");
    }
}

void report_exception(QWidget* parent, const QString& prefix, const std::exception_ptr& error,
                      const QString& refusal_title) {
    try {
        bool refused = false;
        try {
            std::rethrow_exception(error);
        } catch (const services::Refusal&) {
            refused = true;
        } catch (const core::AuthenticationError&) {
            refused = true;
        } catch (...) {
        }
        const QString text = error_text(error);
        if (refused) {
            prompts::warning(parent, refusal_title, text);
            return;
        }
        LOG_ERROR(QStringLiteral("Unexpected error: ") + text);
        // A full disk, a read-only database file or a failing disk is named in Turkish; SQLite's
        // own English sentence stays in the log.
        std::optional<QString> cause;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            cause = db::write_failure_message(e);
        } catch (...) {
        }
        // `cause` stays empty for an error that is no std::exception or that write_failure_message
        // does not name; the box then shows the logged text.
        prompts::critical(parent, QStringLiteral("Hata"), prefix + QLatin1Char('\n') + cause.value_or(text));
    } catch (...) {
        // A failure while reporting (for example while showing the box) must still not reach Qt.
    }
}

bool guard_slot(QWidget* parent, const QString& prefix, const std::function<void()>& body,
                const QString& refusal_title) {
    try {
        body();
        return true;
    } catch (...) {
        // current_exception() is non-null only while the exception is being handled, so the report
        // is made inside this block.
        report_exception(parent, prefix, std::current_exception(), refusal_title);
        return false;
    }
}

}  // namespace varnolek::ui
