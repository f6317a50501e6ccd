/*
 * Drives UserManagementPage against a test database that holds the signed-in administrator, an
 * operator and a reader. Actions start at the add button or at the edit and delete buttons inside
 * a table row, pass through a UserDialog or a question, and end in a message box and a reload of
 * the table. Row buttons are looked up by the shown name each time they are needed, since a reload
 * removes the old rows. Tests that press a row button and then read the table call settle() in
 * between.
 */
#include "varnolek/ui/pages/user_management_page.h"

#include "tests/ui_people/people_fixture.h"
#include "varnolek/core/crypto.h"
#include "varnolek/ui/dialogs/user_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace varnolek::ui::pages {
namespace {

using namespace db::models;
using dialogs::UserDialog;
using testing::column_texts;
using testing::find_member;
using testing::row_of;

QTableWidget* table(const UserManagementPage& p) { return find_member<QTableWidget>(&p, "_table"); }

// The row's edit or delete button ("edit_btn", "delete_btn") of the account shown as `name`.
QPushButton* row_button(const UserManagementPage& p, const QString& name, const char* member) {
    // Column 0 holds the shown name, which for the signed-in account is "admin (siz)" and not just
    // "admin".
    const int row = row_of(table(p), 0, name);
    EXPECT_GE(row, 0) << name.toStdString();
    // EXPECT_GE records the failure but does not return, and an ASSERT cannot be used in a
    // function that returns a value. The early return keeps a negative row out of the lookup
    // below.
    if (row < 0) return nullptr;
    // The search is limited to the widget in column 5 of this row, because the buttons have the
    // same member names in every row.
    return find_member<QPushButton>(table(p)->cellWidget(row, 5), member);
}

// Fills the form but does not save, so the caller decides how the dialog ends. The password goes
// into both fields. Role index 1 is the operator, 0 the administrator and 2 the reader.
void fill_new_account(UserDialog* d, const QString& username, const QString& password, int role_index = 1) {
    testing::type_text(find_member<QLineEdit>(d, "_username_input"), username);
    testing::type_text(find_member<QLineEdit>(d, "_fullname_input"), "Yeni Hesap");
    find_member<QComboBox>(d, "_role_combo")->setCurrentIndex(role_index);
    testing::type_text(find_member<QLineEdit>(d, "_password_input"), password);
    testing::type_text(find_member<QLineEdit>(d, "_confirm_input"), password);
}

// Only builds the entry; the caller has to add it to the database.
AuditLog login_entry(std::int64_t user_id) {
    AuditLog entry;
    entry.user_id = user_id;
    entry.action = QString::fromLatin1(AuditAction::LOGIN);
    return entry;
}

// Together with the signed-in administrator these make three accounts, the starting point of the
// counts below.
class UserManagementTest : public testing::PeopleTest {
protected:
    User operator_user = database.add_user("mehmet", "operator", "Mehmet Öz");
    User reader = database.add_user("zeynep", "reader", "");

