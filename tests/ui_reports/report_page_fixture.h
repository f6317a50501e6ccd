// A reports page over a real database, driven like a user, with its previews and exported files read back.
#pragma once

#include "tests/labels/poppler.h"
#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/ui/pages/report_page.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <memory>

namespace varnolek::testing {

inline const QString CIKIS = QString::fromLatin1(db::models::TransactionType::CIKIS);
inline const QString GIRIS = QString::fromLatin1(db::models::TransactionType::GIRIS);

// The cell texts of one rich-text table, row by row.
using TableTexts = std::vector<QStringList>;

// Every top-level table of the document, in order.
inline std::vector<QTextTable*> tables_of(const QTextDocument* document) {
    std::vector<QTextTable*> tables;
    for (QTextFrame* frame : document->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame)) tables.push_back(table);
    return tables;
}

inline TableTexts texts_of(const QTextTable* table) {
    TableTexts rows;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            QTextCursor cursor = cell.firstCursorPosition();
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            row << cursor.selectedText();
        }
        rows.push_back(row);
    }
    return rows;
}

// The colour of the text at the start of a cell.
inline QString text_colour(const QTextTable* table, int row, int column) {
    QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return cursor.charFormat().foreground().color().name();
}

// The colour of the document's first character.
inline QString first_text_colour(const QTextDocument* document) {
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return cursor.charFormat().foreground().color().name();
}

// The workbook's first sheet as openpyxl reads it: the title, then one tab-separated line per row.
inline QStringList read_workbook(const QString& path) {
    const QString script = QStringLiteral(
        "import openpyxl, sys\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "ws = wb.active\n"
        "out = [ws.title]\n"
        "for row in ws.iter_rows(values_only=True):\n"
        "    out.append('\\t'.join('' if v is None else str(v) for v in row))\n"
        "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n");
    return run_tool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}).split(QLatin1Char('\n'));
}

// The PDF's text with every run of white space made one blank.
inline QString read_pdf_text(const QString& path) {
    return run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}).simplified();
}

class ReportPageTest : public ::testing::Test {
protected:
    using Page = ui::pages::ReportPage;

    // Thursday 5 March 2026, 14:30:15.
    FixedClock clock{utils::LocalDateTime(2026, 3, 5, 14, 30, 15)};
    TestDatabase database;
    PromptAnswers prompts;
    QTemporaryDir out_dir;
    db::models::User admin =
        database.add_user(QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("Ayşe Çınar"));

    std::unique_ptr<Page> make_page() { return std::make_unique<Page>(database.session(), admin); }

    template <class T>
    static T* member(const Page& page, const char* name) {
        T* found = find_member<T>(&page, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QPushButton* button(const Page& page, const char* name) { return member<QPushButton>(page, name); }
    static QComboBox* combo(const Page& page, const char* name) { return member<QComboBox>(page, name); }
    static QTextEdit* preview(const Page& page, const char* name) { return member<QTextEdit>(page, name); }

    // Picks the entry with this text, as a user would in the drop-down.
    static void choose(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
    }

    // Clicks a tab's "Rapor Oluştur" and waits, as the user does, until the report is shown.
    static void generate(Page& page, const char* name) {
        click(button(page, name));
        page.wait_for_figures();
    }

    // The shown value of a summary card: its first label, once the figures being read are in.
    static QString card_value(const Page& page, const char* name) {
        const_cast<Page&>(page).wait_for_figures();
        auto* card = member<QFrame>(page, name);
        if (!card) return {};
        const auto labels = card->findChildren<QLabel*>();
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
    static QStringList cards(const Page& page) {
        return {card_value(page, "_card_total"), card_value(page, "_card_out"), card_value(page, "_card_personnel"),
                card_value(page, "_card_today")};
    }

    static std::vector<QTextTable*> preview_tables(const Page& page, const char* name) {
        return tables_of(preview(page, name)->document());
    }

    QString out_path(const QString& name) const { return out_dir.filePath(name); }

    std::int64_t category(const QString& name) { return database.add_category(name).id; }

    db::models::Personnel person(const QString& sicil, const QString& ad, const QString& soyad,
                                 std::optional<QString> rutbe = std::nullopt, std::optional<QString> birim = std::nullopt,
                                 bool is_active = true) {
        db::models::Personnel p;
        p.sicil_no = sicil;
        p.ad = ad;
        p.soyad = soyad;
        p.rutbe = std::move(rutbe);
        p.birim = std::move(birim);
        p.is_active = is_active;
        return database.add(p);
    }
};

}  // namespace varnolek::testing
