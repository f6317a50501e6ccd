// Reads and writes of the records: defaults at insert, changed-only updates, deletes and what they
// do to the rows that refer to the deleted one.
#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"

#include <SQLiteCpp/Exception.h>

#include <QThread>

#include <gtest/gtest.h>

namespace varnolek::db {
namespace {

using namespace models;
using testing::DatabaseTest;
using utils::LocalDateTime;

// The tests write typed rows through a Session and then mostly read the stored columns back with
// raw SQL, so a mistake in the row mapping cannot hide itself. SetUp stores one user, category,
// person and item before each test, and those rows are included in the counts asserted later. Each
// get_session call is its own transaction, which means that a check made after it sees the
// committed result. DeleteTest starts from the same rows.
class RecordsTest : public DatabaseTest {
protected:
    void SetUp() override {
        admin = database.add_user(QStringLiteral("admin"));
        category = database.add_category(QStringLiteral("Tabanca"));
        person = database.add_personnel(QStringLiteral("S-1"));
        // The category has to be stored first, because the item's category_id needs the id that
        // the insert produced.
        item = database.add_item(QStringLiteral("B-1"), category.id);
    }
    User admin;
    EquipmentCategory category;
    Personnel person;
    Equipment item;
};

TEST_F(RecordsTest, InsertFillsProgramDefaultsAndDatabaseValues) {
    // Just the three fields without a usable default are set; what the rest become is the point of
    // the test.
    User u;
    u.username = QStringLiteral("okur");
    u.password_hash = QStringLiteral("h");
    u.full_name = QStringLiteral("Okur");
    // The row is captured by reference because add writes the new id and both timestamps back into
    // it.
    database.session().get_session([&](Session& s) { s.add(u); });
    EXPECT_GT(u.id, 0);
    ASSERT_TRUE(u.created_at && u.updated_at);
    // A new row starts with equal timestamps, so a later difference between them means that it was
    // updated.
    EXPECT_EQ(*u.created_at, *u.updated_at);

    const auto stored = database.session().get_session([&](Session& s) { return s.get<User>(u.id); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->role, QStringLiteral("reader"));
    EXPECT_TRUE(stored->is_active);
    EXPECT_EQ(stored->failed_attempts, 0);
    EXPECT_FALSE(stored->last_login);
    // Comparing the object with the row read back shows that the timestamp handed to the caller is
    // the one stored, with no precision lost on the way.
    EXPECT_EQ(stored->created_at, u.created_at);

    const auto e = database.session().get_session([&](Session& s) { return s.get<Equipment>(item.id); });
    ASSERT_TRUE(e);
    // This item came from SetUp with just a barcode and a category given here, so its status is
    // the default.
    EXPECT_EQ(e->durum, QStringLiteral("aktif"));
    // Unset dynamic fields read back as an empty JSON object, not as null, so callers can look up
    // keys straight away.
    EXPECT_EQ(e->dynamic_fields, nlohmann::ordered_json::object());
}

TEST_F(RecordsTest, UpdateWritesOnlyRealChangesAndStampsThenOnly) {
    // The database clock has whole seconds: the first update must fall in a later second to show.
    database.raw_int("UPDATE equipment SET updated_at = '2000-01-01 00:00:00', created_at = '2000-01-01 00:00:00'");
    // The row is loaded after the raw update, so it carries the old timestamps and differs in
    // nothing from what is stored.
    auto e = *database.session().get_session([&](Session& s) { return s.get<Equipment>(item.id); });

    // The return value tells whether anything was written: false means that no column differed,
    // and the old updated_at must then stay.
    const bool unchanged = database.session().get_session([&](Session& s) { return s.update(e); });
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(database.raw_text("SELECT updated_at FROM equipment"), QStringLiteral("2000-01-01 00:00:00"));

    e.konum = QStringLiteral("Depo");
    EXPECT_TRUE(database.session().get_session([&](Session& s) { return s.update(e); }));
    const auto updated = database.raw_text("SELECT updated_at FROM equipment");
    EXPECT_NE(updated, QStringLiteral("2000-01-01 00:00:00"));
    // Nineteen characters is the length of "2000-01-01 00:00:00", that is, whole seconds without a
    // fraction. The settings table differs: its timestamps carry six fractional digits.
    EXPECT_EQ(updated->size(), 19);
    EXPECT_EQ(database.raw_text("SELECT created_at FROM equipment"), QStringLiteral("2000-01-01 00:00:00"));
    EXPECT_EQ(database.raw_text("SELECT konum FROM equipment"), QStringLiteral("Depo"));
    // The update also refreshes the object in memory, so the caller need not load the row again to
    // know its new timestamp.
    EXPECT_EQ(e.updated_at, LocalDateTime::parse(*updated));
}

TEST_F(RecordsTest, DeletingAnItemRemovesItsAccessories) {
    database.add_accessory(item.id, QStringLiteral("Şarjör"));
    database.add_accessory(item.id, QStringLiteral("Kılıf"));
    // The accessories are not mentioned to remove; they go with the item they belong to.
    EXPECT_TRUE(database.session().get_session([&](Session& s) { return s.remove(item); }));
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment"), 0);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_accessories"), 0);
}

// The foreign key of audit_log.user_id has no delete action, so SQLite would refuse this delete
// while an entry still points to the user. Removing a user therefore has to empty that column
// first, which keeps the entry but loses the link.
TEST_F(RecordsTest, UserWithAuditEntriesOnlyIsDeletedAndTheEntriesStay) {
    AuditLog entry;
    entry.user_id = admin.id;
    entry.action = QString::fromLatin1(AuditAction::LOGIN);
    database.add(entry);
    database.session().get_session([&](Session& s) { s.remove(admin); });
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM users"), 0);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log WHERE user_id IS NULL AND action = 'LOGIN'"), 1);
}

