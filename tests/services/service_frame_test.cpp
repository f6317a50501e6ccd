// What every inventory service shares: the field-by-field update, the audit entries' user and
// stored maps, the write right, and the caller's unit of work deciding what stays.
#include "tests/services/service_fixture.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/services/transaction_service.h"

#include <QDir>
#include <QFile>

namespace varnolek::services::testing {
namespace {

// Checks, through several inventory services, the behaviour they have in common: an update logs
// only the fields that differ, a wrong value or a reader is turned away before anything is stored,
// and a block that fails takes its audit entries with it. SetUp points `category` at a new
// category made through the service, which is itself logged, and then notes the length of the log
// in `before`. `new_entries` cuts off that beginning, so tests count their own entries from zero.
// Rows seeded straight through `database` are expected to leave no entry.
class ServiceFrameTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The base fixture's category stays in the database; only the member now refers to this
        // one, whose description and field list serve as the first old values below.
        category = work([&](db::Session& s) {
            return CategoryService(s, admin).create(QStringLiteral("Tüfek"), QStringLiteral("Uzun namlulu"),
                                                    json(R"({"fields": [{"key": "kalibre", "type": "text"}]})"));
        });
        // Has to come after the create above, or that entry would be counted among the test's own.
        before = audit().size();
    }

    // Reads the committed row, whatever the `category` member still holds from set-up.
    EquipmentCategory stored() {
        return work([&](db::Session& s) { return *s.get<EquipmentCategory>(category.id); });
    }

