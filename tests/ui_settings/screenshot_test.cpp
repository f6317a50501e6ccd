// The people, reports and settings screens inside the main window at the two screen sizes the
// program serves, rendered offscreen: set VARNOLEK_SCREENSHOT_DIR to keep the pictures and look.
#include "tests/ui_settings/settings_fixture.h"

#include "tests/support/fixed_clock.h"
#include "varnolek/ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace varnolek::ui {
namespace {

using testing::SettingsTest;

void keep(QWidget& widget, const QString& name) {
    // Lets pending layout and paint events run first, or the picture could show the state before
    // the last change.
    QApplication::processEvents();
    const QImage picture = widget.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    // Without the variable the widget is still rendered and checked, but nothing is written. The
    // folder must already exist, since save does not create it and would return false.
    const QString dir = qEnvironmentVariable("VARNOLEK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name)));
    }
}

// Buttons are matched by their dynamic property pageId; one without it gives an empty string and
// is passed over. A missing button is recorded as a failure but does not stop the test.
void open_page(MainWindow& window, const char* page_id) {
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->property("pageId").toString() == QLatin1String(page_id)) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no navigation button " << page_id;
}

// Runs once for each screen size. The clock stands after the last monthly archive, of 1 December
// 2026, and long before the one dated 2038.
class Screens : public SettingsTest, public ::testing::WithParamInterface<QSize> {
protected:
    testing::FixedClock clock{utils::LocalDateTime(2026, 12, 19, 9, 30, 0)};
};

TEST_P(Screens, PeoplePagesReportsAndEverySettingsTabServeTheScreen) {
    const db::models::User user = admin();
    for (int i = 0; i < 40; ++i)
        database.add_personnel(QStringLiteral("S%1").arg(i), QStringLiteral("Mehmet Ali"),
                               QStringLiteral("Karadenizoğlu %1").arg(i), QStringLiteral("Üsteğmen"));
    // A year of monthly archives, whose names differ only in the date.
    QDir().mkpath(backup_dir());
    for (int month = 1; month <= 12; ++month) {
        // Padded to two digits: month 3 gives "03" and, being odd, the name
        // varnolek_backup_20260301_093000.zip.
        const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("varnolek_backup_2026") + mm + QStringLiteral("01_") +
                             QString::fromLatin1(month % 2 ? "093000" : "171500") + QStringLiteral(".zip");
        testing::write_backup(QDir(backup_dir()).filePath(name),
                              (QStringLiteral(R"({"version": "1.0", "created_at": "2026-)") + mm +
                               QStringLiteral(R"(-01T09:30:00", "description": "Aylık yedek", "files": []})"))
                                  .toUtf8());
    }
    // One made while the clock stood ahead: listed after the others, its time marked.
    testing::write_backup(QDir(backup_dir()).filePath(QStringLiteral("varnolek_backup_20380119_031407.zip")),
                          R"({"version": "1.0", "created_at": "2038-01-19T03:14:07", "description": "Aylık yedek", "files": []})");

    const QSize screen = GetParam();
    // Becomes part of the picture names, as in personnel_1024x768.png, so the two runs do not
    // overwrite each other.
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    MainWindow window(config, database.session(), user);
    window.resize(screen);
    window.show();
    open_page(window, "personnel");
    keep(window, QStringLiteral("personnel_%1.png").arg(size));
    open_page(window, "reports");
    keep(window, QStringLiteral("reports_%1.png").arg(size));
    open_page(window, "settings");
    auto* page = window.findChild<pages::SettingsPage*>();
    ASSERT_NE(page, nullptr);
    for (int tab = 0; tab < page->_tabs->count(); ++tab) {
        page->_tabs->setCurrentIndex(tab);
        testing::wait_for_backup_list(*page);  // read when its tab is first shown
        keep(window, QStringLiteral("settings_%1_tab%2.png").arg(size).arg(tab));
        // A tab lower than its minimum size hint would have its contents pressed together, so the
        // hint must fit into the height the window really gives it.
        EXPECT_LE(page->_tabs->currentWidget()->minimumSizeHint().height(), page->_tabs->currentWidget()->height())
            << "tab " << tab << " fits without squeezing";
    }

    // The backup list shows whole file names, and the folder button its whole caption.
    page->_tabs->setCurrentIndex(1);
    QApplication::processEvents();
    auto* list = testing::find_member<QTableWidget>(page, "_backup_table");
    // Twelve monthly archives and the one dated 2038. The check is fatal because the loop below
    // reads the rows.
    ASSERT_EQ(list->rowCount(), 13);
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < list->rowCount(); ++row) {
        const QString name = list->item(row, 0)->text();
        // Measured with the list's own font. The comparison is strict because a cell also needs
        // some room around its text before the name is shown uncut.
        EXPECT_LT(metrics.horizontalAdvance(name), list->columnWidth(0)) << name.toStdString();
    }
    auto* open_folder = testing::find_member<QPushButton>(page, "_open_backup_dir_btn");
    EXPECT_GE(open_folder->width(), open_folder->sizeHint().width());
    window.close_without_confirmation();
}

// The width becomes the suffix of the test name, 1024 or 1920. These suffixes must be unique, so a
// further size with the same width would need a different naming rule.
INSTANTIATE_TEST_SUITE_P(Sizes, Screens, ::testing::Values(QSize(1024, 768), QSize(1920, 1080)),
                         [](const auto& info) { return std::to_string(info.param.width()); });

}  // namespace
}  // namespace varnolek::ui
