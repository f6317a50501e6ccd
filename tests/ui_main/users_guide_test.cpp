// The user's guide names only what the user finds in the program.
#include "varnolek/ui/help_texts.h"

#include "varnolek/app.h"
#include "varnolek/ui/dialogs/equipment_dialog.h"
#include "varnolek/ui/main_window.h"

#include "tests/support/db_builder.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace varnolek::ui {
namespace {

// A caption as the user reads it: without its pictograms, the "+" of an adding button and the
// mnemonic "&", in capitals (some buttons are written in capitals).
QString as_read(const QString& caption) {
    QString text;
    for (const char32_t c : caption.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Symbol_Other || category == QChar::Mark_NonSpacing || category == QChar::Other_Format) continue;
        text += QString::fromUcs4(&c, 1);
    }
    text.replace(QRegularExpression(QStringLiteral("&(?!&)")), QString());
    text = text.simplified();
    if (text.startsWith(QLatin1String("+ "))) text = text.mid(2);
    return QLocale(QLocale::Turkish).toUpper(text);
}

TEST(UsersGuide, EveryNameItQuotesIsACaptionOfTheProgram) {
    testing::TestDatabase database;
    testing::PromptAnswers prompts;
    const db::models::User admin = database.add_user(QStringLiteral("admin"), QStringLiteral("admin"));
    const AppConfig config = load_config();
    MainWindow window(config, database.session(), admin);
    dialogs::EquipmentDialog item(database.session(), admin);  // "Otomatik" sits beside its barcode field

    QStringList captions;
    const auto read_captions = [&] {
        for (QWidget* root : std::initializer_list<QWidget*>{&window, &item}) {
            for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) captions << as_read(b->text());
            for (QGroupBox* g : root->findChildren<QGroupBox*>()) captions << as_read(g->title());
        }
    };
    read_captions();
    // The desk's process button reads as the mode and the pending items make it.
    for (const char* mode : {"_checkin_btn", "_checkout_btn"}) {
        testing::click(testing::find_member<QPushButton>(&window, mode));
        read_captions();
    }

    const QString guide = QTextDocumentFragment::fromHtml(help_html(QStringLiteral("VARNOLEK"), QStringLiteral("1.3.0"))).toPlainText();
    const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    int names = 0;
    for (const QRegularExpressionMatch& m : quoted.globalMatch(guide)) {
        ++names;
        // "…" stands for the number of items.
        const QString name = as_read(m.captured(1));
        QStringList parts = name.split(QStringLiteral("…"));
        for (QString& part : parts) part = QRegularExpression::escape(part);
        const QRegularExpression caption(QStringLiteral("^") + parts.join(QStringLiteral("\\d+")) + QStringLiteral("$"));
        EXPECT_FALSE(captions.filter(caption).isEmpty()) << "the guide names \"" << m.captured(1).toStdString() << "\"";
    }
    EXPECT_GE(names, 15) << "the guide's quoted names were read";
    window.close_without_confirmation();
}

}  // namespace
}  // namespace varnolek::ui