// transactions.operator_user_id is NOT NULL and cannot be emptied the way the audit link is, so
// the whole delete has to fail.
TEST_F(RecordsTest, UserWhoRecordedATransactionCannotBeDeletedAndNothingChanges) {
    database.add_transaction(item.id, person.id, QString::fromLatin1(TransactionType::CIKIS),
                             LocalDateTime(2026, 3, 1, 9, 30), admin.id);
    AuditLog entry;
    entry.user_id = admin.id;
    entry.action = QString::fromLatin1(AuditAction::CREATE);
    database.add(entry);

    EXPECT_THROW(database.session().get_session([&](Session& s) { s.remove(admin); }), SQLite::Exception);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM users"), 1);
    // The audit entry must still name the user: emptying that link is part of a user delete and
    // has to be undone when the delete is refused.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log WHERE user_id = ?", admin.id), 1);

    // Caught inside the block: the refused delete leaves nothing half done, even when committed.
    database.session().get_session([&](Session& s) {
        // Here the exception is swallowed, so the block returns normally and commits. Without an
        // undo inside remove itself, the emptied audit link would be stored although the user
        // still exists.
        EXPECT_THROW(s.remove(admin), SQLite::Exception);
    });
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log WHERE user_id = ?", admin.id), 1);
}

TEST_F(RecordsTest, SettingsAreReadAndWrittenByKey) {
    // With the clock fixed, the exact timestamp text can be asserted: settings take their time
    // from the program's clock, not from the database's.
    testing::FixedClock clock(LocalDateTime(2026, 1, 2, 3, 4, 5));
    database.session().get_session([](Session& s) {
        // An unknown key gives an empty optional; the next call then inserts the row instead of
        // updating one.
        EXPECT_FALSE(s.setting(QStringLiteral("org_name")));
        s.set_setting(QStringLiteral("org_name"), QStringLiteral("Birlik"));
    });
    EXPECT_EQ(database.raw_text("SELECT updated_at FROM settings"), QStringLiteral("2026-01-02 03:04:05.000000"));

    clock.advance(std::chrono::hours(1));
    // The same value is written an hour later. The timestamp stays at 03:04:05, because an
    // unchanged setting is not written again.
    database.session().get_session([](Session& s) { s.set_setting(QStringLiteral("org_name"), QStringLiteral("Birlik")); });
    EXPECT_EQ(database.raw_text("SELECT updated_at FROM settings"), QStringLiteral("2026-01-02 03:04:05.000000"));

    database.session().get_session([](Session& s) { s.set_setting(QStringLiteral("org_name"), QStringLiteral("Tabur")); });
    // A different value does count as a change and takes the advanced clock, 03:04:05 plus one
    // hour.
    EXPECT_EQ(database.raw_text("SELECT updated_at FROM settings"), QStringLiteral("2026-01-02 04:04:05.000000"));
    EXPECT_EQ(database.session().get_session([](Session& s) { return s.setting(QStringLiteral("org_name")); }),
              QStringLiteral("Tabur"));
}

}  // namespace
}  // namespace varnolek::db

