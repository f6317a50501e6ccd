// The remembered user: the protected file, the five-second automatic sign-in and its cancel.
#include "tests/support/log_capture.h"
#include "tests/support/printers.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/platform/protected_storage.h"
#include "varnolek/ui/login_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace varnolek {
namespace {

// A data folder and, off Windows, a key folder of the test's own for the protection key.
class RememberedUserTest : public testing::DataDirTest {
protected:
    QTemporaryDir key_home;
    // Needs key_home to be initialised first, so the order of these two members must stay. Sealing
    // and unsealing in one test use the same folder unless the test overrides the variable again.
    testing::ScopedEnv key_env{"XDG_CONFIG_HOME", key_home.path().toUtf8()};

    QString remember_file() const { return data_dir.file(QStringLiteral("remember_me.json")); }
    // A file that is missing or cannot be opened gives empty bytes, so a check on the content
    // fails plainly.
    QByteArray file_bytes() const {
        QFile f(remember_file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    template <class T>
    static T* member(QWidget* dialog, const char* name) {
        return testing::find_member<T>(dialog, name);
    }
};

TEST_F(RememberedUserTest, TheFileHoldsTheNameEscapedAndOnlyTheProtectedPasswordAndReadsBack) {
    // Saving is a static function, so a test can prepare the file without building a dialog, which
    // would already read it.
    ui::LoginDialog::_save_remembered_user(QStringLiteral("şahin"), QStringLiteral(" Gizli 123"));
    const QByteArray text = file_bytes();
    ASSERT_TRUE(text.startsWith("{\"username\": \"\\u015fahin\", \"password\": \"")) << text.constData();
    EXPECT_TRUE(text.endsWith("\"}"));
    // Parsing undoes the JSON escapes. Base64 is plain ASCII, so toLatin1 loses nothing.
    const QByteArray sealed_b64 = QJsonDocument::fromJson(text).object().value("password").toString().toLatin1();
    const QByteArray sealed = QByteArray::fromBase64(sealed_b64);
    EXPECT_FALSE(sealed.contains("Gizli"));
    // Base64 hides a password from a text search without protecting it, so the stored value must
    // also differ from the plain password's own encoding.
    EXPECT_NE(sealed_b64, QByteArray(" Gizli 123").toBase64());

    // A second dialog reads what was saved. The leading blank of the password has to survive
    // sealing and reading, and the countdown runs before the dialog is shown.
    ui::LoginDialog dialog;
    EXPECT_EQ(dialog.get_username(), "şahin");
    EXPECT_EQ(dialog.get_password(), " Gizli 123");
    EXPECT_TRUE(dialog.remember_requested());
    EXPECT_TRUE(dialog.countdown_running());
    EXPECT_EQ(member<QLabel>(&dialog, "_countdown_label")->text(), "Otomatik giriş: şahin — 5 saniye");
    // The name comes from a file anyone on the machine may write: never read as markup.
    EXPECT_EQ(member<QLabel>(&dialog, "_countdown_label")->textFormat(), Qt::PlainText);
}

TEST_F(RememberedUserTest, AFileSealedForAnotherUserCountsAsNoneAndStays) {
    ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    QTemporaryDir other_home;
    // From here on the key is looked for in another, empty folder, as it would be for a different
    // user. The password sealed above can then no longer be opened.
    testing::ScopedEnv other_user{"XDG_CONFIG_HOME", other_home.path().toUtf8()};
    ui::LoginDialog dialog;
    EXPECT_EQ(dialog.get_username(), QString());
    EXPECT_FALSE(dialog.countdown_running());
    // The file may still be good for the user who sealed it, so failing to open it is no reason to
    // delete it.
    EXPECT_TRUE(QFile::exists(remember_file()));
}

TEST_F(RememberedUserTest, WhenNothingCanBeSealedNothingIsRememberedNotEvenTheUserBefore) {
    // Saved while the key folder still works, so that there is an earlier user to forget.
    ui::LoginDialog::_save_remembered_user(QStringLiteral("eski"), QStringLiteral("Gizli123"));
    ASSERT_TRUE(QFile::exists(remember_file()));
    // A key folder that cannot be made: its parent is a plain file.
    const QString blocker = key_home.filePath(QStringLiteral("not-a-folder"));
    // Opening for writing creates the file, and the temporary object closes it again at the end of
    // the statement.
    QFile(blocker).open(QIODevice::WriteOnly);
    testing::ScopedEnv unusable{"XDG_CONFIG_HOME", (blocker + QStringLiteral("/config")).toUtf8()};

    // Starts after the first save, so the single warning counted below belongs to the second.
    testing::LogCapture logs;
    ui::LoginDialog::_save_remembered_user(QStringLiteral("yeni"), QStringLiteral("Gizli123"));
    // Keeping the old file would sign "eski" in automatically next time, although "yeni" signed in
    // last. This differs from the full-disk case below, where sealing works, writing fails and the
    // old file stays.
    EXPECT_FALSE(QFile::exists(remember_file()));
    // Said in the log, never in silence, and without the password.
    const QStringList warnings = logs.messages(utils::LogLevel::Warning);
    // Stops the test here if there is no warning, since the lines below read the first entry.
    ASSERT_EQ(warnings.size(), 1) << logs.messages().join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("The sign-in is not remembered: the password cannot be sealed")))
        << warnings[0].toStdString();
    EXPECT_FALSE(warnings[0].contains(QStringLiteral("Gizli123")));
}

// The file cannot take its name (a folder stands there): logged, nothing half-written is left,
// and the caller goes on.
TEST_F(RememberedUserTest, AFileThatCannotBeWrittenIsLoggedAndTheSignInGoesOn) {
    // mkpath makes a folder under the very name the file needs, so putting the file in place must
    // fail.
    ASSERT_TRUE(QDir().mkpath(remember_file()));
    testing::LogCapture logs;
    // Remembering is an extra: its failure must not reach the caller as an exception and spoil a
    // sign-in that has already succeeded.
    EXPECT_NO_THROW(ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123")));
    const QStringList warnings = logs.messages(utils::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1) << logs.messages().join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("The sign-in is not remembered: Dosya yazılamadı: ")))
        << warnings[0].toStdString();
    // This filter lists files, hidden ones included, but no folders. The folder in the way is
    // therefore left out, while a leftover temporary file would show up.
    EXPECT_EQ(QDir(data_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    ui::LoginDialog dialog;
    EXPECT_FALSE(dialog.countdown_running());
}

// On a disk that takes nothing more: logged, and a remembered sign-in from before stays byte for byte.
class RememberedUserOnAFullDisk : public RememberedUserTest,
                                  public ::testing::WithParamInterface<std::tuple<testing::FullDisk, bool>> {};

TEST_P(RememberedUserOnAFullDisk, IsLoggedAndKeepsTheFileBefore) {
    const auto [way, existing] = GetParam();
    testing::FullTarget target(way, QStringLiteral("remember_me.json"), existing);
    // Not every machine can provide each way of filling a disk, so such a case is skipped and not
    // failed.
    if (!target.usable()) GTEST_SKIP() << target.skip_reason();
    testing::ScopedEnv data{"VARNOLEK_DATA_DIR", QFileInfo(target.path()).absolutePath().toUtf8()};
    // Makes sure that the dialog writes to the prepared target; otherwise the save would go
    // elsewhere and the test would prove nothing.
    ASSERT_EQ(ui::LoginDialog::_get_remember_file(), target.path());
    // Making the key writes to disk too. Done now, it leaves the remembered-user file as the only
    // thing to write later; otherwise sealing could be what fails, and that has a different
    // warning and deletes the file.
    platform::protect("key made before the disk is full");
    testing::LogCapture logs;
    {
        // The disk refuses writes only while this object lives. The block ends before the checks,
        // so they run on a disk that works again.
        const auto refusing = target.refuse();
        ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    }
    const QStringList warnings = logs.messages(utils::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1) << logs.messages().join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("The sign-in is not remembered: Dosya yazılamadı: ")))
        << warnings[0].toStdString();
    target.expect_kept();
}

