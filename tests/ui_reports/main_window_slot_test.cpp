// The reports page in the main window: its slot, and the same page for every role.
#include "tests/ui_reports/report_page_fixture.h"
#include "varnolek/config.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/pages/transaction_page.h"

#include <QStackedWidget>

namespace varnolek::testing {
namespace {

// Checks the reports page inside a whole MainWindow, reached through the window's navigation. The
// first test signs in as a reader, generates a report and saves it as PDF. The second opens the
// page, takes items back on the transaction page and returns, comparing the cards with figures
// read directly from ReportService. Both store their data before the window is built and show the
// window before navigating, since a page inside a hidden window is not shown and so would not read
// its figures.
TEST_F(ReportPageTest, TheReportsSlotHoldsThePageAndAReaderMayUseIt) {
    const std::int64_t rifles = category(QStringLiteral("Tüfek"));
    const auto ali = person("123", "Ali", "Demir");
    const auto item = database.add_item("TUF-001", rifles);
    database.add_transaction(item.id, ali.id, CIKIS, utils::LocalDateTime(2026, 3, 5, 9, 0), admin.id);
    const db::models::User reader = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"), QStringLiteral("Okur"));

    const AppConfig config = load_config();
    ui::MainWindow window(config, database.session(), reader);
    auto* stack = window.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    // Indexes start at 0, so this is the fifth page of the stack. The cast gives null if another
    // kind of page stands there.
    auto* page = qobject_cast<Page*>(stack->widget(4));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("pageId").toString(), "reports");

    window.show();
    window._navigate_to(QStringLiteral("reports"));
    EXPECT_EQ(stack->currentWidget(), page);
    EXPECT_EQ(cards(*page), QStringList({"1", "1", "1", "1"}));
    generate(*page, "_personnel_generate_btn");
    EXPECT_TRUE(preview(*page, "_personnel_preview")->toPlainText().startsWith("Ali Demir (123)"));
    // The file name is set before the click, so that it is ready when the export asks for one.
    prompts.next_file(out_path("okur.pdf"));
    click(button(*page, "_personnel_pdf_btn"));
    EXPECT_EQ(prompts.last().text, "Rapor kaydedildi:\n" + out_path("okur.pdf"));
    EXPECT_TRUE(read_pdf_text(out_path("okur.pdf")).contains("Ali Demir"));
}

// The cards are read when the page is shown, off the GUI thread, and show the inventory summary's
// figures: also after a batch at the desk, the next time the page is opened.
TEST_F(ReportPageTest, TheCardsShowTheSummaryOfTheMomentAlsoAfterABatchAtTheDesk) {
    const std::int64_t rifles = category(QStringLiteral("Tüfek"));
    const auto ali = person("123", "Ali", "Demir");
    person("124", "Eski", "Er", std::nullopt, std::nullopt, /*is_active=*/false);
    std::vector<db::models::Equipment> items;
    for (int i = 1; i <= 4; ++i) items.push_back(database.add_item(QString("TUF-00%1").arg(i), rifles));
    // Three of the four items go out on the day before the fixture's day, so they count as out but
    // not as today's work.
    for (int i = 0; i < 3; ++i)
        database.add_transaction(items[std::size_t(i)].id, ali.id, CIKIS, utils::LocalDateTime(2026, 3, 4, 9, i), admin.id);
    // Issues an item that is already out: today's count rises to 1, while the number of items out
    // stays at 3.
    database.add_transaction(items[0].id, ali.id, CIKIS, utils::LocalDateTime(2026, 3, 5, 8, 0), admin.id);
    // Asks the service anew at each call and lists the figures in the order of the cards; today's
    // figure is issues and returns together.
    const auto summary = [&] {
        const services::InventorySummary s = database.session().get_session(
            [](db::Session& session) { return services::ReportService(session).get_inventory_summary(); });
        return QStringList{QString::number(s.total_equipment), QString::number(s.equipment_out),
                           QString::number(s.active_personnel), QString::number(s.today_checkouts + s.today_checkins)};
    };

    ui::MainWindow window(load_config(), database.session(), admin);
    auto* page = window.findChild<Page*>();
    auto* desk = window.findChild<ui::pages::TransactionPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(desk, nullptr);
    window.show();
    window._navigate_to(QStringLiteral("reports"));
    EXPECT_EQ(cards(*page), QStringList({"4", "3", "1", "1"}));
    EXPECT_EQ(cards(*page), summary());

    window._navigate_to(QStringLiteral("transactions"));
    // The return mode is chosen first, and then the two barcodes are scanned into one batch.
    desk->_on_checkin_selected();
    desk->_on_barcode_scanned(QStringLiteral("TUF-001"));
    desk->_on_barcode_scanned(QStringLiteral("TUF-002"));
    desk->_on_process();
    EXPECT_EQ(prompts.boxes().back(), "Başarılı|2 adet ekipman iade alındı.");
    window._navigate_to(QStringLiteral("reports"));
    // Two returns: items out fall from 3 to 1, and today's transactions rise from 1 to 3.
    EXPECT_EQ(cards(*page), QStringList({"4", "1", "1", "3"}));
    EXPECT_EQ(cards(*page), summary());
}

}  // namespace
}  // namespace varnolek::testing
