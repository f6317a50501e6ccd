// Renders the equipment page with rows and the equipment dialog in each mode offscreen, so that
// their look can be checked by eye: set VARNOLEK_SCREENSHOT_DIR to keep the pictures.
#include "varnolek/ui/dialogs/equipment_dialog.h"
#include "varnolek/ui/pages/equipment_page.h"

#include "tests/ui_equipment/equipment_fixture.h"
#include "varnolek/app.h"
#include "varnolek/config.h"
#include "varnolek/ui/dialogs/category_dialog.h"
#include "varnolek/ui/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QStackedWidget>
#include <QDir>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace varnolek::ui {
namespace {

using namespace db::models;
using testing::Json;

// Grabs the widget as it stands, so the caller sizes and shows it first. The picture is checked
// for being there and for being no narrower than the widget's minimum width; the rest is left to
// the eye. A failed EXPECT lets the test go on to the next picture.
void keep(QWidget& widget, const QString& name) {
    const QImage picture = widget.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), widget.minimumWidth());
    // An unset variable reads as an empty string, so unset and empty both write nothing.
    const QString dir = qEnvironmentVariable("VARNOLEK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // QImage::save takes the format from the suffix of the name and creates no directory, so
        // the directory has to exist or this check fails.
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name)));
    }
}

class Screenshots : public testing::EquipmentTest {};

TEST_F(Screenshots, PageWithRowsAndTheDialogInEachMode) {
    const Personnel ali = database.add_personnel("S1", "Ali", "Yılmaz");
    Equipment glock;
    glock.barcode = QStringLiteral("VRN260305123");
    glock.category_id = tabanca.id;
    glock.seri_no = QStringLiteral("GLK-4471");
    glock.marka = QStringLiteral("Glock");
    glock.model = QStringLiteral("17 Gen5");
    glock.konum = QStringLiteral("Depo A / Raf 3");
    glock.assigned_personnel_id = ali.id;
    glock.dynamic_fields = testing::Json{{"kalibre", "9x19 mm"}, {"sarjor", 17}, {"renk", "Siyah"}};
    // The stored row is taken back because the accessories and the edit and view dialogs below go
    // by glock.id.
    glock = database.add(glock);
    for (const char* name : {"Şarjör", "Kılıf", "Temizlik Kiti"}) database.add_accessory(glock.id, name);
    // Three more rows, each with another status and less filled in: brand and model, brand alone,
    // neither.
    database.add_item("VRN260305200", telsiz.id, "arizali", QStringLiteral("Motorola"), QStringLiteral("DP4400"));
    database.add_item("VRN260305301", tabanca.id, "hurda", QStringLiteral("Sarsılmaz"));
    database.add_item("VRN260305402", diger.id, "kayip");

    pages::EquipmentPage page(database.session(), admin);
    page.resize(1200, 600);
    page.show();
    testing::list_table(page)->selectRow(0);
    keep(page, QStringLiteral("equipment_page.png"));

    {
        dialogs::EquipmentDialog d(database.session(), admin);
        // The smallest size the dialog allows is where captions and inputs are most likely to be
        // cut.
        d.resize(d.minimumSize());
        d.show();
        keep(d, QStringLiteral("equipment_dialog_new.png"));
        testing::find_member<QComboBox>(&d, "_category_combo")->setCurrentText("Tabanca");
        testing::find_member<QTabWidget>(&d, "_tabs")->setCurrentIndex(1);
        keep(d, QStringLiteral("equipment_dialog_new_fields.png"));
    }
    // false opens the item for editing, true for viewing. Each pass keeps three pictures, for
    // example equipment_dialog_edit.png, equipment_dialog_edit_fields.png and
    // equipment_dialog_edit_accessories.png.
    for (const bool readonly : {false, true}) {
        dialogs::EquipmentDialog d(database.session(), admin, glock.id, readonly);
        d.resize(d.minimumSize());
        d.show();
        const QString mode = readonly ? QStringLiteral("view") : QStringLiteral("edit");
        keep(d, QStringLiteral("equipment_dialog_%1.png").arg(mode));
        auto* tabs = testing::find_member<QTabWidget>(&d, "_tabs");
        tabs->setCurrentIndex(1);
        keep(d, QStringLiteral("equipment_dialog_%1_fields.png").arg(mode));
        tabs->setCurrentIndex(2);
        keep(d, QStringLiteral("equipment_dialog_%1_accessories.png").arg(mode));
    }
}

// The program's own style sheet for the lifetime of the object.
struct ProgramStyle {
    ProgramStyle() { qApp->setStyleSheet(app::_load_stylesheet()); }
    // An empty sheet takes the style off again. The application object is shared, so tests run
    // later in the same process would otherwise be drawn with it.
    ~ProgramStyle() { qApp->setStyleSheet(QString()); }
};

