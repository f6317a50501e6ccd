// The exact forms in which values lie in the file, read back raw.
#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/log_capture.h"
#include "varnolek/db/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

namespace varnolek::db {
namespace {

using namespace models;
using testing::DatabaseTest;
using utils::LocalDateTime;

// A value with the one text that stands for it. The test goes both ways, so `text` has to be the
// exact output and not just some JSON that parses to the same value. ordered_json keeps members in
// the order of insertion, which the comparison of {"z": ..., "a": ...} relies on.
struct JsonCase {
    nlohmann::ordered_json value;
    const char* text;
};
// gtest finds this overload by argument-dependent lookup when it prints a parameter; without it a
// failed case would show as a dump of the struct's bytes.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.text; }

class JsonText : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonText, IsPythonsDefaultDumpsForm) {
    EXPECT_EQ(json_dumps(GetParam().value), GetParam().text);
    EXPECT_TRUE(json_equal(json_loads(GetParam().text), GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    Values, JsonText,
    ::testing::Values(
        JsonCase{{{"name", "Tüfek"}}, R"({"name": "T\u00fcfek"})"},
        JsonCase{{{"z", 1}, {"a", {true, false, nullptr}}}, R"({"z": 1, "a": [true, false, null]})"},
        JsonCase{nlohmann::ordered_json::object(), "{}"},
        JsonCase{nlohmann::ordered_json::array(), "[]"},
        JsonCase{"İĞŞçöü ıı", R"("\u0130\u011e\u015e\u00e7\u00f6\u00fc \u0131\u0131")"},
        JsonCase{"q\"b\\n\nr\rt\tb\bf\f\x01\x7f", R"("q\"b\\n\nr\rt\tb\bf\f\u0001\u007f")"},
        JsonCase{"\xF0\x9F\x94\xAB", R"("\ud83d\udd2b")"},
        JsonCase{{{"x", 1.5}, {"y", -3}, {"w", 2.0}}, R"({"x": 1.5, "y": -3, "w": 2.0})"},
        JsonCase{{1e15, 1234567890123456.8, 1e16, 0.0001, 1e-05, -0.0, 0.1}, "[1000000000000000.0, 1234567890123456.8, 1e+16, 0.0001, 1e-05, -0.0, 0.1]"},
        JsonCase{nullptr, "null"}));

// Python writes the non-finite numbers as bare words; they must read back, and only outside strings.
TEST(JsonNonFinite, NumbersReadBackAsWritten) {
    // The third member has the bare words as key and as value, with a backslash and a quote in
    // between. In JSON these two become \\\", so a reader that skips strings has to pair the
    // escapes correctly; if it took that quote for the end of the string, it would treat the last
    // NaN as a number.
    const std::string text = json_dumps(nlohmann::ordered_json{{"a", std::nan("")},
                                                                {"b", {HUGE_VAL, -HUGE_VAL}},
                                                                {"NaN", "NaN Infinity \\\" NaN"}});
    EXPECT_EQ(text, R"({"a": NaN, "b": [Infinity, -Infinity], "NaN": "NaN Infinity \\\" NaN"})");
    const auto back = json_loads(text);
    // NaN is unequal to itself, so EXPECT_EQ could not pass here.
    EXPECT_TRUE(std::isnan(back["a"].get<double>()));
    EXPECT_EQ(back["b"][0].get<double>(), HUGE_VAL);
    EXPECT_EQ(back["b"][1].get<double>(), -HUGE_VAL);
    EXPECT_EQ(back["NaN"], "NaN Infinity \\\" NaN");
    // Accepting the bare words must not loosen the rest of the grammar: a word that merely begins
    // with NaN and a member without a value both remain parse errors.
    EXPECT_THROW(json_loads("{\"a\": NaNa}"), nlohmann::ordered_json::parse_error);
    EXPECT_THROW(json_loads("{\"a\": }"), nlohmann::ordered_json::parse_error);
}

TEST(JsonEquality, IgnoresMemberOrder) {
    // ordered_json's own == compares the members in sequence and would call these two different,
    // hence a comparison of its own.
    EXPECT_TRUE(json_equal(nlohmann::ordered_json{{"a", 1}, {"b", 2}}, nlohmann::ordered_json{{"b", 2}, {"a", 1}}));
    EXPECT_FALSE(json_equal(nlohmann::ordered_json{{"a", 1}}, nlohmann::ordered_json{{"a", 2}}));
}

class StoredFormsTest : public DatabaseTest {};

TEST_F(StoredFormsTest, TimesBooleansAndJsonReadBackRaw) {
    // A time with a zero fraction, because that is where a formatter might drop it: the first
    // transaction must still end in ".000000".
    testing::FixedClock clock(LocalDateTime(2026, 5, 17, 14, 3, 9, 0));
    const auto admin = database.add_user(QStringLiteral("admin"));
    const auto category = database.add_category(QStringLiteral("Tüfek"), nlohmann::ordered_json{{"name", "Tüfek"}});
    const auto item = database.add_item(QStringLiteral("B1"), category.id);
    Transaction t;
    t.equipment_id = item.id;
    t.type = QString::fromLatin1(TransactionType::GIRIS);
    t.operator_user_id = admin.id;
    database.add(t);  // no time given: the local time of the insert, fraction written out
    // The second row carries its own time, which differs from the clock's, and has no person. In
    // the fresh database the two inserts get the ids 1 and 2, by which the queries below tell them
    // apart.
    database.add_transaction(item.id, std::nullopt, QString::fromLatin1(TransactionType::CIKIS),
                             LocalDateTime(2026, 5, 17, 15, 0, 0, 123456), admin.id);

    EXPECT_EQ(database.raw_text("SELECT timestamp FROM transactions WHERE id = 1"),
              QStringLiteral("2026-05-17 14:03:09.000000"));
    EXPECT_EQ(database.raw_text("SELECT timestamp FROM transactions WHERE id = 2"),
              QStringLiteral("2026-05-17 15:00:00.123456"));
    EXPECT_EQ(database.raw_text("SELECT personnel_id FROM transactions WHERE id = 2"), std::nullopt);

    const auto created = database.raw_text("SELECT created_at FROM users");
    ASSERT_TRUE(created);
    // Nineteen characters are "2026-05-17 14:03:09" without a fraction; a transaction's time with
    // its six digits has twenty-six.
    EXPECT_EQ(created->size(), 19);
    EXPECT_EQ(database.raw_text("SELECT updated_at FROM users"), created);
    // typeof is joined to the value so that one text proves both: a flag stored as text would give
    // "text1" or "texttrue" instead.
    EXPECT_EQ(database.raw_text("SELECT typeof(is_active) || is_active FROM users"), QStringLiteral("integer1"));

    EXPECT_EQ(database.raw_text("SELECT dynamic_schema FROM equipment_categories"),
              QStringLiteral(R"({"name": "T\u00fcfek"})"));
    // An item added without fields holds an empty object, which is a value, and not the text null.
    EXPECT_EQ(database.raw_text("SELECT dynamic_fields FROM equipment"), QStringLiteral("{}"));
}

TEST_F(StoredFormsTest, NoValueInAJsonColumnIsTheTextNull) {
    const auto admin = database.add_user(QStringLiteral("admin"));
    AuditLog entry;
    entry.user_id = admin.id;
    entry.action = QString::fromLatin1(AuditAction::UPDATE);
    // Only the new value is set; old_value keeps its empty optional, so one row shows both cases.
    entry.new_value = nlohmann::ordered_json{{"durum", "hurda"}};
    database.add(entry);
    EXPECT_EQ(database.raw_text("SELECT old_value FROM audit_log"), QStringLiteral("null"));
    EXPECT_EQ(database.raw_text("SELECT new_value FROM audit_log"), QStringLiteral(R"({"durum": "hurda"})"));
    // Plain columns without a value yield no text at all, while the JSON column of the same row
    // yields the four letters null. A query for missing values therefore has to treat the two
    // kinds of column differently.
    EXPECT_EQ(database.raw_text("SELECT ip_address FROM audit_log"), std::nullopt);
    EXPECT_EQ(database.raw_text("SELECT table_name FROM audit_log"), std::nullopt);

    // An explicit JSON null is no value too, and an update to no value writes the text null.
    auto category = database.add_category(QStringLiteral("Boş"), nlohmann::ordered_json(nullptr));
    EXPECT_EQ(database.raw_text("SELECT dynamic_schema FROM equipment_categories"), QStringLiteral("null"));
    const auto read = database.session().get_session([&](Session& s) { return s.get<EquipmentCategory>(category.id); });
    // The way back: the text null in the column becomes an empty optional and not an optional that
    // holds a JSON null.
    EXPECT_FALSE(read->dynamic_schema);
    auto item_category = database.add_category(QStringLiteral("Dolu"));
    item_category.dynamic_schema.reset();
    // update returning true means that something was written, so the schema was not already
    // without a value before the reset.
    database.session().get_session([&](Session& s) { EXPECT_TRUE(s.update(item_category)); });
    // Two categories exist by now, so the row has to be picked by its id.
    EXPECT_EQ(database.raw_text("SELECT dynamic_schema FROM equipment_categories WHERE id = ?", item_category.id),
              QStringLiteral("null"));

    const auto stored = database.session().get_session([](Session& s) { return s.first<AuditLog>(); });
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->old_value);
    // The extra parentheses are for the preprocessor, which does not respect braces and would
    // split the macro's arguments at the comma inside them.
    EXPECT_EQ(stored->new_value, (nlohmann::ordered_json{{"durum", "hurda"}}));
}

TEST_F(StoredFormsTest, TurkishJsonMapReadsBackEqual) {
    const nlohmann::ordered_json fields{{"kalibre", "9×19 mm"}, {"açıklama", "Şarjörlü, ığdır"}, {"adet", 2}};
    Personnel p;
    p.sicil_no = QStringLiteral("S");
    p.ad = QStringLiteral("Ayşe");
    p.soyad = QStringLiteral("Öztürk");
    p.dynamic_fields = fields;
    database.add(p);
    const auto text = database.raw_text("SELECT dynamic_fields FROM personnel");
    ASSERT_TRUE(text);
    EXPECT_TRUE(std::all_of(text->begin(), text->end(), [](QChar c) { return c.unicode() < 0x80; }));
    const auto back = database.session().get_session([](Session& s) { return s.first<Personnel>(); });
    // This uses ordered_json's own ==, so the order of the members has to survive the round trip
    // as well as their values.
    EXPECT_EQ(back->dynamic_fields, fields);
    EXPECT_EQ(back->ad, QStringLiteral("Ayşe"));
}

// "ş" and "ö" as a letter followed by a combining mark, the form some keyboards and copied texts bring.
TEST_F(StoredFormsTest, TextsAreStoredComposedButAPhotoPathNamesItsFileAsGiven) {
    const QString decomposed_name = QStringLiteral("Ays\u0327e");
    // The path mixes both forms on purpose: a composed "ğ" in the folder and "s" plus U+0327 in
    // the file name. It must come back unit for unit, since a file system that compares names
    // exactly would not find the file under the composed name.
    const QString photo = QStringLiteral("/fotoğraflar/Ays\u0327e.png");
    Personnel p;
    p.sicil_no = QStringLiteral("S1");
    p.ad = decomposed_name;
    p.soyad = QStringLiteral("O\u0308ztu\u0308rk");
    p.photo_path = photo;
    p.dynamic_fields = nlohmann::ordered_json{{QStringLiteral("ac\u0327\u0131klama").toStdString(), QStringLiteral("s\u0327arjo\u0308r").toStdString()}};
    database.add(p);
    EXPECT_EQ(database.raw_text("SELECT ad || ' ' || soyad FROM personnel"), QStringLiteral("Ayşe Öztürk"));
    EXPECT_EQ(database.raw_text("SELECT photo_path FROM personnel"), photo);
    EXPECT_EQ(database.raw_text("SELECT dynamic_fields FROM personnel"),
              QStringLiteral(R"({"a\u00e7\u0131klama": "\u015farj\u00f6r"})"));

    // The same text in the other form is no change: nothing is written.
    database.session().get_session([&](Session& s) {
        // A copy of the stored record, so that assigning the decomposed text is the sole
        // difference update gets to see.
        auto stored = *s.first<Personnel>();
        stored.ad = decomposed_name;
        EXPECT_FALSE(s.update(stored));
        // update also changes the record handed to it: the text assigned in decomposed form two
        // lines above is composed afterwards, whether or not a row was written.
        EXPECT_EQ(stored.ad, QStringLiteral("Ayşe"));
    });
}

// SQLite does not enforce the length in a declared column type, so a text that is too long is
// neither cut nor refused by the database; a limit would have to be checked before the insert.
TEST_F(StoredFormsTest, DeclaredLengthsAreNotEnforced) {
    const QString long_barcode(250, QLatin1Char('B'));
    const auto category = database.add_category(QStringLiteral("K"));
    const auto item = database.add_item(long_barcode, category.id);
    const auto back = database.session().get_session([&](Session& s) { return s.get<Equipment>(item.id); });
    EXPECT_EQ(back->barcode, long_barcode);
}

// ---- stored JSON that cannot be read ----

// One JSON column: the row to damage, how its record is read back, and a change to another
// column of the same row.
struct JsonColumn {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores. The
    // same goes for the name in DamagedText.
    const char* name;
    const char* table;
    const char* column;
};
void PrintTo(const JsonColumn& c, std::ostream* os) { *os << c.name; }

struct DamagedText {
    const char* name;
    const char* text;
};
void PrintTo(const DamagedText& c, std::ostream* os) { *os << c.name; }

// What the record read back shows of the damaged column.
struct ReadBack {
    // Empty both for a stored null and for a text that could not be read; the list of column names
    // beside it tells the two apart.
    std::optional<nlohmann::ordered_json> value;
    QStringList unreadable;
};

// Runs once for each pair of a column and a damaged text, 5 × 5 = 25 tests. It takes
// WithParamInterface and not TestWithParam because DatabaseTest is already a gtest fixture, and a
// second Test base would clash with it.
class UnreadableJson : public DatabaseTest,
                       public ::testing::WithParamInterface<std::tuple<JsonColumn, DamagedText>> {
protected:
    // Leaves one row in every table that has a JSON column. The rest of the fixture counts on
    // that: the updates carry no WHERE, first() is dereferenced unchecked, and the expected
    // warning names id 1.
    void SetUp() override {
        const auto admin = database.add_user(QStringLiteral("admin"));
        const auto category = database.add_category(QStringLiteral("Tabanca"));
        database.add_item(QStringLiteral("B-1"), category.id);
        database.add_personnel(QStringLiteral("S-1"));
        AuditLog entry;
        entry.user_id = admin.id;
        entry.action = QString::fromLatin1(AuditAction::UPDATE);
        entry.old_value = nlohmann::ordered_json{{"durum", "aktif"}};
        entry.new_value = nlohmann::ordered_json{{"durum", "hurda"}};
        database.add(entry);
    }
    // Reads the one row of the table as its record; `change` edits another column before an update.
    ReadBack read(const QString& table, const std::function<void(Session&)>& change = {}) {
        // The return type is spelled out because a lambda cannot deduce one from braced returns.
        return database.session().get_session([&](Session& s) -> ReadBack {
            if (change) change(s);
            if (table == "equipment_categories") {
                auto row = *s.first<EquipmentCategory>();
                return {row.dynamic_schema, row.unreadable_columns};
            }
            if (table == "equipment") {
                auto row = *s.first<Equipment>();
                return {row.dynamic_fields, row.unreadable_columns};
            }
            if (table == "personnel") {
                auto row = *s.first<Personnel>();
                return {row.dynamic_fields, row.unreadable_columns};
            }
            auto row = *s.first<AuditLog>();
            // Both audit columns lie in the same row and the table's name does not say which is
            // meant, so the test's parameter decides.
            return {QString::fromStdString(std::get<0>(GetParam()).column) == "old_value" ? row.old_value : row.new_value,
                    row.unreadable_columns};
        });
    }
    // Changes a plain column of the row through the record read back, so that the damaged column
    // is part of what is written.
    static void change_other_column(Session& s, const QString& table) {
        // Each branch expects update to return true. That proves the row was really written;
        // without a write, finding the damaged text unchanged afterwards would show nothing.
        if (table == "equipment_categories") {
            auto row = *s.first<EquipmentCategory>();
            row.name = QStringLiteral("Yeni Ad");
            EXPECT_TRUE(s.update(row));
        } else if (table == "equipment") {
            auto row = *s.first<Equipment>();
            row.durum = QStringLiteral("hurda");
            EXPECT_TRUE(s.update(row));
        } else if (table == "personnel") {
            auto row = *s.first<Personnel>();
            row.ad = QStringLiteral("Veli");
            EXPECT_TRUE(s.update(row));
        } else {
            auto row = *s.first<AuditLog>();
            row.details = QStringLiteral("not");
            EXPECT_TRUE(s.update(row));
        }
    }
};

TEST_P(UnreadableJson, ReadsAsNoValueWithOneWarningAndStaysStoredUntilSet) {
    const auto& [column, damaged] = GetParam();
    const QString table = QString::fromLatin1(column.table);
    database.session().get_session([&](Session& s) {
        // Plain SQL puts the text into the column without passing through the record's JSON
        // writer. Table and column names cannot be bound as parameters and are therefore pasted
        // in; the text itself is bound.
        SQLite::Statement q(s.db(), QStringLiteral("UPDATE %1 SET %2 = ?").arg(table, QLatin1String(column.column)).toStdString());
        bind_all(q, std::string(damaged.text));
        q.exec();
    });
    // Queries anew at each call, so it shows the column as it is at that moment.
    const auto raw = [&] {
        return database.raw_text(QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(column.column), table).toUtf8().constData());
    };

