// The reports page in the main window: its slot, and the same page for every role.
#include "tests/ui_reports/report_page_fixture.h"
#include "varnolek/config.h"
#include "varnolek/ui/main_window.h"

#include <QStackedWidget>

namespace varnolek::testing {
namespace {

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
    auto* page = qobject_cast<Page*>(stack->widget(4));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("pageId").toString(), "reports");
    EXPECT_EQ(cards(*page), QStringList({"1", "1", "1", "1"}));

    window._navigate_to(QStringLiteral("reports"));
    EXPECT_EQ(stack->currentWidget(), page);
    click(button(*page, "_personnel_generate_btn"));
    EXPECT_TRUE(preview(*page, "_personnel_preview")->toPlainText().startsWith("Ali Demir (123)"));
    prompts.next_file(out_path("okur.pdf"));
    click(button(*page, "_personnel_pdf_btn"));
    EXPECT_EQ(prompts.last().text, "Rapor kaydedildi:\n" + out_path("okur.pdf"));
    EXPECT_TRUE(read_pdf_text(out_path("okur.pdf")).contains("Ali Demir"));
}

}  // namespace
}  // namespace varnolek::testing
