// The one top-level window of a signed-in run: sidebar, page stack, menus, status bar and closing.
#pragma once

#include "varnolek/config.h"
#include "varnolek/constants.h"
#include "varnolek/db/models/user.h"
#include "varnolek/utils/clock.h"

#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

class QCloseEvent;
class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Without a session manager or without a user every page is a plain stand-in page.
    explicit MainWindow(const AppConfig& config, db::DatabaseSession* db_session = nullptr,
                        const db::models::User* current_user = nullptr, QWidget* parent = nullptr);
    MainWindow(const AppConfig& config, db::DatabaseSession& db_session, const db::models::User& current_user,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Page ids in stack order; each page and each navigation button carries its id in the
    // dynamic property "pageId".
    static constexpr std::array<const char*, 6> PAGE_IDS = {"home",         "personnel", "equipment",
                                                           "transactions", "reports",   "settings"};

    // True when `role` may open the page `page_id`; the same rule holds for the sidebar, the
    // dashboard's links and every call of _navigate_to.
    static bool role_may_open(const std::optional<QString>& role, const QString& page_id);

    // The calendar names of the clock: weekdays from Monday, months at 1..12 (0 is empty).
    static const std::array<QString, 7> TR_DAYS;
    static const std::array<QString, 13> TR_MONTHS;

    // The normal geometry of a window of `size` (its minimum size) on a screen whose free area has
    // the size `available`: centred by the sizes alone, the offsets rounded toward minus infinity.
    static QRect initial_geometry(const QSize& available,
                                  const QSize& size = QSize(constants::WINDOW_MIN_WIDTH, constants::WINDOW_MIN_HEIGHT));

    // Clock texts for one instant: "%H:%M:%S" and "<day> <month> <weekday>".
    static QString clock_time_text(const utils::LocalDateTime& now);
    static QString clock_date_text(const utils::LocalDateTime& now);

public Q_SLOTS:
    // A close the program itself asks for (after a restore): no question, no automatic backup.
    void close_without_confirmation();

    // Shows the page with `page_id` and checks exactly the buttons that carry it. A page the
    // user's role may not open is refused: nothing changes.
    void _navigate_to(const QString& page_id);

protected:
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    // The session ends (Windows shuts down or signs out): the automatic backup, as at a close.
    void _on_commit_data_request();

private:
    void _setup_window();
    void _create_widgets();
    QWidget* _create_sidebar();
    void _add_nav_buttons(QVBoxLayout* layout);
    void _add_sidebar_clock(QVBoxLayout* layout);
    QWidget* _create_user_box();
    void _create_placeholder_pages();
    QWidget* _create_placeholder_page(const QString& title);
    void _create_layout();
    void _create_menu_bar();
    void _create_status_bar();
    void _handle_logout();
    void _go_to_backup();
    void _update_clock();
    void _show_help();
    QString _get_help_html() const;
    void _show_about();
    // `session_ends`: Windows is shutting down or signing out, and is held while the backup runs.
    void _auto_backup_on_exit(bool session_ends = false);

    // The page of one stack slot; the one place where the real pages are built.
    QWidget* _create_page(int index, const QString& title);
    std::optional<QString> _role() const;

    AppConfig _config;
    db::DatabaseSession* _db_session = nullptr;
    std::optional<db::models::User> _current_user;
    QWidget* _central_widget = nullptr;
    QWidget* _sidebar = nullptr;
    QStackedWidget* _content_stack = nullptr;
    QLabel* _clock_label = nullptr;
    QLabel* _clock_date_label = nullptr;
    QTimer* _clock_timer = nullptr;
    // Set by close_without_confirmation so that closeEvent lets the window go at once.
    bool _closing_without_confirmation = false;
};

}  // namespace varnolek::ui
