// The desk's test bench: a real database with a signed-in operator at a fixed time, prompts
// answered in advance, and helpers that scan codes and answer the holder dialogs like a user.
#pragma once

#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/transaction_page.h"
#include "varnolek/ui/prompts.h"

#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace varnolek::testing {

// Delegates every prompt to PromptAnswers (which records it) and lets a test act at the moment a
// box is shown, or answer a print dialog by sending the printer into a PDF file.
class ScriptedPrompts final : public ui::prompts::Handler {
public:
    explicit ScriptedPrompts(PromptAnswers& answers) : answers_(answers) { previous_ = ui::prompts::set_handler(this); }
    ~ScriptedPrompts() override { ui::prompts::set_handler(previous_); }

    std::function<void(const ui::prompts::Prompt&)> on_message;
    // When set, an accepted print dialog prints into this file as PDF.
    QString print_to_file;
    // When set, an accepted print dialog hands the printer to it (a printer that cannot start).
    std::function<void(QPrinter&)> on_print;

    QMessageBox::StandardButton message(const ui::prompts::Prompt& p) override {
        if (on_message) on_message(p);
        return answers_.message(p);
    }
    QString file(const ui::prompts::Prompt& p) override { return answers_.file(p); }
    std::optional<QString> text(const ui::prompts::Prompt& p) override { return answers_.text(p); }
    std::optional<int> number(const ui::prompts::Prompt& p) override { return answers_.number(p); }
    bool print(const ui::prompts::Prompt& p, QPrinter& printer) override;

private:
    PromptAnswers& answers_;
    ui::prompts::Handler* previous_ = nullptr;
};

// Shows every prompt as the program does, really and modally, and records its message boxes as
// "title|text" lines: for a test that acts while a box is open.
class ShownPrompts final : public ui::prompts::Handler {
public:
    ShownPrompts() { previous_ = ui::prompts::set_handler(this); }
    ~ShownPrompts() override { ui::prompts::set_handler(previous_); }
    ShownPrompts(const ShownPrompts&) = delete;
    ShownPrompts& operator=(const ShownPrompts&) = delete;

    std::vector<QString> boxes;

    QMessageBox::StandardButton message(const ui::prompts::Prompt& p) override {
        boxes.push_back(p.title + QLatin1Char('|') + p.text);
        return ui::prompts::qt_handler().message(p);
    }
    QString file(const ui::prompts::Prompt& p) override { return ui::prompts::qt_handler().file(p); }
    std::optional<QString> text(const ui::prompts::Prompt& p) override { return ui::prompts::qt_handler().text(p); }
    std::optional<int> number(const ui::prompts::Prompt& p) override { return ui::prompts::qt_handler().number(p); }
    bool print(const ui::prompts::Prompt& p, QPrinter& printer) override {
        return ui::prompts::qt_handler().print(p, printer);
    }

private:
    ui::prompts::Handler* previous_ = nullptr;
};

// Types `code` and Return as a wedge scanner does, `gap_ms` between two keys: each key goes to
// QApplication::focusWidget() when it arrives, wherever that is (a popup list, a box), and each
// capital letter comes after a Shift press, as the window system sends it.
void scanner_types(const QString& code, int gap_ms = 4);

// The text pdftotext reads from a PDF file (empty when it cannot).
QString pdf_text(const QString& path);
// The first page of a PDF file as pdftoppm renders it at `dpi` (a null image when it cannot).
QImage pdf_page_image(const QString& path, int dpi);

class DeskTest : public DatabaseTest {
protected:
    DeskTest();

    // Types the code into the scanner's field and presses Enter, like a scanner does.
    void scan(ui::pages::TransactionPage& page, const QString& code);
    // Types the code and Enter as a keyboard-wedge scanner does: every key goes to the widget that
    // has the keyboard focus in `window` when it arrives, wherever that is.
    void wedge(QWidget* window, const QString& code);
    // `window` active again, as the window manager makes it when a dialog or popup closes (the
    // offscreen platform does not), and the widget with its keyboard focus.
    static QWidget* focused_in(QWidget* window);
    // Answers the next holder picker: searches `query` (when not empty), chooses the entry whose
    // text starts with `sicil` and confirms; an empty `sicil` cancels.
    void pick_next(const QString& sicil, const QString& query = QString());

    template <class T = QWidget>
    static T* member(QObject* root, const char* name) {
        T* found = find_member<T>(root, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QStringList pending_column(ui::pages::TransactionPage& page, int column);
    std::int64_t stored_transactions() { return database.raw_int("SELECT COUNT(*) FROM transactions"); }

    FixedClock clock{utils::LocalDateTime(2025, 3, 5, 14, 7, 9, 250000)};
    PromptAnswers prompts;
    db::models::User operator_user;
    db::models::EquipmentCategory category;
};

}  // namespace varnolek::testing
