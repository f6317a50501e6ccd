/*
 * Drives the automatic backup check box of the settings page against a test database and compares
 * it with the settings row keyed auto_backup_on_exit. The page reads that row while it is being
 * built, so a test prepares the row first and builds the page afterwards. Later clicks are checked
 * through stored() or raw SQL rather than by the box alone. Time stands still unless a test moves
 * it, which turns updated_at into evidence of whether a write took place. The recorded prompts
 * show that a successful change is silent and a failed one gives a warning.
 */
#include "tests/ui_settings/settings_fixture.h"

#include "tests/support/fixed_clock.h"

#include <QCheckBox>

#include <chrono>

namespace varnolek::ui::pages {
namespace {

using testing::SettingsTest;

class AutoBackupSettingTest : public SettingsTest {
protected:
    // Members are initialised in this order, so the clock is already in place when admin() creates
    // the user.
    testing::FixedClock clock{utils::LocalDateTime(2026, 3, 5, 9, 0, 0)};
    db::models::User user = admin();

    // Counting rows tells a missing row from one whose value is null.
    std::int64_t rows() { return database.raw_int("SELECT COUNT(*) FROM settings WHERE key = 'auto_backup_on_exit'"); }
    std::optional<QString> updated_at() {
        return database.raw_text("SELECT updated_at FROM settings WHERE key = 'auto_backup_on_exit'");
    }
};

TEST_F(AutoBackupSettingTest, EveryTickAndUntickIsStoredAtOnceInOneRow) {
    auto page = make_page(user);
    auto* check = member<QCheckBox>(page.get(), "_auto_backup_check");
    EXPECT_EQ(check->text(), "Uygulama kapanırken otomatik yedekle");
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(rows(), 0) << "building the page writes nothing";

    testing::click(check);
    EXPECT_EQ(stored("auto_backup_on_exit"), std::optional<QString>(QStringLiteral("true")));
    // The minute between the clicks gives the second write a stamp of its own: 09:01 in
    // updated_at, with one row in the table, shows that the row was updated in place and stamped
    // again.
    clock.advance(std::chrono::minutes(1));
    testing::click(check);
    EXPECT_EQ(stored("auto_backup_on_exit"), std::optional<QString>(QStringLiteral("false")));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(updated_at(), std::optional<QString>(QStringLiteral("2026-03-05 09:01:00.000000")));
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(AutoBackupSettingTest, OnlyExactlyTrueTicksTheBoxAndLoadingWritesNothing) {
    struct Case {
        std::optional<QString> value;
        bool ticked;
    };
    // The comparison is exact: a capital letter, a leading space or the digit 1 is enough to leave
    // the box empty, and so is null.
    const Case cases[] = {{QStringLiteral("true"), true}, {QStringLiteral("True"), false}, {QStringLiteral(" true"), false},
                          {QStringLiteral("1"), false},   {QString(), false},              {std::nullopt, false}};
    for (const Case& c : cases) {
        const QString label = c.value ? '"' + *c.value + '"' : QStringLiteral("null");
        // Replacing the row gives each round its own value, since the click at the end of an
        // unticked round leaves "true" behind.
        database.session().get_session([&](db::Session& s) {
            SQLite::Statement q(s.db(), "DELETE FROM settings WHERE key = 'auto_backup_on_exit'");
            q.exec();
            db::models::Setting row;
            row.key = QStringLiteral("auto_backup_on_exit");
            row.value = c.value;
            s.add(row);
        });
        // The stamp is taken before the clock moves and the page is built, so even a write of the
        // same value during loading would show as a later time.
        const std::optional<QString> before = updated_at();
        clock.advance(std::chrono::minutes(1));
        auto page = make_page(user);
        auto* check = member<QCheckBox>(page.get(), "_auto_backup_check");
        EXPECT_EQ(check->isChecked(), c.ticked) << label.toStdString();
        EXPECT_EQ(stored("auto_backup_on_exit"), c.value) << label.toStdString();
        EXPECT_EQ(updated_at(), before) << label.toStdString();
        // Ticking the box replaces whatever unrecognised text was stored with exactly "true".
        if (!c.ticked) {
            testing::click(check);
            EXPECT_EQ(stored("auto_backup_on_exit"), std::optional<QString>(QStringLiteral("true"))) << label.toStdString();
        }
    }
}

TEST_F(AutoBackupSettingTest, AnOtherRoleSeesTheStoredStateInADisabledBox) {
    database.session().get_session([](db::Session& s) { s.set_setting(QStringLiteral("auto_backup_on_exit"), QStringLiteral("true")); });
    const db::models::User reader = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"));
    auto page = make_page(reader);
    auto* check = member<QCheckBox>(page.get(), "_auto_backup_check");
    EXPECT_TRUE(check->isChecked());
    EXPECT_FALSE(check->isEnabled());
}

// Loading quietly shows the box empty; a failed write says so and puts the box back to what is stored.
TEST_F(AutoBackupSettingTest, AnUnreachableDatabaseIsSilentWhenLoadingAndAFailedWriteIsUndoneAndShown) {
    const db::models::User reader = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"));
    database.session().get_session([](db::Session& s) { s.set_setting(QStringLiteral("auto_backup_on_exit"), QStringLiteral("true")); });
    // The stored value is "true" at this point, so an empty box below comes from the failed read
    // and not from the setting.
    database.engine().close_all();
    {
        auto page = make_page(reader);
        EXPECT_FALSE(member<QCheckBox>(page.get(), "_auto_backup_check")->isChecked());
    }
    database.engine().reopen();
    EXPECT_TRUE(prompts.asked().empty());

    auto page = make_page(user);
    auto* check = member<QCheckBox>(page.get(), "_auto_backup_check");
    ASSERT_TRUE(check->isChecked());
    database.engine().close_all();
    // This click unticks the box, and the write behind it fails because the connections are
    // closed.
    testing::click(check);
    // The database has to be back before stored() can query it.
    database.engine().reopen();
    EXPECT_TRUE(check->isChecked()) << "the box shows what is stored";
    EXPECT_EQ(stored("auto_backup_on_exit"), std::optional<QString>(QStringLiteral("true")));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, prompts::Kind::Warning);
    EXPECT_TRUE(prompts.last().text.startsWith("Otomatik yedekleme ayarı kaydedilemedi:\n")) << prompts.last().text.toStdString();
    // The next change tries again.
    testing::click(check);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(stored("auto_backup_on_exit"), std::optional<QString>(QStringLiteral("false")));
    // The count stays at one: the second write succeeded without a message, and putting the box
    // back raised no further warning.
    EXPECT_EQ(prompts.asked().size(), 1u);
}

}  // namespace
}  // namespace varnolek::ui::pages
