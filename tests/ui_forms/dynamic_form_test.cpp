/*
 * Builds forms from JSON field lists and checks the rows, editors, stored values, validation
 * messages and warnings that result. A field list goes in through the constructor or set_schema,
 * and stored values through the constructor or set_values. The tests then look at the result
 * through captions, hint_text and field_widget, and through get_values and validate. Larger sets
 * of cases are parameter tables run by one shared test body each. The tests create widgets, so a
 * QApplication must already exist when a test body runs. Where get_values is compared through
 * dump, member order and number form count as well as the values.
 */
#include "varnolek/ui/widgets/dynamic_form.h"

#include "tests/support/log_capture.h"
#include "tests/support/printers.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>

namespace varnolek::ui::widgets {
namespace {

using Json = DynamicFormWidget::Json;

// Malformed text makes parse throw, so a typing error in a test's JSON fails that test instead of
// passing as an empty list.
Json J(const char* text) { return Json::parse(text); }

// Searches the form's children at all depths and gives null when there is no form layout. The
// other helpers take that null to mean a form without rows.
QFormLayout* form_layout(const DynamicFormWidget& form) { return form.findChild<QFormLayout*>(); }

// The captions of the form's rows, top to bottom.
QStringList captions(const DynamicFormWidget& form) {
    // The texts are returned raw, with the colon and the required mark, so a test's expectation
    // covers those too. A form without rows gives an empty list.
    QStringList texts;
    QFormLayout* layout = form_layout(form);
    if (!layout) return texts;
    // A row without a label item is skipped, so the list can be shorter than the number of rows.
    for (int row = 0; row < layout->rowCount(); ++row)
        if (auto* item = layout->itemAt(row, QFormLayout::LabelRole))
            texts << qobject_cast<QLabel*>(item->widget())->text();
    return texts;
}

// The one visible text of a form without fields, or "" when it has rows.
QString hint_text(const DynamicFormWidget& form) {
    // Rows mean there is no hint, so an empty result also tells a test that the form was built
    // with fields.
    if (form_layout(form)) return {};
    const auto labels = form.findChildren<QLabel*>();
    // With any count other than one, the result is a text such as "<2 labels>". It can't equal the
    // expected hint, and the failure message then shows how many labels were found.
    return labels.size() == 1 ? labels.front()->text() : QStringLiteral("<%1 labels>").arg(labels.size());
}

// ---- forms without fields ----

class NoFieldsTest : public ::testing::TestWithParam<std::optional<std::string>> {};

// No field list at all, a JSON null, an object without "fields" and an empty or null "fields" must
// all give the same form: one hint, no rows, nothing to read and nothing to complain about.
TEST_P(NoFieldsTest, ShowsOnlyTheGreyHintAndReadsAsEmpty) {
    const auto& text = GetParam();
    // An empty parameter passes no schema, while the text "null" passes a schema that holds a JSON
    // null. The explicit optional gives both branches of the conditional one type.
    DynamicFormWidget form(text ? std::optional<Json>(Json::parse(*text)) : std::nullopt);
    EXPECT_EQ(hint_text(form), "Dinamik alan tanımlı değil.");
    EXPECT_EQ(form.findChild<QLabel*>()->styleSheet(), "color: #7f8c8d; font-style: italic;");
    EXPECT_EQ(form_layout(form), nullptr);
    // Reading a form without fields must give an empty object. A JSON null would not compare equal
    // to it.
    EXPECT_EQ(form.get_values(), Json::object());
    EXPECT_EQ(form.validate(), std::make_pair(true, QString()));
}

// The first value is the absent schema and the others are parsed as JSON. {"other": 1} stands for
// an object whose members don't include "fields".
INSTANTIATE_TEST_SUITE_P(DynamicForm, NoFieldsTest,
                         ::testing::Values(std::nullopt, "null", "{}", R"({"other": 1})", R"({"fields": []})",
                                           R"({"fields": null})"));

// ---- building ----

TEST(DynamicFormBuild, RowsFollowOrderWithTiesInArrayOrderAndCaptionsMarkRequired) {
    // Both entries with order 1 keep their array order, so "Bir" comes before the empty label. The
    // entry without "order" lands after 3 and ahead of the later entry with 999, and 1000 comes
    // last.
    DynamicFormWidget form(J(R"({"fields": [
        {"key": "b", "label": "İkinci", "order": 2},
        {"key": "a1", "label": "Bir", "order": 1, "required": true},
        {"key": "none"},
        {"key": "late", "label": "Geç", "order": 1000},
        {"key": "a2", "label": "", "order": 1},
        {"key": "blank", "label": "", "order": 999, "required": true},
        {"label": "Anahtarsız", "order": 3}
    ]})"));
    // A missing label falls back to the key, giving "none:", but a label that is present and empty
    // stays empty, giving ":" or, when required, " *:".
    EXPECT_EQ(captions(form), QStringList({"Bir *:", ":", "İkinci:", "Anahtarsız:", "none:", " *:", "Geç:"}));
    // An entry without "key" lives under the empty key.
    EXPECT_NE(form.field_widget(QString()), nullptr);
}

// QLabel detects rich text by default, so without the plain text format a label holding tags would
// be drawn as bold text and the tags would vanish.
TEST(DynamicFormBuild, StoredNamesInCaptionsAreShownAsPlainText) {
    DynamicFormWidget form(J(R"({"fields": [{"key": "k", "label": "<b>Kalın</b>"}]})"));
    auto* label = qobject_cast<QLabel*>(form_layout(form)->itemAt(0, QFormLayout::LabelRole)->widget());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>Kalın</b>:");
}

// A QLabel with a buddy reads a single ampersand as a shortcut mark and doesn't draw it, so a
// caption with "&" needs care before it reaches the label.
TEST(DynamicFormBuild, AnAmpersandInACaptionIsShownAndMarksNoShortcut) {
    DynamicFormWidget form(J(R"({"fields": [{"key": "k", "label": "Seri & Kalibre", "required": true}]})"));
    auto* label = qobject_cast<QLabel*>(form_layout(form)->itemAt(0, QFormLayout::LabelRole)->widget());
    // The buddy is what switches shortcut marks on. Without it the check below would pass for any
    // caption and prove nothing about ampersands.
    ASSERT_EQ(label->buddy(), form.field_widget("k"));
    // What the label shows, shortcut marks taken out, as assistive technology reads it.
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(label);
    // The query gives null when no accessible interface is available for the label, so the test
    // stops here before using the pointer.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(QAccessible::Name), "Seri & Kalibre *:");
}

// One form holds a field for each type, plus variants with missing, null and unusual settings.
// Most lookups are cast to the exact editor class, so a wrong editor shows up as a null pointer.
TEST(DynamicFormBuild, EachTypeGetsItsEditorWithItsSettings) {
    DynamicFormWidget form(J(R"({"fields": [
        {"key": "t", "type": "text", "placeholder": "ipucu"},
        {"key": "t5", "type": "text", "maxLength": 5},
        {"key": "ta", "type": "textarea", "placeholder": "uzun"},
        {"key": "n", "type": "number"},
        {"key": "n0", "type": "number", "min": 0, "max": null},
        {"key": "nd", "type": "number", "decimal": true, "decimals": 3, "min": -1.5, "max": 2.5},
        {"key": "d", "type": "date"},
        {"key": "dt", "type": "datetime"},
        {"key": "s", "type": "select", "options": ["9mm", 5, {"label": "Kırmızı", "value": "red"}, {"value": "v"}, {"label": "L"}]},
        {"key": "s0", "type": "select"},
        {"key": "m", "type": "multiselect", "options": ["Var", "Yok"]},
        {"key": "c", "type": "checkbox", "checkboxLabel": "Onaylı"},
        {"key": "c0", "type": "checkbox"},
        {"key": "odd", "type": "Text", "placeholder": "tuhaf"},
        {"key": "nul", "type": null}
    ]})"));

