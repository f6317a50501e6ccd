// Identifiers that look the same are the same: a category name, a service number, a user name or a
// barcode that differs from a stored one only in letter case (the Turkish "ı" and "İ" too), in its
// Unicode form or in invisible characters is refused; records stored before the rule keep theirs.
#include "tests/services/service_fixture.h"
#include "varnolek/services/account_service.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/utils/identifiers.h"

namespace varnolek::services::testing {
namespace {

// The kind picks the service to call, the refusal to expect and the table to count, so a new
// enumerator needs a case in create, taken and table.
enum class Kind { Category, ServiceNumber, UserName, Barcode };

// typed goes to the service unchanged. refused sets both expectations: true means the refusal
// sentence and an unchanged row count, false means no refusal and one more row.
struct Twin {
    const char* name;
    Kind kind;
    QString typed;
    bool refused;
};
void PrintTo(const Twin& c, std::ostream* os) { *os << c.name; }

class IdentifierTwinTest : public ServiceTest, public ::testing::WithParamInterface<Twin> {
protected:
    void SetUp() override {
        // Must come first: the base SetUp supplies category, whose id the item below is filed
        // under.
        ServiceTest::SetUp();  // "admin", the category "Tabanca"
        database.add_category(QStringLiteral("Tüfek"));
        database.add_category(QStringLiteral("Şarjör"));
        database.add_personnel(QStringLiteral("KIRIM1"));
        database.add_personnel(QStringLiteral("AŞ100"));
        database.add_user(QStringLiteral("şule"));
        database.add_item(QStringLiteral("TAB-001"), category.id);
    }

    // Creates the record as its screen does; the refusal, or an empty text.
    QString create(Kind kind, const QString& typed) {
        return refusal_of([&](db::Session& s) {
            switch (kind) {
            case Kind::Category:
                CategoryService(s, admin).create(typed);
                break;
            case Kind::ServiceNumber:
                PersonnelService(s, admin).create({.sicil_no = typed, .ad = QStringLiteral("Ad"), .soyad = QStringLiteral("Soyad")});
                break;
            // The braces give user a scope of its own; without them the jump to the Barcode case
            // would cross its initialisation, which C++ does not allow.
            case Kind::UserName: {
                User user;
                user.username = typed;
                user.full_name = QStringLiteral("Yeni Hesap");
                user.role = QString::fromLatin1(UserRole::OPERATOR);
                AccountService(s).add_user(user, QStringLiteral("Gizli-123"));
                break;
            }
            case Kind::Barcode:
                EquipmentService(s, admin).create({.barcode = typed, .category_id = category.id});
                break;
            }
        });
    }

    // The sentence repeats the text as typed, not the stored twin: for tab-001 it ends in tab-001
    // although TAB-001 is stored. The user name differs, as it is quoted in the form
    // utils::identifier gives it.
    static QString taken(Kind kind, const QString& typed) {
        switch (kind) {
        case Kind::Category:
            return QStringLiteral("Bu kategori adı zaten mevcut: ") + typed;
        case Kind::ServiceNumber:
            return QStringLiteral("Bu sicil numarası zaten kayıtlı: ") + typed;
        case Kind::UserName:
            return QLatin1Char('\'') + utils::identifier(typed) + QStringLiteral("' kullanıcı adı zaten kullanılıyor.");
        case Kind::Barcode:
            return QStringLiteral("Bu barkod zaten kayıtlı: ") + typed;
        }
        return {};
    }

