/*
 * Checks how the barcode tab turns stored text into its prefix, length and date controls, draws a
 * sample number from them and saves them back. Tests write raw rows with store() or edit the
 * widgets, then read the page through shown() and preview() and the database through stored() and
 * barcode_rows(). A page reads the rows when it is built, so stored values must be in place before
 * make_page(). The fixed clock makes the date part of a sample predictable, while its closing
 * digits change and are matched by pattern.
 */
#include "tests/ui_settings/settings_fixture.h"

#include "tests/support/fixed_clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

namespace varnolek::ui::pages {
namespace {

using testing::SettingsTest;

class BarcodeSettingsTest : public SettingsTest {
protected:
    // 5 March 2026: the date part of every number is "260305".
    testing::FixedClock clock{utils::LocalDateTime(2026, 3, 5, 9, 0, 0)};
    db::models::User user = admin();

    // Writes the text past the page's controls and checks, so a test can store values that the tab
    // itself would not produce.
    void store(const char* key, const QString& value) {
        database.session().get_session([&](db::Session& s) { s.set_setting(QString::fromLatin1(key), value); });
    }
    // Zero means that not even part of a save went through; three after repeated saves means that
    // rows were updated and not added.
    std::int64_t barcode_rows() { return database.raw_int("SELECT COUNT(*) FROM settings WHERE key LIKE 'barcode_%'"); }
};

struct Shown {
    QString prefix;
    int length;
    bool include_date;
};

// Reads the widgets, not the database, so it gives what the user would see, including any limit a
// control has applied.
Shown shown(const SettingsPage& page) {
    return {testing::find_member<QLineEdit>(&page, "_barcode_prefix")->text(),
            testing::find_member<QSpinBox>(&page, "_barcode_length")->value(),
            testing::find_member<QCheckBox>(&page, "_barcode_include_date")->isChecked()};
}

QString preview(const SettingsPage& page) { return testing::find_member<QLabel>(&page, "_barcode_preview")->text(); }

TEST_F(BarcodeSettingsTest, WithoutStoredRowsTheTabShowsTheDefaultsAndATwelveCharacterSample) {
    auto page = make_page(user);
    const Shown s = shown(*page);
    EXPECT_EQ(s.prefix, "VRN");
    EXPECT_EQ(s.length, 12);
    EXPECT_TRUE(s.include_date);
    // The default sample is 3 letters, 6 date digits and 3 further digits, 12 in all.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^VRN260305\\d{3}$")).match(preview(*page)).hasMatch()) << preview(*page).toStdString();
    // Showing the defaults must not store them.
    EXPECT_EQ(barcode_rows(), 0);
    auto* prefix = member<QLineEdit>(page.get(), "_barcode_prefix");
    EXPECT_EQ(prefix->placeholderText(), "Örn: VRN");
    EXPECT_EQ(prefix->maxLength(), 10);
    auto* length = member<QSpinBox>(page.get(), "_barcode_length");
    // These limits also decide what happens to stored lengths outside 6 to 20.
    EXPECT_EQ(length->minimum(), 6);
    EXPECT_EQ(length->maximum(), 20);
}

TEST_F(BarcodeSettingsTest, StoredValuesAreReadAsTheyStand) {
    struct Case {
        const char* name;
        // An empty optional means that the row does not exist, which is not the same as a row with
        // unusable text.
        std::optional<QString> prefix, length, include_date;
        Shown expected;
    };
    // Lengths are pulled into range, 25 to 20 and 3 to 6, and " +8 " still reads as 8. "12.5" is
    // no whole number and sends all three controls to their defaults, even though "ABC" and
    // "false" are usable. The date is ticked for exactly "true" or a missing row, so "True" and
    // "1" leave it unticked. A prefix of 12 letters is cut to the field's 10.
    const Case cases[] = {
        {"as saved", QStringLiteral("TAB"), QStringLiteral("9"), QStringLiteral("false"), {"TAB", 9, false}},
        {"too long", QStringLiteral("ABC"), QStringLiteral("25"), QStringLiteral("true"), {"ABC", 20, true}},
        {"too short", QStringLiteral("ABC"), QStringLiteral("3"), std::nullopt, {"ABC", 6, true}},
        {"sign and blanks", std::nullopt, QStringLiteral(" +8 "), std::nullopt, {"VRN", 8, true}},
        {"no whole number", QStringLiteral("ABC"), QStringLiteral("12.5"), QStringLiteral("false"), {"VRN", 12, true}},
        {"capital True", QStringLiteral("ABC"), std::nullopt, QStringLiteral("True"), {"ABC", 12, false}},
        {"digit one", QStringLiteral("ABC"), std::nullopt, QStringLiteral("1"), {"ABC", 12, false}},
        {"long prefix", QStringLiteral("ABCDEFGHIJKL"), std::nullopt, std::nullopt, {"ABCDEFGHIJ", 12, true}},
    };
    for (const Case& c : cases) {
        // Clears the previous case's rows; otherwise a case without a value would see the one
        // stored before it.
        database.session().get_session([](db::Session& s) {
            SQLite::Statement q(s.db(), "DELETE FROM settings WHERE key LIKE 'barcode_%'");
            q.exec();
        });
        if (c.prefix) store("barcode_prefix", *c.prefix);
        if (c.length) store("barcode_length", *c.length);
        if (c.include_date) store("barcode_include_date", *c.include_date);
        auto page = make_page(user);
        const Shown s = shown(*page);
        EXPECT_EQ(s.prefix, c.expected.prefix) << c.name;
        EXPECT_EQ(s.length, c.expected.length) << c.name;
        EXPECT_EQ(s.include_date, c.expected.include_date) << c.name;
        // Unusable stored text is replaced silently, without a message to the user.
        EXPECT_TRUE(prompts.asked().empty()) << c.name;
    }
}

TEST_F(BarcodeSettingsTest, TheSampleFollowsEveryEdit) {
    struct Case {
        const char* prefix;
        int length;
        const char* pattern;
    };
    // The sample is the upper-case prefix, the date and digits up to the length, cut at the end if
    // too long. "ab c" gives 4 + 6 characters and 2 digits for 12; "ABCDEFGH" with the date makes
    // 14, so only "2603" of the date remains. Blanks alone count as no prefix and fall back to
    // VRN. In "şirket" the i becomes a plain I, not the dotted Turkish capital.
    const Case cases[] = {
        {"", 12, "^VRN260305\\d{3}$"},
        {"   ", 12, "^VRN260305\\d{3}$"},
        {"ab c", 12, "^AB C260305\\d{2}$"},
        {"ABCDEFGHIJ", 6, "^ABCDEF$"},
        {"ABCDEFGH", 12, "^ABCDEFGH2603$"},
        {"VRN", 9, "^VRN260305$"},
        {"şirket", 14, "^ŞIRKET260305\\d{2}$"},
    };
    auto page = make_page(user);
    auto* prefix = member<QLineEdit>(page.get(), "_barcode_prefix");
    auto* length = member<QSpinBox>(page.get(), "_barcode_length");
    for (const Case& c : cases) {
        testing::type_text(prefix, QString::fromUtf8(c.prefix));
        length->setValue(c.length);
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.pattern)).match(preview(*page)).hasMatch())
            << c.prefix << " / " << c.length << " → " << preview(*page).toStdString();
    }
    // The date switch takes the date out of the sample and puts it back.
    testing::type_text(prefix, QStringLiteral("VRN"));
    length->setValue(20);
    // Holds the sample before the first click and one after each of four clicks, so even indexes
    // are ticked and odd ones unticked.
    QStringList samples{preview(*page)};
    auto* include_date = member<QCheckBox>(page.get(), "_barcode_include_date");
    for (int i = 0; i < 4; ++i) {
        testing::click(include_date);
        samples << preview(*page);
    }
    for (int i = 0; i < samples.size(); ++i) {
        // Both forms fill 20 characters: 3 + 6 + 11 with the date, 3 + 17 without it.
        const char* pattern = i % 2 == 0 ? "^VRN260305\\d{11}$" : "^VRN\\d{17}$";
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(pattern)).match(samples[i]).hasMatch()) << samples[i].toStdString();
    }
    // Free digits can happen to begin with 260305, so the check fails only if both unticked
    // samples do.
    EXPECT_FALSE(samples[1].startsWith("VRN260305") && samples[3].startsWith("VRN260305")) << "no date when unticked";
    samples.removeDuplicates();
    // Digits that never changed would leave exactly two different samples, one with the date and
    // one without, so a third proves a redraw.
    EXPECT_GT(samples.size(), 2) << "each redraw draws new digits";
}