    // Reads the account afresh, since the members above keep their first values. An empty result
    // means that the account is gone.
    std::optional<User> stored(std::int64_t id) {
        return database.session().get_session([&](db::Session& s) { return s.get<User>(id); });
    }
    // For accounts created through the page, whose id the test does not know. The name is compared
    // by the database as it is stored.
    std::optional<User> stored(const QString& username) {
        return database.session().get_session(
            [&](db::Session& s) { return s.first<User>(QStringLiteral("WHERE users.username = ?"), username); });
    }
    // Counts in the database and not in the table, so it also notices a change that the page does
    // not show.
    std::int64_t user_count() { return database.raw_int("SELECT COUNT(*) FROM users"); }
};

TEST_F(UserManagementTest, ListsEveryAccountWithItsRoleStatusAndLastSignIn) {
    // A passive account that has signed in once covers the values the other accounts lack: the
    // status "Pasif" and a last sign-in.
    auto passive = database.add_user("eski", "reader", "Eski Hesap");
    passive.is_active = false;
    passive.last_login = utils::LocalDateTime(2026, 3, 3, 9, 5, 41);
    database.session().get_session([&](db::Session& s) { s.update(passive); });
    // A role the page does not know. It is shown as stored and without a symbol, in the same
    // colour as the reader, so that it stands out but does not look like a higher right.
    database.add_user("garip", "superuser", "Garip Rol");

    UserManagementPage page(database.session(), admin);
    QTableWidget* t = table(page);
    EXPECT_EQ(testing::header_texts(t), QStringList({"Kullanıcı Adı", "Ad Soyad", "Rol", "Durum", "Son Giriş", "İşlemler"}));
    ASSERT_EQ(t->rowCount(), 5);
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(t->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(t->isSortingEnabled());
    EXPECT_FALSE(t->verticalHeader()->isVisible());
    EXPECT_EQ(t->verticalHeader()->defaultSectionSize(), 50);
    EXPECT_EQ(t->columnWidth(5), 210);
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);

    struct Expected {
        QString name, full_name, role;
        QColor role_color;
        QString status, last_login;
    };
    // The sign-in at 09:05:41 is shown to the minute, without its seconds.
    const Expected rows[] = {
        {"admin (siz)", "Ayşe Çınar", "🔴 Yönetici", Qt::darkRed, "Aktif", ""},
        {"mehmet", "Mehmet Öz", "🟢 Operatör", Qt::darkGreen, "Aktif", ""},
        {"zeynep", "", "🔵 Okuyucu", Qt::darkBlue, "Aktif", ""},
        {"eski", "Eski Hesap", "🔵 Okuyucu", Qt::darkBlue, "Pasif", "03.03.2026 09:05"},
        {"garip", "Garip Rol", "superuser", Qt::darkBlue, "Aktif", ""},
    };
    for (const Expected& e : rows) {
        SCOPED_TRACE(e.name.toStdString());
        // Sorting is on, so a row is found by its name and not by its place in this array.
        const int r = row_of(t, 0, e.name);
        ASSERT_GE(r, 0);
        EXPECT_EQ(t->item(r, 1)->text(), e.full_name);
        EXPECT_EQ(t->item(r, 2)->text(), e.role);
        EXPECT_EQ(t->item(r, 2)->foreground().color(), e.role_color);
        EXPECT_EQ(t->item(r, 3)->text(), e.status);
        EXPECT_EQ(t->item(r, 4)->text(), e.last_login);
    }
    const int own = row_of(t, 0, "admin (siz)");
    // The text of this cell carries the addition "(siz)", so the account is identified by the id
    // stored beside it.
    EXPECT_EQ(t->item(own, 0)->data(Qt::UserRole).toLongLong(), admin.id);
    EXPECT_EQ(t->item(own, 0)->foreground().color(), QColor(Qt::darkBlue));
    EXPECT_EQ(t->item(row_of(t, 0, "eski"), 3)->foreground().color(), QColor(Qt::gray));

    QPushButton* own_delete = row_button(page, "admin (siz)", "delete_btn");
    EXPECT_FALSE(own_delete->isEnabled());
    EXPECT_EQ(own_delete->toolTip(), "Kendi hesabınızı silemezsiniz");
    EXPECT_TRUE(row_button(page, "admin (siz)", "edit_btn")->isEnabled());
    EXPECT_EQ(row_button(page, "admin (siz)", "edit_btn")->text(), "✏\uFE0F Düzenle");
    EXPECT_TRUE(row_button(page, "eski", "delete_btn")->isEnabled());
    EXPECT_EQ(row_button(page, "eski", "delete_btn")->text(), "🗑 Sil");

    // The badges are picked out by their "member" property, since the page has other labels too.
    // Their order is part of the check.
    QStringList legend;
    for (QLabel* badge : page.findChildren<QLabel*>())
        if (badge->property("member").toString() == "role_badge") legend << badge->text();
    EXPECT_EQ(legend, QStringList({"🔴 Yönetici", "🟢 Operatör", "🔵 Okuyucu"}));
}

TEST_F(UserManagementTest, AddingCreatesAHashedAccountAndReloads) {
    UserManagementPage page(database.session(), admin);
    testing::when_shown<UserDialog>([](UserDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Yeni Kullanıcı");
        // The blanks around the name are typed on purpose: the message, the stored account and the
        // table must all show it without them.
        fill_new_account(d, " Kemal ", "Gizli-123", /*operator*/ 1);
        testing::click(find_member<QPushButton>(d, "_save_btn"));
    });
    testing::click(find_member<QPushButton>(&page, "_add_btn"));

    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Başarılı|'Kemal' kullanıcısı oluşturuldu."});
    const auto created = stored(QStringLiteral("Kemal"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->role, "operator");
    EXPECT_TRUE(created->is_active);
    EXPECT_EQ(created->full_name, "Yeni Hesap");
    // The stored text must be an Argon2id hash, and the next line proves that it belongs to the
    // typed password. A salted hash differs each time, so it cannot be compared with a fixed text.
    EXPECT_TRUE(created->password_hash.startsWith("$argon2id$"));
    EXPECT_TRUE(core::verify_password("Gizli-123", created->password_hash));
    EXPECT_EQ(created->failed_attempts, 0);
    EXPECT_EQ(table(page)->rowCount(), 4);
    EXPECT_GE(row_of(table(page), 0, "Kemal"), 0);
}

// Reports name operators by full name: two accounts whose names look alike could not be told apart.
TEST_F(UserManagementTest, ANameTakenOrLookingLikeATakenOneIsRefusedAndNothingIsWritten) {
    UserManagementPage page(database.session(), admin);
    // Besides the exact name, the cases vary upper and lower case and the Turkish capital İ. The
    // last typed name has an invisible character in the middle, and the message shows the name
    // without it.
    const struct {
        QString typed;
        QString box;
    } cases[] = {
        {"mehmet", "Hata|'mehmet' kullanıcı adı zaten kullanılıyor."},
        {"Mehmet", "Hata|'Mehmet' kullanıcı adı zaten kullanılıyor."},
        {"ADMİN", "Hata|'ADMİN' kullanıcı adı zaten kullanılıyor."},
        {"meh​met", "Hata|'mehmet' kullanıcı adı zaten kullanılıyor."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Boxes add up over the rounds, so the record is emptied to leave just the one of this
        // case.
        prompts.clear();
        testing::when_shown<UserDialog>([&](UserDialog* d) {
            fill_new_account(d, c.typed, "Gizli-123");
            testing::click(find_member<QPushButton>(d, "_save_btn"));
        });
        testing::click(find_member<QPushButton>(&page, "_add_btn"));
        EXPECT_EQ(prompts.boxes(), std::vector<QString>{c.box});
        EXPECT_EQ(user_count(), 3);
        // After a refusal the dialog is not opened again with the typed values.
        EXPECT_EQ(testing::visible_top_level<UserDialog>(), nullptr);
    }
}

TEST_F(UserManagementTest, CancelledDialogsChangeNothingAndShowNoBox) {
    UserManagementPage page(database.session(), admin);
    testing::when_shown<UserDialog>([](UserDialog* d) { d->reject(); });
    testing::click(find_member<QPushButton>(&page, "_add_btn"));
    testing::when_shown<UserDialog>([](UserDialog* d) {
        // A changed field makes the cancel meaningful: the new name must be thrown away.
        testing::type_text(find_member<QLineEdit>(d, "_fullname_input"), "Başka");
        testing::click(find_member<QPushButton>(d, "_cancel_btn"));
    });
    testing::click(row_button(page, "mehmet", "edit_btn"));
    settle();
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(user_count(), 3);
    EXPECT_EQ(stored(operator_user.id)->full_name, "Mehmet Öz");
}

TEST_F(UserManagementTest, EditWithoutPasswordKeepsTheHashAndWritesTheOtherFields) {
    auto locked = operator_user;
    // Failed sign-ins are set beforehand to show that saving the form does not reset them.
    locked.failed_attempts = 3;
    database.session().get_session([&](db::Session& s) { s.update(locked); });
    UserManagementPage page(database.session(), admin);
    testing::when_shown<UserDialog>([](UserDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Kullanıcı Düzenle");
        testing::type_text(find_member<QLineEdit>(d, "_fullname_input"), "Mehmet Özkan");
        // Index 2 turns the operator into a reader.
        find_member<QComboBox>(d, "_role_combo")->setCurrentIndex(2);
        find_member<QCheckBox>(d, "_active_checkbox")->setChecked(false);
        testing::click(find_member<QPushButton>(d, "_save_btn"));
    });
    testing::click(row_button(page, "mehmet", "edit_btn"));
    settle();

    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Başarılı|'mehmet' kullanıcısı güncellendi."});
    const auto after = stored(operator_user.id);
    EXPECT_EQ(after->full_name, "Mehmet Özkan");
    EXPECT_EQ(after->role, "reader");
    EXPECT_FALSE(after->is_active);
    // The placeholder the fixture stored must still be there. A new hash would mean that a
    // password had been set although none was typed.
    EXPECT_EQ(after->password_hash, "not-a-hash");
    EXPECT_EQ(after->failed_attempts, 3);
    const int row = row_of(table(page), 0, "mehmet");
    EXPECT_EQ(table(page)->item(row, 3)->text(), "Pasif");
}

TEST_F(UserManagementTest, EditWithPasswordStoresAFreshHash) {
    UserManagementPage page(database.session(), admin);
    testing::when_shown<UserDialog>([](UserDialog* d) {
        testing::type_text(find_member<QLineEdit>(d, "_password_input"), "Yeni-sifre1");
        testing::type_text(find_member<QLineEdit>(d, "_confirm_input"), "Yeni-sifre1");
        testing::click(find_member<QPushButton>(d, "_save_btn"));
    });
    testing::click(row_button(page, "mehmet", "edit_btn"));
    settle();
    const auto after = stored(operator_user.id);
    // The old value was no valid hash, so this can hold only if the typed password was hashed and
    // stored.
    EXPECT_TRUE(core::verify_password("Yeni-sifre1", after->password_hash));
    // The role was not touched in the form, so it must come back as it was filled in.
    EXPECT_EQ(after->role, "operator");
}

TEST_F(UserManagementTest, EditingOneselfNeverChangesOwnRoleOrActiveFlag) {
    UserManagementPage page(database.session(), admin);
    testing::when_shown<UserDialog>([](UserDialog* d) {
        // Even a form whose locked widgets were changed by other means cannot demote the signed-in account.
        find_member<QComboBox>(d, "_role_combo")->setCurrentIndex(2);
        find_member<QCheckBox>(d, "_active_checkbox")->setChecked(false);
        testing::type_text(find_member<QLineEdit>(d, "_fullname_input"), "Ayşe Çınar Kaya");
        testing::click(find_member<QPushButton>(d, "_save_btn"));
    });
    testing::click(row_button(page, "admin (siz)", "edit_btn"));
    settle();
    // The save is not refused as a whole: the new full name is stored, while role and flag keep
    // their old values.
    const auto me = stored(admin.id);
    EXPECT_EQ(me->role, "admin");
    EXPECT_TRUE(me->is_active);
    EXPECT_EQ(me->full_name, "Ayşe Çınar Kaya");
}

TEST_F(UserManagementTest, AnAccountGoneSinceTheLoadIsReportedAndTheTableReloaded) {
    UserManagementPage page(database.session(), admin);
    // Removed behind the page's back, so the table still offers a row for an account that no
    // longer exists.
    database.session().get_session([&](db::Session& s) { s.remove(operator_user); });
    testing::click(row_button(page, "mehmet", "edit_btn"));
    settle();
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Hata|Kullanıcı bulunamadı."});
    EXPECT_EQ(row_of(table(page), 0, "mehmet"), -1);
    // Three accounts less the removed operator. The reload is what makes the stale row go.
    EXPECT_EQ(table(page)->rowCount(), 2);

    // Deleting an account that is already gone still confirms, and the reload drops the row.
    database.session().get_session([&](db::Session& s) { s.remove(reader); });
    prompts.clear();
    prompts.next_button(QMessageBox::Yes);
    testing::click(row_button(page, "zeynep", "delete_btn"));
    settle();
    EXPECT_EQ(prompts.boxes().back(), "Başarılı|'zeynep' kullanıcısı silindi.");
    EXPECT_EQ(table(page)->rowCount(), 1);
}

TEST_F(UserManagementTest, DeleteAsksAndKeepsTheAuditEntriesWithoutTheirUser) {
    // An entry that refers to the reader, so that the deletion has something to detach.
    database.add(login_entry(reader.id));
    UserManagementPage page(database.session(), admin);

    prompts.next_button(QMessageBox::No);
    testing::click(row_button(page, "zeynep", "delete_btn"));
    settle();
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().title, "Kullanıcı Sil");
    EXPECT_EQ(prompts.last().text, "'zeynep' kullanıcısını silmek istediğinizden emin misiniz?\n\nBu işlem geri alınamaz.");
    EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
    EXPECT_EQ(user_count(), 3);

    prompts.next_button(QMessageBox::Yes);
    // The button is looked up again instead of being kept from the first round.
    testing::click(row_button(page, "zeynep", "delete_btn"));
    settle();
    EXPECT_EQ(prompts.boxes().back(), "Başarılı|'zeynep' kullanıcısı silindi.");
    EXPECT_FALSE(stored(reader.id));
    // The entry outlives the account: its user becomes NULL, and the record of the sign-in stays.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log WHERE action = 'LOGIN' AND user_id IS NULL"), 1);
    EXPECT_EQ(table(page)->rowCount(), 2);
}

TEST_F(UserManagementTest, AnAccountThatRecordedTransactionsCannotBeDeleted) {
    const auto person = database.add_personnel("S1");
    const auto item = database.add_item("B1", database.add_category("Tabanca").id);
    // The operator is the one who recorded this transaction. That reference, unlike an audit
    // entry, is what blocks the deletion.
    database.add_transaction(item.id, person.id, QString::fromLatin1(TransactionType::CIKIS),
                             utils::LocalDateTime(2026, 3, 1, 10, 0), operator_user.id);
    database.add(login_entry(operator_user.id));
    UserManagementPage page(database.session(), admin);
    // No answer is prepared, because the page must refuse before it asks.
    testing::click(row_button(page, "mehmet", "delete_btn"));
    settle();
    // Refused before the question, in Turkish, never with the database's own constraint text.
    EXPECT_EQ(prompts.boxes(),
              std::vector<QString>{"Hata|Bu kullanıcının kayıtlı işlemleri var; silmek yerine pasif yapın."});
    EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Warning);
    EXPECT_TRUE(stored(operator_user.id));
    // The refusal must leave everything alone, so the audit entry still names its user and was not
    // detached in advance.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log WHERE user_id = ?", operator_user.id), 1);
    EXPECT_EQ(database.raw_int("SELECT operator_user_id FROM transactions"), operator_user.id);
}

// The list's reload after a stored change fails here because the table is taken away while the
// old rows are being removed: the change is reported as done, the reload failure separately.
void break_users_table_on_reload(QTableWidget* t, testing::TestDatabase& database) {
    // The handle is filled only after connect() returns, so the lambda reaches it through a shared
    // pointer. The table is the context object, which ends the connection along with the table.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(t->model(), &QAbstractItemModel::rowsRemoved, t, [once, &database] {
        // Rows may be removed more than once in a reload, and a second rename would fail because
        // the table has already gone.
        QObject::disconnect(*once);
        database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE users RENAME TO kept"); });
    });
}

