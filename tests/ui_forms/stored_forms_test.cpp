// The first-run categories and an item's stored values, read and written through the real database.
#include "varnolek/ui/dialogs/category_dialog.h"
#include "varnolek/ui/widgets/dynamic_form.h"

#include "tests/support/db_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/app.h"
#include "varnolek/db/json_text.h"
#include "varnolek/services/equipment_service.h"

#include <QComboBox>
#include <QFormLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace varnolek::ui {
namespace {

using Json = nlohmann::ordered_json;
using db::models::EquipmentCategory;
using widgets::DynamicFormWidget;

// Seeds the first-run categories for each test. The ids keep the order of the default list, so
// ids.front() is the first default category whatever ids the database assigns.
class StoredFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& c : app::default_categories()) {
            EquipmentCategory row;
            row.name = c.name;
            row.description = c.description;
            row.dynamic_schema = c.dynamic_schema;
            ids.push_back(database.add(row).id);
        }
    }
    // The lambda returns the schema by value, so nothing of the row is needed once the session
    // call is over. The row is dereferenced unchecked: the id must be one that SetUp stored.
    std::optional<Json> schema_of(std::int64_t id) {
        return database.session().get_session(
            [&](db::Session& s) { return s.get<EquipmentCategory>(id)->dynamic_schema; });
    }

    // Has to stay ahead of admin, whose initializer already adds a user to this database.
    testing::TestDatabase database;
    testing::PromptAnswers prompts;
    db::models::User admin = database.add_user(QStringLiteral("admin"));
    std::vector<std::int64_t> ids;
};

// Takes each schema's stored text first, then selects and saves every category without editing it,
// and compares the texts at the end. Comparing raw text rather than parsed values also catches a
// save that only reorders keys or changes spacing.
TEST_F(StoredFormsTest, EveryFirstRunCategoryGivesAFullFormAndTableAndSurvivesAnUntouchedSave) {
    // Set up before the dialog exists, so warnings logged while it is being built count too.
    testing::LogCapture logs;
    std::vector<std::optional<QString>> before;
    for (auto id : ids)
        before.push_back(database.raw_text("SELECT dynamic_schema FROM equipment_categories WHERE id = ?", id));

    dialogs::CategoryManagementDialog dialog(database.session(), admin);
    auto* list = testing::find_member<QListWidget>(&dialog, "_category_list");
    auto* table = testing::find_member<QTableWidget>(&dialog, "_fields_table");
    ASSERT_EQ(list->count(), static_cast<int>(ids.size()));
    for (int i = 0; i < list->count(); ++i) {
        list->setCurrentRow(i);
        // The id comes from the list item, not from ids[i], because the list may show the
        // categories in another order than they were stored.
        const auto id = list->item(i)->data(Qt::UserRole).toLongLong();
        const std::optional<Json> schema = schema_of(id);
        const auto field_count = static_cast<int>(schema->at("fields").size());
        EXPECT_EQ(table->rowCount(), field_count) << list->item(i)->text().toStdString();
        // Nothing was edited, so this click must leave the stored text as it was.
        testing::click(testing::find_member<QPushButton>(&dialog, "_save_btn"));

        // Built from the schema read before the click. One form row per field means no field was
        // dropped and none takes two rows.
        DynamicFormWidget form(schema);
        ASSERT_NE(form.findChild<QFormLayout*>(), nullptr);
        EXPECT_EQ(form.findChild<QFormLayout*>()->rowCount(), field_count);
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(database.raw_text("SELECT dynamic_schema FROM equipment_categories WHERE id = ?", ids[i]), before[i]);
    EXPECT_TRUE(logs.messages(utils::LogLevel::Warning).isEmpty());
    // The audit table must still be empty: neither seeding the categories nor saving them
    // unchanged may leave an entry.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log"), 0);
}

// Follows one set of values from the widgets through validation and the service into the stored
// text, then back into a second form.
TEST_F(StoredFormsTest, AnItemsValuesAreStoredInTheirTextFormAndShownAgain) {
    const std::int64_t tabanca = ids.front();
    // Stops the test if the first default category is another one, since the field keys and the
    // expected text below belong to this schema.
    ASSERT_EQ(database.raw_text("SELECT name FROM equipment_categories WHERE id = ?", tabanca), "Tabanca");
    const std::optional<Json> schema = schema_of(tabanca);

    DynamicFormWidget form(schema);
    auto* kalibre = qobject_cast<QComboBox*>(form.field_widget("kalibre"));
    // No calibre is chosen yet and the field is required, so the form is invalid. The message
    // names the field by its label, not its key.
    EXPECT_FALSE(form.validate().first);
    EXPECT_EQ(form.validate().second, "'Kalibre' alanı zorunludur.");
    kalibre->setCurrentIndex(kalibre->findText(".45 ACP"));
    // Beyond the seeded maximum of 30: held at it.
    qobject_cast<QSpinBox*>(form.field_widget("sarjor_kapasitesi"))->setValue(45);
    // The spin box has cut 45 down to 30, so the number is within its range and the chosen calibre
    // settles the rest.
    EXPECT_EQ(form.validate(), std::make_pair(true, QString()));

    // Only the id leaves the session, and the checks below read the item again from the database.
    const std::int64_t item = database.session().get_session([&](db::Session& s) {
        services::EquipmentService service(s, admin);
        return service.create({.barcode = QStringLiteral("TAB-1"), .category_id = tabanca, .dynamic_fields = form.get_values()}).id;
    });
    // An exact match of key order and spacing as well as values. The two counts nobody touched are
    // stored as 0 rather than left out, and 45 arrives as 30.
    EXPECT_EQ(database.raw_text("SELECT dynamic_fields FROM equipment WHERE id = ?", item),
              R"({"kalibre": ".45 ACP", "sarjor_kapasitesi": 30, "sarjor_adedi": 0, "mermi_sayisi": 0})");

    const auto stored = database.session().get_session(
        [&](db::Session& s) { return s.get<db::models::Equipment>(item)->dynamic_fields; });
    DynamicFormWidget shown(schema, stored, /*readonly=*/true);
    // Compared as text, so the order of the keys counts too. A read-only form still has to return
    // its values in full.
    EXPECT_EQ(db::json_dumps(shown.get_values()), db::json_dumps(*stored));
    EXPECT_FALSE(shown.field_widget("kalibre")->isEnabled());
}

}  // namespace
}  // namespace varnolek::ui