    auto* t = qobject_cast<QLineEdit*>(form.field_widget("t"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->placeholderText(), "ipucu");
    // A text field without "maxLength" is limited to 200 characters, while "t5" below takes its
    // own limit of 5.
    EXPECT_EQ(t->maxLength(), 200);
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.field_widget("t5"))->maxLength(), 5);

    auto* ta = qobject_cast<QTextEdit*>(form.field_widget("ta"));
    ASSERT_NE(ta, nullptr);
    EXPECT_EQ(ta->placeholderText(), "uzun");
    EXPECT_EQ(ta->maximumHeight(), 100);

    auto* n = qobject_cast<QSpinBox*>(form.field_widget("n"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::make_pair(n->minimum(), n->maximum()), std::make_pair(-999999, 999999));
    auto* n0 = qobject_cast<QSpinBox*>(form.field_widget("n0"));
    // A null "max" counts like a missing one: the given minimum 0 is used and the upper bound
    // stays at the default 999999.
    EXPECT_EQ(std::make_pair(n0->minimum(), n0->maximum()), std::make_pair(0, 999999));
    auto* nd = qobject_cast<QDoubleSpinBox*>(form.field_widget("nd"));
    ASSERT_NE(nd, nullptr);
    EXPECT_EQ(nd->decimals(), 3);
    // Both bounds have exact binary forms and fit in three decimals, so comparing doubles for
    // equality is sound here.
    EXPECT_EQ(std::make_pair(nd->minimum(), nd->maximum()), std::make_pair(-1.5, 2.5));

    auto* d = qobject_cast<QDateEdit*>(form.field_widget("d"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->calendarPopup());
    EXPECT_EQ(d->displayFormat(), "dd.MM.yyyy");
    EXPECT_EQ(d->text(), "01.01.2000");
    auto* dt = qobject_cast<QDateTimeEdit*>(form.field_widget("dt"));
    // QDateEdit derives from QDateTimeEdit, so the first cast would succeed for a date editor as
    // well. The second cast rules that out.
    ASSERT_TRUE(dt && !qobject_cast<QDateEdit*>(dt));
    EXPECT_TRUE(dt->calendarPopup());
    // Seconds are not displayed, yet they are kept: the stored value case with "10:15:30" reads
    // back with its 30 seconds.
    EXPECT_EQ(dt->displayFormat(), "dd.MM.yyyy HH:mm");
    EXPECT_EQ(dt->text(), "01.01.2000 00:00");

    auto* s = qobject_cast<QComboBox*>(form.field_widget("s"));
    ASSERT_NE(s, nullptr);
    QStringList items;
    for (int i = 0; i < s->count(); ++i) items << s->itemText(i);
    // The placeholder always takes index 0, so the first option is at index 1. A number is shown
    // as its text, an option with only a value shows an empty text, and one with only a label
    // shows that label.
    EXPECT_EQ(items, QStringList({"-- Seçiniz --", "9mm", "5", "Kırmızı", "", "L"}));
    // The placeholder carries an invalid variant. That sets it apart from an option whose value is
    // an empty text, which is a real choice and is read back as "".
    EXPECT_FALSE(s->itemData(0).isValid());
    // The option 5 keeps a numeric value behind its text "5". The select cases further down rely
    // on numbers and texts staying distinct.
    EXPECT_EQ(s->itemData(2), QVariant::fromValue<qlonglong>(5));
    EXPECT_EQ(s->itemData(3).toString(), "red");
    EXPECT_EQ(qobject_cast<QComboBox*>(form.field_widget("s0"))->count(), 1);

    auto* m = qobject_cast<QListWidget*>(form.field_widget("m"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(m->maximumHeight(), 120);
    ASSERT_EQ(m->count(), 2);
    EXPECT_EQ(m->item(1)->text(), "Yok");
    // The value sits in the user role, apart from the text shown. For a plain text option the two
    // are the same.
    EXPECT_EQ(m->item(1)->data(Qt::UserRole).toString(), "Yok");

    EXPECT_EQ(qobject_cast<QCheckBox*>(form.field_widget("c"))->text(), "Onaylı");
    EXPECT_EQ(qobject_cast<QCheckBox*>(form.field_widget("c0"))->text(), "");

    // A type name outside the eight (case counts, null too): one line, its placeholder, no 200 limit.
    for (const char* key : {"odd", "nul"}) {
        auto* edit = qobject_cast<QLineEdit*>(form.field_widget(key));
        ASSERT_NE(edit, nullptr) << key;
        // 32767 is QLineEdit's own default length, so the limit of a "text" field must not reach
        // editors made for unknown types.
        EXPECT_EQ(edit->maxLength(), 32767) << key;
    }
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.field_widget("odd"))->placeholderText(), "tuhaf");
}

TEST(DynamicFormBuild, TwoEntriesWithOneKeyKeepBothRowsAndTheLaterEditor) {
    // The stored "metin" is no number, so the spin box ignores it and stays at 4, the value its
    // minimum forces on an initial 0.
    DynamicFormWidget form(J(R"({"fields": [{"key": "k", "type": "text"}, {"key": "k", "type": "number", "min": 4}]})"),
                           J(R"({"k": "metin"})"));
    EXPECT_EQ(captions(form).size(), 2);
    EXPECT_NE(qobject_cast<QSpinBox*>(form.field_widget("k")), nullptr);
    // The text entry meets a spin box and reads nothing; the number entry reads the spin box.
    EXPECT_EQ(form.get_values(), J(R"({"k": 4})"));
}

// ---- values: what an untouched form stores, and stored values shown and read back ----

TEST(DynamicFormValues, AnUntouchedFormStoresTheEditorsInitialStates) {
    DynamicFormWidget form(J(R"({"fields": [
        {"key": "t", "type": "text"}, {"key": "ta", "type": "textarea"},
        {"key": "n", "type": "number"}, {"key": "n1", "type": "number", "min": 1, "max": 30},
        {"key": "nd", "type": "number", "decimal": true},
        {"key": "d", "type": "date"}, {"key": "dt", "type": "datetime"},
        {"key": "s", "type": "select", "options": ["a"]}, {"key": "m", "type": "multiselect", "options": ["a"]},
        {"key": "c", "type": "checkbox"}
    ]})"));
    // Empty texts and a select on its placeholder are left out, while an empty multiselect gives
    // [] and a checkbox gives false. "n1" reads 1 because its minimum lifts the initial 0, and
    // "nd" reads 0.0 because a decimal editor yields a fraction even for a whole number.
    EXPECT_EQ(form.get_values().dump(),
              R"({"n":0,"n1":1,"nd":0.0,"d":"2000-01-01","dt":"2000-01-01 00:00:00","m":[],"c":false})");
}