    // The name is handed to count, so it must match the table the service for that kind writes to;
    // with a wrong one the accepted cases would miss their extra row.
    static const char* table(Kind kind) {
        switch (kind) {
        case Kind::Category:
            return "equipment_categories";
        case Kind::ServiceNumber:
            return "personnel";
        case Kind::UserName:
            return "users";
        case Kind::Barcode:
            return "equipment";
        }
        return "";
    }
};

TEST_P(IdentifierTwinTest, ATwinOfAStoredIdentifierIsRefusedAndAnythingElseIsStored) {
    const Twin& c = GetParam();
    // Counted before the attempt, as SetUp and the base fixture have already put rows in the
    // table.
    const std::int64_t before = count(table(c.kind));
    const QString refusal = create(c.kind, c.typed);
    // For the category tüfek the sentence ending in tüfek is expected and the count stays; for
    // Tufek, without the dots, the refusal is empty and the count rises by one.
    EXPECT_EQ(refusal, c.refused ? taken(c.kind, c.typed) : QString());
    // Without the count, a service that refused and stored the row nonetheless would pass.
    EXPECT_EQ(count(table(c.kind)), before + (c.refused ? 0 : 1));
}

// "ş", "ü" and "ö" written as a letter and a combining mark; U+200B, U+200D zero-width space and
// joiner, U+200E/U+200F direction marks, U+202A/U+202C a direction embedding.
INSTANTIATE_TEST_SUITE_P(
    Twins, IdentifierTwinTest,
    ::testing::Values(
        Twin{"CategoryInSmallLetters", Kind::Category, QStringLiteral("tüfek"), true},
        Twin{"CategoryInCapitals", Kind::Category, QStringLiteral("TÜFEK"), true},
        Twin{"CategoryDecomposed", Kind::Category, QStringLiteral("Tu\u0308fek"), true},
        Twin{"CategoryDecomposedSh", Kind::Category, QStringLiteral("S\u0327arjo\u0308r"), true},
        Twin{"CategoryWithZeroWidthSpace", Kind::Category, QStringLiteral("Tüf\u200Bek"), true},
        Twin{"CategoryWithMarkAndBlanks", Kind::Category, QStringLiteral(" Tüfek\u200F "), true},
        Twin{"CategoryOtherLetters", Kind::Category, QStringLiteral("Tufek"), false},
        Twin{"CategoryLonger", Kind::Category, QStringLiteral("Tüfekler"), false},
        Twin{"ServiceNumberDottedCapitalI", Kind::ServiceNumber, QStringLiteral("KİRİM1"), true},
        Twin{"ServiceNumberDotlessSmallI", Kind::ServiceNumber, QStringLiteral("kırım1"), true},
        Twin{"ServiceNumberWithJoiner", Kind::ServiceNumber, QStringLiteral("KI\u200DRIM1"), true},
        Twin{"ServiceNumberDecomposed", Kind::ServiceNumber, QStringLiteral("AS\u0327100"), true},
        Twin{"ServiceNumberSmall", Kind::ServiceNumber, QStringLiteral("aş100"), true},
        Twin{"ServiceNumberOtherLetter", Kind::ServiceNumber, QStringLiteral("AS100"), false},
        Twin{"UserNameCapitalised", Kind::UserName, QStringLiteral("Admin"), true},
        Twin{"UserNameDotlessI", Kind::UserName, QStringLiteral("admın"), true},
        Twin{"UserNameDottedCapitalI", Kind::UserName, QStringLiteral("ADMİN"), true},
        Twin{"UserNameWithEmbedding", Kind::UserName, QStringLiteral("\u202Aadmin\u202C"), true},
        Twin{"UserNameDecomposed", Kind::UserName, QStringLiteral("s\u0327ule"), true},
        Twin{"UserNameCapitalSh", Kind::UserName, QStringLiteral("ŞULE"), true},
        Twin{"UserNameOther", Kind::UserName, QStringLiteral("admin2"), false},
        Twin{"UserNameWithoutCedilla", Kind::UserName, QStringLiteral("sule"), false},
        Twin{"BarcodeSmall", Kind::Barcode, QStringLiteral("tab-001"), true},
        Twin{"BarcodeWithZeroWidthSpace", Kind::Barcode, QStringLiteral("TAB\u200B-001"), true},
        Twin{"BarcodeWithMark", Kind::Barcode, QStringLiteral("\u200ETAB-001"), true},
        Twin{"BarcodeOther", Kind::Barcode, QStringLiteral("TAB-002"), false}),
    [](const ::testing::TestParamInfo<Twin>& info) { return std::string(info.param.name); });

// Does without the records that IdentifierTwinTest stores, so the tests here can rely on their own
// rows in personnel and equipment.
class IdentifierFormTest : public ServiceTest {};

TEST_F(IdentifierFormTest, IdentifiersAreStoredWithoutInvisibleCharactersAndComposed) {
    // Gives the first value the query finds; (none) stands in when there is no value, so a missing
    // row fails as a readable mismatch.
    const auto stored = [&](const char* sql) { return database.raw_text(sql).value_or(QStringLiteral("(none)")); };
    work([&](db::Session& s) {
        // U+200B goes, a with U+0308 becomes the single letter ä and the end blank is trimmed,
        // leaving Yedek Nämlu. The category keeps its letter case, while the service number and
        // the barcode below come out in capitals, as S300 and TAB-9.
        CategoryService(s, admin).create(QStringLiteral("\u200BYedek Na\u0308mlu "));
        PersonnelService(s, admin).create({.sicil_no = QStringLiteral("s3\u200F00"), .ad = QStringLiteral("A"), .soyad = QStringLiteral("B")});
        User user;
        user.username = QStringLiteral("yeni\u200Bhesap");
        user.full_name = QStringLiteral("Yeni Hesap");
        user.role = QString::fromLatin1(UserRole::READER);
        AccountService(s).add_user(user, QStringLiteral("Gizli-123"));
        EquipmentService(s, admin).create({.barcode = QStringLiteral(" tab\u2060-9 "), .category_id = category.id});
    });
    // Newest first, because Tabanca is already in this table. The personnel and equipment queries
    // need no order as long as this test's row is the one stored in each.
    EXPECT_EQ(stored("SELECT name FROM equipment_categories ORDER BY id DESC"), QStringLiteral("Yedek Nämlu"));
    EXPECT_EQ(stored("SELECT sicil_no FROM personnel"), QStringLiteral("S300"));
    EXPECT_EQ(stored("SELECT username FROM users ORDER BY id DESC"), QStringLiteral("yenihesap"));
    EXPECT_EQ(stored("SELECT barcode FROM equipment"), QStringLiteral("TAB-9"));
}

TEST_F(IdentifierFormTest, AChangeToATwinIsRefusedWhileTwinsStoredBeforeTheRuleKeepTheirNames) {
    // Twins from before the rule, written straight into the tables.
    database.add_category(QStringLiteral("Tüfek"));
    // The service would refuse this name next to Tüfek, so the builder writes it.
    const auto lower = database.add_category(QStringLiteral("tüfek"));
    database.add_personnel(QStringLiteral("S100"));
    const auto veli = database.add_personnel(QStringLiteral("S200"));
    const auto first = database.add_item(QStringLiteral("TAB-001"), category.id);
    const auto legacy = database.add_item(QStringLiteral("KAŞ 1/2"), category.id);

    // Saved again with its own name, a legacy twin keeps it; another change to it goes through.
    EXPECT_EQ(refusal_of([&](db::Session& s) {
                  auto c = *s.get<EquipmentCategory>(lower.id);
                  // The name is passed along unchanged. The twin check has to let a record's own
                  // name through: otherwise Tüfek would block this save, and the new description
                  // with it.
                  CategoryService(s, admin).update(c, FieldValues().set("name", QStringLiteral("tüfek")).set("description", QStringLiteral("eski")));
              }),
              QString());
    // An empty refusal does not show that the other field was written, so the column is read too.
    EXPECT_EQ(database.raw_text("SELECT description FROM equipment_categories WHERE id = ?", lower.id), QStringLiteral("eski"));
    // So does an item whose stored barcode could not be printed, as long as the barcode is kept.
    EXPECT_EQ(refusal_of([&](db::Session& s) {
                  auto e = *s.get<Equipment>(legacy.id);
                  // Applying the printable rule to a barcode that has not changed would block
                  // moving the item to Raf 2.
                  EquipmentService(s, admin).update(e, FieldValues().set("barcode", QStringLiteral("KAŞ 1/2")).set("konum", QStringLiteral("Raf 2")));
              }),
              QString());
    EXPECT_EQ(database.raw_text("SELECT konum FROM equipment WHERE id = ?", legacy.id), QStringLiteral("Raf 2"));

    struct Change {
        const char* name;
        // The lambdas capture the test's records by reference and are run below while those are
        // still alive.
        std::function<void(db::Session&)> change;
        QString refusal;
    };
    // The changes run one after another on the same database, so each must leave it untouched for
    // the next to start from the state set up above.
    const std::vector<Change> changes{
        {"category to another's name in capitals",
         [&](db::Session& s) {
             auto c = *s.get<EquipmentCategory>(category.id);
             CategoryService(s, admin).update(c, FieldValues().set("name", QStringLiteral("TÜFEK")));
         },
         QStringLiteral("Bu kategori adı zaten mevcut: TÜFEK")},
        {"service number to another's with a mark",
         [&](db::Session& s) {
             auto p = *s.get<Personnel>(veli.id);
             PersonnelService(s, admin).update(p, FieldValues().set("sicil_no", QStringLiteral("s100\u200E")));
         },
         QStringLiteral("Bu sicil numarası zaten kayıtlı: s100\u200E")},
        {"barcode to another's in small letters",
         [&](db::Session& s) {
             auto e = *s.get<Equipment>(legacy.id);
             EquipmentService(s, admin).update(e, FieldValues().set("barcode", QStringLiteral("tab-001")));
         },
         QStringLiteral("Bu barkod zaten kayıtlı: tab-001")},
        {"barcode to one that cannot be printed",
         [&](db::Session& s) {
             auto e = *s.get<Equipment>(first.id);
             // No twin is stored for KAŞ-2; it is refused for its letter, which the sentence
             // names.
             EquipmentService(s, admin).update(e, FieldValues().set("barcode", QStringLiteral("KAŞ-2")));
         },
         QStringLiteral("Barkod yalnızca İngilizce harf, rakam ve basılabilir işaretler içerebilir; \"Ş\" kullanılamaz.")},
    };
    // Taken after the two accepted saves, so entries they wrote do not count against the refusals.
    const auto entries_before = audit().size();
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of(c.change), c.refusal);
    }
    EXPECT_EQ(audit().size(), entries_before);
    EXPECT_EQ(database.raw_text("SELECT name FROM equipment_categories WHERE id = ?", category.id), QStringLiteral("Tabanca"));
    EXPECT_EQ(database.raw_text("SELECT sicil_no FROM personnel WHERE id = ?", veli.id), QStringLiteral("S200"));
    EXPECT_EQ(database.raw_text("SELECT barcode FROM equipment WHERE id = ?", first.id), QStringLiteral("TAB-001"));

    // A new barcode given through a change is stored as a new one is: trimmed and upper-cased.
    work([&](db::Session& s) {
        auto e = *s.get<Equipment>(legacy.id);
        // The blanks go and kas becomes KAS; the slash is allowed, and with S in place of Ş
        // nothing is left to refuse.
        EquipmentService(s, admin).update(e, FieldValues().set("barcode", QStringLiteral(" kas-1/2 ")));
    });
    EXPECT_EQ(database.raw_text("SELECT barcode FROM equipment WHERE id = ?", legacy.id), QStringLiteral("KAS-1/2"));
}

}  // namespace
}  // namespace varnolek::services::testing