// Adding, editing and deleting each get a page of their own, because the trap works only once and
// leaves the list unloaded.
TEST_F(UserManagementTest, AStoredChangeWhoseReloadFailsIsReportedAsDoneThenWarned) {
    const auto reload_warning = QStringLiteral("Uyarı|Liste yenilenemedi: no such table: users");
    // Must run before stored() and before the next page is built, since both read the users table.
    const auto restore = [&] {
        database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE kept RENAME TO users"); });
    };
    {
        UserManagementPage page(database.session(), admin);
        // Set after the page has loaded, so the next removal of rows is the one of the reload that
        // follows the stored change.
        break_users_table_on_reload(table(page), database);
        testing::when_shown<UserDialog>([](UserDialog* d) {
            fill_new_account(d, "yeni", "Gizli123");
            testing::click(find_member<QPushButton>(d, "_save_btn"));
        });
        testing::click(find_member<QPushButton>(&page, "_add_btn"));
        EXPECT_EQ(prompts.boxes(), (std::vector<QString>{"Başarılı|'yeni' kullanıcısı oluşturuldu.", reload_warning}));
        restore();
        EXPECT_TRUE(stored(QStringLiteral("yeni")));
    }
    {
        // The boxes of the block before would otherwise be counted here too.
        prompts.clear();
        UserManagementPage page(database.session(), admin);
        break_users_table_on_reload(table(page), database);
        testing::when_shown<UserDialog>([](UserDialog* d) {
            testing::type_text(find_member<QLineEdit>(d, "_fullname_input"), "Zeynep Ak");
            testing::click(find_member<QPushButton>(d, "_save_btn"));
        });
        testing::click(row_button(page, "zeynep", "edit_btn"));
        settle();
        EXPECT_EQ(prompts.boxes(), (std::vector<QString>{"Başarılı|'zeynep' kullanıcısı güncellendi.", reload_warning}));
        restore();
        EXPECT_EQ(stored(reader.id)->full_name, "Zeynep Ak");
    }
    {
        prompts.clear();
        UserManagementPage page(database.session(), admin);
        break_users_table_on_reload(table(page), database);
        prompts.next_button(QMessageBox::Yes);
        testing::click(row_button(page, "zeynep", "delete_btn"));
        settle();
        // Deleting asks first, so the success and the warning come second and third here, one
        // place later than for adding and editing.
        ASSERT_EQ(prompts.boxes().size(), 3u);
        EXPECT_EQ(prompts.boxes()[1], "Başarılı|'zeynep' kullanıcısı silindi.");
        EXPECT_EQ(prompts.boxes()[2], reload_warning);
        restore();
        EXPECT_FALSE(stored(reader.id));
    }
}

