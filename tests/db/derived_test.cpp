// The derived values and text forms of the records; none of them needs the database.
#include "tests/support/fixed_clock.h"
#include "varnolek/db/models/models.h"

#include <gtest/gtest.h>

namespace varnolek::db::models {
namespace {

using utils::LocalDateTime;

// Pairs one stored role text with the answers expected from is_admin(), is_operator() and
// can_write(). Of the six cases only "admin" and "operator" may write, and no role counts as both.
struct RoleCase {
    const char* role;
    bool admin, op, write;
};
// GoogleTest finds this overload by argument lookup and uses it to print a failing case. The
// quotes let a trailing blank show, so "admin " can be told from "admin".
void PrintTo(const RoleCase& c, std::ostream* os) { *os << "role \"" << c.role << '"'; }

class RoleTest : public ::testing::TestWithParam<RoleCase> {};

TEST_P(RoleTest, ComparesTheExactStoredText) {
    User u;
    u.role = QString::fromUtf8(GetParam().role);
    EXPECT_EQ(u.is_admin(), GetParam().admin);
    EXPECT_EQ(u.is_operator(), GetParam().op);
    EXPECT_EQ(u.can_write(), GetParam().write);
}

// "Admin" and "admin " differ from a known role only by letter case or one blank, and must give no
// rights at all: a role text is compared as stored, neither trimmed nor folded.
INSTANTIATE_TEST_SUITE_P(Roles, RoleTest,
                         ::testing::Values(RoleCase{"admin", true, false, true}, RoleCase{"operator", false, true, true},
                                           RoleCase{"reader", false, false, false}, RoleCase{"Admin", false, false, false},
                                           RoleCase{"admin ", false, false, false}, RoleCase{"", false, false, false}));

TEST(UserLock, EndsAtTheLockTimeItself) {
    const LocalDateTime now(2026, 2, 3, 10, 0, 0);
    // is_locked() takes no time argument, so the clock is held at `now`; with a running clock the
    // one-second and equal-time checks below would depend on how fast the test runs.
    testing::FixedClock clock(now);
    User u;
    EXPECT_FALSE(u.is_locked());
    // The end is exclusive: a lock until 10:00:01 holds at 10:00:00, while a lock until exactly
    // 10:00:00 has already ended.
    u.locked_until = now + std::chrono::seconds(1);
    EXPECT_TRUE(u.is_locked());
    u.locked_until = now;
    EXPECT_FALSE(u.is_locked());
    u.locked_until = now - std::chrono::minutes(5);
    EXPECT_FALSE(u.is_locked());
    // Asking about a lock that ran out must not clear it.
    EXPECT_EQ(u.locked_until, now - std::chrono::minutes(5));  // left as it was
}

TEST(PersonnelNames, KeepBlanksAsStored) {
    Personnel p;
    p.ad = QStringLiteral("Ali");
    p.soyad = QStringLiteral("Kaya");
    EXPECT_EQ(p.display_name(), QStringLiteral("Ali Kaya"));
    // A null rank counts as no rank, just like the unset one above, so no blank is put in front of
    // the name.
    p.rutbe = QString();
    EXPECT_EQ(p.display_name(), QStringLiteral("Ali Kaya"));
    p.rutbe = QStringLiteral("Yzb.");
    EXPECT_EQ(p.display_name(), QStringLiteral("Yzb. Ali Kaya"));
    // A rank of blanks is not empty and is not trimmed: its two blanks plus the separator give the
    // three in front of "Ali".
    p.rutbe = QStringLiteral("  ");
    EXPECT_EQ(p.display_name(), QStringLiteral("   Ali Kaya"));
    // The separator is written even when the surname is null, which leaves the trailing blank in
    // "Ali ".
    p.soyad = QString();
    EXPECT_EQ(p.full_name(), QStringLiteral("Ali "));
}

struct DisplayCase {
    std::optional<QString> marka, model;
    const char* expected;
};
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << '"' << c.expected << '"'; }

class EquipmentDisplayName : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(EquipmentDisplayName, JoinsTheNonEmptyPartsElseTheBarcode) {
    Equipment e;
    // The barcode is set in each case, so a result without it shows that brand or model took
    // precedence.
    e.barcode = QStringLiteral("B-7");
    e.marka = GetParam().marka;
    e.model = GetParam().model;
    EXPECT_EQ(e.display_name(), QString::fromUtf8(GetParam().expected));
}

// An unset part and a null text are skipped alike, together with the separator. A single blank
// counts as content: " " with a null model gives " " and not the barcode, which appears only when
// both parts are empty.
INSTANTIATE_TEST_SUITE_P(Parts, EquipmentDisplayName,
                         ::testing::Values(DisplayCase{QStringLiteral("ABC"), QStringLiteral("X1"), "ABC X1"},
                                           DisplayCase{QStringLiteral("ABC"), std::nullopt, "ABC"},
                                           DisplayCase{std::nullopt, QStringLiteral("X1"), "X1"},
                                           DisplayCase{QString(), QStringLiteral("X1"), "X1"},
                                           DisplayCase{QStringLiteral(" "), QString(), " "},
                                           DisplayCase{QString(), QString(), "B-7"},
                                           DisplayCase{std::nullopt, std::nullopt, "B-7"}));

TEST(DerivedValues, StatusAndTransactionKindCompareExactly) {
    Equipment e;
    // Goes through the model's own list, so a status added there is covered too and is expected to
    // be unavailable unless its text is "aktif".
    for (const char* status : EquipmentStatus::values) {
        e.durum = QString::fromLatin1(status);
        EXPECT_EQ(e.is_available(), QLatin1String(status) == QLatin1String("aktif")) << status;
    }
    e.durum = QStringLiteral("Aktif");
    EXPECT_FALSE(e.is_available());

    // A record whose type was not set is neither kind, so code that tests only one of the two must
    // not take "not a checkout" for a checkin.
    Transaction t;
    EXPECT_FALSE(t.is_checkout() || t.is_checkin());
    t.type = QStringLiteral("CIKIS");
    EXPECT_TRUE(t.is_checkout() && !t.is_checkin());
    t.type = QStringLiteral("GIRIS");
    EXPECT_TRUE(t.is_checkin() && !t.is_checkout());
    t.type = QStringLiteral("cikis");
    EXPECT_FALSE(t.is_checkout());
    t.type = QStringLiteral("CIKIS ");
    EXPECT_FALSE(t.is_checkout());
}

TEST(TextForms, ShowNoneForValuesNotYetWritten) {
    User u;
    u.username = QStringLiteral("admin");
    u.role = QStringLiteral("admin");
    u.id = 1;
    EXPECT_EQ(u.to_string(), QStringLiteral("<User(id=1, username='admin', role='admin')>"));
    // Id 0 stands for a row without a database id and is shown as None; the records below that
    // leave their id unset print the same.
    u.id = 0;
    EXPECT_EQ(u.to_string(), QStringLiteral("<User(id=None, username='admin', role='admin')>"));

    Transaction t;
    t.type = QStringLiteral("GIRIS");
    t.equipment_id = 7;
    EXPECT_EQ(t.to_string(), QStringLiteral("<Transaction(id=None, type='GIRIS', equipment_id=7)>"));

    AuditLog a;
    a.action = QStringLiteral("LOGIN");
    // Unlike the id, the missing table name is shown inside the quotes, as 'None'.
    EXPECT_EQ(a.to_string(), QStringLiteral("<AuditLog(id=None, action='LOGIN', table='None')>"));

    Personnel p;
    p.sicil_no = QStringLiteral("S1");
    p.ad = QStringLiteral("Ali");
    EXPECT_EQ(p.to_string(), QStringLiteral("<Personnel(id=None, sicil_no='S1', ad='Ali')>"));

    Setting s;
    s.key = QStringLiteral("org_name");
    EXPECT_EQ(s.to_string(), QStringLiteral("<Setting(key='org_name')>"));

    // durum is not set here, so the 'aktif' in the expected text is the record's default.
    Equipment e;
    e.id = 5;
    e.barcode = QStringLiteral("B1");
    EXPECT_EQ(e.to_string(), QStringLiteral("<Equipment(id=5, barcode='B1', durum='aktif')>"));
}

TEST(ModelToDict, GivesEveryColumnInTableOrderUnlessExcluded) {
    Personnel p;
    p.id = 3;
    p.sicil_no = QStringLiteral("S1");
    const auto all = model_to_dict(p);
    std::vector<std::string> keys;
    // Collects the keys in iteration order, so the comparison below fails on a changed order as
    // well as on a missing column. The id and the two timestamps come after the record's other
    // columns.
    for (const auto& [k, v] : all.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"sicil_no", "ad", "soyad", "rutbe", "birim", "telefon", "email",
                                              "photo_path", "dynamic_fields", "is_active", "id", "created_at",
                                              "updated_at"}));
    EXPECT_EQ(all["id"], 3);
    // An unset optional stays in the result as null; its key is not dropped.
    EXPECT_TRUE(all["rutbe"].is_null());
    EXPECT_EQ(all["is_active"], true);

    // Two of the 13 columns are excluded, which leaves 11. "nope" matches no column and is ignored
    // without an error.
    const auto some = model_to_dict(p, {QStringLiteral("created_at"), QStringLiteral("updated_at"), QStringLiteral("nope")});
    EXPECT_EQ(some.size(), 11u);
    EXPECT_FALSE(some.contains("created_at"));
}

}  // namespace
}  // namespace varnolek::db::models