// Keeps the main window for both users at both sizes, then the dialogs at tight sizes. The style
// is made first and so destroyed last, after the windows drawn with it.
TEST_F(Screenshots, TheInventoryAtBothScreenSizesForAWriterAndAReader) {
    const ProgramStyle style;
    Json fields = Json::array();
    // Every fifth field (5, 10 and so on to 25) is required. The first label holds an ampersand,
    // which Qt takes as the shortcut mark in some captions, so the picture shows whether it comes
    // through.
    for (int i = 1; i <= 25; ++i)
        fields.push_back(Json{{"key", "alan" + std::to_string(i)},
                              {"label", (i == 1 ? std::string("Seri & Kalibre") : "Alan " + std::to_string(i))},
                              {"required", i % 5 == 0},
                              {"order", i}});
    const auto many = database.add_category(QStringLiteral("Kalabalık"), Json{{"fields", fields}});
    // The number is padded to two digits: 1 gives VRN260305001 and 40 gives VRN260305040. Odd
    // numbers go to Tabanca, even ones to the category with 25 fields, twenty items each.
    for (int i = 1; i <= 40; ++i)
        database.add_item(QStringLiteral("VRN2603050%1").arg(i, 2, 10, QLatin1Char('0')), i % 2 ? tabanca.id : many.id,
                          "aktif", QStringLiteral("Marka %1").arg(i), QStringLiteral("Model"));
    const User reader = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"), QStringLiteral("Okur Kişi"));

    for (const auto& [who, user] : {std::pair{"admin", admin}, std::pair{"reader", reader}}) {
        for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
            MainWindow window(load_config(), database.session(), user);
            auto* page = window.findChild<pages::EquipmentPage*>();
            ASSERT_NE(page, nullptr);
            window.findChild<QStackedWidget*>()->setCurrentWidget(page);
            window.resize(size);
            window.show();
            testing::list_table(*page)->selectRow(0);
            // Runs the events that show and resize have posted, so that the layout is done before
            // the picture is taken.
            QApplication::processEvents();
            keep(window, QStringLiteral("inventory_%1_%2x%3.png").arg(who).arg(size.width()).arg(size.height()));
        }
    }
    for (const QSize size : {QSize(1024 - 40, 768 - 80), QSize(1200, 900)}) {
        dialogs::EquipmentDialog d(database.session(), admin);
        testing::find_member<QComboBox>(&d, "_category_combo")->setCurrentText("Kalabalık");
        testing::find_member<QTabWidget>(&d, "_tabs")->setCurrentIndex(1);
        d.resize(size);
        d.show();
        settle();
        keep(d, QStringLiteral("equipment_dialog_25_fields_%1x%2.png").arg(size.width()).arg(size.height()));
        d.hide();
        testing::find_member<QTabWidget>(&d, "_tabs")->setCurrentIndex(0);
        d.show();
        keep(d, QStringLiteral("equipment_dialog_basic_%1x%2.png").arg(size.width()).arg(size.height()));
    }
    {
        // Edit mode: the barcode is fixed and "Otomatik" disabled.
        const auto item = database.add_item(QStringLiteral("VRN260305999"), many.id);
        dialogs::EquipmentDialog d(database.session(), admin, item.id);
        d.resize(1024 - 40, 768 - 80);
        d.show();
        settle();
        // The size in this name is written by hand and has to follow the resize above: 1024 - 40
        // is 984 and 768 - 80 is 688.
        keep(d, QStringLiteral("equipment_dialog_edit_984x688.png"));
    }
    for (const auto& [who, user] : {std::pair{"admin", admin}, std::pair{"reader", reader}}) {
        dialogs::CategoryManagementDialog d(database.session(), user);
        d.resize(1024 - 40, 768 - 80);
        d.show();
        testing::find_member<QListWidget>(&d, "_category_list")->setCurrentRow(1);
        settle();
        keep(d, QStringLiteral("category_dialog_%1.png").arg(who));
    }
    {
        // Stored fields that cannot be read: the line above the table, and in the item's dialog.
        database.session().get_session([&](db::Session& s) {
            // Cut off inside the array, so it does not parse. The helpers take parsed Json, which
            // is why such text goes in by SQL.
            s.db().exec("UPDATE equipment_categories SET dynamic_schema = '{\"fields\": [' WHERE name = 'Telsiz'");
            // Item 1 of the loop above, a Tabanca item: its category's schema is left alone and
            // just its own values are broken.
            s.db().exec("UPDATE equipment SET dynamic_fields = '[1' WHERE barcode = 'VRN260305001'");
        });
        dialogs::CategoryManagementDialog d(database.session(), admin);
        d.resize(1024 - 40, 768 - 80);
        d.show();
        // Row 3 has to be Telsiz, whose schema was just broken; another category that sorts before
        // it would move it down.
        testing::find_member<QListWidget>(&d, "_category_list")->setCurrentRow(3);
        settle();
        keep(d, QStringLiteral("category_dialog_unreadable.png"));
        const auto item = stored_by_barcode(QStringLiteral("VRN260305001"));
        ASSERT_TRUE(item);
        dialogs::EquipmentDialog e(database.session(), admin, item->id);
        e.resize(1024 - 40, 768 - 80);
        testing::find_member<QTabWidget>(&e, "_tabs")->setCurrentIndex(1);
        e.show();
        settle();
        keep(e, QStringLiteral("equipment_dialog_unreadable.png"));
    }
}

}  // namespace
}  // namespace varnolek::ui
