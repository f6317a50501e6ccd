/*
 * Drives the equipment dialog as a user would: tests store rows through the fixture's database,
 * open a dialog on them, type and click in widgets looked up by member name, then check the
 * recorded prompts, the dialog's result and the rows and audit entries left behind. What a dialog
 * should list is stored before it is constructed, and answers to questions are queued before the
 * click that asks them. Parameterised suites build on the same fixture to repeat one scenario over
 * several settings, damaged texts or ways a form came to be.
 */
#include "varnolek/ui/dialogs/equipment_dialog.h"

#include "tests/ui_equipment/equipment_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/printers.h"
#include "tests/support/program_look.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/widgets/dynamic_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace varnolek::ui::dialogs {
namespace {

using namespace db::models;
using testing::column_texts;
using testing::find_member;
using testing::Json;
using widgets::DynamicFormWidget;

// The lookups go by a string, so a member renamed in the dialog is noticed only when the tests
// run, not when they compile.
QLineEdit* input(const EquipmentDialog& d, const char* member) { return find_member<QLineEdit>(&d, member); }
QPushButton* button(const EquipmentDialog& d, const char* member) { return find_member<QPushButton>(&d, member); }
QComboBox* combo(const EquipmentDialog& d, const char* member) { return find_member<QComboBox>(&d, member); }
QTableWidget* accessories(const EquipmentDialog& d) { return find_member<QTableWidget>(&d, "_acc_table"); }
// The live form: one scheduled for deletion is hidden and no longer counts.
DynamicFormWidget* form(const EquipmentDialog& d) {
    // isHidden() looks at the form's own flag, so a form in a dialog that was not shown yet, or on
    // a tab behind another, still counts; isVisible() would miss both.
    for (auto* f : d.findChildren<DynamicFormWidget*>())
        if (!f->isHidden()) return f;
    // Null is an expected answer: it stands for no category chosen, a category without fields, or
    // a field list that could not be read.
    return nullptr;
}
QLabel* placeholder(const EquipmentDialog& d) { return find_member<QLabel>(&d, "_dynamic_placeholder"); }

// Keeps the order of the box and includes its first entry, the one that stands for no choice, so
// comparisons cover sorting and that entry too.
QStringList combo_texts(const QComboBox* c) {
    QStringList texts;
    for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
    return texts;
}

// ASSERT_GE leaves only this helper: with an unknown text the test is marked failed, but its body
// goes on with the old choice still in the box.
void choose(QComboBox* c, const QString& text) {
    const int index = c->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    // Qt signals a change only when the index differs, so choosing the text already shown triggers
    // nothing in the dialog.
    c->setCurrentIndex(index);
}

// Adds people, a fully filled item and input helpers to the shared equipment fixture. The base is
// constructed first, so its database is ready when the members below store their rows, and those
// exist before any test body runs.
class EquipmentDialogTest : public testing::EquipmentTest {
protected:
    // Ali is stored before Can, yet the owner box is expected to list Can first; this shows that
    // the list is sorted and not in order of insertion.
    Personnel ali = database.add_personnel("S1", "Ali", "Yılmaz");
    Personnel can = database.add_personnel("S2", "Can", "Aksoy");
    // Not active: left out of the owner box unless the opened item already belongs to this person.
    Personnel eski = database.add_personnel("S3", "Eski", "Personel", std::nullopt, /*is_active=*/false);

