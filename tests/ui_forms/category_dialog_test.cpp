/*
 * Drives the category dialog through its widgets against a test database and checks what it shows,
 * which prompts it raises and what ends up stored. A test usually stores its categories first,
 * because the dialog reads them when it is built, then wraps the dialog in Ui, which finds the
 * widgets and reads or fills them. Answers to prompts are queued before the click that raises
 * them, and the recorded prompts pile up until they are cleared. Results are compared with the raw
 * column text and the audit rows, past the dialog. Two parameterised suites repeat a test for
 * screen sizes and for damaged schemas.
 */
#include "varnolek/ui/dialogs/category_dialog.h"

#include "tests/support/db_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/other_screen.h"
#include "tests/support/printers.h"
#include "tests/support/program_look.h"
#include "tests/support/prompt_hook.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/app.h"
#include "varnolek/db/json_text.h"
#include "varnolek/ui/screen_fit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyleOptionFrame>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace varnolek::ui::dialogs {
namespace {

using Json = nlohmann::ordered_json;
using db::models::EquipmentCategory;
using db::models::User;
using prompts::Kind;

// Throws on text that is not JSON, so a schema that does not parse cannot be made with it and is
// bound as plain text instead. Json is the ordered kind, so members stay in the order written,
// which the comparisons of exact text rely on.
Json J(const char* text) { return Json::parse(text); }

// The dialog's widgets, found as a user sees them.
struct Ui {
    // Looks each widget up by the name of the dialog's member, so renaming a member there has to
    // be followed here.
    explicit Ui(CategoryManagementDialog& d)
        : list(testing::find_member<QListWidget>(&d, "_category_list")),
          add_category(testing::find_member<QPushButton>(&d, "_add_cat_btn")),
          delete_category(testing::find_member<QPushButton>(&d, "_delete_cat_btn")),
          name(testing::find_member<QLineEdit>(&d, "_name_input")),
          description(testing::find_member<QTextEdit>(&d, "_desc_input")),
          table(testing::find_member<QTableWidget>(&d, "_fields_table")),
          key(testing::find_member<QLineEdit>(&d, "_field_key_input")),
          label(testing::find_member<QLineEdit>(&d, "_field_label_input")),
          type(testing::find_member<QComboBox>(&d, "_field_type_combo")),
          required(testing::find_member<QComboBox>(&d, "_field_required_combo")),
          options(testing::find_member<QLineEdit>(&d, "_field_options_input")),
          order(testing::find_member<QSpinBox>(&d, "_field_order_spin")),
          add_field(testing::find_member<QPushButton>(&d, "_add_field_btn")),
          remove_field(testing::find_member<QPushButton>(&d, "_remove_field_btn")),
          save(testing::find_member<QPushButton>(&d, "_save_btn")),
          close(testing::find_member<QPushButton>(&d, "_close_btn")) {}

    // Texts from top to bottom, so comparing them checks the order of the list as well as its
    // content.
    QStringList entries() const {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
        return texts;
    }
    void select(const QString& name) const {
        const auto found = list->findItems(name, Qt::MatchExactly);
        // Exactly one entry has to match. ASSERT leaves just this helper, not the calling test,
        // which then goes on with whatever entry was current before.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        list->setCurrentItem(found.front());
    }
    // One row as "key|label|type|required|options|order".
    QString row(int r) const {
        auto text = [&](int c) { return table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("<none>"); };
        // Columns 2, 3 and 5 hold widgets, not items: type, required and order. The casts are not
        // checked, so a row without these widgets crashes here instead of failing an EXPECT.
        auto combo = [&](int c) { return qobject_cast<QComboBox*>(table->cellWidget(r, c))->currentText(); };
        auto spin = qobject_cast<QSpinBox*>(table->cellWidget(r, 5));
        return QStringList({text(0), text(1), combo(2), combo(3), text(4), QString::number(spin->value())})
            .join(QLatin1Char('|'));
    }
    // What edits the current category: its name, description and fields, and the field buttons.
    std::vector<QWidget*> inputs() const {
        // The category list, its two buttons, save and close are left out: adding a category and
        // closing work with nothing current, and the state of save and delete is checked
        // separately.
        return {name, description, table, key, label, type, required, options, order, add_field, remove_field};
    }
    QStringList rows() const {
        QStringList all;
        for (int r = 0; r < table->rowCount(); ++r) all << row(r);
        return all;
    }
    // Fills the two input rows and presses "Alan Ekle".
    void add(const QString& k, const QString& l = {}, const QString& t = QStringLiteral("text"), bool req = false,
             const QString& opts = {}) const {
        // The typed text has to replace what the input held, because a refused add leaves its key
        // and label standing. The order is not set here, so the field gets the number the dialog
        // has moved on to.
        testing::type_text(key, k);
        testing::type_text(label, l);
        type->setCurrentText(t);
        // Index 0 is "Hayır" and index 1 is "Evet".
        required->setCurrentIndex(req ? 1 : 0);
        testing::type_text(options, opts);
        testing::click(add_field);
    }

    // The widgets belong to the dialog; these pointers are good for as long as it lives, and Ui
    // deletes nothing.
    QListWidget* list;
    QPushButton *add_category, *delete_category;
    QLineEdit* name;
    QTextEdit* description;
    QTableWidget* table;
    QLineEdit *key, *label;
    QComboBox *type, *required;
    QLineEdit* options;
    QSpinBox* order;
    QPushButton *add_field, *remove_field, *save, *close;
};

class CategoryDialogTest : public ::testing::Test {
protected:
    // Reads the column as text, past the model, so that a comparison sees the spacing, the order
    // of members and the escapes exactly as stored.
    std::optional<QString> stored_schema(std::int64_t id) {
        return database.raw_text("SELECT dynamic_schema FROM equipment_categories WHERE id = ?", id);
    }
    // Counts over the whole table, whichever category was changed. A category stored by the test
    // database's own helper adds nothing: AddingACategory stores one that way, adds one in the
    // dialog and expects a single CREATE.
    std::int64_t audit_count(const char* action) {
        return database.raw_int("SELECT COUNT(*) FROM audit_log WHERE action = ? AND table_name = 'equipment_categories'",
                                std::string(action));
    }
    // Stores a category the program ships with, schema included, so the tests that use it depend
    // on the content of default_categories().
    EquipmentCategory add_seeded(const QString& name) {
        for (const auto& c : app::default_categories()) {
            if (c.name != name) continue;
            EquipmentCategory row;
            row.name = c.name;
            row.description = c.description;
            row.dynamic_schema = c.dynamic_schema;
            return database.add(row);
        }
        // ASSERT cannot be used in a function that returns a value, so an unknown name is recorded
        // as a failure and an empty category goes back to the test.
        ADD_FAILURE() << "no default category " << name.toStdString();
        return {};
    }