    // Works because the log comes in id order and entries are only added, so those from set-up are
    // always at the front.
    std::vector<AuditLog> new_entries() {
        auto all = audit();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    std::size_t before = 0;
};

TEST_F(ServiceFrameTest, UpdateRecordsOnlyTheFieldsThatDiffer) {
    struct Case {
        const char* name;
        FieldValues values;
        const char* old_value;  // nullptr: no entry is written
        const char* new_value;
    };
    // The cases form a chain on one row and cannot be reordered: each starts from what the one
    // before left. "Yeni", set by the third, is the old value of the sixth; the null set there is
    // the old value of the seventh; and " tüfek " from the fifth is the old name in the eighth.
    // Names the service does not accept, such as id, are passed over without an error.
    const std::vector<Case> cases{
        {"nothing named", FieldValues(), nullptr, nullptr},
        {"only names it does not accept", FieldValues().set("barcode", QStringLiteral("X")).set("id", 99), nullptr, nullptr},
        {"the same name and a new description", FieldValues().set("name", QStringLiteral("Tüfek")).set("description", QStringLiteral("Yeni")),
         R"({"description": "Uzun namlulu"})", R"({"description": "Yeni"})"},
        {"the field list in another member order is the same list",
         FieldValues().set("dynamic_schema", json(R"({"fields": [{"type": "text", "key": "kalibre"}]})")), nullptr, nullptr},
        {"blanks and case count as a change, stored as passed", FieldValues().set("name", QStringLiteral(" tüfek ")),
         R"({"name": "T\u00fcfek"})", R"({"name": " t\u00fcfek "})"},
        {"a text to no value", FieldValues().set("description", std::nullopt), R"({"description": "Yeni"})",
         R"({"description": null})"},
        {"no value differs from the empty text", FieldValues().set("description", QString()), R"({"description": null})",
         R"({"description": ""})"},
        {"two fields in the caller's order",
         FieldValues().set("dynamic_schema", json(R"({"fields": []})")).set("name", QStringLiteral("Tüfek")),
         R"({"dynamic_schema": {"fields": [{"key": "kalibre", "type": "text"}]}, "name": " t\u00fcfek "})",
         R"({"dynamic_schema": {"fields": []}, "name": "T\u00fcfek"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries_before = audit().size();
        const auto returned = work([&](db::Session& s) {
            // Loaded anew for each case, so the comparison runs against the row and not against an
            // object from an earlier case.
            auto current = *s.get<EquipmentCategory>(category.id);
            auto& same = CategoryService(s, admin).update(current, c.values);
            // The service changes the caller's object in place and returns a reference to it, not
            // a copy.
            EXPECT_EQ(&same, &current);
            return current;
        });
        const auto entries = audit();
        // With no difference there is no entry at all, not one with empty maps.
        if (!c.old_value) {
            EXPECT_EQ(entries.size(), entries_before);
            continue;
        }
        // Has to stop the test on failure, since the last entry would otherwise belong to another
        // case.
        ASSERT_EQ(entries.size(), entries_before + 1);
        const auto& e = entries.back();
        EXPECT_EQ(e.action, QStringLiteral("UPDATE"));
        EXPECT_EQ(e.table_name, QStringLiteral("equipment_categories"));
        EXPECT_EQ(e.record_id, category.id);
        EXPECT_FALSE(e.details);
        // Stored as JSON text with everything outside ASCII escaped, and read back unchanged.
        EXPECT_EQ(database.raw_text("SELECT old_value FROM audit_log WHERE id = ?", e.id), QString::fromLatin1(c.old_value));
        EXPECT_EQ(database.raw_text("SELECT new_value FROM audit_log WHERE id = ?", e.id), QString::fromLatin1(c.new_value));
        // The object the caller holds agrees with the row, so no reload is needed after an update.
        EXPECT_EQ(stored().name, returned.name);
        EXPECT_EQ(stored().description, returned.description);
    }
    EXPECT_EQ(stored().name, QStringLiteral("Tüfek"));
    // The empty text comes from the seventh case; the last one did not name the description and so
    // left it alone.
    EXPECT_EQ(stored().description, QString());
    EXPECT_EQ(db::json_dumps(*stored().dynamic_schema), R"({"fields": []})");
}

TEST_F(ServiceFrameTest, UpdateOfEveryKindTakesItsOwnFields) {
    auto item = database.add_item(QStringLiteral("T-1"), category.id);
    auto person = database.add_personnel(QStringLiteral("S1"));
    auto accessory = database.add_accessory(item.id, QStringLiteral("Askı"));
    work([&](db::Session& s) {
        EquipmentService(s, admin).update(item, FieldValues()
                                                    .set("assigned_personnel_id", person.id)
                                                    .set("konum", QStringLiteral("Depo 2"))
                                                    .set("dynamic_fields", json(R"({"kalibre": "7.62"})")));
        // The address is logged as given, "A@B".
        PersonnelService(s, admin).update(person, FieldValues().set("is_active", false).set("email", QStringLiteral("A@B")));
        // The name is passed but equals the stored one, so only serial_no appears in the entry.
        AccessoryService(s, admin).update(accessory, FieldValues().set("serial_no", QStringLiteral("SN")).set("name", QStringLiteral("Askı")));
    });
    // Three updates in one unit of work give three entries, in the order of the calls.
    const auto entries = new_entries();
    ASSERT_EQ(entries.size(), 3u);
    // Fields that were never set show as null, but the dynamic fields of a new item are an empty
    // map.
    EXPECT_EQ(db::json_dumps(*entries[0].old_value), R"({"assigned_personnel_id": null, "konum": null, "dynamic_fields": {}})");
    EXPECT_EQ(db::json_dumps(*entries[0].new_value),
              db::json_dumps(Json{{"assigned_personnel_id", person.id}, {"konum", "Depo 2"}, {"dynamic_fields", {{"kalibre", "7.62"}}}}));
    EXPECT_EQ(entries[1].table_name, QStringLiteral("personnel"));
    EXPECT_EQ(db::json_dumps(*entries[1].new_value), R"({"is_active": false, "email": "A@B"})");
    EXPECT_EQ(entries[2].table_name, QStringLiteral("equipment_accessories"));
    EXPECT_EQ(db::json_dumps(*entries[2].new_value), R"({"serial_no": "SN"})");
    work([&](db::Session& s) {
        EXPECT_EQ(s.get<Equipment>(item.id)->assigned_personnel_id, person.id);
        EXPECT_FALSE(s.get<Personnel>(person.id)->is_active);
        EXPECT_EQ(s.get<EquipmentAccessory>(accessory.id)->serial_no, QStringLiteral("SN"));
    });
}

TEST_F(ServiceFrameTest, AValueTheFieldCannotHoldFailsBeforeAnythingChanges) {
    auto item = database.add_item(QStringLiteral("T-1"), category.id);
    EXPECT_THROW(work([&](db::Session& s) {
                     // The valid field comes first on purpose: an update that assigned values one
                     // by one would have changed konum before it reached the bad one. The text "2"
                     // is not converted to a number.
                     EquipmentService(s, admin).update(item, FieldValues().set("konum", QStringLiteral("A")).set("category_id", QStringLiteral("2")));
                 }),
                 std::invalid_argument);
    // A field that must have a value does not take an empty optional.
    EXPECT_THROW(work([&](db::Session& s) { EquipmentService(s, admin).update(item, FieldValues().set("barcode", std::nullopt)); }),
                 std::invalid_argument);
    EXPECT_FALSE(work([&](db::Session& s) { return s.get<Equipment>(item.id)->konum; }));
    EXPECT_TRUE(new_entries().empty());
}

TEST_F(ServiceFrameTest, EntriesCarryTheUserIdOrNoneWithoutAUser) {
    work([&](db::Session& s) {
        // A service made without a user may still write: having no user is not treated like being
        // a reader, and the entry just has no user id.
        CategoryService(s).create(QStringLiteral("Kullanıcısız"));
        CategoryService(s, admin).create(QStringLiteral("Kullanıcılı"));
    });
    const auto entries = new_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].user_id);
    EXPECT_EQ(entries[1].user_id, admin.id);
    // The entry's time is the application's local time, filled when it is written.
    EXPECT_EQ(entries[0].timestamp, clock.now());
    EXPECT_FALSE(entries[0].ip_address);
}