TEST_F(BarcodeSettingsTest, SavingStoresTheThreeRowsAndChangesNoControl) {
    auto page = make_page(user);
    auto* prefix = member<QLineEdit>(page.get(), "_barcode_prefix");
    auto* save = member<QPushButton>(page.get(), "_barcode_save_btn");
    EXPECT_EQ(save->text(), "Kaydet");

    // Saving trims the blanks but keeps the lower case, although the sample shows the prefix in
    // capitals. The field itself stays as typed.
    testing::type_text(prefix, QStringLiteral("  ab-c  "));
    member<QSpinBox>(page.get(), "_barcode_length")->setValue(9);
    testing::click(member<QCheckBox>(page.get(), "_barcode_include_date"));
    testing::click(save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Başarılı|Barkod ayarları kaydedildi."});
    EXPECT_EQ(stored("barcode_prefix"), std::optional<QString>(QStringLiteral("ab-c")));
    EXPECT_EQ(stored("barcode_length"), std::optional<QString>(QStringLiteral("9")));
    EXPECT_EQ(stored("barcode_include_date"), std::optional<QString>(QStringLiteral("false")));
    EXPECT_EQ(prefix->text(), "  ab-c  ");

    // A blank prefix stores "VRN" and stays blank; saving again adds no row.
    testing::type_text(prefix, QStringLiteral("   "));
    // Taken before the saves: a redraw would pick new digits, so an equal text afterwards shows
    // that none took place.
    const QString sample = preview(*page);
    testing::click(save);
    testing::click(save);
    EXPECT_EQ(stored("barcode_prefix"), std::optional<QString>(QStringLiteral("VRN")));
    EXPECT_EQ(prefix->text(), "   ");
    EXPECT_EQ(preview(*page), sample) << "saving does not redraw the sample";
    EXPECT_EQ(barcode_rows(), 3);

    // The next page shows what was stored.
    auto next = make_page(user);
    // The fallback becomes visible only here, since the first page still shows its blank field.
    EXPECT_EQ(shown(*next).prefix, "VRN");
    EXPECT_EQ(shown(*next).length, 9);
    EXPECT_FALSE(shown(*next).include_date);
}

// A prefix whose barcodes the Code 128 rule refuses is not stored: the rule's own sentence says why.
TEST_F(BarcodeSettingsTest, APrefixTheBarcodeRuleRefusesIsNotStored) {
    auto page = make_page(user);
    auto* prefix = member<QLineEdit>(page.get(), "_barcode_prefix");
    auto* length = member<QSpinBox>(page.get(), "_barcode_length");
    // The last case hides its blank from a six-character sample: the prefix itself is checked too.
    const std::pair<const char*, int> cases[] = {{"AB C", 12}, {"şirket", 12}, {"VRN/1", 12}, {"Ç", 12}, {"ABCDEF GH", 6}};
    // The sample accepts some of these, such as "şirket", so a prefix that previews well can still
    // be refused on saving.
    for (const auto& [refused, size] : cases) {
        // Keeps the comparison below to the box of this case alone.
        prompts.clear();
        length->setValue(size);
        testing::type_text(prefix, QString::fromUtf8(refused));
        testing::click(member<QPushButton>(page.get(), "_barcode_save_btn"));
        EXPECT_EQ(prompts.boxes(),
                  std::vector<QString>{"Uyarı|Önek kullanılamaz: Barkod 6-50 karakter arasında olmalı ve özel karakter "
                                       "içermemelidir."})
            << refused;
        // The refusal comes before any row is written, so the valid length and date are not stored
        // either.
        EXPECT_EQ(barcode_rows(), 0) << refused;
    }
}

TEST_F(BarcodeSettingsTest, AFailedSaveSaysSoAndStoresNothing) {
    auto page = make_page(user);
    // Closed only after the page has read its settings, so the failure falls on the save and not
    // on building the page.
    database.engine().close_all();
    testing::click(member<QPushButton>(page.get(), "_barcode_save_btn"));
    // Needed before barcode_rows() can query the database at the end.
    database.engine().reopen();
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);
    EXPECT_EQ(prompts.last().title, "Hata");
    EXPECT_TRUE(prompts.last().text.startsWith("Ayarlar kaydedilemedi:\n")) << prompts.last().text.toStdString();
    // Some detail must follow the fixed first line; its wording is left open.
    EXPECT_GT(prompts.last().text.size(), QStringLiteral("Ayarlar kaydedilemedi:\n").size());
    EXPECT_EQ(barcode_rows(), 0);
}

