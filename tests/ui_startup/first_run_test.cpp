// The first-run mark and the seeding behind the wizard, on a real database file.
#include "tests/support/db_builder.h"
#include "tests/support/printers.h"
#include "varnolek/app.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace varnolek {
namespace {

// One state of the stored mark and the answer expected for it. With row false nothing is written
// and value is ignored, which keeps "no row" apart from "a row holding NULL".
struct MarkCase {
    const char* name;
    bool row;                      // is there an "app_initialized" row at all
    std::optional<QString> value;  // its value; no value: SQL NULL
    bool first_run;
};
// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class FirstRunMarkTest : public testing::DatabaseTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(FirstRunMarkTest, OnlyTheExactTextTrueMarksTheSetUpAsDone) {
    const auto& c = GetParam();
    if (c.row)
        database.session().get_session(
            [&](db::Session& s) { s.set_setting(QStringLiteral("app_initialized"), c.value); });
    EXPECT_EQ(app::_is_first_run(database.session()), c.first_run);
}

// Only the exact text "true" ends the first run. "True", "1" and "true " with a trailing blank all
// count as not set up, so the comparison neither ignores case nor trims.
INSTANTIATE_TEST_SUITE_P(
    Marks, FirstRunMarkTest,
    ::testing::Values(MarkCase{"no_row", false, std::nullopt, true},
                      MarkCase{"true", true, QStringLiteral("true"), false},
                      MarkCase{"capital_true", true, QStringLiteral("True"), true},
                      MarkCase{"one", true, QStringLiteral("1"), true},
                      MarkCase{"empty", true, QString(), true},
                      MarkCase{"null", true, std::nullopt, true},
                      MarkCase{"trailing_blank", true, QStringLiteral("true "), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The answers as the wizard hands them over. The user name is a parameter because the clash below
// depends on it matching a user already stored.
QVariantMap entries(const QString& username) {
    return {{"org_name", "Tugay"},
            {"org_unit", "Depo"},
            {"admin_username", username},
            {"admin_password", "Gizli123"},
            {"admin_fullname", "Ali Şahin"}};
}

// The seed puts one row in the way before the set-up runs; the two counts say what must remain
// afterwards.
struct ClashCase {
    const char* name;
    std::function<void(testing::TestDatabase&)> seed;  // the row the seeding runs into
    std::int64_t users, categories;                    // what is left: only the seeded row
};
void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class SeedingClashTest : public ::testing::TestWithParam<ClashCase> {};

// The administrator is added before the categories, so a clash on a category must take the
// administrator back with it.
TEST_P(SeedingClashTest, AClashStoresNothingOfTheSeeding) {
    testing::TestDatabase database;
    const auto& c = GetParam();
    c.seed(database);
    // Any exception will do: what matters is that the failure reaches the caller and that the
    // counts below show a full rollback.
    EXPECT_ANY_THROW(app::on_setup_completed(database.session(), entries(QStringLiteral("admin"))));
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM users"), c.users);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_categories"), c.categories);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM settings"), 0);
    // With no setting left behind, the set-up still counts as undone and can be run again.
    EXPECT_TRUE(app::_is_first_run(database.session()));
}

// The first case meets the administrator's name and leaves 1 user and 0 categories. The second
// meets a category name after the administrator was added, and must leave 0 users and 1 category.
INSTANTIATE_TEST_SUITE_P(
    Clashes, SeedingClashTest,
    ::testing::Values(ClashCase{"user_name", [](testing::TestDatabase& d) { d.add_user(QStringLiteral("admin")); }, 1, 0},
                      ClashCase{"category_name",
                                [](testing::TestDatabase& d) { d.add_category(QStringLiteral("El Bombası")); }, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeedingTest, AMissingUnitIsStoredAsTheEmptyTextAndTheMarkIsSet) {
    testing::TestDatabase database;
    QVariantMap data = entries(QStringLiteral("admin"));
    data.remove(QStringLiteral("org_unit"));
    app::on_setup_completed(database.session(), data);
    // Compared with an optional that holds a text, so a missing row would fail here: the unit is
    // stored even when the wizard gave none.
    EXPECT_EQ(database.raw_text("SELECT value FROM settings WHERE key = 'org_unit'"), std::optional<QString>(""));
    EXPECT_FALSE(app::_is_first_run(database.session()));
}

}  // namespace
}  // namespace varnolek
