/*
 * Checks the first tab of the settings page: its fixed captions, the file locations and three
 * record counters. Two helpers read the labels, one by walking the form layout of a titled group,
 * the other by member name, and the tests compare the texts with what the fixture's database
 * holds. The counters change on a click of the refresh button, so a step that adds records has to
 * click again before it can expect new numbers.
 */
#include "tests/ui_settings/settings_fixture.h"

#include "tests/support/fixed_clock.h"

#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace varnolek::ui::pages {
namespace {

using namespace db::models;
using testing::SettingsTest;

// caption → value label of every row of the group titled `title` on the information tab.
std::map<QString, QLabel*> rows_of(const SettingsPage& page, const QString& title) {
    // Stays empty when no group has this title, so callers assert the size before they look up a
    // caption. A row whose field is not a QLabel is left out, and a row without a caption label
    // goes under the empty string.
    std::map<QString, QLabel*> rows;
    for (auto* group : page._tabs->widget(0)->findChildren<QGroupBox*>()) {
        if (group->title() != title) continue;
        auto* form = qobject_cast<QFormLayout*>(group->layout());
        for (int r = 0; r < form->rowCount(); ++r) {
            // itemAt returns null for a row that has no label, so the item is tested before its
            // widget is asked for.
            auto* caption = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)
                                                      ? form->itemAt(r, QFormLayout::LabelRole)->widget()
                                                      : nullptr);
            auto* value = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::FieldRole)->widget());
            if (value) rows[caption ? caption->text() : QString()] = value;
        }
    }
    return rows;
}

// The order is personnel, equipment, transactions, and the expected lists below rely on it.
QStringList counts(const SettingsPage& page) {
    QStringList texts;
    for (const char* name : {"_stats_personnel", "_stats_equipment", "_stats_transactions"})
        texts << testing::find_member<QLabel>(&page, name)->text();
    return texts;
}

class InfoTabTest : public SettingsTest {
protected:
    User user = database.add_user(QStringLiteral("okur"), QStringLiteral("reader"));
};

TEST_F(InfoTabTest, NameVersionMakerAndTheThreeLocations) {
    auto page = make_page(user);
    const auto app = rows_of(*page, QStringLiteral("Uygulama Bilgisi"));
    // A fatal assertion, because at() would throw on a missing caption and hide which rows were
    // there.
    ASSERT_EQ(app.size(), 3u);
    EXPECT_EQ(app.at("Uygulama:")->text(), "<b>VARNOLEK</b>");
    EXPECT_EQ(app.at("Versiyon:")->text(), "<b>1.3.0</b>");
    EXPECT_EQ(app.at("Geliştirici:")->text(), "<b>Morvantis Yazılım</b>");

    const auto paths = rows_of(*page, QStringLiteral("Dosya Konumları"));
    ASSERT_EQ(paths.size(), 3u);
    const QString data_dir = database.data_dir().path();
    EXPECT_EQ(paths.at("Veri Klasörü:")->text(), QDir::toNativeSeparators(data_dir));
    EXPECT_EQ(paths.at("Veritabanı:")->text(), QDir::toNativeSeparators(data_dir + QStringLiteral("/varnolek.db")));
    EXPECT_EQ(paths.at("Yedek Klasörü:")->text(), QDir::toNativeSeparators(data_dir + QStringLiteral("/backups")));
    for (const auto& [caption, label] : paths) {
        // Compared for equality, not as a bit test: the text can be selected with the mouse and
        // nothing more. Plain text keeps a folder name with < or & from being read as markup.
        EXPECT_EQ(label->textInteractionFlags(), Qt::TextSelectableByMouse) << caption.toStdString();
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << caption.toStdString();
    }
    auto* refresh = member<QPushButton>(page.get(), "_refresh_stats_btn");
    EXPECT_EQ(refresh->text(), "İstatistikleri Yenile");
    EXPECT_EQ(refresh->maximumWidth(), 200);
}

TEST_F(InfoTabTest, CountsEveryRecordOnlyWhenAsked) {
    auto page = make_page(user);
    EXPECT_EQ(counts(*page), QStringList({"-", "-", "-"}));
    auto* refresh = member<QPushButton>(page.get(), "_refresh_stats_btn");
    testing::click(refresh);
    EXPECT_EQ(counts(*page), QStringList({"<b>0</b>", "<b>0</b>", "<b>0</b>"}));

    testing::FixedClock clock(utils::LocalDateTime(2026, 3, 5, 9, 0, 0));
    const auto active = database.add_personnel(QStringLiteral("S-1"));
    database.add_personnel(QStringLiteral("S-2"), QStringLiteral("Veli"), QStringLiteral("Kaya"), std::nullopt, false);
    const std::int64_t category = database.add_category(QStringLiteral("Tabanca")).id;
    std::int64_t item = 0;
    // Adds one item for each status; item ends up with the id of the last one, which both
    // transactions then use.
    for (const char* status : EquipmentStatus::values)
        item = database.add_item(QStringLiteral("TAB-") + QString::fromLatin1(status), category, QString::fromLatin1(status)).id;
    database.add_transaction(item, active.id, QString::fromLatin1(TransactionType::CIKIS), utils::now(), user.id);
    database.add_transaction(item, active.id, QString::fromLatin1(TransactionType::GIRIS), utils::now(), user.id);
    EXPECT_EQ(counts(*page), QStringList({"<b>0</b>", "<b>0</b>", "<b>0</b>"})) << "counts stay until asked again";

    testing::click(refresh);
    // Two people, of whom S-2 was added with false as its last argument and still counts, four
    // items, one for each status, and two transactions.
    EXPECT_EQ(counts(*page), QStringList({"<b>2</b>", "<b>4</b>", "<b>2</b>"}));

    // An unreadable database leaves all three as they were and says nothing.
    database.add_personnel(QStringLiteral("S-3"));
    // The engine is closed only around the click. S-3 is already stored, so a read that got
    // through would show 3; the 2 below proves that the labels were left alone.
    database.engine().close_all();
    testing::click(refresh);
    database.engine().reopen();
    EXPECT_EQ(counts(*page), QStringList({"<b>2</b>", "<b>4</b>", "<b>2</b>"}));
    EXPECT_TRUE(prompts.asked().empty());
}

}  // namespace
}  // namespace varnolek::ui::pages