TEST_F(ServiceFrameTest, ACreateInABlockThatFailsLeavesNeitherTheRecordNorItsEntry) {
    // Lives outside the unit of work, so the id is still known after the rollback.
    std::int64_t seen = 0;
    EXPECT_THROW(work([&](db::Session& s) {
                     seen = EquipmentService(s, admin).create({.barcode = QStringLiteral("X-1"), .category_id = category.id}).id;
                     // The entry already names the new id inside the unit of work.
                     EXPECT_EQ(s.first<AuditLog>(QStringLiteral("ORDER BY audit_log.id DESC"))->record_id, seen);
                     throw std::runtime_error("later step failed");
                 }),
                 std::runtime_error);
    // Shows that the create really ran, so the empty table below is due to the rollback.
    EXPECT_GT(seen, 0);
    EXPECT_EQ(count("equipment"), 0);
    EXPECT_TRUE(new_entries().empty());
}

TEST_F(ServiceFrameTest, AReaderIsRefusedEveryChangeAndNothingIsWritten) {
    auto item = database.add_item(QStringLiteral("T-1"), category.id);
    // Left unissued, so that the delete and issue cases have an item to which only the missing
    // right applies.
    auto free_item = database.add_item(QStringLiteral("T-2"), category.id);
    auto person = database.add_personnel(QStringLiteral("S1"));
    auto accessory = database.add_accessory(item.id, QStringLiteral("Askı"));
    // Issues the first item, so that the return case has something to take back.
    database.add_transaction(item.id, person.id, QStringLiteral("CIKIS"), clock.now(), admin.id);
    const QString photo = database.data_dir().file(QStringLiteral("kaynak.png"));
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // This is no readable picture. Were the file looked at before the right, the photo case
        // would fail with another sentence than the one expected.
        f.write("png");
    }
    auto cat = category;

    struct Case {
        const char* name;
        std::function<void(db::Session&)> call;
    };
    // Each call acts on existing records, so the shared sentence can come only from the check of
    // the user's right.
    const std::vector<Case> cases{
        {"category create", [&](db::Session& s) { CategoryService(s, reader).create(QStringLiteral("Yeni")); }},
        {"category update", [&](db::Session& s) { CategoryService(s, reader).update(cat, FieldValues().set("name", QStringLiteral("Y"))); }},
        {"category delete", [&](db::Session& s) { CategoryService(s, reader).remove(cat); }},
        {"item create", [&](db::Session& s) { EquipmentService(s, reader).create({.barcode = QStringLiteral("N"), .category_id = cat.id}); }},
        {"item update", [&](db::Session& s) { EquipmentService(s, reader).update(item, FieldValues().set("konum", QStringLiteral("Y"))); }},
        {"item delete", [&](db::Session& s) { EquipmentService(s, reader).remove(free_item); }},
        {"item status", [&](db::Session& s) { EquipmentService(s, reader).change_status(item, QStringLiteral("hurda")); }},
        {"accessory add", [&](db::Session& s) { AccessoryService(s, reader).add(item.id, QStringLiteral("Y")); }},
        {"accessory update", [&](db::Session& s) { AccessoryService(s, reader).update(accessory, FieldValues().set("name", QStringLiteral("Y"))); }},
        {"accessory delete", [&](db::Session& s) { AccessoryService(s, reader).remove(accessory); }},
        {"person create", [&](db::Session& s) {
             PersonnelService(s, reader).create({.sicil_no = QStringLiteral("N"), .ad = QStringLiteral("A"), .soyad = QStringLiteral("B")});
         }},
        {"person update", [&](db::Session& s) { PersonnelService(s, reader).update(person, FieldValues().set("ad", QStringLiteral("Y"))); }},
        {"person deactivate", [&](db::Session& s) { PersonnelService(s, reader).deactivate(person); }},
        {"person activate", [&](db::Session& s) { PersonnelService(s, reader).activate(person); }},
        {"photo save", [&](db::Session& s) { PersonnelService(s, reader).save_photo(person, photo); }},
        {"photo delete", [&](db::Session& s) { PersonnelService(s, reader).delete_photo(person); }},
        {"issue", [&](db::Session& s) { TransactionService(s, reader).checkout(free_item.id, person.id); }},
        {"return", [&](db::Session& s) { TransactionService(s, reader).bulk_checkin({item.id}); }},
    };
    // Puts the fields these calls could change into one text, to be compared before and after.
    // Columns that may be null are wrapped in ifnull, because joining with null gives null and
    // group_concat would skip the whole row, hiding any change to it.
    const auto dump = [&] {
        return database.raw_text("SELECT group_concat(x, '|') FROM (SELECT name || ifnull(description, '') AS x FROM equipment_categories "
                                 "UNION ALL SELECT barcode || durum || ifnull(konum, '') FROM equipment "
                                 "UNION ALL SELECT name FROM equipment_accessories "
                                 "UNION ALL SELECT sicil_no || ad || is_active || ifnull(photo_path, '') FROM personnel "
                                 "UNION ALL SELECT type FROM transactions)");
    };
    const auto state = dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of(c.call), QStringLiteral("Bu işlem için yetkiniz yok."));
    }
    // Compared once after all the calls, so a failure here does not say which of them wrote
    // something.
    EXPECT_EQ(dump(), state);
    EXPECT_TRUE(new_entries().empty());
    // Not even the folder for photos was created by the refused save.
    EXPECT_FALSE(QDir(QDir(database.data_dir().path()).filePath(QStringLiteral("photos"))).exists());
}

}  // namespace
}  // namespace varnolek::services::testing
