/*
 * Gives the settings tests their backup archives and their waiting. Archives are written through
 * libzip with a real program database inside; the waits keep the event loop running for up to 60
 * seconds, so that work reported back to the page can arrive.
 */
#include "tests/ui_settings/settings_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <zip.h>

namespace varnolek::testing {

void write_zip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << path.toStdString();
    // libzip reads the sources when the archive is closed, so the bytes must outlive the loop.
    std::vector<QByteArray> kept;
    kept.reserve(members.size());
    for (const auto& [name, bytes] : members) {
        kept.push_back(bytes);
        // The final 0 tells libzip not to free the buffer, which stays with kept.
        zip_source_t* source = zip_source_buffer(archive, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

void write_backup(const QString& path, const QByteArray& manifest_json) {
    // Built on the first call and reused by later ones.
    static const QByteArray database = program_database_bytes();
    write_zip(path, {{QStringLiteral("varnolek.db"), database},
                     {QStringLiteral("manifest.json"), manifest_json}});
}

void wait_for_backup_list(const ui::pages::SettingsPage& page) {
    const QLabel* busy = find_member<QLabel>(&page, "_backup_list_status");
    ASSERT_NE(busy, nullptr);
    // isHidden asks about the label itself, so it does not turn true merely because a parent is
    // not shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return busy->isHidden(); }, 60000)) << "the backup list is still being read";
}

void open_backup_tab(ui::pages::SettingsPage& page) {
    // Shown first, because the list is read when its tab first appears.
    page.show();
    page._tabs->setCurrentIndex(1);
    wait_for_backup_list(page);
}

bool SettingsTest::wait_for_boxes(std::size_t n) {
    return QTest::qWaitFor([&] { return prompts.boxes().size() >= n; }, 60000);
}

}  // namespace varnolek::testing