TEST(DynamicFormValues, TheWorkedPistolExampleReadsBackOnlyWhatWasChosen) {
    DynamicFormWidget form(J(R"({"fields": [
        {"key": "kalibre", "label": "Kalibre", "type": "select", "options": ["9mm", "7.65mm"], "required": true, "order": 1},
        {"key": "sarjor_kapasitesi", "label": "Şarjör Kapasitesi", "type": "number", "min": 1, "max": 30, "required": false, "order": 2},
        {"key": "kilif", "label": "Kılıf", "type": "select", "options": ["Var", "Yok"], "required": false, "order": 5}
    ]})"));
    auto* kalibre = qobject_cast<QComboBox*>(form.field_widget("kalibre"));
    // The index is looked up by text because the placeholder shifts the options: "9mm" is at index
    // 1, not 0.
    kalibre->setCurrentIndex(kalibre->findText("9mm"));
    // "kilif" is absent because its select still shows the placeholder. The capacity was not
    // touched either, but a number editor always holds a value, here its minimum 1.
    EXPECT_EQ(form.get_values().dump(), R"({"kalibre":"9mm","sarjor_kapasitesi":1})");
}

// One row of the table below. It holds only pointers, so the texts behind them must outlive the
// tests.
struct ValueCase {
    const char* name;
    const char* field;     // one field definition with key "f"
    const char* stored;    // the stored value shown, as JSON
    const char* read_back; // what get_values holds for "f", as JSON; "absent" for no member
};
// GoogleTest finds this by argument-dependent lookup and prints a failing parameter by its name
// rather than as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class StoredValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(StoredValueTest, IsShownAndReadBackAsStored) {
    const ValueCase& c = GetParam();
    // Json::array makes it explicit that the single definition is wrapped in a list, as "fields"
    // must hold an array even for one entry.
    const Json schema = Json{{"fields", Json::array({J(c.field)})}};
    const Json stored = Json{{"f", J(c.stored)}};

    // Through the constructor, and through set_values on a built form: the same result.
    DynamicFormWidget built(schema, stored);
    // Starts as an untouched form, so set_values has to bring it from the initial editor states to
    // the same result as the constructor.
    DynamicFormWidget later(schema);
    later.set_values(stored);
    for (const DynamicFormWidget* form : {&built, &later}) {
        const Json values = form->get_values();
        if (std::string(c.read_back) == "absent") {
            EXPECT_FALSE(values.contains("f")) << values.dump();
        } else {
            // Stops the test when "f" is missing, because reading a missing member of a const
            // object below is not allowed.
            ASSERT_TRUE(values.contains("f")) << values.dump();
            // The dumps are compared because JSON equality treats 5 and 5.0 as the same number.
            // The text also shows that a stored 5.0 reads back as the option's own 5.
            EXPECT_EQ(values["f"].dump(), J(c.read_back).dump());
        }
    }
}