    // A stored pistol with every detail, its category values, an owner and two accessories.
    Equipment seed_pistol(std::optional<std::int64_t> owner = std::nullopt) {
        Equipment item;
        item.barcode = QStringLiteral("TAB-001");
        item.category_id = tabanca.id;
        item.seri_no = QStringLiteral("SN-1");
        item.marka = QStringLiteral("Glock");
        item.model = QStringLiteral("17");
        // Not the status a new item starts with, so a dialog that failed to load it would show
        // "Aktif" and be noticed.
        item.durum = QStringLiteral("arizali");
        item.konum = QStringLiteral("Depo 1");
        item.assigned_personnel_id = owner;
        // "eski_alan" is a key the category does not define. The form leaves it out of its values
        // while the stored map holds it, so it shows whether a save rewrote the map from the form
        // or left it alone.
        item.dynamic_fields = Json{{"kalibre", "9mm"}, {"sarjor", 17}, {"renk", "Haki"}, {"eski_alan", "x"}};
        // The row comes back with its id, which the accessories below need.
        item = database.add(item);
        // Stored in the reverse of name order, so the tests can tell sorting by name from order of
        // insertion.
        AccessoryRow("Şarjör", QStringLiteral("SJ-1"), std::nullopt, item.id);
        AccessoryRow("Kılıf", std::nullopt, QStringLiteral("deri"), item.id);
        return item;
    }
    // Goes straight to the database and leaves no audit entry; tests that seed an item and then
    // count entries depend on that.
    EquipmentAccessory AccessoryRow(const char* name, std::optional<QString> serial, std::optional<QString> notes,
                                    std::int64_t equipment_id) {
        EquipmentAccessory acc;
        acc.equipment_id = equipment_id;
        acc.name = QString::fromUtf8(name);
        acc.serial_no = std::move(serial);
        acc.notes = std::move(notes);
        return database.add(acc);
    }
    // Choosing the category builds its form, so a test may ask for field widgets only after this
    // call. "Tabanca" also needs its "kalibre" field before a save succeeds; "Diğer" needs nothing
    // more.
    void fill_new(EquipmentDialog& d, const QString& barcode, const QString& category) {
        testing::type_text(input(d, "_barcode_input"), barcode);
        choose(combo(d, "_category_combo"), category);
    }
    // Writes all three inputs, empty ones included, so text left from a refused attempt cannot
    // slip into the next row.
    void add_accessory(EquipmentDialog& d, const QString& name, const QString& serial = {}, const QString& note = {}) {
        testing::type_text(input(d, "_acc_name_input"), name);
        testing::type_text(input(d, "_acc_serial_input"), serial);
        testing::type_text(input(d, "_acc_note_input"), note);
        testing::click(button(d, "_acc_add_btn"));
    }
};

// An id of 0 counts as no id, so it opens a new item. Read-only without an id keeps the new item's
// title but locks the inputs, which is why the two flags are tested in combination.
TEST_F(EquipmentDialogTest, ModesDecideTitleLocksAndButtons) {
    const Equipment item = seed_pistol();
    struct Case {
        const char* name;
        std::optional<std::int64_t> id;
        bool readonly;
        QString title, cancel;
        // editable: inputs are open and the save button shows. loaded: the widgets hold a stored
        // item. The expectations below are derived from these two flags.
        bool editable, loaded;
    };
    const Case cases[] = {
        {"new", std::nullopt, false, "Yeni Ekipman", "İptal", true, false},
        {"zero id", 0, false, "Yeni Ekipman", "İptal", true, false},
        {"readonly without id", std::nullopt, true, "Yeni Ekipman", "Kapat", false, false},
        {"edit", item.id, false, "Ekipman Düzenle", "İptal", true, true},
        {"view", item.id, true, "Ekipman Detayları", "Kapat", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EquipmentDialog d(database.session(), admin, c.id, c.readonly);
        // isVisible() is false for any child of a dialog that is not shown, so the button checks
        // need this.
        d.show();
        EXPECT_EQ(d.windowTitle(), c.title);
        EXPECT_EQ(d.minimumSize(), QSize(600, 650));
        EXPECT_EQ(button(d, "_cancel_btn")->text(), c.cancel);
        EXPECT_EQ(button(d, "_save_btn")->isVisible(), c.editable);
        EXPECT_EQ(input(d, "_acc_name_input")->isVisible(), false);  // on another tab, or not placed at all
        // Only its presence is compared: the label exists in the editable modes and is not created
        // at all in the others.
        EXPECT_EQ(find_member<QLabel>(&d, "note") != nullptr, c.editable);
        for (const char* box : {"_category_combo", "_status_combo", "_assigned_combo"})
            EXPECT_EQ(combo(d, box)->isEnabled(), c.editable) << box;
        for (const char* edit : {"_serial_input", "_brand_input", "_model_input", "_location_input"})
            EXPECT_EQ(input(d, edit)->isReadOnly(), !c.editable) << edit;
        // The barcode of a stored item never changes; only a new one can be generated.
        const bool new_mode = !c.loaded && c.editable;
        // Of the five cases only "new" and "zero id" leave the barcode open. "edit" is loaded and
        // "readonly without id" is not editable, so new_mode is false for both.
        EXPECT_EQ(input(d, "_barcode_input")->isReadOnly(), !new_mode);
        EXPECT_EQ(button(d, "_generate_barcode_btn")->isVisible(), c.editable);
        // In the read-only modes the button is not visible, and nothing is expected of its enabled
        // state.
        if (c.editable) {
            EXPECT_EQ(button(d, "_generate_barcode_btn")->isEnabled(), new_mode);
        }
        // The grey background marks the one locked input in a dialog that can otherwise be edited.
        // In view mode everything is locked, so nothing is singled out.
        EXPECT_EQ(input(d, "_barcode_input")->styleSheet(),
                  c.loaded && c.editable ? "background-color: #ecf0f1;" : "");
        EXPECT_EQ(input(d, "_barcode_input")->text(), c.loaded ? "TAB-001" : "");
        EXPECT_EQ(accessories(d)->rowCount(), c.loaded ? 2 : 0);
        auto* tabs = find_member<QTabWidget>(&d, "_tabs");
        EXPECT_EQ((QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}),
                  QStringList({"Temel Bilgiler", "Ek Alanlar", "Aksesuarlar"}));
        // In view mode the accessory inputs are not even in the tab: showing it shows none of them.
        tabs->setCurrentIndex(2);
        EXPECT_EQ(input(d, "_acc_name_input")->isVisible(), c.editable);
        EXPECT_EQ(button(d, "_acc_remove_btn")->isVisible(), c.editable);
        testing::click(button(d, "_cancel_btn"));
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
}

TEST_F(EquipmentDialogTest, NewModeListsCategoriesStatusesAndActiveOwnersOnly) {
    EquipmentDialog d(database.session(), admin);
    EXPECT_EQ(combo_texts(combo(d, "_category_combo")), QStringList({"-- Kategori Seçin --", "Diğer", "Tabanca", "Telsiz"}));
    // The first entry carries no data, which is how a missing choice differs from a real category
    // id.
    EXPECT_FALSE(combo(d, "_category_combo")->itemData(0).isValid());
    EXPECT_EQ(combo_texts(combo(d, "_status_combo")), QStringList({"Aktif", "Arızalı", "Hurda", "Kayıp"}));
    EXPECT_EQ(combo(d, "_status_combo")->currentData().toString(), "aktif");
    EXPECT_EQ(combo_texts(combo(d, "_assigned_combo")),
              QStringList({"-- Tanımlı personel yok --", "S2 - Can Aksoy", "S1 - Ali Yılmaz"}));
    // Index 2 is Ali: index 0 is the entry for no owner and index 1 is Can. The item data holds
    // the id that a save stores.
    EXPECT_EQ(combo(d, "_assigned_combo")->itemData(2).toLongLong(), ali.id);
    // The input takes more than the 80 characters a save accepts, so a barcode of 81 to 100
    // characters can be typed and then meets the validation message with its real length.
    EXPECT_EQ(input(d, "_barcode_input")->maxLength(), 100);
    EXPECT_EQ(input(d, "_location_input")->maxLength(), 200);
    EXPECT_EQ(input(d, "_barcode_input")->placeholderText(), "Örn: VRN240417001");
    EXPECT_FALSE(placeholder(d)->isHidden());
    EXPECT_EQ(placeholder(d)->text(), "Dinamik alanları görmek için kategori seçin.");
    EXPECT_EQ(form(d), nullptr);
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(EquipmentDialogTest, EditModeShowsTheStoredItemItsCategoryValuesAndAccessories) {
    const Equipment item = seed_pistol(ali.id);
    EquipmentDialog d(database.session(), admin, item.id);
    EXPECT_EQ(combo(d, "_category_combo")->currentText(), "Tabanca");
    EXPECT_EQ(input(d, "_serial_input")->text(), "SN-1");
    EXPECT_EQ(input(d, "_brand_input")->text(), "Glock");
    EXPECT_EQ(input(d, "_model_input")->text(), "17");
    EXPECT_EQ(combo(d, "_status_combo")->currentText(), "Arızalı");
    EXPECT_EQ(input(d, "_location_input")->text(), "Depo 1");
    EXPECT_EQ(combo(d, "_assigned_combo")->currentText(), "S1 - Ali Yılmaz");
    ASSERT_NE(form(d), nullptr);
    EXPECT_TRUE(placeholder(d)->isHidden());
    // The stored "eski_alan" is missing here because the form reads back only the keys its
    // category defines. "sarjor" comes back as a number, not as text.
    EXPECT_EQ(form(d)->get_values(), (Json{{"kalibre", "9mm"}, {"sarjor", 17}, {"renk", "Haki"}}));
    // By name; stored rows carry their id, empty cells read "-".
    QTableWidget* t = accessories(d);
    EXPECT_EQ(column_texts(t, 1), QStringList({"Kılıf", "Şarjör"}));
    EXPECT_EQ(column_texts(t, 2), QStringList({"-", "SJ-1"}));
    EXPECT_EQ(column_texts(t, 3), QStringList({"deri", "-"}));
    // Compares row by row, so it relies on accessories_of() returning the rows in the same name
    // order as the table.
    EXPECT_EQ(column_texts(t, 0), QStringList({QString::number(accessories_of(item.id)[0].id),
                                               QString::number(accessories_of(item.id)[1].id)}));
    EXPECT_TRUE(t->isColumnHidden(0));
}

TEST_F(EquipmentDialogTest, ItemsWithUnknownStatusMissingTextsOrAFieldlessCategoryOpenPlainly) {
    Equipment item;
    item.barcode = QStringLiteral("X-1");
    item.category_id = diger.id;
    // A status the box does not list. The dialog then shows the first entry, "Aktif", and does not
    // refuse to open.
    item.durum = QStringLiteral("bakimda");
    // An empty text here and no value in the other details: both must give an empty input.
    item.marka = QStringLiteral("");
    // The item holds a value although its category has no fields, so the form must depend on the
    // category and not on the stored map.
    item.dynamic_fields = Json{{"kalibre", "9mm"}};
    item = database.add(item);
    EquipmentDialog d(database.session(), admin, item.id, true);
    EXPECT_EQ(combo(d, "_status_combo")->currentText(), "Aktif");
    for (const char* edit : {"_serial_input", "_brand_input", "_model_input", "_location_input"})
        EXPECT_EQ(input(d, edit)->text(), "") << edit;
    EXPECT_EQ(combo(d, "_assigned_combo")->currentIndex(), 0);
    EXPECT_EQ(form(d), nullptr);
    EXPECT_FALSE(placeholder(d)->isHidden());
}

TEST_F(EquipmentDialogTest, AMissingItemIsReportedAndTheDialogNeverOpens) {
    EquipmentDialog d(database.session(), admin, 999);
    // boxes() gives each prompt as its title, a bar and its text. The warning is already there
    // before exec(), so it comes from the constructor.
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Hata|Ekipman bulunamadı."}));
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Warning);
    // exec() has to return at once. Nothing in this test would close a dialog that opened, so the
    // test would hang here.
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(EquipmentDialogTest, APassiveOwnerIsShownAndKeptBySavingOtherChanges) {
    const Equipment item = seed_pistol(eski.id);
    EquipmentDialog d(database.session(), admin, item.id);
    // The inactive owner is added to the box for this item alone. Without the entry the box would
    // fall back to no owner, and saving a new location would silently clear the assignment.
    EXPECT_EQ(combo(d, "_assigned_combo")->currentText(), "S3 - Eski Personel (pasif)");
    testing::type_text(input(d, "_location_input"), "Depo 9");
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(stored(item.id)->assigned_personnel_id, eski.id);
    EXPECT_EQ(stored(item.id)->konum, "Depo 9");
    // Only a fresh dialog's active list is offered for a new choice.
    EquipmentDialog fresh(database.session(), admin);
    EXPECT_EQ(combo(fresh, "_assigned_combo")->findText("S3 - Eski Personel (pasif)"), -1);
}

// One combination of the two barcode settings and the pattern the whole generated text must match.
struct BarcodeCase {
    const char* name;
    std::optional<QString> prefix, length;  // settings rows; no value: no row
    QString expected_pattern;
};
// Lets googletest print a case by its name; without it, failure messages would show the bytes of
// the struct.
void PrintTo(const BarcodeCase& c, std::ostream* os) { *os << c.name; }

class AutomaticBarcode : public EquipmentDialogTest, public ::testing::WithParamInterface<BarcodeCase> {};

TEST_P(AutomaticBarcode, FollowsTheStoredSettingsOverTheTypedText) {
    const BarcodeCase& c = GetParam();
    database.session().get_session([&](db::Session& s) {
        // A missing row and a row with an empty text are different cases, so a setting is written
        // only when the case gives a value.
        if (c.prefix) s.set_setting(QStringLiteral("barcode_prefix"), c.prefix);
        if (c.length) s.set_setting(QStringLiteral("barcode_length"), c.length);
    });
    EquipmentDialog d(database.session(), admin);
    // Typed text must be replaced outright, without a question.
    testing::type_text(input(d, "_barcode_input"), "ELLE-YAZILDI");
    testing::click(button(d, "_generate_barcode_btn"));
    const QString first = input(d, "_barcode_input")->text();
    // Anchored at both ends: a barcode with one digit too many would otherwise still match.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.expected_pattern)).match(first).hasMatch())
        << first.toStdString();
    EXPECT_TRUE(prompts.asked().empty());
}

// The length counts prefix, date and drawn digits together. By default 12 leaves 3 digits after
// "VRN" and 260305; "AB" with 10 leaves 2. Seven letters with 12 leave room for only five
// characters of the date, and 9 leaves no digit at all. A length that is no number, or is below
// one, falls back to 12: "K" then gets 5 digits. The date is a literal, so the dialog must see a
// fixed day.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutomaticBarcode,
    ::testing::Values(BarcodeCase{"NoSettings", std::nullopt, std::nullopt, "VRN260305[0-9]{3}"},
                      BarcodeCase{"PrefixUpperCasedAndShorterLength", "ab", "10", "AB260305[0-9]{2}"},
                      BarcodeCase{"LengthNotANumberKeepsThePrefix", "XY", "on iki", "XY260305[0-9]{4}"},
                      BarcodeCase{"LongPrefixCutsTheDate", "ABCDEFG", "12", "ABCDEFG26030"},
                      BarcodeCase{"EmptyPrefix", "", "12", "260305[0-9]{6}"},
                      BarcodeCase{"LengthOfPrefixAndDateOnly", std::nullopt, "9", "VRN260305"},
                      BarcodeCase{"LengthBelowOneGivesTheDefaultLength", "K", "0", "K260305[0-9]{5}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EquipmentDialogTest, EveryPressDrawsAFreshNumber) {
    EquipmentDialog d(database.session(), admin);
    QSet<QString> seen;
    // The default format has three drawn digits, so repeats within twenty presses are normal, but
    // twenty equal numbers are practically impossible. Hence the test asks for more than one
    // number and not for twenty.
    for (int i = 0; i < 20; ++i) {
        testing::click(button(d, "_generate_barcode_btn"));
        seen.insert(input(d, "_barcode_input")->text());
    }
    EXPECT_GT(seen.size(), 1);
}

// A row holding no value acts like a missing row and gives "VRN". An empty text, as in the
// EmptyPrefix case, is a real choice and gives no prefix.
TEST_F(EquipmentDialogTest, APrefixRowWithoutAValueKeepsTheDefaultPrefix) {
    database.session().get_session([&](db::Session& s) { s.set_setting(QStringLiteral("barcode_prefix"), std::nullopt); });
    EquipmentDialog d(database.session(), admin);
    testing::click(button(d, "_generate_barcode_btn"));
    EXPECT_TRUE(input(d, "_barcode_input")->text().startsWith("VRN260305"));
}

TEST_F(EquipmentDialogTest, CategoryChangesRebuildTheFormFromTheStoredValuesOnly) {
    const Equipment item = seed_pistol();
    EquipmentDialog d(database.session(), admin, item.id);
    auto* category = combo(d, "_category_combo");
    // An edit that is not saved. The rebuilt form further down must show the stored "9mm" and not
    // this text.
    qobject_cast<QLineEdit*>(form(d)->field_widget("kalibre"))->setText("yazıldı");

    choose(category, "Telsiz");
    // The replaced form is only scheduled for deletion; the events have to run before the count
    // below can be 1.
    settle();
    ASSERT_NE(form(d), nullptr);
    // "renk" is defined by both categories, so its stored value carries over. "frekans" has no
    // stored value and is left out.
    EXPECT_EQ(form(d)->get_values(), (Json{{"renk", "Haki"}}));
    EXPECT_EQ(d.findChildren<DynamicFormWidget*>().size(), 1);  // the old form is gone

    choose(category, "Tabanca");
    EXPECT_EQ(form(d)->get_values()["kalibre"], "9mm");

    choose(category, "Diğer");
    EXPECT_EQ(form(d), nullptr);
    EXPECT_FALSE(placeholder(d)->isHidden());

    // Back to the entry without data: the form goes away and a save is refused, even for an item
    // that had a category.
    category->setCurrentIndex(0);
    EXPECT_EQ(form(d), nullptr);
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Kategori seçimi zorunludur."}));
    // A refused save leaves the dialog open. result() then still has its initial value, which
    // equals Rejected, so this check rules out an accepted save.
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

// The checks run in a fixed order: barcode, category, then the category's required fields. The
// barcode cases with "Tabanca" also leave "Kalibre" empty, yet only the barcode message may
// appear.
TEST_F(EquipmentDialogTest, ValidationStopsAtTheFirstMissingInputAndWritesNothing) {
    struct Case {
        const char* name;
        QString barcode, category;
        QString message;
        // Null for the category field, where only the switch to its tab is checked.
        const char* focus;  // member that gets the focus, or nullptr
        int tab;
    };
    const Case cases[] = {
        {"blank barcode", "   ", "Tabanca", "Barkod zorunludur.", "_barcode_input", 0},
        {"invisible barcode", " ​‏", "Tabanca", "Barkod zorunludur.", "_barcode_input", 0},
        // The label could print only the text where the bars belong.
        {"Turkish letter in the barcode", "SİLAH-İ1", "Tabanca",
         "Barkod yalnızca İngilizce harf, rakam ve basılabilir işaretler içerebilir; \"İ\" kullanılamaz.", "_barcode_input", 0},
        {"blank inside the barcode", "KAS 1/2", "Tabanca", "Barkod boşluk içeremez.", "_barcode_input", 0},
        {"barcode longer than the label takes", QString(100, QLatin1Char('7')), "Tabanca",
         "Barkod en fazla 80 karakter olabilir; girilen barkod 100 karakter.", "_barcode_input", 0},
        {"no category", "B-1", "-- Kategori Seçin --", "Kategori seçimi zorunludur.", "_category_combo", 0},
        {"required category field", "B-1", "Tabanca", "'Kalibre' alanı zorunludur.", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder outlives the dialogs of the loop, so the message of the previous case would
        // otherwise be compared again.
        prompts.clear();
        EquipmentDialog d(database.session(), admin);
        d.show();
        // hasFocus() is true only inside the active window, so showing the dialog is not enough
        // for the focus check.
        QApplication::setActiveWindow(&d);
        fill_new(d, c.barcode, c.category);
        testing::click(button(d, "_save_btn"));
        EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|" + c.message}));
        EXPECT_EQ(prompts.last().kind, prompts::Kind::Warning);
        // A message about an input must also put the cursor there, so the user can correct it
        // directly.
        if (c.focus) {
            EXPECT_TRUE(find_member<QWidget>(&d, c.focus)->hasFocus());
        }
        EXPECT_EQ(find_member<QTabWidget>(&d, "_tabs")->currentIndex(), c.tab);
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(item_count(), 0);
    }
}

TEST_F(EquipmentDialogTest, AccessoryRowsAreAddedAndRemovedOnlyInTheTable) {
    EquipmentDialog d(database.session(), admin);
    // Blanks only: the name is checked after trimming, so this is refused like an empty one.
    add_accessory(d, "   ");
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Aksesuar adı zorunludur."}));
    EXPECT_EQ(accessories(d)->rowCount(), 0);
    EXPECT_EQ(input(d, "_acc_name_input")->text(), "   ");  // kept for correcting

    // The name is stored trimmed, and a serial of blanks counts as none and reads "-". The inputs
    // are emptied once the row is in the table.
    add_accessory(d, "  Fener ", "  ", "");
    EXPECT_EQ(input(d, "_acc_name_input")->text(), "");
    EXPECT_EQ(input(d, "_acc_serial_input")->text(), "");
    add_accessory(d, "Lazer", "L-1", "yeşil");
    add_accessory(d, "Kayış");
    QTableWidget* t = accessories(d);
    // "new" in the id column marks rows that are not stored yet; a save tells them from stored
    // ones by it.
    EXPECT_EQ(column_texts(t, 0), QStringList({"new", "new", "new"}));
    EXPECT_EQ(column_texts(t, 1), QStringList({"Fener", "Lazer", "Kayış"}));
    EXPECT_EQ(column_texts(t, 2), QStringList({"-", "L-1", "-"}));
    EXPECT_EQ(column_texts(t, 3), QStringList({"-", "yeşil", "-"}));

    // Makes sure no row is selected, so the click must leave all three rows in place.
    t->clearSelection();
    testing::click(button(d, "_acc_remove_btn"));
    EXPECT_EQ(t->rowCount(), 3);
    // Allows two rows to be selected at once; otherwise the second selectRow() could replace the
    // first.
    t->setSelectionMode(QAbstractItemView::MultiSelection);
    t->selectRow(1);
    t->selectRow(2);
    testing::click(button(d, "_acc_remove_btn"));
    EXPECT_EQ(t->rowCount(), 2);  // one row per click
    // The database stays untouched until the save button is pressed.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_accessories"), 0);
}

TEST_F(EquipmentDialogTest, SavingANewItemStoresDetailsOwnerFieldsAndAccessoriesTogether) {
    EquipmentDialog d(database.session(), admin);
    // Blanks and small letters on purpose: the item is stored as "TAB-9", trimmed and in capitals.
    fill_new(d, "  tab-9 ", "Tabanca");
    qobject_cast<QLineEdit*>(form(d)->field_widget("kalibre"))->setText(" 9mm ");
    testing::type_text(input(d, "_serial_input"), "  SN-9 ");
    testing::type_text(input(d, "_brand_input"), "Glock");
    // Blanks only, which must be stored as no value and not as an empty text.
    testing::type_text(input(d, "_model_input"), "   ");
    choose(combo(d, "_status_combo"), "Kayıp");
    choose(combo(d, "_assigned_combo"), "S2 - Can Aksoy");
    add_accessory(d, "Şarjör", "-", "yedek");  // a typed "-" is no value
    add_accessory(d, "Kılıf");
    testing::click(button(d, "_save_btn"));

    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const auto item = stored_by_barcode("TAB-9");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->category_id, tabanca.id);
    EXPECT_EQ(item->seri_no, "SN-9");
    EXPECT_EQ(item->marka, "Glock");
    EXPECT_EQ(item->model, std::nullopt);
    EXPECT_EQ(item->konum, std::nullopt);
    EXPECT_EQ(item->durum, "kayip");
    EXPECT_EQ(item->assigned_personnel_id, can.id);
    // The number field was not touched and still gives 0, while the unset "renk" leaves no key.
    // The text value is trimmed like the other inputs.
    EXPECT_EQ(item->dynamic_fields, (Json{{"kalibre", "9mm"}, {"sarjor", 0}}));

    const auto accs = accessories_of(item->id);
    // Name order again: "Kılıf" comes first although it was added second.
    ASSERT_EQ(accs.size(), 2u);
    EXPECT_EQ(accs[0].name, "Kılıf");
    EXPECT_EQ(accs[1].name, "Şarjör");
    EXPECT_EQ(accs[1].serial_no, std::nullopt);
    EXPECT_EQ(accs[1].notes, "yedek");

    // The creation's entry holds what was passed, and not the owner, which is set afterwards.
    const auto entries = audit(QStringLiteral("equipment"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, "CREATE");
    EXPECT_EQ(entries[0].user_id, admin.id);
    // The barcode here is trimmed but keeps the typed small letters, unlike the stored "TAB-9". A
    // missing model is recorded as null and not left out.
    EXPECT_EQ(entries[0].new_value, (Json{{"barcode", "tab-9"},
                                          {"category_id", tabanca.id},
                                          {"seri_no", "SN-9"},
                                          {"marka", "Glock"},
                                          {"model", nullptr},
                                          {"durum", "kayip"}}));
    EXPECT_EQ(audit(QStringLiteral("equipment_accessories")).size(), 2u);
}

TEST_F(EquipmentDialogTest, ACategoryWithoutFieldsStoresAnEmptyMap) {
    EquipmentDialog d(database.session(), admin);
    fill_new(d, "D-1", "Diğer");
    testing::click(button(d, "_save_btn"));
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // Read as raw text, so an empty object is told apart from a missing value.
    EXPECT_EQ(database.raw_text("SELECT dynamic_fields FROM equipment WHERE barcode = 'D-1'"), "{}");
}

TEST_F(EquipmentDialogTest, ARefusedCreationStoresNothingAndKeepsTheRowsForTheNextTry) {
    // Taken in capitals, while the dialog gets " tab-1": the comparison must be made on the
    // trimmed, upper-cased form. The message repeats the typed text without its blank.
    database.add_item("TAB-1", diger.id);
    EquipmentDialog d(database.session(), admin);
    fill_new(d, " tab-1", "Diğer");
    add_accessory(d, "Fener");
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Bu barkod zaten kayıtlı: tab-1"}));
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(item_count(), 1);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_accessories"), 0);
    // The row is still marked as new, so the second try below inserts it. Had the failed save
    // changed the mark, the accessory would be lost.
    EXPECT_EQ(column_texts(accessories(d), 0), QStringList({"new"}));

    testing::type_text(input(d, "_barcode_input"), "TAB-2");
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(accessories_of(stored_by_barcode("TAB-2")->id).size(), 1u);
}

TEST_F(EquipmentDialogTest, AFailureWhileSavingAccessoriesRollsTheItemBack) {
    database.session().get_session([](db::Session& s) {
        // Fails the save late, when the item is already inserted. RAISE(ABORT) undoes only the
        // failing statement, so the item disappears only if the whole save shares one transaction
        // that is rolled back.
        s.db().exec("CREATE TRIGGER no_acc BEFORE INSERT ON equipment_accessories BEGIN SELECT RAISE(ABORT, 'aksesuar reddedildi'); END");
    });
    EquipmentDialog d(database.session(), admin);
    fill_new(d, "R-1", "Diğer");
    // The owner is set in a step after the creation, so this makes the rollback cover that write
    // too.
    choose(combo(d, "_assigned_combo"), "S1 - Ali Yılmaz");
    add_accessory(d, "Fener");
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Hata|Kayıt başarısız:\naksesuar reddedildi"}));
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Critical);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(item_count(), 0);
    // The audit entry belongs to the same transaction and must not outlive the item it describes.
    EXPECT_TRUE(audit(QStringLiteral("equipment")).empty());
}

TEST_F(EquipmentDialogTest, EditingRecordsOnlyTheChangedFieldsAndTheAccessoryChanges) {
    const Equipment item = seed_pistol(ali.id);
    // Taken before the save, because the id of the removed accessory can no longer be looked up
    // afterwards.
    const auto before = accessories_of(item.id);  // Kılıf, Şarjör
    EquipmentDialog d(database.session(), admin, item.id);
    // Must come before the next line: "frekans" exists only in the form built for this category.
    choose(combo(d, "_category_combo"), "Telsiz");
    qobject_cast<QLineEdit*>(form(d)->field_widget("frekans"))->setText("155 MHz");
    combo(d, "_assigned_combo")->setCurrentIndex(0);
    testing::type_text(input(d, "_brand_input"), "  Glock ");  // kept as trimmed: unchanged
    accessories(d)->selectRow(0);                                // Kılıf
    testing::click(button(d, "_acc_remove_btn"));
    add_accessory(d, "Anten");
    testing::click(button(d, "_save_btn"));
    ASSERT_EQ(d.result(), QDialog::Accepted);

    const auto after = stored(item.id);
    EXPECT_EQ(after->barcode, "TAB-001");
    EXPECT_EQ(after->category_id, telsiz.id);
    EXPECT_EQ(after->assigned_personnel_id, std::nullopt);
    // The map is replaced by what the new form reads. "renk" stays because both categories have
    // it; "kalibre", "sarjor" and the undefined "eski_alan" are dropped.
    EXPECT_EQ(after->dynamic_fields, (Json{{"frekans", "155 MHz"}, {"renk", "Haki"}}));
    EXPECT_EQ(after->marka, "Glock");

    const auto entries = audit(QStringLiteral("equipment"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, "UPDATE");
    // Only changed columns appear, so the retyped brand is missing. The field map is compared and
    // recorded as a whole: the old side even shows keys the form never displayed.
    EXPECT_EQ(entries[0].old_value,
              (Json{{"category_id", tabanca.id},
                    {"assigned_personnel_id", ali.id},
                    {"dynamic_fields", {{"kalibre", "9mm"}, {"sarjor", 17}, {"renk", "Haki"}, {"eski_alan", "x"}}}}));
    EXPECT_EQ(entries[0].new_value, (Json{{"category_id", telsiz.id},
                                          {"assigned_personnel_id", nullptr},
                                          {"dynamic_fields", {{"frekans", "155 MHz"}, {"renk", "Haki"}}}}));

    QStringList names;
    for (const auto& a : accessories_of(item.id)) names << a.name;
    EXPECT_EQ(names, QStringList({"Anten", "Şarjör"}));
    const auto acc_entries = audit(QStringLiteral("equipment_accessories"));
    ASSERT_EQ(acc_entries.size(), 2u);
    EXPECT_EQ(acc_entries[0].action, "CREATE");  // additions before removals
    EXPECT_EQ(acc_entries[1].action, "DELETE");
    EXPECT_EQ(acc_entries[1].record_id, before[0].id);
    EXPECT_EQ(acc_entries[1].details, "Accessory deleted: Kılıf");
}

TEST_F(EquipmentDialogTest, SavingUnchangedValuesWritesAndRecordsNothing) {
    const Equipment item = seed_pistol(ali.id);
    EquipmentDialog d(database.session(), admin, item.id);
    // The form drops the values of keys its category does not define: remove them first so that
    // every value read equals the stored one.
    database.session().get_session([&](db::Session& s) {
        // Written while the dialog is already open, since the values come from its form. The save
        // must therefore compare with the row as it is stored at that moment, not only with what
        // was loaded.
        auto row = *s.get<Equipment>(item.id);
        row.dynamic_fields = form(d)->get_values();
        s.update(row);
    });
    // Taken after the preparing update, which may itself move the time stamp.
    const auto stamp = database.raw_text("SELECT updated_at FROM equipment WHERE id = ?", item.id);
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(audit(QStringLiteral("equipment")).empty());
    EXPECT_TRUE(audit(QStringLiteral("equipment_accessories")).empty());
    EXPECT_EQ(database.raw_text("SELECT updated_at FROM equipment WHERE id = ?", item.id), stamp);
}

TEST_F(EquipmentDialogTest, RemovingAStoredAccessoryAndCancellingKeepsIt) {
    const Equipment item = seed_pistol();
    EquipmentDialog d(database.session(), admin, item.id);
    accessories(d)->selectRow(0);
    // Removes the row from the table only. The deletion of a stored accessory waits for the save,
    // so cancelling has nothing to undo.
    testing::click(button(d, "_acc_remove_btn"));
    testing::click(button(d, "_cancel_btn"));
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(accessories_of(item.id).size(), 2u);
}

TEST_F(EquipmentDialogTest, AnItemDeletedBeforeSavingIsReportedAndNothingIsWritten) {
    const Equipment item = seed_pistol();
    EquipmentDialog d(database.session(), admin, item.id);
    add_accessory(d, "Fener");
    // The item goes away behind the open dialog, as another window could do it.
    database.session().get_session([&](db::Session& s) { s.remove(*s.get<Equipment>(item.id)); });
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Hata|Ekipman bulunamadı."}));
    // Ends as accepted although nothing was written: there is no item left to correct, unlike the
    // refused saves, which keep the dialog open.
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(item_count(), 0);
    // Covers the two seeded accessories, which went with the item, as well as the new one, which
    // must not be inserted without its owner.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_accessories"), 0);
    EXPECT_TRUE(audit(QStringLiteral("equipment")).empty());
}

// The dialog opens and can be filled for this user; the right to write is checked when saving, and
// the refusal reaches the user as a warning.
TEST_F(EquipmentDialogTest, AReaderIsRefusedAtSaveAndNothingIsStored) {
    const User reader = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"));
    EquipmentDialog d(database.session(), reader);
    fill_new(d, "R-1", "Diğer");
    add_accessory(d, "Fener");
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Bu işlem için yetkiniz yok."}));
    EXPECT_EQ(item_count(), 0);
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

// ---- stored JSON that cannot be read ----

QLabel* stored_fields_line(const EquipmentDialog& d) { return find_member<QLabel>(&d, "_stored_fields_label"); }

// Title and text as boxes() reports them. The question comes back at every attempt to save as long
// as the stored text is unreadable.
const QString QUESTION = QStringLiteral("Uyarı|Kayıtlı alanlar okunamadı. Kaydederseniz bu alanlar silinir. Devam edilsin mi?");

// A text for the item's field column that cannot be used as a map of values.
struct DamagedValues {
    const char* name;
    const char* text;
};
void PrintTo(const DamagedValues& c, std::ostream* os) { *os << c.name; }

class DamagedItemValues : public EquipmentDialogTest, public ::testing::WithParamInterface<DamagedValues> {};

// Three stages: the line shows in both modes, a No leaves everything as it was, and a Yes replaces
// the damaged text with the form's values.
TEST_P(DamagedItemValues, OpenWithALineAndAreReplacedOnlyAfterAYes) {
    const Equipment item = seed_pistol();
    database.session().get_session([&](db::Session& s) {
        // Plain SQL, because the model holds parsed JSON and could not write a broken text.
        SQLite::Statement q(s.db(), "UPDATE equipment SET dynamic_fields = ? WHERE id = ?");
        db::bind_all(q, std::string(GetParam().text), item.id);
        q.exec();
    });
    // Reads the column unparsed, so the damaged text can be compared character by character.
    const auto raw = [&] { return database.raw_text("SELECT dynamic_fields FROM equipment WHERE id = ?", item.id); };

    for (const bool readonly : {true, false}) {
        EquipmentDialog d(database.session(), admin, item.id, readonly);
        EXPECT_EQ(input(d, "_serial_input")->text(), "SN-1");
        EXPECT_FALSE(stored_fields_line(d)->isHidden());
        EXPECT_EQ(stored_fields_line(d)->text(), "Kayıtlı alanlar okunamadı.");
        ASSERT_NE(form(d), nullptr);  // the category's fields, empty
    }
    EquipmentDialog d(database.session(), admin, item.id);
    // "kalibre" is required and the damaged map cannot supply it; without this the save would stop
    // at validation before it asks.
    qobject_cast<QLineEdit*>(form(d)->field_widget("kalibre"))->setText("5.56");
    testing::type_text(input(d, "_location_input"), "Depo 9");

    prompts.next_button(QMessageBox::No);
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({QUESTION}));
    // No is the default, so a hasty Enter does not delete the stored values.
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(raw(), QString::fromUtf8(GetParam().text));
    // A No gives up the whole save and not only the field values: the new location is not stored
    // either.
    EXPECT_EQ(stored(item.id)->konum, "Depo 1");
    EXPECT_TRUE(audit(QStringLiteral("equipment")).empty());

    prompts.clear();
    prompts.next_button(QMessageBox::Yes);
    testing::click(button(d, "_save_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({QUESTION}));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The old content is gone completely. "sarjor" is the 0 of an untouched number field, not a
    // value rescued from the damaged text.
    EXPECT_EQ(raw(), R"({"kalibre": "5.56", "sarjor": 0})");
    EXPECT_EQ(stored(item.id)->konum, "Depo 9");
}

// One text breaks off before its closing brace; the other is valid JSON but a list. Both must be
// treated as unreadable.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedItemValues,
                         ::testing::Values(DamagedValues{"NotJson", R"({"kalibre": "9mm")"},
                                           DamagedValues{"NotAnObject", R"(["9mm", 17])"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A text for the category's field list that gives no usable list.
struct DamagedList {
    const char* name;
    const char* text;
};
void PrintTo(const DamagedList& c, std::ostream* os) { *os << c.name; }

class DamagedCategoryList : public EquipmentDialogTest, public ::testing::WithParamInterface<DamagedList> {};

// Unlike damaged item values, nothing is lost here: without a form there are no values to write,
// so the save leaves the item's map alone and needs no question.
TEST_P(DamagedCategoryList, OpensWithALineAndKeepsTheItemsValuesOnSave) {
    const Equipment item = seed_pistol();
    database.session().get_session([&](db::Session& s) {
        SQLite::Statement q(s.db(), "UPDATE equipment_categories SET dynamic_schema = ? WHERE id = ?");
        db::bind_all(q, std::string(GetParam().text), tabanca.id);
        q.exec();
    });
    // Includes "eski_alan", so a save that rebuilt the map from known keys would be noticed.
    const auto before = database.raw_text("SELECT dynamic_fields FROM equipment WHERE id = ?", item.id);
    EquipmentDialog d(database.session(), admin, item.id);
    EXPECT_EQ(combo(d, "_category_combo")->currentText(), "Tabanca");
    // No form at all, whereas damaged item values still get the category's form with empty fields.
    EXPECT_EQ(form(d), nullptr);
    EXPECT_FALSE(stored_fields_line(d)->isHidden());
    EXPECT_EQ(stored_fields_line(d)->text(), "Kategorinin alan listesi okunamadı.");
    // Another category's form shows as usual, without the line.
    choose(combo(d, "_category_combo"), "Telsiz");
    EXPECT_NE(form(d), nullptr);
    EXPECT_TRUE(stored_fields_line(d)->isHidden());
    // Back to the item's own category: a save under "Telsiz" would write that form's values. It
    // also shows that the detour leaves no trace in the item.
    choose(combo(d, "_category_combo"), "Tabanca");

    testing::type_text(input(d, "_location_input"), "Depo 9");
    testing::click(button(d, "_save_btn"));
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(stored(item.id)->konum, "Depo 9");
    EXPECT_EQ(database.raw_text("SELECT dynamic_fields FROM equipment WHERE id = ?", item.id), before);
}

// The third text is a valid object whose "fields" has the wrong type, so checking the outer object
// alone would not be enough.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedCategoryList,
                         ::testing::Values(DamagedList{"NotJson", R"({"fields": [{"key": )"},
                                           DamagedList{"NotAnObject", R"([{"key": "kalibre"}])"},
                                           DamagedList{"FieldsNotAnArray", R"({"fields": {"key": "kalibre"}})"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the automatic barcode against the stored items ----

TEST_F(EquipmentDialogTest, AutomaticProposesTheNextFreeNumberAndSaysSoWhenNoneIsLeft) {
    // One drawn digit: "VRN260305" and ten possible numbers.
    database.session().get_session([&](db::Session& s) { s.set_setting(QStringLiteral("barcode_length"), QStringLiteral("10")); });
    // Takes nine of the ten numbers and leaves 4 as the only one a press may propose.
    for (int digit = 0; digit <= 9; ++digit)
        if (digit != 4) database.add_item(QStringLiteral("VRN260305%1").arg(digit), diger.id);
    EquipmentDialog d(database.session(), admin);
    // Repeated because the number is drawn: a single press could hit the free digit by luck,
    // fifteen in a row hardly can unless taken numbers are skipped.
    for (int i = 0; i < 15; ++i) {
        testing::click(button(d, "_generate_barcode_btn"));
        EXPECT_EQ(input(d, "_barcode_input")->text(), "VRN2603054");
    }
    EXPECT_TRUE(prompts.asked().empty());

    database.add_item(QStringLiteral("VRN2603054"), diger.id);
    testing::click(button(d, "_generate_barcode_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Bu barkod biçiminde boş numara kalmadı."}));
    // The input keeps the earlier proposal when no number is left; it is neither emptied nor
    // replaced by a taken one.
    EXPECT_EQ(input(d, "_barcode_input")->text(), "VRN2603054");
}

TEST_F(EquipmentDialogTest, ABarcodeTakenAtTheLastMomentIsRefusedInTurkish) {
    // Another window stores the same barcode between the service's check and the insert.
    database.session().get_session([](db::Session& s) {
        // The trigger stores the row just before the dialog's own insert, which then breaks the
        // unique barcode. It waits for the capitals because the typed "yaris-1" is stored that
        // way. SQLite does not fire triggers recursively by default, so its own insert does not
        // start it again.
        s.db().exec("CREATE TRIGGER takes_the_barcode BEFORE INSERT ON equipment WHEN NEW.barcode = 'YARIS-1' BEGIN "
                    "INSERT INTO equipment (barcode, category_id, durum, dynamic_fields, created_at, updated_at) "
                    "VALUES ('YARIS-1', NEW.category_id, 'aktif', '{}', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP); END");
    });
    EquipmentDialog d(database.session(), admin);
    fill_new(d, "yaris-1", "Diğer");
    testing::click(button(d, "_save_btn"));
    // The database's refusal must read like the ordinary duplicate message, not like a failed save
    // with an SQLite text.
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Bu barkod zaten kayıtlı: yaris-1"}));
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // The trigger's row was written inside the same transaction and is rolled back with it, so the
    // table is empty.
    EXPECT_EQ(item_count(), 0);
}

// ---- many fields ----

TEST_F(EquipmentDialogTest, ManyFieldsScrollAndKeepTheirHeightAt1024x768) {
    Json fields = Json::array();
    for (int i = 1; i <= 25; ++i)
        fields.push_back(Json{{"key", "alan" + std::to_string(i)}, {"label", "Alan & " + std::to_string(i)}, {"order", i}});
    database.add_category(QStringLiteral("Kalabalık"), Json{{"fields", fields}});
    EquipmentDialog d(database.session(), admin);
    choose(combo(d, "_category_combo"), "Kalabalık");
    // Leaves 40 and 80 pixels of a 1024x768 screen free, so the dialog starts at 984x688.
    d.resize(1024 - 40, 768 - 80);
    d.show();
    find_member<QTabWidget>(&d, "_tabs")->setCurrentIndex(1);
    settle();
    EXPECT_LE(d.height(), 768);  // the dialog does not grow past the screen to fit them
    for (int i = 1; i <= 25; ++i) {
        QWidget* editor = form(d)->field_widget(QStringLiteral("alan%1").arg(i));
        ASSERT_NE(editor, nullptr);
        // Without scrolling, the layout would have to squeeze the 25 editors to fit; each must
        // keep at least the height it asks for.
        EXPECT_GE(editor->height(), editor->sizeHint().height()) << i;
    }
    // The tab page itself has to be the scroll area, so the cast is part of the check.
    auto* scroll = qobject_cast<QScrollArea*>(find_member<QWidget>(&d, "_dynamic_tab"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
}

// ---- the keyboard ----

// The controls the focus reaches from the tab bar, one Tab press (sent to the focused widget) at a
// time, up to and including the first button; a date field, which takes a press for each of its
// parts, is listed once.
std::vector<QWidget*> tab_walk_to_a_button(QTabWidget* tabs) {
    // A fixed starting point, so the walk does not depend on where the focus was when the dialog
    // opened.
    tabs->findChild<QTabBar*>()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> walk;
    // The limit ends the walk when the chain loops without meeting a button; the comparison then
    // fails and the test does not hang.
    for (int press = 0; press < 40; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // Tab moves between day, month and year inside a date editor, so the focus widget stays
        // the same. Only such repeats are skipped; any other widget that holds the focus is listed
        // again and shows up as a fault in the order.
        if (!walk.empty() && walk.back() == now && qobject_cast<QDateTimeEdit*>(now)) continue;
        walk.push_back(now);
        if (qobject_cast<QAbstractButton*>(now)) break;
    }
    return walk;
}

// How the category's form came to be: chosen in a new item, loaded with a stored item, or chosen
// again after another category's form.
enum class FormMade { Chosen, Loaded, Replaced };

// Gives both the test names and the text in failure messages.
const char* name_of(FormMade made) {
    switch (made) {
        case FormMade::Chosen: return "Chosen";
        case FormMade::Loaded: return "Loaded";
        case FormMade::Replaced: return "Replaced";
    }
    // Reached only by a value outside the enum; it also gives the function a result on every path.
    return "?";
}
void PrintTo(FormMade made, std::ostream* out) { *out << name_of(made); }

// Runs the same walk for each way a form is made, since the tab order has to be set up anew
// whenever a form is built.
class CategoryFieldsByTab : public EquipmentDialogTest, public ::testing::WithParamInterface<FormMade> {};

TEST_P(CategoryFieldsByTab, VisitsTheFieldsInOrderBeforeAnyButtonAndLogsNoWarning) {
    // A drop-down first: its list, a window of its own, must not break the chain after it.
    const EquipmentCategory silah = database.add_category(
        QStringLiteral("Silah"),
        Json{{"fields",
              {{{"key", "tur"}, {"label", "Tür"}, {"type", "select"}, {"options", {"Tabanca", "Tüfek"}}, {"order", 1}},
               {{"key", "kalibre"}, {"label", "Kalibre"}, {"type", "text"}, {"order", 2}},
               {{"key", "sarjor"}, {"label", "Şarjör"}, {"type", "number"}, {"order", 3}},
               {{"key", "muayene"}, {"label", "Muayene"}, {"type", "date"}, {"order", 4}},
               {{"key", "renk"}, {"label", "Renk"}, {"type", "select"}, {"options", {"Siyah", "Haki"}}, {"order", 5}}}}});
    Equipment item;
    item.barcode = QStringLiteral("SLH-1");
    item.category_id = silah.id;
    item = database.add(item);

    // Set before the dialog is constructed, so that its widgets are built with the style already
    // in place.
    const testing::ProgramLook look;  // with the style sheet each drop-down makes its list at once
    testing::LogCapture logs;
    // Qt's own messages go to the captured log from here on, including those given while the
    // dialog and its first form are built.
    const testing::QtMessagesLogged qt_messages;
    const bool loaded = GetParam() == FormMade::Loaded;
    EquipmentDialog d(database.session(), admin, loaded ? std::optional<std::int64_t>(item.id) : std::nullopt);
    d.show();
    // Key presses go to the focus widget, which exists only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Builds another form first, so the next choice has one to replace. The other two ways skip
    // this step.
    if (GetParam() == FormMade::Replaced) choose(combo(d, "_category_combo"), "Tabanca");
    if (!loaded) choose(combo(d, "_category_combo"), "Silah");
    auto* tabs = find_member<QTabWidget>(&d, "_tabs");
    // Only fields on the current page can take the focus.
    tabs->setCurrentIndex(1);
    // Lets the replaced form be deleted and the new one laid out before the walk starts.
    settle();

    const QStringList keys = {"tur", "kalibre", "sarjor", "muayene", "renk"};
    // Names a widget by its field key, else by its member name, else by its class, so an
    // unexpected stop in the walk can still be recognised in the failure text.
    const auto name = [&](const QWidget* w) {
        for (const QString& key : keys)
            if (form(d)->field_widget(key) == w) return key;
        const QString member = w->property(MEMBER_PROPERTY).toString();
        return member.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : member;
    };
    QStringList walk;
    for (const QWidget* w : tab_walk_to_a_button(tabs)) walk << name(w);
    // The fields must come in the order of their "order" values with nothing between them, and the
    // cancel button must be the first button after them.
    EXPECT_EQ(walk.join(" → "), (keys + QStringList{"_cancel_btn"}).join(" → "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(name(QApplication::focusWidget()), "_save_btn");
    // Qt reports a tab order it cannot set through a warning that names setTabOrder. Only those
    // messages count; other output is ignored.
    EXPECT_EQ(logs.messages().filter(QStringLiteral("setTabOrder")).join('\n'), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, CategoryFieldsByTab, ::testing::Values(FormMade::Chosen, FormMade::Loaded, FormMade::Replaced),
                         [](const auto& info) { return std::string(name_of(info.param)); });

}  // namespace
}  // namespace varnolek::ui::dialogs
