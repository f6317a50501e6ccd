// The desk while another program writes to the same database: the batch waits for it, and a wait
// that runs out is told in Turkish, with the pending list kept for the next try.
#include "varnolek/ui/pages/transaction_page.h"

#include "varnolek/db/engine.h"

#include "tests/ui_desk/desk_fixture.h"

#include <sqlite3.h>

namespace varnolek::ui::pages {
namespace {

using testing::DeskTest;

class DeskLock : public DeskTest {};

TEST_F(DeskLock, ABatchHeldUpByAnotherProgramIsToldInTurkishAndGoesThroughLater) {
    db::models::Personnel ali;
    ali.sicil_no = QStringLiteral("S100");
    ali.ad = QStringLiteral("Ali");
    ali.soyad = QStringLiteral("Yılmaz");
    ali = database.add(ali);
    const auto item = database.add_item(QStringLiteral("TAB-001"), category.id);
    database.add_transaction(item.id, ali.id, QStringLiteral("CIKIS"), utils::LocalDateTime(2025, 3, 5, 8, 0),
                             operator_user.id);

    TransactionPage page(database.session(), operator_user);
    testing::click(member<QPushButton>(&page, "_checkin_btn"));
    scan(page, QStringLiteral("TAB-001"));
    ASSERT_EQ(page.pending_equipment().size(), 1u);

    // The other program's write transaction; the desk's pooled connection waits only briefly here.
    SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    const auto busy_timeout = [&](int ms) {
        database.session().get_session([&](db::Session& s) { sqlite3_busy_timeout(s.db().getHandle(), ms); });
    };
    busy_timeout(100);
    prompts.clear();
    testing::click(member<QPushButton>(&page, "_process_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{QStringLiteral("Hata|") + db::DATABASE_LOCKED_MESSAGE});
    EXPECT_EQ(page.pending_equipment().size(), 1u);
    EXPECT_EQ(stored_transactions(), 1);

    other.exec("ROLLBACK");
    busy_timeout(5000);
    prompts.clear();
    testing::click(member<QPushButton>(&page, "_process_btn"));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{QStringLiteral("Başarılı|1 adet ekipman iade alındı.")});
    EXPECT_EQ(stored_transactions(), 2);
}

}  // namespace
}  // namespace varnolek::ui::pages