// Kept at namespace scope because ValueCase stores the c_str pointers of the two strings built
// from it, and those must stay valid until the tests have run.
const std::string LONG_TEXT(250, 'x');
const std::string LONG_STORED = "\"" + LONG_TEXT + "\"";
// The first 200 characters, the default limit of a text field, with the quotes that make it a JSON
// text.
const std::string CUT_TEXT = "\"" + LONG_TEXT.substr(0, 200) + "\"";

INSTANTIATE_TEST_SUITE_P(
    DynamicForm, StoredValueTest,
    ::testing::Values(
        ValueCase{"TextTrimmed", R"({"key": "f", "type": "text"})", R"("  kelime  ")", R"("kelime")"},
        ValueCase{"TextBlanksOnly", R"({"key": "f", "type": "text"})", R"("   ")", "absent"},
        ValueCase{"TextLongerThanMaximumIsCut", R"({"key": "f", "type": "text"})", LONG_STORED.c_str(), CUT_TEXT.c_str()},
        ValueCase{"TextFromInteger", R"({"key": "f", "type": "text"})", "5", R"("5")"},
        ValueCase{"TextFromFraction", R"({"key": "f", "type": "text"})", "2.5", R"("2.5")"},
        ValueCase{"TextFromBoolean", R"({"key": "f", "type": "text"})", "true", R"("true")"},
        ValueCase{"TextareaKeepsInnerLines", R"({"key": "f", "type": "textarea"})", R"(" a\nb ")", R"("a\nb")"},
        ValueCase{"UnknownTypeReadLikeText", R"({"key": "f", "type": "renk"})", R"(" mavi ")", R"("mavi")"},
        ValueCase{"NumberInRange", R"({"key": "f", "type": "number", "min": 1, "max": 30})", "12", "12"},
        ValueCase{"NumberAboveRangeAtBound", R"({"key": "f", "type": "number", "min": 1, "max": 30})", "50", "30"},
        ValueCase{"NumberBelowRangeAtBound", R"({"key": "f", "type": "number", "min": 0})", "-5", "0"},
        ValueCase{"NumberZeroKept", R"({"key": "f", "type": "number", "min": 0})", "0", "0"},
        ValueCase{"NumberFractionRoundedInIntegerEditor", R"({"key": "f", "type": "number"})", "2.6", "3"},
        ValueCase{"NumberGivenTextKeepsEditor", R"({"key": "f", "type": "number", "min": 1})", R"("12")", "1"},
        ValueCase{"DecimalRoundedToDecimals", R"({"key": "f", "type": "number", "decimal": true})", "1.239", "1.24"},
        ValueCase{"DecimalWithThreeDecimals", R"({"key": "f", "type": "number", "decimal": true, "decimals": 3})", "1.2346", "1.235"},
        ValueCase{"Date", R"({"key": "f", "type": "date"})", R"("2024-02-29")", R"("2024-02-29")"},
        ValueCase{"DateInDisplayFormIgnored", R"({"key": "f", "type": "date"})", R"("29.02.2024")", R"("2000-01-01")"},
        ValueCase{"DateAsNumberIgnored", R"({"key": "f", "type": "date"})", "20240229", R"("2000-01-01")"},
        ValueCase{"DateGivenDateTimeIgnored", R"({"key": "f", "type": "date"})", R"("2024-02-29 10:00:00")", R"("2000-01-01")"},
        ValueCase{"DateInvalidIgnored", R"({"key": "f", "type": "date"})", R"("2023-02-29")", R"("2000-01-01")"},
        ValueCase{"DateTime", R"({"key": "f", "type": "datetime"})", R"("2024-02-29 10:15:30")", R"("2024-02-29 10:15:30")"},
        ValueCase{"DateTimeWithoutSecondsIgnored", R"({"key": "f", "type": "datetime"})", R"("2024-02-29 10:15")", R"("2000-01-01 00:00:00")"},
        ValueCase{"SelectText", R"({"key": "f", "type": "select", "options": ["9mm", ".45 ACP"]})", R"(".45 ACP")", R"(".45 ACP")"},
        ValueCase{"SelectCaseCounts", R"({"key": "f", "type": "select", "options": ["Var"]})", R"("var")", "absent"},
        ValueCase{"SelectNumberNeverEqualsText", R"({"key": "f", "type": "select", "options": ["5"]})", "5", "absent"},
        ValueCase{"SelectTextNeverEqualsNumber", R"({"key": "f", "type": "select", "options": [5]})", R"("5")", "absent"},
        ValueCase{"SelectNumbersByValue", R"({"key": "f", "type": "select", "options": [5]})", "5.0", "5"},
        ValueCase{"SelectBooleanOption", R"({"key": "f", "type": "select", "options": [true, false]})", "false", "false"},
        ValueCase{"SelectOptionObject", R"({"key": "f", "type": "select", "options": [{"label": "Kırmızı", "value": "red"}]})", R"("red")", R"("red")"},
        ValueCase{"SelectOptionObjectWithNumber", R"({"key": "f", "type": "select", "options": [{"label": "Beş", "value": 5}]})", "5", "5"},
        ValueCase{"SelectOptionWithoutValueStoresEmptyText", R"({"key": "f", "type": "select", "options": [{"label": "Boş"}]})", R"("")", R"("")"},
        ValueCase{"SelectUnknownValueDropped", R"({"key": "f", "type": "select", "options": ["a"]})", R"("z")", "absent"},
        ValueCase{"MultiSingleValue", R"({"key": "f", "type": "multiselect", "options": ["Var", "Yok"]})", R"("Var")", R"(["Var"])"},
        ValueCase{"MultiInOptionOrder", R"({"key": "f", "type": "multiselect", "options": ["a", "b", "c"]})", R"(["c", "a"])", R"(["a", "c"])"},
        ValueCase{"MultiUnknownValues", R"({"key": "f", "type": "multiselect", "options": ["a"]})", R"(["z"])", "[]"},
        ValueCase{"CheckboxTrue", R"({"key": "f", "type": "checkbox"})", "true", "true"},
        ValueCase{"CheckboxTextFalseIsTrue", R"({"key": "f", "type": "checkbox"})", R"("false")", "true"},
        ValueCase{"CheckboxZero", R"({"key": "f", "type": "checkbox"})", "0", "false"},
        ValueCase{"CheckboxEmptyText", R"({"key": "f", "type": "checkbox"})", R"("")", "false"},
        ValueCase{"CheckboxNonEmptyList", R"({"key": "f", "type": "checkbox"})", "[0]", "true"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DynamicFormValues, DefaultsFillFieldsWithoutAStoredMember) {
    // Each field covers one source: "n" has both a stored value and a default, "t", "s" and "c"
    // only a default, "x" a null default, and "y" a stored null beside a default.
    const Json schema = J(R"({"fields": [
        {"key": "t", "type": "text", "default": "öntanım"},
        {"key": "n", "type": "number", "default": 7},
        {"key": "s", "type": "select", "options": ["a", "b"], "default": "b"},
        {"key": "c", "type": "checkbox", "default": true},
        {"key": "x", "type": "text", "default": null},
        {"key": "y", "type": "text", "default": "kullanılmaz"}
    ]})");
    // A stored null is passed on as it is (and shows nothing): the default is not used for it.
    DynamicFormWidget form(schema, J(R"({"n": 3, "y": null, "unknown": "hiç"})"));
    // The stored 3 wins over the default 7. "x" and "y" both stay empty, so as blank text fields
    // they are left out, and the stored member without a field doesn't appear.
    EXPECT_EQ(form.get_values().dump(), R"({"t":"öntanım","n":3,"s":"b","c":true})");
}

