// Units of work: what is stored when a block returns, throws, commits itself or nests.
#include "tests/support/db_builder.h"
#include "varnolek/services/refusal.h"

#include <SQLiteCpp/Exception.h>

#include <gtest/gtest.h>

namespace varnolek::db {
namespace {

using namespace models;
using testing::DatabaseTest;

// The tests pin down when the writes of a unit of work become permanent. A get_session block
// commits when it returns, by whatever path, and rolls back when an exception leaves it; commit
// and rollback inside the block split it into several transactions. Results are mostly checked
// after the block, and the engine's counters show whether connections were given back. Nested
// blocks have separate connections, so neither sees what the other has not committed.
class SessionTest : public DatabaseTest {
protected:
    std::int64_t categories() { return database.raw_int("SELECT COUNT(*) FROM equipment_categories"); }
    // Being static, it can be called from lambdas that capture nothing. The row is not stored
    // until a session adds it.
    static EquipmentCategory category(const char* name) {
        EquipmentCategory c;
        c.name = QString::fromUtf8(name);
        return c;
    }
};

TEST_F(SessionTest, BlockThatReturnsCommitsAndHandsBackItsValue) {
    const auto id = database.session().get_session([](Session& s) { return s.add(category("Tabanca")); });
    EXPECT_EQ(id, 1);
    EXPECT_EQ(categories(), 1);
    // The connection must be back with the engine once the block is over; the next test checks the
    // same after an exception.
    EXPECT_EQ(database.engine().in_use(), 0u);
}

TEST_F(SessionTest, ExceptionAfterAWriteRollsBackAndReachesTheCallerUnchanged) {
    // Declared outside the block so that the id survives the rollback and can prove that the
    // insert really ran.
    std::int64_t seen_id = 0;
    try {
        database.session().get_session([&](Session& s) {
            seen_id = s.add(category("Tüfek"));
            s.flush();
            throw services::Refusal(QStringLiteral("Kayıt reddedildi."));
        });
        FAIL() << "the refusal must leave the block";
    } catch (const services::Refusal& r) {
        EXPECT_EQ(r.message(), QStringLiteral("Kayıt reddedildi."));
    }
    EXPECT_EQ(seen_id, 1);  // the write had taken place inside the transaction
    EXPECT_EQ(categories(), 0);
    EXPECT_EQ(database.engine().in_use(), 0u);
}

TEST_F(SessionTest, ExplicitCommitSurvivesALaterException) {
    EXPECT_THROW(database.session().get_session([](Session& s) {
        s.add(category("A"));
        // This ends the transaction holding A. B falls into a new one, and the exception can undo
        // just that.
        s.commit();
        s.add(category("B"));
        throw std::runtime_error("later failure");
    }),
                 std::runtime_error);
    EXPECT_EQ(categories(), 1);
    EXPECT_EQ(database.raw_text("SELECT name FROM equipment_categories"), QStringLiteral("A"));
}

TEST_F(SessionTest, ExplicitRollbackDiscardsOnlyWhatCameBefore) {
    database.session().get_session([](Session& s) {
        s.add(category("A"));
        // The session stays usable after a rollback: the next write begins a new transaction,
        // which the end of the block commits.
        s.rollback();
        s.add(category("B"));
    });
    EXPECT_EQ(database.raw_text("SELECT group_concat(name) FROM equipment_categories"), QStringLiteral("B"));
}

// What decides is whether an exception leaves the block, not whether one was thrown within it.
TEST_F(SessionTest, RefusalCaughtInsideTheBlockStillCommitsEverything) {
    database.session().get_session([](Session& s) {
        s.add(category("A"));
        try {
            throw services::Refusal(QStringLiteral("Hayır."));
        } catch (const services::Refusal&) {
        }
        s.add(category("B"));
    });
    EXPECT_EQ(categories(), 2);
}

TEST_F(SessionTest, UniqueViolationFailsTheBlockAndStoresNothingOfIt) {
    database.add_category(QStringLiteral("Tabanca"));
    EXPECT_THROW(database.session().get_session([](Session& s) {
        // This row is valid by itself but shares the transaction with the duplicate, so it is lost
        // too. The one remaining category is the one stored beforehand.
        s.add(category("Yeni"));
        s.add(category("Tabanca"));
    }),
                 SQLite::Exception);
    EXPECT_EQ(categories(), 1);
}

TEST_F(SessionTest, NestedBlockIsItsOwnTransactionOnAnotherConnection) {
    database.session().get_session([&](Session& outer) {
        outer.add(category("Dış"));
        // The inner unit of work does not see the outer one's uncommitted row.
        const auto seen = database.session().get_session([](Session& inner) { return inner.count<EquipmentCategory>(); });
        EXPECT_EQ(seen, 0);
        // The inner block has already returned its connection, so just the outer one is still
        // counted.
        EXPECT_EQ(database.engine().in_use(), 1u);
    });
    EXPECT_EQ(categories(), 1);
    // Two blocks were open at once, so a second connection was needed; the queries made since then
    // have reused those two.
    EXPECT_EQ(database.engine().connections_opened(), 2u);

    // The inner block rolls back on its own; the outer one commits.
    database.session().get_session([&](Session& outer) {
        outer.add(category("İkinci"));
        EXPECT_THROW(database.session().get_session([](Session& inner) {
            // A session takes a connection with its first statement, so this read gives the inner
            // block a transaction that can be rolled back.
            inner.count<EquipmentCategory>();
            throw std::runtime_error("inner");
        }),
                     std::runtime_error);
    });
    EXPECT_EQ(categories(), 2);
}

// The outer block read before the inner one committed; its own writes must still go through.
TEST_F(SessionTest, OuterBlockWritesAfterANestedBlockCommitted) {
    const auto item = database.add_item(QStringLiteral("TAB-001"), database.add_category(QStringLiteral("Tabanca")).id);
    database.session().get_session([&](Session& outer) {
        // The read comes first on purpose. In WAL mode SQLite does not let a transaction that has
        // read an older state start writing once another connection has committed, so the outer
        // block needs handling beyond a plain deferred transaction.
        EXPECT_EQ(outer.count<EquipmentCategory>(), 1);
        database.session().get_session([](Session& inner) { inner.add(category("İç")); });
        outer.add(category("Dış"));
        auto stored = outer.get<Equipment>(item.id);
        ASSERT_TRUE(stored);
        stored->konum = QStringLiteral("Depo 2");
        EXPECT_TRUE(outer.update(*stored));
    });
    // Tabanca from the start, one from the inner block and one from the outer block.
    EXPECT_EQ(categories(), 3);
    EXPECT_EQ(database.raw_text("SELECT konum FROM equipment"), QStringLiteral("Depo 2"));

    // The same for an update and a delete as the outer block's first write.
    database.session().get_session([&](Session& outer) {
        auto stored = outer.get<Equipment>(item.id);
        // The inner commit falls between the outer block's read and its first write, which is the
        // order under test.
        database.session().get_session([](Session& inner) { inner.set_setting(QStringLiteral("org_name"), QStringLiteral("Birlik")); });
        stored->konum = QStringLiteral("Depo 3");
        EXPECT_TRUE(outer.update(*stored));
    });
    EXPECT_EQ(database.raw_text("SELECT konum FROM equipment"), QStringLiteral("Depo 3"));
    database.session().get_session([&](Session& outer) {
        auto stored = outer.get<Equipment>(item.id);
        database.session().get_session([](Session& inner) { inner.add(category("Üçüncü")); });
        // The item has no transactions, so nothing but the order of the two blocks could make this
        // delete fail.
        EXPECT_TRUE(outer.remove(*stored));
    });
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment"), 0);
}

TEST_F(SessionTest, BlockWithoutStatementsTakesNoConnection) {
    const auto before = database.engine().connections_opened();
    database.engine().close_all();  // nothing may connect now
    database.session().get_session([](Session& s) { EXPECT_FALSE(s.has_connection()); });
    // The engine must accept connections again before anything else uses the database.
    database.engine().reopen();
    EXPECT_EQ(database.engine().connections_opened(), before);
}

TEST_F(SessionTest, EarlyReturnCommits) {
    database.session().get_session([](Session& s) {
        s.add(category("A"));
        // The block sees its own uncommitted row, so the count is 1 and B is not reached.
        if (s.count<EquipmentCategory>() == 1) return;
        s.add(category("B"));
    });
    EXPECT_EQ(categories(), 1);
}

TEST_F(SessionTest, CreatedSessionIsOwnedByItsCaller) {
    // A session made this way has no surrounding block to commit for it; the caller must commit
    // before closing or destroying it.
    auto s = database.session().create_session();
    s->add(category("A"));
    s->close();  // not committed: discarded
    EXPECT_EQ(categories(), 0);

    auto t = database.session().create_session();
    t->add(category("B"));
    t->commit();
    // Destroying the session after the commit must not take back what was stored.
    t.reset();
    EXPECT_EQ(categories(), 1);
}

}  // namespace
}  // namespace varnolek::db
