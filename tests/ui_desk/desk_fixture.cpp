/*
 * Supplies the desk tests with typed codes, answers to dialogs, and printed pages read back from
 * PDF through the command-line tools pdftotext and pdftoppm. Codes can be typed three ways: scan()
 * addresses the page's own field, wedge() first makes a given window active for each key, and
 * scanner_types() takes the focus as it finds it. pick_next() has to be called before the scan
 * that opens the picker, since its answer runs when the dialog appears.
 */
#include "tests/ui_desk/desk_fixture.h"

#include <QApplication>
#include <QPrinter>

namespace varnolek::testing {

// The prepared answer decides first, and a declined dialog skips both steps below. The file is set
// before `on_print` runs, so the hook sees the redirected printer and has the last word on its
// settings.
bool ScriptedPrompts::print(const ui::prompts::Prompt& p, QPrinter& printer) {
    const bool accepted = answers_.print(p, printer);
    if (accepted && !print_to_file.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(print_to_file);
    }
    if (accepted && on_print) on_print(printer);
    return accepted;
}

QString pdf_text(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // waitForFinished also returns false when the tool could not be started. A PDF without text
    // gives an empty string as well, so the result alone does not tell the two apart.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QImage pdf_page_image(const QString& path, int dpi) {
    QProcess process;
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                                QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                QStringLiteral("1"), path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

void scanner_types(const QString& code, int gap_ms) {
    // Looks up the focus for every single event, because a press may open or close a box and its
    // release then belongs elsewhere.
    const auto send = [](QTest::KeyAction action, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
        QWidget* target = QApplication::focusWidget();
        // A key released after its press closed a box has nowhere to go, as on the PC.
        if (!target) {
            if (action == QTest::Press) ADD_FAILURE() << "no widget has the focus";
            return;
        }
        QTest::sendKeyEvent(action, target, key, text, modifiers);
    };
    for (const QChar c : code) {
        const bool capital = c.isUpper();
        const Qt::KeyboardModifiers modifiers = capital ? Qt::ShiftModifier : Qt::NoModifier;
        // Qt's key codes for Latin letters equal their capitals: 'v' and 'V' both give Key_V, and
        // only the modifier and the text differ. Digits pass unchanged and without Shift.
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        if (capital) send(QTest::Press, Qt::Key_Shift, QString(), Qt::ShiftModifier);
        send(QTest::Press, key, QString(c), modifiers);
        send(QTest::Release, key, QString(c), modifiers);
        if (capital) send(QTest::Release, Qt::Key_Shift, QString(), Qt::NoModifier);
        QTest::qWait(gap_ms);
    }
    send(QTest::Press, Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
    send(QTest::Release, Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
}

DeskTest::DeskTest() {
    operator_user = database.add_user(QStringLiteral("op"), QStringLiteral("operator"), QStringLiteral("Kemal Tunç"));
    category = database.add_category(QStringLiteral("Tabanca"));
}

void DeskTest::scan(ui::pages::TransactionPage& page, const QString& code) {
    auto* input = find_member<QLineEdit>(&page, "_barcode_input");
    ASSERT_NE(input, nullptr);
    // A refused code stays in the field, and the new one would be appended to it.
    input->clear();
    QTest::keyClicks(input, code);
    QTest::keyClick(input, Qt::Key_Return);
}

QWidget* DeskTest::focused_in(QWidget* window) {
    // An activation still queued for another window may come after this one's: ask until it holds.
    for (int i = 0; i < 100 && QApplication::activeWindow() != window; ++i) {
        window->activateWindow();
        QTest::qWait(10);
    }
    EXPECT_EQ(QApplication::activeWindow(), window);
    return QApplication::focusWidget();
}

void DeskTest::wedge(QWidget* window, const QString& code) {
    for (const QChar c : code) {
        QWidget* target = focused_in(window);
        ASSERT_NE(target, nullptr) << "no widget has the focus";
        type_key(target, c);
    }
    QWidget* target = focused_in(window);
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QTest::keyClick(target, Qt::Key_Return);
}

void DeskTest::pick_next(const QString& sicil, const QString& query) {
    // Captured by value, as the callback runs after pick_next() has returned.
    when_shown<QDialog>([sicil, query](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Personel Seçimi — Zimmet");
        if (sicil.isEmpty()) {
            click(find_member<QPushButton>(dialog, "cancel_btn"));
            return;
        }
        if (!query.isEmpty()) {
            auto* search = find_member<QLineEdit>(dialog, "search_input");
            type_by_hand(search, query);
            press_enter(search);
        }
        auto* combo = find_member<QComboBox>(dialog, "combo");
        // The " - " ends the number, so "S10" does not match an entry starting "S100 - ". findText
        // gives -1 when nothing matches; a match at the first entry, index 0, is rejected too.
        const int index = combo->findText(sicil + QStringLiteral(" - "), Qt::MatchStartsWith);
        EXPECT_GT(index, 0) << sicil.toStdString();
        combo->setCurrentIndex(index);
        click(find_member<QPushButton>(dialog, "confirm_btn"));
    });
}

QStringList DeskTest::pending_column(ui::pages::TransactionPage& page, int column) {
    QStringList texts;
    auto* table = find_member<QTableWidget>(&page, "_pending_table");
    // A cell without an item adds an empty string, so positions in the list stay equal to row
    // numbers.
    for (int row = 0; row < table->rowCount(); ++row) texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

}  // namespace varnolek::testing