TEST(DynamicFormValues, SetValuesLeavesMissingAndNullKeysAsTheyWereAndIgnoresOthers) {
    DynamicFormWidget form(J(R"({"fields": [{"key": "a"}, {"key": "b"}, {"key": "c"}]})"),
                           J(R"({"a": "1", "b": "2", "c": "3"})"));
    // One call covers all four situations: "a" is replaced, "b" gets a null and keeps "2", "c"
    // isn't mentioned and keeps "3", and "z" has no field and is dropped.
    form.set_values(J(R"({"a": "yeni", "b": null, "z": "dışarıda"})"));
    EXPECT_EQ(form.get_values().dump(), R"({"a":"yeni","b":"2","c":"3"})");
}

TEST(DynamicFormValues, EveryEditorReportsChangesByTheUserAndByTheForm) {
    DynamicFormWidget form(J(R"({"fields": [
        {"key": "t"}, {"key": "n", "type": "number"}, {"key": "s", "type": "select", "options": ["a"]},
        {"key": "m", "type": "multiselect", "options": ["a"]}, {"key": "c", "type": "checkbox"},
        {"key": "d", "type": "date"}, {"key": "ta", "type": "textarea"}, {"key": "dt", "type": "datetime"}
    ]})"));
    QSignalSpy spy(&form, &DynamicFormWidget::values_changed);
    // Each typed character changes the text once, so two characters give two signals.
    QTest::keyClicks(form.field_widget("t"), "ab");
    EXPECT_EQ(spy.count(), 2);
    // Each of the seven values differs from the editor's initial state. Qt's editors report only
    // real changes, so a value equal to the initial one, such as 0 for "n", would lower the count.
    form.set_values(J(R"({"n": 4, "s": "a", "m": ["a"], "c": true, "d": "2020-05-06", "ta": "x",
                          "dt": "2020-05-06 07:08:09"})"));
    EXPECT_EQ(spy.count(), 2 + 7);
}

