// What the personnel and user screen tests share: a database with a signed-in administrator,
// answered prompts, a fixed clock, and readers of the table texts.
#pragma once

#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QStringList>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace varnolek::testing {

class PeopleTest : public ::testing::Test {
protected:
    TestDatabase database;
    FixedClock clock{utils::LocalDateTime(2026, 3, 5, 14, 30, 0)};
    PromptAnswers prompts;
    db::models::User admin = database.add_user(QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("Ayşe Çınar"));

    // Runs pending deferred deletions, as the event loop would between two user actions.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
};

// The texts of one column, top to bottom as shown.
inline QStringList column_texts(const QTableWidget* table, int column) {
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, column) ? table->item(r, column)->text() : QStringLiteral("<none>"));
    return texts;
}

inline QStringList header_texts(const QTableWidget* table) {
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c) texts << table->horizontalHeaderItem(c)->text();
    return texts;
}

// The row whose column `column` reads `text`, or -1.
inline int row_of(const QTableWidget* table, int column, const QString& text) {
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, column) && table->item(r, column)->text() == text) return r;
    return -1;
}

}  // namespace varnolek::testing
