// Renders the category dialog on a seeded category and the form of that category offscreen, so that
// their look can be checked by eye: set VARNOLEK_SCREENSHOT_DIR to keep the pictures.
#include "varnolek/ui/dialogs/category_dialog.h"
#include "varnolek/ui/widgets/dynamic_form.h"

#include "tests/support/db_builder.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/app.h"

#include <QDir>
#include <QListWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace varnolek::ui {
namespace {

// Grabs the widget and checks the picture on every run, but writes a file only when the folder
// variable is set. The checks are expectations, so a bad first picture doesn't stop the second
// from being taken.
void keep(QWidget& widget, const QString& name) {
    const QImage picture = widget.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), widget.minimumWidth());
    const QString dir = qEnvironmentVariable("VARNOLEK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // The folder has to exist already: save doesn't create it and returns false, which fails
        // the test. The picture format follows from the suffix of the name.
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name)));
    }
}

TEST(Screenshots, CategoryDialogAndTheFormOfASeededCategory) {
    testing::TestDatabase database;
    testing::PromptAnswers prompts;
    const auto admin = database.add_user(QStringLiteral("admin"));
    nlohmann::ordered_json tabanca;
    for (const auto& c : app::default_categories()) {
        db::models::EquipmentCategory row;
        row.name = c.name;
        row.description = c.description;
        row.dynamic_schema = c.dynamic_schema;
        database.add(row);
        // Keeps a copy of its own, so the fields added further down reach the form but not the row
        // stored here.
        if (c.name == QStringLiteral("Tabanca")) tabanca = c.dynamic_schema;
    }

    dialogs::CategoryManagementDialog dialog(database.session(), admin);
    auto* list = testing::find_member<QListWidget>(&dialog, "_category_list");
    // Calling front() needs at least one match, so this relies on the loop above having stored a
    // category with exactly this name.
    list->setCurrentItem(list->findItems(QStringLiteral("Tabanca"), Qt::MatchExactly).front());
    dialog.resize(dialog.minimumSize());
    dialog.show();
    keep(dialog, QStringLiteral("category_dialog.png"));

    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    // The four extra fields bring a date, a text area, a multiple choice and a checkbox into the
    // picture, with order values 6 to 9.
    tabanca["fields"].push_back({{"key", "teslim"}, {"label", "Teslim Tarihi"}, {"type", "date"}, {"order", 6}});
    tabanca["fields"].push_back({{"key", "not"}, {"label", "Not"}, {"type", "textarea"}, {"order", 7}});
    tabanca["fields"].push_back({{"key", "ekler"}, {"label", "Ekler"}, {"type", "multiselect"},
                                 {"options", {"Fener", "Lazer"}}, {"order", 8}});
    tabanca["fields"].push_back({{"key", "onay"}, {"label", "Kontrol"}, {"type", "checkbox"},
                                 {"checkboxLabel", "Bakımı yapıldı"}, {"order", 9}});
    // The layout hands the form to the frame as its parent, so the frame deletes it when the test
    // ends.
    layout->addWidget(new widgets::DynamicFormWidget(
        tabanca, nlohmann::ordered_json{{"kalibre", "9mm"}, {"sarjor_kapasitesi", 15}, {"ekler", {"Lazer"}}}));
    frame.resize(480, 560);
    frame.show();
    keep(frame, QStringLiteral("dynamic_form.png"));
}

}  // namespace
}  // namespace varnolek::ui