// ---- read-only ----

TEST(DynamicFormReadOnly, EditorsAreFilledThenLockedAndStillReadBack) {
    const Json schema = J(R"({"fields": [
        {"key": "t"}, {"key": "ta", "type": "textarea"}, {"key": "n", "type": "number"},
        {"key": "nd", "type": "number", "decimal": true}, {"key": "d", "type": "date"},
        {"key": "dt", "type": "datetime"}, {"key": "s", "type": "select", "options": ["a"]},
        {"key": "m", "type": "multiselect", "options": ["a", "b"]}, {"key": "c", "type": "checkbox"},
        {"key": "u", "type": "başka"}
    ]})");
    const Json stored = J(R"({"t": "metin", "ta": "uzun", "n": 5, "nd": 1.5, "d": "2021-03-04",
                              "dt": "2021-03-04 05:06:07", "s": "a", "m": ["b"], "c": true, "u": "öteki"})");
    DynamicFormWidget form(schema, stored, /*readonly=*/true);
    // Locking must not block the form's own filling or reading, so every stored value has to come
    // back although no editor accepts input.
    EXPECT_EQ(form.get_values(), stored);

    for (const char* key : {"t", "u"}) {
        auto* edit = qobject_cast<QLineEdit*>(form.field_widget(key));
        // Read-only but still enabled, so the user can go on selecting and copying the text.
        EXPECT_TRUE(edit->isReadOnly() && edit->isEnabled()) << key;
    }
    EXPECT_TRUE(qobject_cast<QTextEdit*>(form.field_widget("ta"))->isReadOnly());
    for (const char* key : {"n", "nd", "d", "dt"}) {
        // QAbstractSpinBox is the common base of the number and date editors, so one cast serves
        // all four.
        auto* spin = qobject_cast<QAbstractSpinBox*>(form.field_widget(key));
        EXPECT_TRUE(spin->isReadOnly() && spin->isEnabled()) << key;
    }
    // Combo boxes, lists and check boxes have no read-only property in Qt, so these are locked by
    // disabling them.
    for (const char* key : {"s", "m", "c"}) EXPECT_FALSE(form.field_widget(key)->isEnabled()) << key;

    // The user cannot type into a locked line.
    QTest::keyClicks(form.field_widget("t"), "zz");
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.field_widget("t"))->text(), "metin");
}

// ---- validation ----

struct ValidationCase {
    const char* name;
    const char* fields;  // the "fields" array
    // The stored values given to the constructor, as a JSON object.
    const char* values;
    bool ok;
    // Empty when the form passes, since validate then returns an empty text.
    const char* message;
};
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class ValidationTest : public ::testing::TestWithParam<ValidationCase> {};

// Only the first failing field is reported, and "first" means the order of the array, not the
// order of the rows on screen.
TEST_P(ValidationTest, NamesTheFirstEmptyRequiredFieldOfTheList) {
    const ValidationCase& c = GetParam();
    DynamicFormWidget form(Json{{"fields", J(c.fields)}}, J(c.values));
    // A null QString equals an empty one, so an expected "" matches whichever of the two validate
    // returns.
    EXPECT_EQ(form.validate(), std::make_pair(c.ok, QString::fromUtf8(c.message)));
}

