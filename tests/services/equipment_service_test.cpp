// Categories, items and accessories: normalisation, duplicates, deletes, lists, searches, counts.
#include "tests/services/service_fixture.h"
#include "varnolek/services/equipment_service.h"

#include <SQLiteCpp/Exception.h>

namespace varnolek::services::testing {
namespace {

class EquipmentServiceTest : public ServiceTest {
protected:
    // Keeps the order of the items, so one comparison checks both which items were found and how
    // they were sorted.
    std::vector<QString> barcodes(const std::vector<Equipment>& items) {
        std::vector<QString> out;
        for (const auto& e : items) out.push_back(e.barcode);
        return out;
    }
};

// ---- categories ----

TEST_F(EquipmentServiceTest, CategoriesAreListedInCharacterCodeOrder) {
    database.add_category(QStringLiteral("Tüfek"));
    database.add_category(QStringLiteral("av tüfeği"));
    const auto names = work([&](db::Session& s) {
        std::vector<QString> out;
        for (const auto& c : CategoryService(s, admin).get_all()) out.push_back(c.name);
        return out;
    });
    // "T" is code 84 and "a" is 97, so both capitalised names come first. "Tabanca" precedes
    // "Tüfek" because "a" is lower than "ü".
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Tabanca"), QStringLiteral("Tüfek"), QStringLiteral("av tüfeği")}));
}

TEST_F(EquipmentServiceTest, CategoryCreateNormalisesAndRecordsTheArgumentsAsPassed) {
    // The stored_ fields are what the table must hold. The audit entry is checked against name and
    // description as they were passed in.
    struct Case {
        QString name;
        std::optional<QString> description;
        std::optional<Json> schema;
        QString stored_name;
        std::optional<QString> stored_description;
        const char* stored_schema;
    };
    // A missing and an empty description are both stored as no value, but "  " is stored as an
    // empty text: emptiness is judged before trimming. A missing schema and an empty object both
    // become a schema with an empty field list.
    const std::vector<Case> cases{
        {QStringLiteral("  Tüfek \t"), std::nullopt, std::nullopt, QStringLiteral("Tüfek"), std::nullopt, R"({"fields": []})"},
        {QStringLiteral("Bıçak"), QString(), Json::object(), QStringLiteral("Bıçak"), std::nullopt, R"({"fields": []})"},
        {QStringLiteral("Kask"), QStringLiteral("  "), std::nullopt, QStringLiteral("Kask"), QString(), R"({"fields": []})"},
        {QStringLiteral("Yelek"), QStringLiteral(" Çelik yelek "), json(R"({"fields": [{"key": "boy"}]})"),
         QStringLiteral("Yelek"), QStringLiteral("Çelik yelek"), R"({"fields": [{"key": "boy"}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto created = work([&](db::Session& s) { return CategoryService(s, admin).create(c.name, c.description, c.schema); });
        // Reads the row again in a second work call, so the values come from the table and not
        // from the object create returned.
        const auto stored = work([&](db::Session& s) { return *s.get<EquipmentCategory>(created.id); });
        EXPECT_EQ(stored.name, c.stored_name);
        EXPECT_EQ(stored.description, c.stored_description);
        EXPECT_EQ(db::json_dumps(*stored.dynamic_schema), c.stored_schema);
        const auto entry = audit().back();
        EXPECT_EQ(entry.action, QStringLiteral("CREATE"));
        EXPECT_EQ(entry.record_id, created.id);
        EXPECT_FALSE(entry.old_value);
        // The entry keeps the untrimmed name, such as "  Tüfek \t". A description that was not
        // given is null there, while an empty one stays "".
        EXPECT_EQ(db::json_dumps(*entry.new_value),
                  db::json_dumps(Json{{"name", c.name.toStdString()},
                                      {"description", c.description ? Json(c.description->toStdString()) : Json()}}));
    }
}

TEST_F(EquipmentServiceTest, CategoryDuplicateIsFoundTrimmedAndQuotedAsPassed) {
    // The trimmed name finds the existing "Tabanca", but the message quotes the argument with its
    // spaces, hence two spaces after the colon.
    EXPECT_EQ(refusal_of([&](db::Session& s) { CategoryService(s, admin).create(QStringLiteral(" Tabanca ")); }),
              QStringLiteral("Bu kategori adı zaten mevcut:  Tabanca "));
    EXPECT_EQ(count("equipment_categories"), 1);
    // Letter case makes no other name.
    EXPECT_EQ(refusal_of([&](db::Session& s) { CategoryService(s, admin).create(QStringLiteral("tabanca")); }),
              QStringLiteral("Bu kategori adı zaten mevcut: tabanca"));
    EXPECT_EQ(count("equipment_categories"), 1);
}

TEST_F(EquipmentServiceTest, CategoryWithItemsIsNotDeleted) {
    // Creates T-0, T-1 and T-2, which gives the 3 in the refusal below.
    for (int i = 0; i < 3; ++i) database.add_item(QStringLiteral("T-%1").arg(i), category.id);
    EXPECT_EQ(refusal_of([&](db::Session& s) { CategoryService(s, admin).remove(category); }),
              QStringLiteral("Bu kategori silinemez: 3 adet ekipman bağlı."));
    EXPECT_EQ(count("equipment_categories"), 1);
    EXPECT_EQ(count("equipment"), 3);
    // A refusal must leave no trace in the audit log, as nothing was changed.
    EXPECT_TRUE(audit().empty());

    const auto empty = database.add_category(QStringLiteral("Boş"));
    work([&](db::Session& s) { CategoryService(s, admin).remove(empty); });
    EXPECT_FALSE(work([&](db::Session& s) { return CategoryService(s, admin).get_by_id(empty.id); }));
    const auto entry = audit().back();
    EXPECT_EQ(entry.action, QStringLiteral("DELETE"));
    EXPECT_EQ(entry.record_id, empty.id);
    // The name is kept in the details because this entry has neither an old nor a new value to
    // tell which category is gone.
    EXPECT_EQ(entry.details, QStringLiteral("Category deleted: Boş"));
    EXPECT_FALSE(entry.old_value);
    EXPECT_FALSE(entry.new_value);
}

TEST_F(EquipmentServiceTest, CategoryRenamedToATakenNameIsRefusedAndStoresNothing) {
    auto other = database.add_category(QStringLiteral("Tüfek"));
    EXPECT_EQ(refusal_of([&](db::Session& s) {
                  // "TABANCA" differs from the existing "Tabanca" in letter case only, so an
                  // update has to compare names as create does.
                  CategoryService(s, admin).update(other, FieldValues().set("name", QStringLiteral("TABANCA")));
              }),
              QStringLiteral("Bu kategori adı zaten mevcut: TABANCA"));
    // Asks the table directly. The object `other` was handed to update, so its fields would prove
    // nothing about the stored row.
    EXPECT_EQ(database.raw_text("SELECT name FROM equipment_categories WHERE id = ?", other.id), QStringLiteral("Tüfek"));
    EXPECT_TRUE(audit().empty());
    EXPECT_EQ(work([&](db::Session& s) { return CategoryService(s, admin).get_count(); }), 2);
}

// ---- items ----

TEST_F(EquipmentServiceTest, ItemCreateNormalises) {
    // Fields left out of args show the defaults: a durum that is not set becomes "aktif".
    struct Case {
        NewEquipment args;
        QString barcode;
        std::optional<QString> seri_no;
        QString durum;
    };
    // Upper-casing turns both "ı" and "i" into a plain "I", so "ıi-2" is stored as "II-2". An
    // empty seri_no becomes no value, while one of spaces becomes an empty text, as with category
    // descriptions. A durum outside the known four, such as "bilinmez", is stored as it is.
    const std::vector<Case> cases{
        {{.barcode = QStringLiteral(" abc-1 "), .category_id = category.id}, QStringLiteral("ABC-1"), std::nullopt,
         QStringLiteral("aktif")},
        {{.barcode = QStringLiteral("ıi-2"), .category_id = category.id, .seri_no = QString()}, QStringLiteral("II-2"),
         std::nullopt, QStringLiteral("aktif")},
        {{.barcode = QStringLiteral("B-3"), .category_id = category.id, .seri_no = QStringLiteral(" X1 "),
          .durum = QStringLiteral("hurda")},
         QStringLiteral("B-3"), QStringLiteral("X1"), QStringLiteral("hurda")},
        {{.barcode = QStringLiteral("B-4"), .category_id = category.id, .seri_no = QStringLiteral("   "),
          .durum = QStringLiteral("bilinmez")},
         QStringLiteral("B-4"), QString(), QStringLiteral("bilinmez")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.barcode.toStdString());
        const auto created = work([&](db::Session& s) { return EquipmentService(s, admin).create(c.args); });
        const auto stored = work([&](db::Session& s) { return *s.get<Equipment>(created.id); });
        EXPECT_EQ(stored.barcode, c.barcode);
        EXPECT_EQ(stored.seri_no, c.seri_no);
        EXPECT_EQ(stored.durum, c.durum);
        EXPECT_EQ(db::json_dumps(*stored.dynamic_fields), "{}");
        EXPECT_FALSE(stored.assigned_personnel_id);
    }
    // The audit entry keeps the barcode as typed.
    const auto first = audit().front();
    // The whole text is compared, so the order of the keys counts too. Fields that were not given
    // appear as null, and durum shows its default.
    EXPECT_EQ(db::json_dumps(*first.new_value),
              R"({"barcode": " abc-1 ", "category_id": 1, "seri_no": null, "marka": null, "model": null, "durum": "aktif"})");
}

TEST_F(EquipmentServiceTest, ItemDuplicateBarcodeIsRefusedInItsStoredForm) {
    database.add_item(QStringLiteral("ABC-1"), category.id);
    // Each of these becomes "ABC-1" once trimmed and upper-cased. The last one shows that a line
    // feed is trimmed like a space.
    for (const QString& typed : {QStringLiteral("abc-1"), QStringLiteral("  ABC-1"), QStringLiteral("Abc-1\n")}) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(refusal_of([&](db::Session& s) {
                      EquipmentService(s, admin).create({.barcode = typed, .category_id = category.id});
                  }),
                  QStringLiteral("Bu barkod zaten kayıtlı: ") + typed);
    }
    EXPECT_EQ(count("equipment"), 1);
    EXPECT_TRUE(audit().empty());
    // Look-ups by barcode are exact.
    EXPECT_FALSE(work([&](db::Session& s) { return EquipmentService(s, admin).get_by_barcode(QStringLiteral("abc-1")); }));
    // get_by_barcode does not normalise its argument, so a caller has to pass the stored form.
    EXPECT_TRUE(work([&](db::Session& s) { return EquipmentService(s, admin).get_by_barcode(QStringLiteral("ABC-1")); }));
}

TEST_F(EquipmentServiceTest, ItemWithUnknownCategoryFailsInTheDatabaseBeforeAnyAuditEntry) {
    // No category has the id 77. The error is the database's own exception and not a refusal with
    // a message for the user.
    EXPECT_THROW(work([&](db::Session& s) { EquipmentService(s, admin).create({.barcode = QStringLiteral("X"), .category_id = 77}); }),
                 SQLite::Exception);
    EXPECT_EQ(count("equipment"), 0);
    EXPECT_TRUE(audit().empty());
}

TEST_F(EquipmentServiceTest, SearchAndFilters) {
    const auto rifles = database.add_category(QStringLiteral("Tüfek"));
    // "XAB-1" holds "ab" in its barcode and "Q-2" only in its brand "Abc", so a search for "ab"
    // finds both only if it looks at both columns.
    database.add_item(QStringLiteral("XAB-1"), category.id);
    database.add_item(QStringLiteral("Q-2"), rifles.id, QStringLiteral("arizali"), QStringLiteral("Abc"));
    database.add_item(QStringLiteral("Ş-3"), rifles.id, QStringLiteral("aktif"), QStringLiteral("Şimşek"));
    // Added directly to the database, so the small "b" is kept. It shows that the order goes by
    // character code: Q, X, b, Ş.
    database.add_item(QStringLiteral("b-4"), category.id);

    struct Case {
        const char* name;
        std::optional<QString> query;  // no value: get_all
        std::optional<std::int64_t> category_id;
        std::optional<QString> status;
        std::vector<QString> barcodes;
    };
    // A category id of 0 and an empty status count as no filter. In searches the four forms of the
    // letter i (i, ı, İ, I) are treated as one, so "şımşek" finds "Şimşek", but "ş" never matches
    // "s" and "SIMSEK" finds nothing.
    const std::vector<Case> cases{
        {"all, by character code", std::nullopt, std::nullopt, std::nullopt,
         {QStringLiteral("Q-2"), QStringLiteral("XAB-1"), QStringLiteral("b-4"), QStringLiteral("Ş-3")}},
        {"filters of 0 and empty apply none", std::nullopt, 0, QString(),
         {QStringLiteral("Q-2"), QStringLiteral("XAB-1"), QStringLiteral("b-4"), QStringLiteral("Ş-3")}},
        {"category", std::nullopt, rifles.id, std::nullopt, {QStringLiteral("Q-2"), QStringLiteral("Ş-3")}},
        {"status", std::nullopt, std::nullopt, QStringLiteral("arizali"), {QStringLiteral("Q-2")}},
        {"barcode or brand, A-Z folded", QStringLiteral("ab"), std::nullopt, std::nullopt,
         {QStringLiteral("Q-2"), QStringLiteral("XAB-1")}},
        {"search with category", QStringLiteral("ab"), category.id, std::nullopt, {QStringLiteral("XAB-1")}},
        {"Turkish letters fold", QStringLiteral("şimşek"), std::nullopt, std::nullopt, {QStringLiteral("Ş-3")}},
        {"Turkish capitals fold", QStringLiteral("ŞİMŞEK"), std::nullopt, std::nullopt, {QStringLiteral("Ş-3")}},
        {"dotless I meets dotted i", QStringLiteral("SIMSEK"), std::nullopt, std::nullopt, {}},  // ş is no s
        {"dotted and dotless alike", QStringLiteral("şımşek"), std::nullopt, std::nullopt, {QStringLiteral("Ş-3")}},
        {"percent matches everything", QStringLiteral("%"), std::nullopt, std::nullopt,
         {QStringLiteral("Q-2"), QStringLiteral("XAB-1"), QStringLiteral("b-4"), QStringLiteral("Ş-3")}},
        {"underscore matches one character", QStringLiteral("b_4"), std::nullopt, std::nullopt, {QStringLiteral("b-4")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = work([&](db::Session& s) {
            EquipmentService service(s, admin);
            // get_all and search take the same two filters, so one table of cases can drive both.
            return c.query ? service.search(*c.query, c.category_id, c.status) : service.get_all(c.category_id, c.status);
        });
        EXPECT_EQ(barcodes(found), c.barcodes);
    }
}

TEST_F(EquipmentServiceTest, ListRowsCarryCategoryNameAndAccessoryCount) {
    const auto rifles = database.add_category(QStringLiteral("Tüfek"));
    const auto a = database.add_item(QStringLiteral("A-1"), category.id);
    const auto b = database.add_item(QStringLiteral("B-1"), rifles.id, QStringLiteral("aktif"), QStringLiteral("Glock"));
    // Two accessories share a name and must still be counted one by one, which gives 3 and not 2.
    for (const char* name : {"Şarjör", "Kılıf", "Şarjör"}) database.add_accessory(b.id, QString::fromUtf8(name));

    const auto rows = work([&](db::Session& s) { return EquipmentService(s, admin).get_all_rows(); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].equipment.id, a.id);
    EXPECT_EQ(rows[0].category_name, QStringLiteral("Tabanca"));
    // An item without accessories still gets its row, with a count of 0.
    EXPECT_EQ(rows[0].accessory_count, 0);
    EXPECT_EQ(rows[1].category_name, QStringLiteral("Tüfek"));
    EXPECT_EQ(rows[1].accessory_count, 3);

    // "glo" occurs only in the brand "Glock", and the rows of a search must carry the same count
    // as the full list.
    const auto found = work([&](db::Session& s) { return EquipmentService(s, admin).search_rows(QStringLiteral("glo")); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].equipment.id, b.id);
    EXPECT_EQ(found[0].accessory_count, 3);
}

TEST_F(EquipmentServiceTest, ItemWithHistoryIsNotDeletedAndOneWithoutGoesWithItsAccessories) {
    const auto used = database.add_item(QStringLiteral("U-1"), category.id);
    const auto person = database.add_personnel(QStringLiteral("S1"));
    // The item went out and came back, so it is no longer with anyone. The history alone is what
    // blocks the removal.
    database.add_transaction(used.id, person.id, QStringLiteral("CIKIS"), clock.now(), admin.id);
    database.add_transaction(used.id, person.id, QStringLiteral("GIRIS"), clock.now(), admin.id);
    EXPECT_EQ(refusal_of([&](db::Session& s) { EquipmentService(s, admin).remove(used); }),
              QStringLiteral("Bu ekipman silinemez: İşlem geçmişi mevcut. Durumunu 'Hurda' veya 'Kayıp' olarak değiştirin."));
    EXPECT_TRUE(audit().empty());

    const auto fresh = database.add_item(QStringLiteral("F-1"), category.id);
    database.add_accessory(fresh.id, QStringLiteral("Dürbün"));
    // Both items get an accessory, so the single one left afterwards shows that only those of the
    // removed item went with it.
    database.add_accessory(used.id, QStringLiteral("Askı"));
    work([&](db::Session& s) { EquipmentService(s, admin).remove(fresh); });
    EXPECT_EQ(count("equipment"), 1);
    EXPECT_EQ(count("equipment_accessories"), 1);
    const auto entries = audit();
    // The accessory that goes along gets no audit entry of its own. The assertion also guards the
    // index below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, QStringLiteral("DELETE"));
    EXPECT_EQ(entries[0].details, QStringLiteral("Equipment deleted: F-1"));
}

TEST_F(EquipmentServiceTest, StatusChangeIsAuditedEvenWhenUnchangedAndCountsFollowTheTable) {
    // The four known statuses are present with 0 even when there are no items, so a caller can
    // look each of them up.
    EXPECT_EQ(work([&](db::Session& s) { return EquipmentService(s, admin).get_status_counts(); }),
              (QMap<QString, std::int64_t>{{"aktif", 0}, {"arizali", 0}, {"hurda", 0}, {"kayip", 0}}));

    auto item = database.add_item(QStringLiteral("S-1"), category.id);
    // "garip" is none of the four known statuses. It gets no key in the status counts but still
    // adds to the total.
    database.add_item(QStringLiteral("S-2"), category.id, QStringLiteral("garip"));
    work([&](db::Session& s) { EquipmentService(s, admin).change_status(item, QStringLiteral("aktif")); });
    EXPECT_EQ(audit().back().details, QStringLiteral("Status changed: aktif -> aktif"));
    // The same `item` object is used for both changes, and the entry must give "aktif" as the
    // status before this one.
    work([&](db::Session& s) { EquipmentService(s, admin).change_status(item, QStringLiteral("kayip")); });
    const auto entry = audit().back();
    EXPECT_EQ(db::json_dumps(*entry.old_value), R"({"durum": "aktif"})");
    EXPECT_EQ(db::json_dumps(*entry.new_value), R"({"durum": "kayip"})");
    EXPECT_EQ(entry.details, QStringLiteral("Status changed: aktif -> kayip"));

    work([&](db::Session& s) {
        EquipmentService service(s, admin);
        // S-1 has moved from "aktif" to "kayip", and S-2 with "garip" is under no key, so the map
        // adds up to 1 while get_count gives 2.
        EXPECT_EQ(service.get_status_counts(),
                  (QMap<QString, std::int64_t>{{"aktif", 0}, {"arizali", 0}, {"hurda", 0}, {"kayip", 1}}));
        EXPECT_EQ(service.get_count(), 2);  // the unknown status counts only here
        EXPECT_EQ(service.get_count(QStringLiteral("kayip")), 1);
    });
}

// ---- accessories ----

TEST_F(EquipmentServiceTest, AccessoriesAreListedByNameAndAddedTrimmed) {
    const auto item = database.add_item(QStringLiteral("A-1"), category.id);
    // Adds "Dürbün" before the two "Askı", so the order checked below comes from the listing and
    // not from the order of the calls.
    const auto rows = work([&](db::Session& s) {
        AccessoryService service(s, admin);
        service.add(item.id, QStringLiteral(" Dürbün "), QString(), QStringLiteral("not"));
        service.add(item.id, QStringLiteral("Askı"), QStringLiteral("  "));
        service.add(item.id, QStringLiteral("Askı"), QStringLiteral(" SN-1 "));
        return service.get_by_equipment(item.id);
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Askı"));
    // A serial number of spaces is trimmed to an empty text, while the empty one passed for
    // "Dürbün" is stored as no value.
    EXPECT_EQ(rows[0].serial_no, QString());
    EXPECT_EQ(rows[1].serial_no, QStringLiteral("SN-1"));
    EXPECT_EQ(rows[2].name, QStringLiteral("Dürbün"));
    EXPECT_FALSE(rows[2].serial_no);
    EXPECT_EQ(rows[2].notes, QStringLiteral("not"));
    // The first entry belongs to "Dürbün", the first one added. It keeps the spaces of the name
    // and the empty serial number, though the row holds neither, and it leaves out the notes.
    EXPECT_EQ(db::json_dumps(*audit().front().new_value),
              db::json_dumps(Json{{"equipment_id", item.id}, {"name", " Dürbün "}, {"serial_no", ""}}));
    // An unknown item gives an empty list, whereas adding an accessory to one fails in the
    // database.
    EXPECT_TRUE(work([&](db::Session& s) { return AccessoryService(s, admin).get_by_equipment(999); }).empty());

    EXPECT_THROW(work([&](db::Session& s) { AccessoryService(s, admin).add(999, QStringLiteral("Kayış")); }),
                 SQLite::Exception);

    // rows[2] was read in an earlier work call and can still be passed to remove in a new one.
    work([&](db::Session& s) { AccessoryService(s, admin).remove(rows[2]); });
    // Three were added and one removed; the failed add for item 999 left no row behind.
    EXPECT_EQ(count("equipment_accessories"), 2);
    EXPECT_EQ(audit().back().details, QStringLiteral("Accessory deleted: Dürbün"));
}

}  // namespace
}  // namespace varnolek::services::testing