TEST_F(BarcodeSettingsTest, TheLabelDefaultsListEveryLayoutAndBothTypesFromTheFirst) {
    auto page = make_page(user);
    auto* templates = member<QComboBox>(page.get(), "_default_label_template");
    ASSERT_EQ(templates->count(), 11);
    EXPECT_EQ(templates->currentIndex(), 0);
    EXPECT_EQ(templates->itemText(0), "1 Etiket — 210×297mm — Tam sayfa");
    // Position 7 is also where the key list below has "24", which ties the label to its key.
    EXPECT_EQ(templates->itemText(7), "24 Etiket — 70×35mm — Standart barkod");
    QStringList keys;
    for (int i = 0; i < templates->count(); ++i) keys << templates->itemData(i).toString();
    // The keys are the labels per sheet as text, in rising order, and are kept apart from the
    // visible wording.
    EXPECT_EQ(keys, QStringList({"1", "2", "4", "8", "10", "16", "21", "24", "33", "40", "65"}));
    auto* types = member<QComboBox>(page.get(), "_default_barcode_type");
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), "Code128 (Çizgili)");
    // The key is separate from the Turkish label, so the label can be reworded without changing
    // the value that code reads.
    EXPECT_EQ(types->itemData(0).toString(), "code128");
    EXPECT_EQ(types->itemText(1), "QR Kod (Kare)");
    EXPECT_EQ(types->itemData(1).toString(), "qrcode");
}

}  // namespace
}  // namespace varnolek::ui::pages