// Two ways of filling the disk, each with and without an earlier file, make four cases.
INSTANTIATE_TEST_SUITE_P(Ways, RememberedUserOnAFullDisk,
                         ::testing::Combine(::testing::Values(testing::FullDisk::SizeLimit, testing::FullDisk::SmallDisk),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return testing::full_disk_case(std::get<0>(info.param), std::get<1>(info.param));
                         });

TEST_F(RememberedUserTest, TheCountdownShowsFiveDownToOneAndThenAccepts) {
    ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    ui::LoginDialog dialog;
    dialog.show_error(QStringLiteral("eski"));
    // The first text is there before any tick, so it is taken by hand; the handler below adds the
    // rest.
    QStringList texts{member<QLabel>(&dialog, "_countdown_label")->text()};
    // Connected after the dialog's own handler, so it sees each text the tick wrote.
    QObject::connect(member<QTimer>(&dialog, "_countdown_timer"), &QTimer::timeout, &dialog, [&] {
        // The tick that reaches 0 ends the countdown and writes no text to collect. Five ticks
        // thus add four texts, from 4 down to 1, to the one already in the list.
        if (dialog.countdown_running()) texts << member<QLabel>(&dialog, "_countdown_label")->text();
    });

    // exec() runs the event loop that the timer needs and returns when the last tick accepts the
    // dialog; nobody presses a button.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(texts, (QStringList{"Otomatik giriş: admin — 5 saniye", "Otomatik giriş: admin — 4 saniye",
                                  "Otomatik giriş: admin — 3 saniye", "Otomatik giriş: admin — 2 saniye",
                                  "Otomatik giriş: admin — 1 saniye"}));
    EXPECT_EQ(dialog.countdown_remaining(), 0);
    // The dialog is closed by now, so isVisible() would be false for any child. isVisibleTo() asks
    // whether the child would show if the dialog did.
    EXPECT_FALSE(member<QLabel>(&dialog, "_error_label")->isVisibleTo(&dialog));
    EXPECT_FALSE(member<QWidget>(&dialog, "_countdown_widget")->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.get_username(), "admin");
    EXPECT_EQ(dialog.get_password(), "Gizli123");
    // An automatic sign-in is no reason to forget the user; the file stays for the next start.
    EXPECT_TRUE(QFile::exists(remember_file()));
}

