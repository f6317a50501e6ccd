// Renders the equipment page with rows and the equipment dialog in each mode offscreen, so that
// their look can be checked by eye: set VARNOLEK_SCREENSHOT_DIR to keep the pictures.
#include "varnolek/ui/dialogs/equipment_dialog.h"
#include "varnolek/ui/pages/equipment_page.h"

#include "tests/ui_equipment/equipment_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace varnolek::ui {
namespace {

using namespace db::models;

void keep(QWidget& widget, const QString& name) {
    const QImage picture = widget.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), widget.minimumWidth());
    const QString dir = qEnvironmentVariable("VARNOLEK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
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
    glock = database.add(glock);
    for (const char* name : {"Şarjör", "Kılıf", "Temizlik Kiti"}) database.add_accessory(glock.id, name);
    database.add_item("VRN260305200", telsiz.id, "arizali", QStringLiteral("Motorola"), QStringLiteral("DP4400"));
    database.add_item("VRN260305301", tabanca.id, "hurda", QStringLiteral("Sarsılmaz"));
    database.add_item("VRN260305402", diger.id, "kayip");

    pages::EquipmentPage page(database.session(), admin);
    page.resize(1200, 600);
    page.show();
    testing::find_member<QTableWidget>(&page, "_table")->selectRow(0);
    keep(page, QStringLiteral("equipment_page.png"));

    {
        dialogs::EquipmentDialog d(database.session(), admin);
        d.resize(d.minimumSize());
        d.show();
        keep(d, QStringLiteral("equipment_dialog_new.png"));
        testing::find_member<QComboBox>(&d, "_category_combo")->setCurrentText("Tabanca");
        testing::find_member<QTabWidget>(&d, "_tabs")->setCurrentIndex(1);
        keep(d, QStringLiteral("equipment_dialog_new_fields.png"));
    }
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

}  // namespace
}  // namespace varnolek::ui