namespace varnolek::db {
namespace {

using namespace models;

// An empty subclass gives the delete tests a suite name of their own while keeping the starting
// rows of RecordsTest.
class DeleteTest : public RecordsTest {};

// Both refusals come from NOT NULL references: a transaction must keep its item, and an item must
// keep its category.
TEST_F(DeleteTest, RefusedDeletesLeaveTheDatabaseUnchanged) {
    database.add_accessory(item.id, QStringLiteral("Şarjör"));
    database.add_transaction(item.id, person.id, QString::fromLatin1(TransactionType::CIKIS),
                             utils::LocalDateTime(2026, 3, 1), admin.id);
    // An item with a transaction (its accessory stays too), and a category with an item.
    EXPECT_THROW(database.session().get_session([&](Session& s) { s.remove(item); }), SQLite::Exception);
    EXPECT_THROW(database.session().get_session([&](Session& s) { s.remove(category); }), SQLite::Exception);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment"), 1);
    // Deleting an item normally takes its accessories along, so this count shows that the refusal
    // brought them back or left them in place.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_accessories"), 1);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_categories"), 1);
}

// Both references to a person may be null, yet they are treated differently: past transactions
// lose the link, while an item still assigned to the person blocks the delete. The item has to be
// reassigned or released first.
TEST_F(DeleteTest, PersonDeleteEmptiesTransactionsButAnOwnedItemRefusesIt) {
    database.add_transaction(item.id, person.id, QString::fromLatin1(TransactionType::CIKIS),
                             utils::LocalDateTime(2026, 3, 1), admin.id);
    database.session().get_session([&](Session& s) { s.remove(person); });
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM transactions WHERE personnel_id IS NULL"), 1);

    const auto owner = database.add_personnel(QStringLiteral("S-2"));
    item.assigned_personnel_id = owner.id;
    // The assignment exists just in memory until this update stores it; without it the delete
    // below would succeed.
    database.session().get_session([&](Session& s) { s.update(item); });
    EXPECT_THROW(database.session().get_session([&](Session& s) { s.remove(owner); }), SQLite::Exception);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel WHERE id = ?", owner.id), 1);
}

// The id columns are not AUTOINCREMENT, so SQLite gives a new row the largest existing id plus
// one. With ids 1 and 2, deleting 2 leaves 1 as the largest, and the next item gets 2 again. An id
// kept outside the database may therefore come to mean another row.
TEST_F(DeleteTest, DeletingTheLargestIdGivesItAgain) {
    const auto second = database.add_item(QStringLiteral("B-2"), category.id);
    database.session().get_session([&](Session& s) { s.remove(second); });
    const auto third = database.add_item(QStringLiteral("B-3"), category.id);
    EXPECT_EQ(third.id, second.id);
}

// The raw statement bypasses Session::remove, so the cascade has to come from the foreign key
// itself. SQLite enforces foreign keys per connection, and this also shows that enforcement is
// switched on here.
TEST_F(DeleteTest, DirectRowDeleteStillCascadesToAccessories) {
    database.add_accessory(item.id, QStringLiteral("Dürbün"));
    database.raw_int("DELETE FROM equipment WHERE id = ?", item.id);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_accessories"), 0);
}

TEST_F(RecordsTest, ConstraintsOfTheFileRefuseBadRows) {
    // The generic lambda accepts a row of any model type. Each attempt gets its own block, so one
    // refused insert cannot disturb the next.
    const auto insert_fails = [&](auto row) {
        EXPECT_THROW(database.session().get_session([&](Session& s) { s.add(row); }), SQLite::Exception);
    };
    Equipment same_barcode;
    same_barcode.barcode = item.barcode;
    // The category is valid, which leaves the repeated barcode as the cause of the failure. The
    // rows below follow the same plan of one wrong value each.
    same_barcode.category_id = category.id;
    insert_fails(same_barcode);
    Equipment no_category;
    no_category.barcode = QStringLiteral("B-9");
    // No category has this id, so the foreign key refuses the row although its barcode is new.
    no_category.category_id = 999;
    insert_fails(no_category);
    Personnel same_sicil;
    same_sicil.sicil_no = person.sicil_no;
    insert_fails(same_sicil);
    Transaction unknown_operator;
    unknown_operator.equipment_id = item.id;
    unknown_operator.type = QStringLiteral("CIKIS");
    // The item exists and personnel_id may stay empty, so the unknown operator is what fails.
    unknown_operator.operator_user_id = 42;
    insert_fails(unknown_operator);
    AuditLog unknown_user;
    // The column may be null, but a value that is present must name an existing user.
    unknown_user.user_id = 42;
    unknown_user.action = QStringLiteral("LOGIN");
    insert_fails(unknown_user);
    Setting twice;
    twice.key = QStringLiteral("k");
    // The first insert has to succeed so that the second one hits the primary key on the same
    // text.
    database.add(twice);
    insert_fails(twice);

    // Letter case makes another user name, barcode and service number.
    database.add_user(QStringLiteral("Admin"));
    database.add_item(QStringLiteral("b-1"), category.id);
    database.add_personnel(QStringLiteral("s-1"));
    // "admin" from SetUp and "Admin" are two users, because SQLite compares text by exact bytes
    // unless told otherwise.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM users"), 2);
}

// Together with B-1 from SetUp there are three items: A-0 is scrapped, B-1 and C-2 are active.
TEST_F(RecordsTest, SelectFiltersOrdersAndCountsWithBoundValues) {
    database.add_item(QStringLiteral("A-0"), category.id, QString::fromLatin1(EquipmentStatus::HURDA));
    database.add_item(QStringLiteral("C-2"), category.id);
    database.session().get_session([&](Session& s) {
        // The text is the tail of the SELECT, placed after the table name, so it can hold joins,
        // filters and ordering. Values go through placeholders.
        const auto active = s.select<Equipment>(QStringLiteral("WHERE durum = ? ORDER BY barcode DESC"),
                                                EquipmentStatus::AKTIF);
        // A fatal assertion stops the lambda before the element access below could run past the
        // end. It needs a lambda that returns void.
        ASSERT_EQ(active.size(), 2u);
        EXPECT_EQ(active[0].barcode, QStringLiteral("C-2"));
        EXPECT_EQ(s.count<Equipment>(QStringLiteral("WHERE durum = ?"), QStringLiteral("hurda")), 1);
        // A value that looks like SQL is only ever a value.
        EXPECT_EQ(s.count<Equipment>(QStringLiteral("WHERE barcode = ?"), QStringLiteral("x' OR '1'='1")), 0);
        // Both tables have columns such as id and created_at, so the join has to name the table
        // wherever a column would be ambiguous.
        const auto joined = s.select<Equipment>(
            QStringLiteral("JOIN equipment_categories ON equipment_categories.id = equipment.category_id "
                           "WHERE equipment_categories.name = ? ORDER BY equipment.barcode"),
            category.name);
        EXPECT_EQ(joined.size(), 3u);
        // A missing id gives an empty optional instead of an exception.
        EXPECT_FALSE(s.get<Equipment>(std::int64_t{999}));
        EXPECT_EQ(s.first<Equipment>(QStringLiteral("ORDER BY barcode"))->barcode, QStringLiteral("A-0"));
    });
}

// A row that has vanished is an error, unlike an unchanged row, for which update returns false.
// SQLite::Exception derives from std::runtime_error, so this check accepts either type.
TEST_F(RecordsTest, UpdateOfARowNoLongerStoredFails) {
    database.session().get_session([&](Session& s) { s.remove(item); });
    item.konum = QStringLiteral("X");
    EXPECT_THROW(database.session().get_session([&](Session& s) { s.update(item); }), std::runtime_error);
}

}  // namespace
}  // namespace varnolek::db
