// What the screen tests share: a database with a signed-in administrator, answered prompts, a
// fixed clock, deferred deletions run on demand, and readers of a list's texts and selection.
#pragma once

#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/ui/pages/list_page.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSize>
#include <QStringList>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace varnolek::testing {

class ScreenTest : public ::testing::Test {
protected:
    TestDatabase database;
    FixedClock clock{utils::LocalDateTime(2026, 3, 5, 14, 30, 0)};
    PromptAnswers prompts;
    db::models::User admin = database.add_user(QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("Ayşe Çınar"));

    // The signed-in administrator for "admin", else a new user of that role named after it.
    db::models::User user_of_role(const char* role) {
        return role == std::string("admin") ? admin : database.add_user(role, role);
    }

    // Runs pending deferred deletions, as the event loop would between two user actions.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
};

// The three roles, and whether each may change records.
struct RoleCase {
    const char* role;
    bool can_write;
};
inline constexpr RoleCase ROLE_CASES[] = {{"admin", true}, {"operator", true}, {"reader", false}};

// A cell of a table as the view shows it, and its text.
inline QModelIndex cell_at(const QTableView* table, int row, int column) { return table->model()->index(row, column); }
inline QString cell_text(const QTableView* table, int row, int column) { return cell_at(table, row, column).data().toString(); }

// The texts of one column, top to bottom as shown ("<none>" for a cell without any).
inline QStringList column_texts(const QTableView* table, int column) {
    QStringList texts;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        const QVariant text = cell_at(table, r, column).data();
        texts << (text.isValid() ? text.toString() : QStringLiteral("<none>"));
    }
    return texts;
}

inline QStringList header_texts(const QTableView* table) {
    QStringList texts;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        texts << table->model()->headerData(c, Qt::Horizontal).toString();
    return texts;
}

// The row whose column `column` reads `text`, or -1.
inline int row_of(const QTableView* table, int column, const QString& text) {
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (cell_text(table, r, column) == text) return r;
    return -1;
}

// A list page's table and the text of its counts line, once the list being read is whole.
inline void wait_for_list(const QWidget& page) {
    if (auto* list = dynamic_cast<const ui::pages::ListPage*>(&page)) const_cast<ui::pages::ListPage*>(list)->wait_for_list();
}
inline QTableView* list_table(const QWidget& page) {
    wait_for_list(page);
    return find_member<QTableView>(&page, "_table");
}
inline QString stats_text(const QWidget& page) {
    wait_for_list(page);
    return find_member<QLabel>(&page, "_stats_label")->text();
}

// A list page shown at `size` with its list read whole; then its scroll bar dragged to the end, as
// a user drags it, and the row the view shows lowest (-1 for none).
inline void show_whole_list(QWidget& page, QSize size) {
    page.resize(size);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    wait_for_list(page);
    QApplication::processEvents();
}
inline int lowest_row_after_dragging_to_the_end(QTableView* table) {
    QScrollBar* bar = table->verticalScrollBar();
    bar->setSliderPosition(bar->maximum());
    QApplication::processEvents();
    return table->rowAt(table->viewport()->height() - 2);
}

// Selects the row of a list page whose column `column` reads `text`; fails the test when there is none.
inline void select_row_reading(const QWidget& page, int column, const QString& text) {
    const int row = row_of(list_table(page), column, text);
    ASSERT_GE(row, 0) << text.toStdString();
    list_table(page)->selectRow(row);
}

}  // namespace varnolek::testing