    // Starts after the damage is done, so the single warning expected below belongs to the read
    // alone.
    testing::LogCapture logs;
    const ReadBack back = read(table);
    EXPECT_FALSE(back.value);
    EXPECT_EQ(back.unreadable, QStringList({QString::fromLatin1(column.column)}));
    const QStringList warnings = logs.messages(utils::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(" / ").toStdString();
    EXPECT_EQ(warnings.front(), QStringLiteral("Stored JSON could not be read (table %1, id 1, column %2); read as no value")
                                    .arg(table, QLatin1String(column.column)));

    // Writing the record back for another change leaves the damaged text as it is stored.
    read(table, [&](Session& s) { change_other_column(s, table); });
    EXPECT_EQ(raw(), QString::fromUtf8(damaged.text));

    // Only a value set on purpose replaces it.
    database.session().get_session([&](Session& s) {
        SQLite::Statement q(s.db(), QStringLiteral("UPDATE %1 SET %2 = '{}'").arg(table, QLatin1String(column.column)).toStdString());
        q.exec();
    });
    // Drops what the earlier reads of the damaged text logged, so the last check counts only the
    // read of the replaced value.
    logs.clear();
    EXPECT_EQ(read(table).value, nlohmann::ordered_json::object());
    EXPECT_TRUE(logs.messages(utils::LogLevel::Warning).isEmpty());
}

// The first two texts break off, one with its array and outer object still open, the other inside
// a string. The other three are valid JSON but no object, and count as unreadable just the same.
INSTANTIATE_TEST_SUITE_P(
    EveryJsonColumn, UnreadableJson,
    ::testing::Combine(::testing::Values(JsonColumn{"CategoryFieldList", "equipment_categories", "dynamic_schema"},
                                         JsonColumn{"ItemValues", "equipment", "dynamic_fields"},
                                         JsonColumn{"PersonValues", "personnel", "dynamic_fields"},
                                         JsonColumn{"AuditOldValue", "audit_log", "old_value"},
                                         JsonColumn{"AuditNewValue", "audit_log", "new_value"}),
                       ::testing::Values(DamagedText{"NotJson", R"({"fields": [{"key": "a"})"},
                                         DamagedText{"Truncated", "{\"gizli\": \"deg"},
                                         DamagedText{"AnArray", R"([{"key": "a"}])"},
                                         DamagedText{"AText", R"("metin")"},
                                         DamagedText{"ANumber", "5"})),
    [](const auto& info) {
        // Gives names such as AuditOldValue_ANumber. The first part is made a std::string because
        // two character pointers cannot be added.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace varnolek::db
