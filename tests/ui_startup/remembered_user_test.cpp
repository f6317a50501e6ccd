// The remembered user: the protected file, the five-second automatic sign-in and its cancel.
#include "tests/support/printers.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/ui/login_dialog.h"

#include <QFile>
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
    testing::ScopedEnv key_env{"XDG_CONFIG_HOME", key_home.path().toUtf8()};

    QString remember_file() const { return data_dir.file(QStringLiteral("remember_me.json")); }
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
    ui::LoginDialog::_save_remembered_user(QStringLiteral("şahin"), QStringLiteral(" Gizli 123"));
    const QByteArray text = file_bytes();
    ASSERT_TRUE(text.startsWith("{\"username\": \"\\u015fahin\", \"password\": \"")) << text.constData();
    EXPECT_TRUE(text.endsWith("\"}"));
    const QByteArray sealed_b64 = QJsonDocument::fromJson(text).object().value("password").toString().toLatin1();
    const QByteArray sealed = QByteArray::fromBase64(sealed_b64);
    EXPECT_FALSE(sealed.contains("Gizli"));
    EXPECT_NE(sealed_b64, QByteArray(" Gizli 123").toBase64());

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
    testing::ScopedEnv other_user{"XDG_CONFIG_HOME", other_home.path().toUtf8()};
    ui::LoginDialog dialog;
    EXPECT_EQ(dialog.get_username(), QString());
    EXPECT_FALSE(dialog.countdown_running());
    EXPECT_TRUE(QFile::exists(remember_file()));
}

TEST_F(RememberedUserTest, WhenNothingCanBeSealedNothingIsRememberedNotEvenTheUserBefore) {
    ui::LoginDialog::_save_remembered_user(QStringLiteral("eski"), QStringLiteral("Gizli123"));
    ASSERT_TRUE(QFile::exists(remember_file()));
    // A key folder that cannot be made: its parent is a plain file.
    const QString blocker = key_home.filePath(QStringLiteral("not-a-folder"));
    QFile(blocker).open(QIODevice::WriteOnly);
    testing::ScopedEnv unusable{"XDG_CONFIG_HOME", (blocker + QStringLiteral("/config")).toUtf8()};

    ui::LoginDialog::_save_remembered_user(QStringLiteral("yeni"), QStringLiteral("Gizli123"));
    EXPECT_FALSE(QFile::exists(remember_file()));
}

TEST_F(RememberedUserTest, TheCountdownShowsFiveDownToOneAndThenAccepts) {
    ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    ui::LoginDialog dialog;
    dialog.show_error(QStringLiteral("eski"));
    QStringList texts{member<QLabel>(&dialog, "_countdown_label")->text()};
    // Connected after the dialog's own handler, so it sees each text the tick wrote.
    QObject::connect(member<QTimer>(&dialog, "_countdown_timer"), &QTimer::timeout, &dialog, [&] {
        if (dialog.countdown_running()) texts << member<QLabel>(&dialog, "_countdown_label")->text();
    });

    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(texts, (QStringList{"Otomatik giriş: admin — 5 saniye", "Otomatik giriş: admin — 4 saniye",
                                  "Otomatik giriş: admin — 3 saniye", "Otomatik giriş: admin — 2 saniye",
                                  "Otomatik giriş: admin — 1 saniye"}));
    EXPECT_EQ(dialog.countdown_remaining(), 0);
    EXPECT_FALSE(member<QLabel>(&dialog, "_error_label")->isVisibleTo(&dialog));
    EXPECT_FALSE(member<QWidget>(&dialog, "_countdown_widget")->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.get_username(), "admin");
    EXPECT_EQ(dialog.get_password(), "Gizli123");
    EXPECT_TRUE(QFile::exists(remember_file()));
}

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
    EXPECT_EQ(dialog.focusWidget(), member<QWidget>(&dialog, "_username_input"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(QFile::exists(remember_file()));
}

TEST_F(RememberedUserTest, TheSignInButtonStopsTheCountdownEvenWhenItRefusesAnEmptyField) {
    ui::LoginDialog::_save_remembered_user(QStringLiteral("admin"), QStringLiteral("Gizli123"));
    ui::LoginDialog dialog;
    dialog.show();
    testing::type_text(member<QLineEdit>(&dialog, "_password_input"), QString());
    testing::click(member<QPushButton>(&dialog, "_login_button"));
    EXPECT_FALSE(dialog.countdown_running());
    EXPECT_FALSE(member<QWidget>(&dialog, "_countdown_widget")->isVisible());
    EXPECT_EQ(member<QLabel>(&dialog, "_error_label")->text(), "Şifre boş olamaz.");
    EXPECT_TRUE(QFile::exists(remember_file()));
}

}  // namespace
}  // namespace varnolek