// Cancelling does more than stop the timer: it also clears both fields, unticks the box and
// deletes the file, so the next start has no countdown either.
TEST_F(RememberedUserTest, CancelEmptiesTheFormForgetsTheUserAndKeepsTheDialogOpen) {
    ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    ui::LoginDialog dialog;
    dialog.show();
    ASSERT_TRUE(dialog.countdown_running());
    testing::click(member<QPushButton>(&dialog, "_cancel_auto_btn"));

    EXPECT_FALSE(dialog.countdown_running());
    EXPECT_FALSE(member<QWidget>(&dialog, "_countdown_widget")->isVisible());
    EXPECT_EQ(dialog.get_username(), QString());
    EXPECT_EQ(dialog.get_password(), QString());
    EXPECT_FALSE(dialog.remember_requested());
    // The cursor waits in the name field, ready for someone else to sign in.
    EXPECT_EQ(dialog.focusWidget(), member<QWidget>(&dialog, "_username_input"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(QFile::exists(remember_file()));
}

TEST_F(RememberedUserTest, TheSignInButtonStopsTheCountdownEvenWhenItRefusesAnEmptyField) {
    ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    ui::LoginDialog dialog;
    dialog.show();
    // Replaces the password filled in from the file with nothing, so that the click below is
    // refused.
    testing::type_text(member<QLineEdit>(&dialog, "_password_input"), QString());
    testing::click(member<QPushButton>(&dialog, "_login_button"));
    // A countdown left running after the refusal would go on to accept the dialog while the user
    // is still correcting the field.
    EXPECT_FALSE(dialog.countdown_running());
    EXPECT_FALSE(member<QWidget>(&dialog, "_countdown_widget")->isVisible());
    EXPECT_EQ(member<QLabel>(&dialog, "_error_label")->text(), "Şifre boş olamaz.");
    // Unlike cancelling, a refused attempt leaves the remembered user on disk.
    EXPECT_TRUE(QFile::exists(remember_file()));
}

}  // namespace
}  // namespace varnolek