    testing::TestDatabase database;
    testing::PromptAnswers prompts;
    // Members are initialised in the order declared, so the database has to stand above the user
    // stored in it.
    User admin = database.add_user(QStringLiteral("admin"));
};

// The width inside `edit` in which its placeholder is drawn: its contents less its text margins,
// the two pixels a line edit keeps on either side and the font's overhang on the left.
int text_room(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    // A line edit without a frame has no frame width to take off.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QFontMetrics metrics = edit->fontMetrics();
    // minLeftBearing is negative when a glyph reaches left of its origin: -1 gives an overhang of
    // 1, while a positive bearing gives 0.
    const int overhang = std::max(0, -metrics.minLeftBearing());
    // With contents 200 pixels wide, no text margins and an overhang of 1, this leaves 200 - 4 - 1
    // = 195.
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2 - overhang;
}

// As the dialog opens on the small screens: the field table's captions are whole ("Seçenekler",
// not "Seçenekle"), every button is, and where the screen has room for the dialog's size hint
// the options input shows its placeholder whole.
class CategoryDialogOnScreen : public CategoryDialogTest, public ::testing::WithParamInterface<testing::ScreenSpec> {};

TEST_P(CategoryDialogOnScreen, OpensWithItsCaptionsAndTheOptionsPlaceholderWhole) {
    // On a screen the test does not run on, it ends as passed with nothing checked.
    if (!testing::runs_on(GetParam())) return;
    // Made before the dialog, so the dialog is built with the program's look and is gone before
    // the look is taken off.
    const testing::ProgramLook look;
    database.add_category(QStringLiteral("Tabanca"), J(R"({"fields": [{"key": "kalibre", "label": "Kalibre"}]})"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    dialog.show();
    ui.select(QStringLiteral("Tabanca"));
    // The widths below mean something once the pending layout has run.
    QApplication::processEvents();

    const QHeaderView* header = ui.table->horizontalHeader();
    // sectionSizeHint is the width a caption needs, so a narrower section would cut it.
    for (int c = 0; c < header->count(); ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << ui.table->horizontalHeaderItem(c)->text().toStdString();
    // The length is the sum of all sections; more than the header's width would need scrolling
    // sideways.
    EXPECT_LE(header->length(), header->width()) << "every column in view";
    for (const QPushButton* b : dialog.findChildren<QPushButton*>()) {
        // Hidden buttons may have no laid out size yet, and buttons inside a spin box carry no
        // caption of the dialog's.
        if (!b->isVisible() || b->parentWidget()->inherits("QAbstractSpinBox")) continue;
        // A button whose maximum is below its size hint cannot reach the hint, so the smaller of
        // the two counts: a hint of 90 and a maximum of 30 ask for 30.
        EXPECT_GE(b->width(), std::min(b->sizeHint().width(), b->maximumWidth())) << b->text().toStdString();
    }
    EXPECT_GE(ui.list->width(), 200);
    // In a dialog squeezed below its size hint the placeholder may be cut, so it is checked from
    // the hint's width upwards.
    if (dialog.width() >= dialog.sizeHint().width()) {
        EXPECT_GE(text_room(ui.options), ui.options->fontMetrics().horizontalAdvance(ui.options->placeholderText()))
            << "the placeholder in " << ui.options->width() << " px";
    }
    const char* dir = std::getenv("VARNOLEK_SCREENSHOT_DIR");
    // The picture is an aid for the eye: whether it could be written is not checked.
    if (dir) dialog.grab().save(QStringLiteral("%1/category_dialog_%2.png").arg(QString::fromLocal8Bit(dir)).arg(GetParam().width));
}

// GoogleTest takes letters, digits and underscores in these names and wants each one once, hence
// the letter before the width and the need for different widths.
INSTANTIATE_TEST_SUITE_P(Screens, CategoryDialogOnScreen, ::testing::Values(testing::SCREEN_1024, testing::SCREEN_1366),
                         [](const auto& info) { return "w" + std::to_string(info.param.width); });

// The names are stored out of order, so the sorted list has to be the dialog's work. The same test
// goes on to the limits of the inputs, which can be typed into only after a category is selected.
TEST_F(CategoryDialogTest, OpensWithTheCategoriesByNameAndNothingSelected) {
    database.add_category(QStringLiteral("Tüfek"));
    database.add_category(QStringLiteral("Diğer"));
    database.add_category(QStringLiteral("Tabanca"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);

    EXPECT_EQ(dialog.windowTitle(), "Kategori Yönetimi");
    // 850 × 550 where the screen's free area allows it, frame and taskbar allowed for (the test's
    // screen is narrower).
    EXPECT_EQ(dialog.minimumSize(),
              ui::fitted_size(QSize(850, 550), ui::free_area(*dialog.screen()), ui::TYPICAL_FRAME));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(ui.entries(), QStringList({"Diğer", "Tabanca", "Tüfek"}));
    EXPECT_EQ(ui.list->currentItem(), nullptr);
    EXPECT_FALSE(ui.delete_category->isEnabled());
    EXPECT_FALSE(ui.save->isEnabled());
    // These two work without a current category.
    for (auto* b : {ui.add_category, ui.close}) EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    // Nothing to edit yet: what would be typed could never be saved.
    for (QWidget* input : ui.inputs()) EXPECT_FALSE(input->isEnabled()) << input->metaObject()->className();
    EXPECT_EQ(ui.type->currentText(), "text");
    EXPECT_EQ(ui.type->count(), 8);
    EXPECT_EQ(ui.required->currentText(), "Hayır");
    // The user sees "Hayır", while the entry carries a bool; text and data are checked apart.
    EXPECT_EQ(ui.required->currentData(), QVariant(false));
    // The range is 1 to 100, which is why a stored order of 0 shows as 1 and one of 250 as 100 in
    // UnusualStoredDefinitionsAreShownWithTheEditorsDefaults.
    EXPECT_EQ(std::make_tuple(ui.order->minimum(), ui.order->maximum(), ui.order->value()), std::make_tuple(1, 100, 1));
    QStringList headers;
    for (int c = 0; c < ui.table->columnCount(); ++c) headers << ui.table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"Alan Adı", "Etiket", "Tip", "Zorunlu", "Seçenekler", "Sıra"}));
    EXPECT_EQ(ui.table->rowCount(), 0);

    // Typed text longer than the inputs take is cut.
    ui.select("Tabanca");
    for (QWidget* input : ui.inputs()) EXPECT_TRUE(input->isEnabled()) << input->metaObject()->className();
    testing::type_text(ui.name, QString(120, QLatin1Char('a')));
    testing::type_text(ui.key, QString(60, QLatin1Char('k')));
    // 120 characters are cut to 100 for the name and 60 to 50 for the key.
    EXPECT_EQ(ui.name->text().size(), 100);
    EXPECT_EQ(ui.key->text().size(), 50);
}

// A save without edits reports success, yet leaves the stored text exactly as it was and adds no
// audit row. The text is therefore read before the dialog opens.
TEST_F(CategoryDialogTest, ASeededCategoryShowsItsFieldsAndAnUntouchedSaveWritesNothing) {
    const auto tabanca = add_seeded(QStringLiteral("Tabanca"));
    const auto before = stored_schema(tabanca.id);
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    ui.select("Tabanca");

    EXPECT_TRUE(ui.save->isEnabled());
    EXPECT_TRUE(ui.delete_category->isEnabled());
    EXPECT_EQ(ui.name->text(), "Tabanca");
    EXPECT_EQ(ui.description->toPlainText(), "Kısa namlulu silahlar");
    // The list of options is shown joined by commas without blanks; number fields have none, so
    // their part stays empty.
    EXPECT_EQ(ui.rows(), QStringList({"kalibre|Kalibre|select|Evet|9mm,7.65mm,.45 ACP,.380 ACP|1",
                                      "sarjor_kapasitesi|Şarjör Kapasitesi|number|Hayır||2",
                                      "sarjor_adedi|Şarjör Adedi|number|Hayır||3",
                                      "mermi_sayisi|Teslim Edilen Mermi|number|Hayır||4",
                                      "kilif|Kılıf|select|Hayır|Var,Yok|5"}));

    testing::click(ui.save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Başarılı|Kategori kaydedildi."}));
    EXPECT_EQ(stored_schema(tabanca.id), before);
    EXPECT_EQ(audit_count("UPDATE"), 0);
}

// The table has no column for "min" and "max". A save has to merge the cells into the stored
// definition instead of building it from the cells alone, or editing a label would lose the
// bounds.
TEST_F(CategoryDialogTest, SavingAnEditedSeededListKeepsTheBoundsTheTableDoesNotShow) {
    const auto tabanca = add_seeded(QStringLiteral("Tabanca"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    ui.select("Tabanca");
    // Row 1, column 1: the label of sarjor_kapasitesi.
    ui.table->item(1, 1)->setText("Kapasite");
    testing::click(ui.save);

    const Json stored = db::json_loads(stored_schema(tabanca.id)->toStdString());
    // The members the table shows come first in a fixed order, and the others, here "min" and
    // "max", follow.
    EXPECT_EQ(db::json_dumps(stored["fields"][1]),
              R"({"key": "sarjor_kapasitesi", "label": "Kapasite", "type": "number", "required": false, "order": 2, )"
              R"("min": 1, "max": 30})");
    EXPECT_EQ(db::json_dumps(stored["fields"][0]),
              R"({"key": "kalibre", "label": "Kalibre", "type": "select", "required": true, "order": 1, )"
              R"("options": ["9mm", "7.65mm", ".45 ACP", ".380 ACP"]})");
    // One save makes one audit row, however many fields the list holds.
    EXPECT_EQ(audit_count("UPDATE"), 1);
}

// Compares the stored text character by character, so a change in the order of members, in spacing
// or in escaping fails here even if the JSON means the same.
TEST_F(CategoryDialogTest, AddedFieldIsStoredInTheEditorsExactTextForm) {
    const auto cat = database.add_category(QStringLiteral("Boş"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    ui.select("Boş");
    EXPECT_EQ(ui.table->rowCount(), 0);

    // The options are split at commas, trimmed and freed of empty parts: " opt1 , ,opt2,opt3, "
    // has five parts, of which the second and the last are blank, leaving opt1, opt2 and opt3.
    ui.add("alan_adi", "Görünen Ad", "select", true, " opt1 , ,opt2,opt3, ");
    EXPECT_EQ(ui.rows(), QStringList({"alan_adi|Görünen Ad|select|Evet|opt1,opt2,opt3|1"}));
    // The inputs are emptied, the order moves on, type and required stay.
    EXPECT_EQ(ui.key->text() + ui.label->text() + ui.options->text(), "");
    EXPECT_EQ(ui.order->value(), 2);
    EXPECT_EQ(ui.type->currentText(), "select");
    EXPECT_EQ(ui.required->currentText(), "Evet");

    // With no label the key serves as label, and with no options typed the stored definition gets
    // no "options" member at all.
    ui.add("not", "", "textarea", false, "");
    testing::click(ui.save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Başarılı|Kategori kaydedildi."}));
    EXPECT_EQ(*stored_schema(cat.id),
              R"({"fields": [{"key": "alan_adi", "label": "G\u00f6r\u00fcnen Ad", "type": "select", "required": true, )"
              R"("order": 1, "options": ["opt1", "opt2", "opt3"]}, )"
              R"({"key": "not", "label": "not", "type": "textarea", "required": false, "order": 2}]})");
}

TEST_F(CategoryDialogTest, AddingAFieldRefusesAnEmptyOrTakenKeyAndKeepsTheInputs) {
    database.add_category(QStringLiteral("Kat"), J(R"({"fields": [{"key": "seri", "label": "Seri"}]})"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    ui.select("Kat");

    // A key of blanks counts as empty, and the label typed beside it stays.
    ui.add("   ", "Etiket");
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Alan anahtarı zorunludur."}));
    EXPECT_EQ(ui.label->text(), "Etiket");

    prompts.clear();
    // The key is trimmed for the comparison and for the message, while the input keeps the blanks
    // as typed.
    ui.add("  seri ", "Başka");
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|'seri' anahtarı zaten mevcut."}));
    EXPECT_EQ(ui.key->text(), "  seri ");
    EXPECT_EQ(ui.table->rowCount(), 1);

    // Keys compare with letter case.
    prompts.clear();
    ui.add("Seri");
    EXPECT_TRUE(prompts.boxes().empty());
    // The refused adds did not move the order on, so this first accepted field still gets 1.
    EXPECT_EQ(ui.rows().last(), "Seri|Seri|text|Hayır||1");
}

// Each bad key is refused at the save with its own message, and neither the schema, the audit log
// nor the item that uses the category changes. The same table is then corrected and saved, which
// shows that the refusals kept the other edits.
TEST_F(CategoryDialogTest, EmptyAndRepeatedKeysAreRefusedAndNothingIsWritten) {
    const auto cat = database.add_category(QStringLiteral("Kat"), J(R"({"fields": [{"key": "seri_kalibre"}]})"));
    auto item = database.add_item("B-1", cat.id);
    // The item holds a value under the key that the third edit repeats, so a schema change that
    // touched item values would show in the check after the loop.
    item.dynamic_fields = J(R"({"seri_kalibre": "9mm"})");
    database.session().get_session([&](db::Session& s) { s.update(item); });
    const auto before = stored_schema(cat.id);
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    ui.select("Kat");
    // After an add the order becomes the row count plus one, not the last order plus one. With one
    // row loaded, a gets 1; two rows make the next 3, for b; three rows make it 4, for c.
    ui.add("a");
    ui.add("b", "B", "text", false, "x,y");
    ui.add("c", "C", "text", false, "z");

    struct Edit {
        int row;
        const char* key;
        const char* refusal;
    };
    // The row index counts from 0 and the message from 1, so row 2 is "satır 3". All three edits
    // write to the same cell, each replacing the one before.
    for (const Edit& edit : {Edit{2, "", "Alan anahtarı boş olamaz (satır 3)."},
                             Edit{2, "   ", "Alan anahtarı boş olamaz (satır 3)."},
                             Edit{2, "seri_kalibre", "Alan anahtarı tekrar ediyor: seri_kalibre"}}) {
        ui.table->item(edit.row, 0)->setText(QString::fromUtf8(edit.key));
        // Cleared before each click, so that the box compared below belongs to this edit alone.
        prompts.clear();
        testing::click(ui.save);
        EXPECT_EQ(prompts.boxes(), std::vector<QString>({QStringLiteral("Uyarı|") + QString::fromUtf8(edit.refusal)}))
            << edit.key;
        EXPECT_EQ(stored_schema(cat.id), before);
        EXPECT_EQ(audit_count("UPDATE"), 0);
    }
    EXPECT_EQ(database.raw_text("SELECT dynamic_fields FROM equipment WHERE id = ?", item.id), R"({"seri_kalibre": "9mm"})");

    // Corrected, the other in-place edits are saved as they stand.
    ui.table->item(2, 0)->setText("b2");
    ui.table->item(1, 4)->setText(",");  // only a comma: an empty list
    ui.table->item(2, 4)->setText(" ");  // a blank: an empty list too
    qobject_cast<QComboBox*>(ui.table->cellWidget(2, 2))->setCurrentText("checkbox");
    qobject_cast<QSpinBox*>(ui.table->cellWidget(2, 5))->setValue(7);
    prompts.clear();
    testing::click(ui.save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Başarılı|Kategori kaydedildi."}));
    // A loaded definition without a label is saved with an empty one, while a, typed without a
    // label, took its key. An options cell that was edited to nothing stores an empty array;
    // seri_kalibre, whose cell was left alone, gets no "options". The order 7 set in the table
    // replaces b's 3, and the rows are not sorted by it.
    EXPECT_EQ(*stored_schema(cat.id),
              R"({"fields": [{"key": "seri_kalibre", "label": "", "type": "text", "required": false, "order": 1}, )"
              R"({"key": "a", "label": "a", "type": "text", "required": false, "order": 1, "options": []}, )"
              R"({"key": "b2", "label": "B", "type": "checkbox", "required": false, "order": 7, "options": []}, )"
              R"({"key": "c", "label": "C", "type": "text", "required": false, "order": 4, "options": ["z"]}]})");
}

// Seven entries give six rows, as the number 7 is no definition. "Select" differs in case from the
// known type and shows as text, the orders 0 and 250 are pulled to 1 and 100, and an option given
// as an object shows its value.
TEST_F(CategoryDialogTest, UnusualStoredDefinitionsAreShownWithTheEditorsDefaults) {
    const auto cat = database.add_category(
        QStringLiteral("Kat"), J(R"({"fields": [
            {"key": "yalın"},
            {"key": "tip", "type": "Select"},
            {"key": "sıfır", "order": 0},
            {"key": "büyük", "order": 250},
            {"key": "nesne", "type": "select", "options": [{"label": "Kırmızı", "value": "red"}, 5]},
            7,
            {"key": "yanlış", "label": 4, "type": ["select"], "required": "evet", "order": "3", "options": "a,b", "min": "0"}
        ], "surum": 2})"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    ui.select("Kat");
    // A member of the wrong kind counts as missing; the definition stays.
    EXPECT_EQ(ui.rows(), QStringList({"yalın||text|Hayır||1", "tip||text|Hayır||1", "sıfır||text|Hayır||1",
                                      "büyük||text|Hayır||100", "nesne||select|Hayır|red,5|1",
                                      "yanlış||text|Hayır||1"}));
    // isVisibleTo asks whether the label would show if the dialog did. The dialog is not shown in
    // this test, so isVisible would be false either way and prove nothing.
    EXPECT_FALSE(testing::find_member<QLabel>(&dialog, "_stored_fields_label")->isVisibleTo(&dialog));

    testing::click(ui.save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Başarılı|Kategori kaydedildi."}));
    // Options the table cannot show as texts survive while their cell is untouched; a member of the
    // list beside "fields" stays; the entry 7, which no row can show, is written back where it was;
    // the wrongly kinded definition is written with the editor's defaults and keeps what no row shows.
    const Json stored = db::json_loads(stored_schema(cat.id)->toStdString());
    // The entries are indexed below, so the test stops here if the count is wrong. An index counts
    // the entry 7 as well: the last definition is row 5 in the table but entry 6 here.
    ASSERT_EQ(stored["fields"].size(), 7u);
    EXPECT_EQ(stored["fields"][1]["type"], "text");
    // The value the spin box could hold is what gets saved, even though nobody touched it: 250 has
    // become 100.
    EXPECT_EQ(stored["fields"][3]["order"], 100);
    // The cell shows "red,5", from which the label could not be rebuilt, so the stored list itself
    // has to be carried over.
    EXPECT_EQ(db::json_dumps(stored["fields"][4]["options"]), R"([{"label": "K\u0131rm\u0131z\u0131", "value": "red"}, 5])");
    EXPECT_EQ(stored["fields"][5], 7);
    // The text "a,b" is no list of options and is dropped, while "min" has no column and stays,
    // though it is a text too.
    EXPECT_EQ(db::json_dumps(stored["fields"][6]),
              R"({"key": "yanl\u0131\u015f", "label": "", "type": "text", "required": false, "order": 1, "min": "0"})");
    EXPECT_EQ(stored["surum"], 2);
}

// Whether the schema is null, an empty object or has no "fields", the save writes an array. Other
// members stay and come after it.
TEST_F(CategoryDialogTest, EmptyFieldListsShowAnEmptyTableAndSaveAnEmptyArray) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"null", R"({"fields": []})"},
        {"{}", R"({"fields": []})"},
        {R"({"fields": []})", R"({"fields": []})"},
        {R"({"other": true})", R"({"fields": [], "other": true})"},
    };
    // Each category is named after its own schema text, which makes the names differ and lets the
    // loop find them again.
    for (const auto& [text, expected] : cases) database.add_category(QString::fromLatin1(text), J(text));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    for (const auto& [text, expected] : cases) {
        ui.select(QString::fromLatin1(text));
        EXPECT_EQ(ui.table->rowCount(), 0) << text;
        testing::click(ui.save);
        // A list entry carries the id of its category under Qt::UserRole.
        const auto id = ui.list->currentItem()->data(Qt::UserRole).toLongLong();
        EXPECT_EQ(*stored_schema(id), expected) << text;
    }
}

// The first dialog removes a row and is closed without a save, the second removes one and saves.
// The stored text is compared after each.
TEST_F(CategoryDialogTest, RemovingTakesOneSelectedRowAndOnlyASaveStoresIt) {
    const auto cat = database.add_category(
        QStringLiteral("Kat"), J(R"({"fields": [{"key": "a", "order": 1}, {"key": "b", "order": 2}, {"key": "c", "order": 3}]})"));
    const auto before = stored_schema(cat.id);
    {
        CategoryManagementDialog dialog(database.session(), admin);
        Ui ui(dialog);
        ui.select("Kat");
        // With no row selected the button does nothing and asks nothing.
        ui.table->clearSelection();
        testing::click(ui.remove_field);
        EXPECT_EQ(ui.table->rowCount(), 3);
        EXPECT_TRUE(prompts.asked().empty());

        auto* selection = ui.table->selectionModel();
        // Selecting through the selection model gets round the limits that the table's selection
        // mode sets for mouse and keys, so two rows are selected at once.
        selection->select(ui.table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(ui.table->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        testing::click(ui.remove_field);
        // Two rows were selected and one is gone: a click takes a single row.
        EXPECT_EQ(ui.table->rowCount(), 2);
        testing::click(ui.close);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(stored_schema(cat.id), before);

    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    ui.select("Kat");
    // Row 1 is b. The new dialog has read the stored list again, so all three rows are back.
    ui.table->selectRow(1);
    testing::click(ui.remove_field);
    testing::click(ui.save);
    // No renumbering: the gap stays.
    EXPECT_EQ(*stored_schema(cat.id),
              R"({"fields": [{"key": "a", "label": "", "type": "text", "required": false, "order": 1}, )"
              R"({"key": "c", "label": "", "type": "text", "required": false, "order": 3}]})");
}

TEST_F(CategoryDialogTest, NothingIsTypedUntilACategoryIsCurrentAndTabIntoTheListChoosesOne) {
    database.add_category(QStringLiteral("Kat"), J(R"({"fields": [{"key": "k"}]})"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    dialog.show();
    // Keyboard focus needs an active window; without one focusWidget() may be null and the key
    // events below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // Typed at once, the keys reach no input: none takes them while nothing is current.
    EXPECT_EQ(QApplication::focusWidget(), ui.close);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("yazi"));
    EXPECT_EQ(ui.list->currentItem(), nullptr);
    EXPECT_EQ(ui.name->text(), "");
    EXPECT_FALSE(ui.name->isEnabled());

    // Tab into the list makes its first entry current, and the form takes typing for it.
    for (int press = 0; press < 10 && QApplication::focusWidget() != ui.list; ++press)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The loop gives up after ten presses, so this tells arriving at the list from running out of
    // presses.
    ASSERT_EQ(QApplication::focusWidget(), ui.list);
    ASSERT_NE(ui.list->currentItem(), nullptr);
    EXPECT_EQ(ui.name->text(), "Kat");
    EXPECT_EQ(ui.rows(), QStringList({"k||text|Hayır||1"}));
    for (QWidget* input : ui.inputs()) EXPECT_TRUE(input->isEnabled()) << input->metaObject()->className();
    for (int press = 0; press < 10 && QApplication::focusWidget() != ui.name; ++press)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ui.name);
    // Tab into a line edit selects its text, and typing would replace "Kat". End drops the
    // selection and puts the cursor behind it, so " 2" is appended.
    QTest::keyClick(ui.name, Qt::Key_End);
    QTest::keyClicks(ui.name, QStringLiteral(" 2"));
    EXPECT_EQ(ui.name->text(), "Kat 2");
    EXPECT_TRUE(ui.save->isEnabled());
}

// The cell widgets are made row by row at run time, so their place in the tab order has to be set
// up each time rows are loaded or added. The walk covers both cases.
TEST_F(CategoryDialogTest, TabWalksTheFieldRowsInOrderThenTheInputLineAndTheButtons) {
    const testing::ProgramLook look;  // with the style sheet each drop-down makes its list at once
    // Capturing starts before the dialog is built, so that messages from its set-up are caught
    // too.
    testing::LogCapture logs;
    const testing::QtMessagesLogged qt_messages;
    database.add_category(QStringLiteral("Kat"), J(R"({"fields": [{"key": "a"}, {"key": "b"}]})"));
    database.add_category(QStringLiteral("Tek"), J(R"({"fields": [{"key": "t"}]})"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Rows made at three times: loaded after another category's, and added by "Alan Ekle".
    ui.select("Tek");
    // Selecting the second category replaces the row of the first, so the tab order must not run
    // through widgets that have gone.
    ui.select("Kat");
    ui.add("c");
    QApplication::processEvents();

    // A cell widget is named by its row counted from 1 and its column counted from 0: "2:5" is the
    // order of the second row. Any other widget is named by its "member" property.
    const auto name = [&](const QWidget* w) {
        for (int r = 0; r < ui.table->rowCount(); ++r)
            for (int c : {2, 3, 5})
                if (ui.table->cellWidget(r, c) == w) return QStringLiteral("%1:%2").arg(r + 1).arg(c);
        return w->property("member").toString();
    };
    // The walk starts on the table itself, which is not recorded, since a name is taken after each
    // press.
    ui.table->setFocus(Qt::TabFocusReason);
    QStringList walk;
    // Nine cell widgets, six inputs and three buttons make 18 presses; the limit of 20 ends the
    // loop if the order runs in a circle that leaves out the close button.
    for (int press = 0; press < 20 && QApplication::focusWidget() != ui.close; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk << name(QApplication::focusWidget());
    }
    EXPECT_EQ(walk.join(' '), "1:2 1:3 1:5 2:2 2:3 2:5 3:2 3:3 3:5 _field_key_input _field_label_input _field_type_combo "
                              "_field_required_combo _field_options_input _field_order_spin _add_field_btn "
                              "_remove_field_btn _close_btn");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui.save);
    // Qt reports a setTabOrder call it cannot carry out as a message, not as an error, so the log
    // is searched for one.
    EXPECT_EQ(logs.messages().filter(QStringLiteral("setTabOrder")).join('\n'), "");
}

// Covers an answer that is no name, a new name and a taken one. The list, the form, the stored
// schema and the audit row are checked for the new name.
TEST_F(CategoryDialogTest, AddingACategory) {
    database.add_category(QStringLiteral("Tabanca"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);

    // Cancelled, empty and blank answers change nothing and say nothing.
    prompts.next_text(std::nullopt);
    prompts.next_text(QString());
    prompts.next_text(QStringLiteral("   "));
    // Each click uses up one queued answer, in the order queued: cancelled, empty, blank.
    for (int i = 0; i < 3; ++i) testing::click(ui.add_category);
    ASSERT_EQ(prompts.asked().size(), 3u);
    EXPECT_EQ(prompts.last().kind, Kind::Text);
    EXPECT_EQ(prompts.last().title, "Yeni Kategori");
    EXPECT_EQ(prompts.last().text, "Kategori adı:");
    EXPECT_TRUE(prompts.boxes().empty());
    EXPECT_EQ(ui.entries(), QStringList({"Tabanca"}));

    prompts.next_text(QStringLiteral("  Bıçak  "));
    testing::click(ui.add_category);
    EXPECT_TRUE(prompts.boxes().empty());
    // The name is trimmed, put in its sorted place before Tabanca and made current, so that it can
    // be edited at once.
    EXPECT_EQ(ui.entries(), QStringList({"Bıçak", "Tabanca"}));
    ASSERT_NE(ui.list->currentItem(), nullptr);
    EXPECT_EQ(ui.list->currentItem()->text(), "Bıçak");
    EXPECT_EQ(ui.name->text(), "Bıçak");
    EXPECT_EQ(ui.description->toPlainText(), "");
    EXPECT_EQ(ui.table->rowCount(), 0);
    EXPECT_TRUE(ui.save->isEnabled() && ui.delete_category->isEnabled());
    for (QWidget* input : ui.inputs()) EXPECT_TRUE(input->isEnabled()) << input->metaObject()->className();
    // A new category starts with an empty list of fields, not with an empty or null schema.
    EXPECT_EQ(database.raw_text("SELECT dynamic_schema FROM equipment_categories WHERE name = 'Bıçak'"),
              R"({"fields": []})");
    EXPECT_EQ(audit_count("CREATE"), 1);

    prompts.next_text(QStringLiteral(" Tabanca "));
    testing::click(ui.add_category);
    // The name is compared trimmed, but the message quotes it as typed, hence the two blanks after
    // the colon.
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Bu kategori adı zaten mevcut:  Tabanca "}));
    EXPECT_EQ(ui.entries(), QStringList({"Bıçak", "Tabanca"}));
    EXPECT_EQ(ui.list->currentItem()->text(), "Bıçak");
}

// Goes through a declined question, a category still in use and a free one. The three items stored
// here are the 3 in the refusal.
TEST_F(CategoryDialogTest, DeletingACategory) {
    const auto used = database.add_category(QStringLiteral("Kullanılan"));
    for (const char* code : {"B1", "B2", "B3"}) database.add_item(code, used.id);
    database.add_category(QStringLiteral("Serbest"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);

    ui.select("Serbest");
    prompts.next_button(QMessageBox::No);
    testing::click(ui.delete_category);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Question);
    EXPECT_EQ(prompts.last().title, "Kategori Sil");
    EXPECT_EQ(prompts.last().text, "'Serbest' kategorisini silmek istediğinizden emin misiniz?");
    // With "No" as default, a hasty Enter keeps the category.
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_EQ(ui.entries(), QStringList({"Kullanılan", "Serbest"}));

    prompts.clear();
    ui.select("Kullanılan");
    prompts.next_button(QMessageBox::Yes);
    testing::click(ui.delete_category);
    // The items are counted after the question is answered with yes, so both boxes appear, in this
    // order.
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Kategori Sil|'Kullanılan' kategorisini silmek istediğinizden emin misiniz?",
                                                     "Uyarı|Bu kategori silinemez: 3 adet ekipman bağlı."}));
    EXPECT_EQ(ui.list->currentItem()->text(), "Kullanılan");
    EXPECT_EQ(ui.name->text(), "Kullanılan");

    prompts.clear();
    ui.select("Serbest");
    prompts.next_button(QMessageBox::Yes);
    testing::click(ui.delete_category);
    EXPECT_EQ(prompts.boxes().size(), 1u);  // the question only
    EXPECT_EQ(ui.entries(), QStringList({"Kullanılan"}));
    // No neighbour becomes current after a deletion; the form goes back to the empty, disabled
    // state it opens in.
    EXPECT_EQ(ui.list->currentItem(), nullptr);
    EXPECT_FALSE(ui.save->isEnabled() || ui.delete_category->isEnabled());
    EXPECT_EQ(ui.name->text(), "");
    for (QWidget* input : ui.inputs()) EXPECT_FALSE(input->isEnabled()) << input->metaObject()->className();
    // The declined and the refused deletion left no audit row.
    EXPECT_EQ(audit_count("DELETE"), 1);
}

// Three saves fail in different places: at the check for a blank name, at the check for a taken
// name and at the write itself. Each time the form keeps its content and the stored schema its
// text.
TEST_F(CategoryDialogTest, SaveFailuresKeepWhatWasTypedAndStoreNothing) {
    const auto cat = database.add_category(QStringLiteral("Birinci"), J(R"({"fields": [{"key": "k"}]})"));
    database.add_category(QStringLiteral("İkinci"));
    const auto before = stored_schema(cat.id);
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    ui.select("Birinci");

    testing::type_text(ui.name, "   ");
    testing::click(ui.save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Kategori adı zorunludur."}));

    // The name of another category: refused in Turkish, all rolled back.
    prompts.clear();
    testing::type_text(ui.name, "İkinci");
    // A field is added together with the taken name, so a save that wrote the schema before
    // refusing the name would show in the stored text.
    ui.add("yeni");
    testing::click(ui.save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Bu kategori adı zaten mevcut: İkinci"}));
    EXPECT_EQ(ui.entries(), QStringList({"Birinci", "İkinci"}));
    EXPECT_EQ(ui.name->text(), "İkinci");
    EXPECT_EQ(ui.table->rowCount(), 2);
    EXPECT_EQ(stored_schema(cat.id), before);
    EXPECT_EQ(audit_count("UPDATE"), 0);

    // A name another window stores between the check and the write: the same refusal, not
    // SQLite's English.
    prompts.clear();
    database.session().get_session([](db::Session& s) {
        // The trigger runs inside the dialog's own UPDATE and stores the new name first. The
        // earlier check has found the name free, so the refusal can come only from the unique
        // constraint.
        s.db().exec("CREATE TRIGGER takes_the_name BEFORE UPDATE OF name ON equipment_categories BEGIN "
                    "INSERT INTO equipment_categories (name, dynamic_schema, created_at, updated_at) "
                    "VALUES (NEW.name, '{}', CURRENT_TIMESTAMP, CURRENT_TIMESTAMP); END");
    });
    testing::type_text(ui.name, "Dördüncü");
    testing::click(ui.save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Bu kategori adı zaten mevcut: Dördüncü"}));
    EXPECT_EQ(stored_schema(cat.id), before);
    // The row that the trigger inserted is gone as well, as it was rolled back with the failed
    // save.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_categories"), 2);
    // Left in place, the trigger would make the corrected save below fail in the same way.
    database.session().get_session([](db::Session& s) { s.db().exec("DROP TRIGGER takes_the_name"); });

    // Corrected, it saves; the entry takes the new name in its old place.
    prompts.clear();
    testing::type_text(ui.name, "Üçüncü");
    testing::click(ui.save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Başarılı|Kategori kaydedildi."}));
    EXPECT_EQ(ui.entries(), QStringList({"Üçüncü", "İkinci"}));
}

TEST_F(CategoryDialogTest, SavingACategoryRemovedMeanwhileSaysSoInsteadOfSuccess) {
    const auto cat = database.add_category(QStringLiteral("Gidecek"));
    database.add_category(QStringLiteral("Kalacak"));
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    ui.select("Gidecek");
    // Deleted in a session of its own while the dialog still shows the category, as another window
    // would do it.
    database.session().get_session([&](db::Session& s) { s.remove(*s.get<EquipmentCategory>(cat.id)); });

    testing::type_text(ui.name, "Yeni Ad");
    testing::click(ui.save);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Kategori bulunamadı."}));
    // The list has dropped the entry that is no longer stored.
    EXPECT_EQ(ui.entries(), QStringList({"Kalacak"}));
    // The save must not bring the category back under the typed name.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_categories WHERE name = 'Yeni Ad'"), 0);
}

TEST_F(CategoryDialogTest, CloseAcceptsAndEscapeRejects) {
    CategoryManagementDialog dialog(database.session(), admin);
    dialog.show();
    // The Ui is a temporary that ends with this statement; the button lives on in the dialog.
    testing::click(Ui(dialog).close);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());

    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(CategoryDialogTest, AnUnreadableDatabaseIsReportedAndTheDialogEndsWithoutShowing) {
    // With the connections closed, the read in the constructor fails, so the message is there
    // before the dialog is run.
    database.engine().close_all();
    CategoryManagementDialog dialog(database.session(), admin);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Critical);
    // What follows the line break is the database's own error text, so just the beginning is
    // compared.
    EXPECT_TRUE(prompts.last().text.startsWith("Kategoriler yüklenemedi:\n")) << prompts.last().text.toStdString();
    // exec() has to return at once: a dialog that opened here would wait for a user and hang the
    // test.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    database.engine().reopen();
}

// ---- stored field lists that cannot be read ----

struct DamagedSchema {
    // Also the suffix of the test's name, so it takes letters and digits and has to differ from
    // case to case.
    const char* name;
    const char* text;
    bool unreadable;     // the dialog says so and asks before a save replaces it
    QStringList rows;    // what the table shows
    const char* saved;   // the stored text after a confirmed save
};
// GoogleTest finds this overload through the namespace of the type and prints the name of a case,
// not its bytes.
void PrintTo(const DamagedSchema& c, std::ostream* os) { *os << c.name; }

class DamagedSchemaTest : public CategoryDialogTest, public ::testing::WithParamInterface<DamagedSchema> {};

// A schema that cannot be read asks before it is replaced, and "No" leaves it as it was. One that
// can be read in part is saved without a question. Both kinds then meet in the same final click.
TEST_P(DamagedSchemaTest, ListsOpensAndWritesNothingUntilConfirmed) {
    const DamagedSchema& c = GetParam();
    const auto cat = database.add_category(QStringLiteral("Bozuk"));
    database.add_category(QStringLiteral("Sağlam"), J(R"({"fields": [{"key": "k"}]})"));
    database.session().get_session([&](db::Session& s) {
        // Bound as text because J would throw on the case that is not JSON.
        SQLite::Statement q(s.db(), "UPDATE equipment_categories SET dynamic_schema = ? WHERE id = ?");
        db::bind_all(q, std::string(c.text), cat.id);
        q.exec();
    });
    CategoryManagementDialog dialog(database.session(), admin);
    Ui ui(dialog);
    EXPECT_EQ(ui.entries(), QStringList({"Bozuk", "Sağlam"}));
    auto* line = testing::find_member<QLabel>(&dialog, "_stored_fields_label");
    ui.select("Bozuk");
    EXPECT_EQ(line->isVisibleTo(&dialog), c.unreadable);
    // The text of the line is fixed, so it can be checked in the readable cases too, where the
    // line is hidden.
    EXPECT_EQ(line->text(), "Kayıtlı alanlar okunamadı.");
    EXPECT_EQ(ui.rows(), c.rows);
    ui.select("Sağlam");
    EXPECT_FALSE(line->isVisibleTo(&dialog));
    // Going away and back shows that the line follows the current category and that looking at a
    // damaged one changes nothing.
    ui.select("Bozuk");

    const QString question = QStringLiteral("Uyarı|Kayıtlı alanlar okunamadı. Kaydederseniz bu alanlar silinir. Devam edilsin mi?");
    if (c.unreadable) {
        prompts.next_button(QMessageBox::No);
        testing::click(ui.save);
        EXPECT_EQ(prompts.boxes(), std::vector<QString>({question}));
        EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
        EXPECT_EQ(stored_schema(cat.id), QString::fromUtf8(c.text));
        EXPECT_EQ(audit_count("UPDATE"), 0);
        prompts.clear();
        // Queued for the click below, which the readable cases make without any answer waiting.
        prompts.next_button(QMessageBox::Yes);
    }
    testing::click(ui.save);
    std::vector<QString> expected;
    if (c.unreadable) expected.push_back(question);
    expected.push_back(QStringLiteral("Başarılı|Kategori kaydedildi."));
    EXPECT_EQ(prompts.boxes(), expected);
    EXPECT_EQ(stored_schema(cat.id), QString::fromUtf8(c.saved));
    // The stored text has been replaced by one that can be read, so the line goes without
    // selecting the category again.
    EXPECT_FALSE(line->isVisibleTo(&dialog));
}

// The first three have no usable list of fields and ask first. In the third the outer object can
// be read, so "surum" survives. In the fourth "a" and null get no row but keep their places around
// b. In the fifth each member of a wrong kind is saved as the default shown: "evet" is not taken
// for true, nor "3" for 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSchemaTest,
    ::testing::Values(
        DamagedSchema{"NotJson", R"({"fields": [{"key": "a"})", true, {}, R"({"fields": []})"},
        DamagedSchema{"NotAnObject", R"([{"key": "a"}])", true, {}, R"({"fields": []})"},
        DamagedSchema{"FieldsNotAnArray", R"({"fields": {"key": "a"}, "surum": 1})", true, {},
                      R"({"fields": [], "surum": 1})"},
        DamagedSchema{"DefinitionNotAnObject", R"({"fields": ["a", {"key": "b"}, null]})", false, {"b||text|Hayır||1"},
                      R"({"fields": ["a", {"key": "b", "label": "", "type": "text", "required": false, "order": 1}, null]})"},
        DamagedSchema{"MembersOfWrongKinds", R"({"fields": [{"key": "a", "required": "evet", "order": "3", "label": 2}]})",
                      false, {"a||text|Hayır||1"},
                      R"({"fields": [{"key": "a", "label": "", "type": "text", "required": false, "order": 1}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CategoryDialogTest, AReaderSeesTheWritingButtonsDisabledWithTheReason) {
    database.add_category(QStringLiteral("Kat"));
    const User reader = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"));
    CategoryManagementDialog dialog(database.session(), reader);
    Ui ui(dialog);
    // A category is current, so the buttons are disabled because of the role and not for want of a
    // selection.
    ui.select("Kat");
    for (QPushButton* b : {ui.add_category, ui.delete_category, ui.add_field, ui.remove_field, ui.save}) {
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        EXPECT_EQ(b->toolTip(), "Bu işlem için yetkiniz yok.") << b->text().toStdString();
    }
    // A reader still has to be able to leave the dialog.
    EXPECT_TRUE(ui.close->isEnabled());
    EXPECT_EQ(ui.name->text(), "Kat");  // what is stored can still be read
}

}  // namespace
}  // namespace varnolek::ui::dialogs