// In FirstInListNotFirstShown the entry with order 9 is named although order 1 is shown above it.
// An option without a value is read back as "", yet a required select on it still fails. Number,
// date and checkbox fields always hold a value and so pass untouched. Only a boolean true makes a
// field required: 1 and "evet" don't. A missing label is replaced by the key in the message, but
// an empty label is used as it is.
INSTANTIATE_TEST_SUITE_P(
    DynamicForm, ValidationTest,
    ::testing::Values(
        ValidationCase{"AllFilled", R"([{"key": "a", "label": "Ad", "required": true}])", R"({"a": "x"})", true, ""},
        ValidationCase{"BlankText", R"([{"key": "a", "label": "Ad", "required": true}])", R"({"a": "  "})", false,
                       "'Ad' alanı zorunludur."},
        ValidationCase{"FirstInListNotFirstShown",
                       R"([{"key": "b", "label": "Sonra", "required": true, "order": 9},
                           {"key": "a", "label": "Önce", "required": true, "order": 1}])",
                       "{}", false, "'Sonra' alanı zorunludur."},
        ValidationCase{"NamedByKeyWithoutLabel", R"([{"key": "seri", "required": true}])", "{}", false,
                       "'seri' alanı zorunludur."},
        ValidationCase{"EmptyLabel", R"([{"key": "seri", "label": "", "required": true}])", "{}", false,
                       "'' alanı zorunludur."},
        ValidationCase{"SelectOnPlaceholder",
                       R"([{"key": "k", "label": "Kalibre", "type": "select", "options": ["9mm"], "required": true}])",
                       "{}", false, "'Kalibre' alanı zorunludur."},
        ValidationCase{"SelectOptionWithoutValueIsEmpty",
                       R"([{"key": "k", "label": "K", "type": "select", "options": [{"label": "Boş"}], "required": true}])",
                       R"({"k": ""})", false, "'K' alanı zorunludur."},
        ValidationCase{"MultiselectNothingChosen",
                       R"([{"key": "m", "label": "Ekler", "type": "multiselect", "options": ["a"], "required": true}])",
                       "{}", false, "'Ekler' alanı zorunludur."},
        ValidationCase{"NumberDateCheckboxAlwaysPass",
                       R"([{"key": "n", "type": "number", "required": true}, {"key": "d", "type": "date", "required": true},
                           {"key": "dt", "type": "datetime", "required": true}, {"key": "c", "type": "checkbox", "required": true}])",
                       "{}", true, ""},
        ValidationCase{"UnknownTypeChecksItsText", R"([{"key": "u", "label": "U", "type": "Text", "required": true}])",
                       "{}", false, "'U' alanı zorunludur."},
        ValidationCase{"RequiredOfAnotherKindCountsAsMissing",
                       R"([{"key": "a", "label": "A", "required": 1}, {"key": "b", "label": "B", "required": "evet"}])",
                       "{}", true, ""},
        ValidationCase{"OptionalEmptyPasses", R"([{"key": "a", "required": false}])", "{}", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- replacing the field list ----

TEST(DynamicFormSchema, SetSchemaRebuildsInPlaceFromTheLastGivenValues) {
    // The stored "b" has no field yet. The form must hold on to it, because the next field list
    // adds one.
    DynamicFormWidget form(J(R"({"fields": [{"key": "a", "label": "A"}]})"), J(R"({"a": "ilk", "b": "iki"})"),
                           /*readonly=*/true);
    auto* layout = form.layout();
    // A QPointer turns null when its widget is destroyed, which lets the test see later that the
    // old editor is really gone.
    QPointer<QWidget> old_editor = form.field_widget("a");
    // Read-only stops the user, not setText, so the old editor now shows a text that differs from
    // the given value "ilk".
    qobject_cast<QLineEdit*>(old_editor.data())->setText("değişti");

    form.set_schema(J(R"({"fields": [{"key": "b", "label": "B"}, {"key": "a", "label": "A2"}]})"));
    // The layout object must survive the rebuild with its margins and spacing; only what it
    // contains is replaced.
    EXPECT_EQ(form.layout(), layout);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 10);
    EXPECT_EQ(captions(form), QStringList({"B:", "A2:"}));
    EXPECT_NE(form.field_widget("a"), old_editor.data());
    // The values given, not what the old editor showed; the new editors locked again.
    EXPECT_EQ(form.get_values().dump(), R"({"b":"iki","a":"ilk"})");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(form.field_widget("b"))->isReadOnly());

    // Deferred deletions normally wait for an event loop, and this test runs none, so they are
    // delivered by hand before checking the pointer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old_editor.isNull());

    form.set_schema(J(R"({"fields": []})"));
    // hint_text searches all children, so rows still waiting for deletion could be found along
    // with the hint. They are removed first.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(hint_text(form), "Dinamik alan tanımlı değil.");
    EXPECT_EQ(form.get_values(), Json::object());
    // The removed key must be forgotten too, or a caller would get a pointer to a destroyed
    // editor.
    EXPECT_EQ(form.field_widget("a"), nullptr);
}

// ---- damaged field lists ----