TEST_F(UserManagementTest, OwnAccountIsRefusedBeforeAnyQuestion) {
    UserManagementPage page(database.session(), admin);
    QPushButton* own = row_button(page, "admin (siz)", "delete_btn");
    own->setEnabled(true);  // as if the disabled button were pressed all the same
    testing::click(own);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Hata|Kendi hesabınızı silemezsiniz."});
    EXPECT_TRUE(stored(admin.id));
}

TEST_F(UserManagementTest, AWidgetBuiltForANonAdministratorRefusesEveryAction) {
    // The page is built directly for an operator, so no menu or window stands in the way and each
    // action has to check the right itself.
    UserManagementPage page(database.session(), operator_user);
    testing::click(find_member<QPushButton>(&page, "_add_btn"));
    testing::click(row_button(page, "zeynep", "edit_btn"));
    testing::click(row_button(page, "zeynep", "delete_btn"));
    settle();
    // Three clicks give the same refusal three times, with neither a dialog nor a question in
    // between.
    EXPECT_EQ(prompts.boxes(), std::vector<QString>(3, "Hata|Bu işlem için yetkiniz yok."));
    EXPECT_EQ(testing::visible_top_level<UserDialog>(), nullptr);
    EXPECT_TRUE(stored(reader.id));
}

TEST_F(UserManagementTest, TheLastActiveAdministratorCannotBeRemovedOrDemoted) {
    // The signed-in account lost its role elsewhere; "yonetici" is the only active administrator left.
    const User other_admin = database.add_user("yonetici", "admin", "Diğer Yönetici");
    auto demoted = admin;
    demoted.role = QStringLiteral("operator");
    // Only the stored row is demoted. The admin object passed to the page still says "admin", so
    // the page's own check of the right lets the actions through, and the rule has to count
    // administrators in the database.
    database.session().get_session([&](db::Session& s) { s.update(demoted); });
    UserManagementPage page(database.session(), admin);

    testing::when_shown<UserDialog>([](UserDialog* d) {
        // Making the account passive is enough to break the rule, even though its role stays
        // "admin".
        find_member<QCheckBox>(d, "_active_checkbox")->setChecked(false);
        testing::click(find_member<QPushButton>(d, "_save_btn"));
    });
    testing::click(row_button(page, "yonetici", "edit_btn"));
    settle();
    EXPECT_EQ(prompts.boxes().back(), "Hata|Sistemde en az bir aktif yönetici kalmalıdır.");
    EXPECT_TRUE(stored(other_admin.id)->is_active);

    // Unlike the refusal for recorded transactions, this one comes after the question, so the
    // answer Yes is needed to reach it.
    prompts.next_button(QMessageBox::Yes);
    testing::click(row_button(page, "yonetici", "delete_btn"));
    settle();
    EXPECT_EQ(prompts.boxes().back(), "Hata|Sistemde en az bir aktif yönetici kalmalıdır.");
    EXPECT_TRUE(stored(other_admin.id));

    // Any other change goes through.
    prompts.next_button(QMessageBox::Yes);
    // The reader is no administrator, so removing that account leaves the count of administrators
    // as it is.
    testing::click(row_button(page, "zeynep", "delete_btn"));
    settle();
    EXPECT_FALSE(stored(reader.id));
}

}  // namespace
}  // namespace varnolek::ui::pages
