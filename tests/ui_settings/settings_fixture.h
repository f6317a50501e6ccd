// The settings page over a real database in a fresh data folder, with prompts and launches answered.
#pragma once

#include "varnolek/config.h"
#include "varnolek/db/models/models.h"
#include "varnolek/ui/launcher.h"
#include "varnolek/ui/pages/settings_page.h"

#include "tests/support/db_builder.h"
#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace varnolek::testing {

// Records what the page would have started instead of starting it; installed while it lives.
class LaunchRecord final : public ui::launcher::Handler {
public:
    LaunchRecord() : previous_(ui::launcher::set_handler(this)) {}
    ~LaunchRecord() override { ui::launcher::set_handler(previous_); }
    LaunchRecord(const LaunchRecord&) = delete;
    LaunchRecord& operator=(const LaunchRecord&) = delete;

    bool show_folder(const QString& folder) override {
        folders.push_back(folder);
        return true;
    }
    bool start_detached(const QString& program, const QStringList& arguments, const QStringList& environment) override {
        starts.emplace_back(program, arguments);
        environments.push_back(environment);
        return start_succeeds;
    }
    void quit_application() override { ++quits; }

    std::vector<QString> folders;
    std::vector<std::pair<QString, QStringList>> starts;
    std::vector<QStringList> environments;  // what each start added to the environment
    int quits = 0;
    bool start_succeeds = true;

private:
    ui::launcher::Handler* previous_;
};

// A ZIP archive written as given: each member's name and bytes, in order.
void write_zip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& members);
// An archive that the backup service accepts when the manifest text is sound: the manifest and an
// empty database of the program's schema that the manifest lists without a digest.
void write_backup(const QString& path, const QByteArray& manifest_json);

// Waits until the backup list that the page is reading has been read whole (after "Yenile", a
// deletion, a pruning).
void wait_for_backup_list(const ui::pages::SettingsPage& page);
// Shows the page on its backup tab, as a user opening it does, and waits for its list.
void open_backup_tab(ui::pages::SettingsPage& page);

class SettingsTest : public ::testing::Test {
protected:
    TestDatabase database;
    AppConfig config = load_config();
    PromptAnswers prompts;
    LaunchRecord launches;

    QString backup_dir() const { return config.data_dir + QStringLiteral("/backups"); }

    std::unique_ptr<ui::pages::SettingsPage> make_page(const db::models::User& user) {
        auto page = std::make_unique<ui::pages::SettingsPage>(config, database.session(), user);
        page->resize(1000, 760);
        return page;
    }

    db::models::User admin() { return database.add_user(QStringLiteral("admin"), QStringLiteral("admin")); }

    template <class T>
    static T* member(const QObject* root, const char* name) {
        T* found = find_member<T>(root, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Runs the event loop until `n` message boxes have been asked, or fails after a minute.
    bool wait_for_boxes(std::size_t n);

    std::optional<QString> stored(const char* key) {
        return database.raw_text("SELECT value FROM settings WHERE key = ?", QString::fromLatin1(key));
    }
};

}  // namespace varnolek::testing