struct DamagedCase {
    const char* name;
    // The whole schema rather than just its "fields" array, so that damage at the top level can be
    // covered as well.
    const char* schema;
    QStringList captions;  // the rows that are shown
    const char* values;    // what the untouched form reads back
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedListTest : public ::testing::TestWithParam<DamagedCase> {};

// A damaged entry that is still an object keeps its row, with the bad member replaced by its
// default. Entries that are not objects, and lists that are not arrays, give no rows.
TEST_P(DamagedListTest, KeepsEveryObjectWithItsDefaultsAndLogsTheRest) {
    const DamagedCase& c = GetParam();
    // Must exist before the form is built: the warnings are checked before get_values and validate
    // run, so they have to come from the construction.
    testing::LogCapture logs;
    // The same stored value is used for every case. It shows that the intact "ok" entry still gets
    // its value beside a damaged neighbour.
    DynamicFormWidget form(J(c.schema), J(R"({"ok": "değer"})"));
    EXPECT_EQ(captions(form), c.captions);
    if (c.captions.isEmpty()) {
        EXPECT_EQ(hint_text(form), "Dinamik alan tanımlı değil.");
    }
    EXPECT_FALSE(logs.messages(utils::LogLevel::Warning).isEmpty());
    // The lines name what is wrong, never the stored text.
    for (const QString& line : logs.messages(utils::LogLevel::Warning)) EXPECT_FALSE(line.contains("gizli")) << line.toStdString();
    // Reading and checking the damaged form works too.
    EXPECT_EQ(form.get_values(), J(c.values));
    // No case has a valid required field, so validation must pass. RequiredNotBoolean leaves "b"
    // empty and would fail here if "evet" were taken as true.
    EXPECT_TRUE(form.validate().first);
}

// The expected captions and values show which default steps in. A label of 1 falls back to the key
// "b", and a key of 3 leaves both key and caption empty, giving ":". The order "gizli" puts "b"
// after the entry with order 1. A minimum given as the text "5" is not converted, so that editor
// reads 0.
INSTANTIATE_TEST_SUITE_P(
    DynamicForm, DamagedListTest,
    ::testing::Values(
        DamagedCase{"ListIsAnArray", R"([{"key": "ok"}])", {}, "{}"},
        DamagedCase{"FieldsIsAnObject", R"({"fields": {"key": "ok"}})", {}, "{}"},
        DamagedCase{"EntryNotAnObject", R"({"fields": [5, "gizli", {"key": "ok"}]})", {"ok:"}, R"({"ok": "değer"})"},
        // A member of the wrong kind counts as missing: a key of 3 is the empty key.
        DamagedCase{"KeyNotText", R"({"fields": [{"key": 3}, {"key": "ok"}]})", {":", "ok:"}, R"({"ok": "değer"})"},
        DamagedCase{"LabelNotText", R"({"fields": [{"key": "b", "label": 1}, {"key": "ok"}]})", {"b:", "ok:"},
                    R"({"ok": "değer"})"},
        DamagedCase{"RequiredNotBoolean", R"({"fields": [{"key": "b", "label": "B", "required": "evet"}, {"key": "ok"}]})",
                    {"B:", "ok:"}, R"({"ok": "değer"})"},
        DamagedCase{"OrderNotNumber", R"({"fields": [{"key": "ok", "order": 1}, {"key": "b", "order": "gizli"}]})",
                    {"ok:", "b:"}, R"({"ok": "değer"})"},
        DamagedCase{"OptionsNotArray", R"({"fields": [{"key": "b", "type": "select", "options": "a,b"}, {"key": "ok"}]})",
                    {"b:", "ok:"}, R"({"ok": "değer"})"},
        DamagedCase{"OptionLabelNotText",
                    R"({"fields": [{"key": "b", "type": "select", "options": [{"label": 2, "value": 2}]}, {"key": "ok"}]})",
                    {"b:", "ok:"}, R"({"ok": "değer"})"},
        DamagedCase{"MaxLengthFraction", R"({"fields": [{"key": "b", "maxLength": 2.5}, {"key": "ok"}]})", {"b:", "ok:"},
                    R"({"ok": "değer"})"},
        DamagedCase{"MinNotNumber", R"({"fields": [{"key": "b", "type": "number", "min": "5"}, {"key": "ok"}]})",
                    {"b:", "ok:"}, R"({"b": 0, "ok": "değer"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DynamicFormBuild, MembersOfTheWrongKindTakeTheirDefaults) {
    // The texts "5" look like numbers on purpose: a member counts only when its JSON kind is
    // right, and nothing is converted.
    DynamicFormWidget form(J(R"({"fields": [
        {"key": "t", "type": "text", "maxLength": "5", "placeholder": 7},
        {"key": "n", "type": "number", "min": "5", "max": [1], "decimal": "evet"},
        {"key": "c", "type": "checkbox", "checkboxLabel": false}]})"));
    auto* text = qobject_cast<QLineEdit*>(form.field_widget("t"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->maxLength(), 200);
    EXPECT_EQ(text->placeholderText(), "");
    auto* number = qobject_cast<QSpinBox*>(form.field_widget("n"));
    ASSERT_TRUE(number);  // an integer editor: "decimal" is no boolean
    EXPECT_EQ(number->minimum(), -999999);
    EXPECT_EQ(number->maximum(), 999999);
    EXPECT_EQ(qobject_cast<QCheckBox*>(form.field_widget("c"))->text(), "");
}

TEST(DynamicFormBuild, HugeAndFractionalBoundsStillGiveAWorkingIntegerEditor) {
    // The three numbers don't fit an int as they stand: 0.4 has a fraction, while 1e30 and 1e40
    // are far beyond INT_MAX. Converting such a large double straight to int is undefined in C++,
    // so they must be limited first.
    DynamicFormWidget form(J(R"({"fields": [{"key": "n", "type": "number", "min": 0.4, "max": 1e30}]})"),
                           J(R"({"n": 1e40})"));
    auto* spin = qobject_cast<QSpinBox*>(form.field_widget("n"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), INT_MAX);
    // The stored 1e40 ends at the upper bound, 2147483647, just as 50 ends at 30 in a smaller
    // range.
    EXPECT_EQ(form.get_values().dump(), R"({"n":2147483647})");
}

}  // namespace
}  // namespace varnolek::ui::widgets
