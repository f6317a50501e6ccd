/*
 * Builds the signed-in window once, in the constructor, and afterwards only switches pages, ticks
 * the clock and handles closing. The sidebar and the page stack are tied together by a page id
 * stored on both the buttons and the pages, so clicks, dashboard links and the backup menu entries
 * go through _navigate_to, which applies the role rule before it touches either. The stack must
 * exist before the pages are added, and both must exist before the first navigation. An ordinary
 * close asks first and then may take a backup; a session end skips the question, and a close
 * requested by the program skips both.
 */
#include "varnolek/ui/main_window.h"

#include "varnolek/constants.h"
#include "varnolek/core/backup.h"
#include "varnolek/db/session.h"
#include "varnolek/platform/shutdown_block.h"
#include "varnolek/ui/help_texts.h"
#include "varnolek/ui/login_dialog.h"
#include "varnolek/ui/pages/equipment_page.h"
#include "varnolek/ui/pages/home_page.h"
#include "varnolek/ui/pages/personnel_page.h"
#include "varnolek/ui/pages/report_page.h"
#include "varnolek/ui/pages/settings_page.h"
#include "varnolek/ui/pages/transaction_page.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/ui/widgets/scroll_body.h"
#include "varnolek/version.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace varnolek::ui {

namespace {

// The key under which a page and its button store the same id; _navigate_to and _go_to_backup find
// widgets by this property, so a page without it could not be reached.
const char* const PAGE_ID_PROPERTY = "pageId";
const char* const NO_ACCESS_TOOLTIP = "Bu sayfaya erişim yetkiniz yok";

QString app_name_text() { return QString::fromUtf8(varnolek::app_name); }
QString version_text() { return QString::fromUtf8(varnolek::version); }

// Both members point to string literals. The caption holds emoji and Turkish letters and must be
// decoded as UTF-8; the id is plain ASCII and has to match an entry of PAGE_IDS for the button to
// open a page.
struct NavItem {
    const char* caption;
    const char* page_id;
};

// Sidebar order; whether a page is role-gated is decided by MainWindow::role_may_open.
const std::array<NavItem, 6> NAV_ITEMS = {{
    {"🏠 Ana Sayfa", "home"},
    {"👥 Personel", "personnel"},
    {"🔫 Envanter", "equipment"},
    {"📋 Giriş/Çıkış", "transactions"},
    {"📊 Raporlar", "reports"},
    {"⚙️ Ayarlar", "settings"},
}};

const std::array<const char*, 6> PAGE_TITLES = {
    "Ana Sayfa", "Personel Yönetimi", "Envanter Yönetimi", "Giriş/Çıkış İşlemleri", "Raporlar", "Ayarlar",
};

// Plain integer division would round toward zero, which differs for negative odd values: -23 / 2
// gives -11, while this gives -12. Negative input occurs when the window is larger than the free
// area.
int floor_half(int value) { return static_cast<int>(std::floor(value / 2.0)); }

// The program's name at the top of the sidebar.
QWidget* sidebar_header() {
    // Created without a parent; the sidebar's layout adopts it when it is added, and Qt then
    // deletes it with the sidebar.
    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("sidebarHeader"));
    header->setFixedHeight(70);
    auto* header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(10, 10, 10, 10);
    header_layout->setSpacing(0);
    auto* logo = new QLabel(app_name_text());
    logo->setObjectName(QStringLiteral("sidebarLogo"));
    logo->setAlignment(Qt::AlignCenter);
    header_layout->addWidget(logo);
    return header;
}

}  // namespace

// Qt counts weekdays from 1 for Monday to 7 for Sunday, so a lookup here subtracts one.
const std::array<QString, 7> MainWindow::TR_DAYS = {
    QStringLiteral("Pazartesi"), QStringLiteral("Salı"),      QStringLiteral("Çarşamba"), QStringLiteral("Perşembe"),
    QStringLiteral("Cuma"),      QStringLiteral("Cumartesi"), QStringLiteral("Pazar"),
};

// The empty first entry lets QDate::month(), which runs from 1 to 12, be used as the index without
// an offset.
const std::array<QString, 13> MainWindow::TR_MONTHS = {
    QString(),
    QStringLiteral("Ocak"),
    QStringLiteral("Şubat"),
    QStringLiteral("Mart"),
    QStringLiteral("Nisan"),
    QStringLiteral("Mayıs"),
    QStringLiteral("Haziran"),
    QStringLiteral("Temmuz"),
    QStringLiteral("Ağustos"),
    QStringLiteral("Eylül"),
    QStringLiteral("Ekim"),
    QStringLiteral("Kasım"),
    QStringLiteral("Aralık"),
};

// The configuration and the user are copied, so the caller's objects may go away afterwards. The
// session is kept as a bare pointer that this class does not delete, so it must outlive the
// window. A null user becomes an empty optional, which the role rule treats as having no role.
MainWindow::MainWindow(const AppConfig& config, db::DatabaseSession* db_session,
                       const db::models::User* current_user, QWidget* parent)
    : QMainWindow(parent),
      _config(config),
      _db_session(db_session),
      _current_user(current_user ? std::optional<db::models::User>(*current_user) : std::nullopt) {
    // The order matters: the layout places widgets that _create_widgets has made, and the first
    // navigation at the end needs both the sidebar buttons and the filled stack.
    _setup_window();
    _create_widgets();
    _create_layout();
    _create_menu_bar();
    _create_status_bar();
#if QT_CONFIG(sessionmanager)
    // Windows ends a session (shut-down, sign-out) with no close event: Qt emits commitDataRequest
    // and quits. The automatic backup runs from there too.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { _on_commit_data_request(); });
#endif
    // The sidebar marks the page shown from the start, as after every later navigation.
    _navigate_to(QString::fromLatin1(PAGE_IDS[0]));
}

// Convenience form for a real sign-in: with both references given, the pointers are non-null and
// every stack slot gets its real page.
MainWindow::MainWindow(const AppConfig& config, db::DatabaseSession& db_session,
                       const db::models::User& current_user, QWidget* parent)
    : MainWindow(config, &db_session, &current_user, parent) {}

MainWindow::~MainWindow() = default;

// Only the three ids named here are restricted; every other id, even one that no page carries,
// passes. A missing role or one other than the two accepted names is refused for the restricted
// pages. For example, no role with "reports" gives true, while no role with "equipment" gives
// false.
bool MainWindow::role_may_open(const std::optional<QString>& role, const QString& page_id) {
    const bool gated = page_id == QLatin1String("personnel") || page_id == QLatin1String("equipment") ||
                       page_id == QLatin1String("transactions");
    // Decided before the role is looked at, so home, reports and settings stay open without a
    // user.
    if (!gated) return true;
    return role && (*role == QLatin1String("admin") || *role == QLatin1String("operator"));
}

// Read from the window's own copy of the user at each call; empty means nobody is signed in, which
// differs from a user whose role text is empty only in form, since both are refused restricted
// pages.
std::optional<QString> MainWindow::_role() const {
    if (!_current_user) return std::nullopt;
    return _current_user->role;
}

void MainWindow::_setup_window() {
    setWindowTitle(app_name_text() + QStringLiteral(" - Silah ve Teçhizat Yönetim Sistemi"));
    // 1024 × 768, or less on a screen whose free area is smaller: a laptop at 125 % display
    // scaling offers 1093 × 614 pixels, less its taskbar and the window's title bar.
    fit_minimum_size(this, QSize(constants::WINDOW_MIN_WIDTH, constants::WINDOW_MIN_HEIGHT));

    // The PNG is preferred and the ICO is the fallback; with neither present the window simply
    // keeps the default icon.
    QString icon_path = constants::ICONS_DIR() + QStringLiteral("/app_64.png");
    if (!QFileInfo::exists(icon_path)) icon_path = constants::ICONS_DIR() + QStringLiteral("/app.ico");
    if (QFileInfo::exists(icon_path)) setWindowIcon(QIcon(icon_path));

    // A window may have no screen assigned, hence the fallback to the primary one. The minimum
    // size is read back here rather than taken from the constants because the call above may have
    // reduced it; setting the geometry earlier would use the wrong size.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) setGeometry(initial_geometry(screen->availableGeometry().size(), minimumSize()));
}

// With a free area of 1093 × 700 and a window of 1024 × 600, the spare space is 69 and 100, so the
// corner lands at (34, 50). A free width of 1001 leaves -23 and gives -12, so the window overhangs
// the left edge.
QRect MainWindow::initial_geometry(const QSize& available, const QSize& size) {
    return QRect(floor_half(available.width() - size.width()), floor_half(available.height() - size.height()),
                 size.width(), size.height());
}

// The sidebar and the stack have no parent yet and get one in _create_layout. The stack must be
// created before the pages, which are added to it directly.
void MainWindow::_create_widgets() {
    _central_widget = new QWidget(this);
    setCentralWidget(_central_widget);
    _sidebar = _create_sidebar();
    _content_stack = new QStackedWidget();
    _create_placeholder_pages();
}

// Returns an unparented widget and fills the clock members on the way. Buttons are created
// according to the role known at this moment and are not enabled or disabled again later.
QWidget* MainWindow::_create_sidebar() {
    auto* sidebar = new QWidget();
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(220);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sidebar_header());
    // On a screen too short for the whole sidebar the buttons scroll; the clock, the user and
    // "Çıkış Yap" stay in view below them.
    auto* nav = new QWidget();
    auto* nav_layout = new QVBoxLayout(nav);
    nav_layout->setContentsMargins(0, 0, 0, 0);
    nav_layout->setSpacing(0);
    _add_nav_buttons(nav_layout);
    nav_layout->addStretch();
    // The stretch factor gives the scrolling part all spare height, which pins the clock and the
    // user box to the bottom.
    layout->addWidget(new widgets::ScrollBody(nav), 1);
    _add_sidebar_clock(layout);
    layout->addWidget(_create_user_box());
    return sidebar;
}

// Adds a button for every page, including those the user may not open, so that the sidebar looks
// the same for all roles and the tooltip can give the reason.
void MainWindow::_add_nav_buttons(QVBoxLayout* layout) {
    const std::optional<QString> role = _role();
    for (const NavItem& item : NAV_ITEMS) {
        const QString page_id = QString::fromLatin1(item.page_id);
        auto* button = new QPushButton(QStringLiteral("  ") + QString::fromUtf8(item.caption));
        button->setObjectName(QStringLiteral("navButton"));
        button->setCheckable(true);
        button->setProperty(PAGE_ID_PROPERTY, page_id);
        // A click leaves the keyboard focus on the page (the desk's scanner field, say).
        button->setFocusPolicy(Qt::TabFocus);
        // The id is captured by value because the loop variable is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, page_id] { _navigate_to(page_id); });
        // Disabling is only the visible side of the rule; _navigate_to checks the role again,
        // since dashboard links do not pass through these buttons.
        if (!role_may_open(role, page_id)) {
            button->setEnabled(false);
            button->setToolTip(QString::fromUtf8(NO_ACCESS_TOOLTIP));
        }
        layout->addWidget(button);
    }
}

void MainWindow::_add_sidebar_clock(QVBoxLayout* layout) {
    _clock_label = new QLabel();
    _clock_label->setObjectName(QStringLiteral("sidebarClock"));
    _clock_label->setAlignment(Qt::AlignCenter);
    _clock_label->setStyleSheet(QStringLiteral(
        "color: #ecf0f1; font-family: 'Consolas', monospace; font-size: 14pt; font-weight: bold; "
        "padding: 8px 0; background-color: transparent;"));
    layout->addWidget(_clock_label);

    _clock_date_label = new QLabel();
    _clock_date_label->setAlignment(Qt::AlignCenter);
    _clock_date_label->setStyleSheet(
        QStringLiteral("color: #95a5a6; font-size: 8pt; padding: 0 0 6px 0; background-color: transparent;"));
    layout->addWidget(_clock_date_label);

    // The window owns the timer, so ticking ends with the window. The labels must exist before
    // _update_clock runs, as it writes to them without a check.
    _clock_timer = new QTimer(this);
    connect(_clock_timer, &QTimer::timeout, this, &MainWindow::_update_clock);
    _clock_timer->start(1000);
    // The first tick comes a second after the start; without this call the labels would be blank
    // until then.
    _update_clock();
}

// The name shown falls back from the full name to the user name, and to "Bilinmiyor" when there is
// no user.
QWidget* MainWindow::_create_user_box() {
    auto* user_box = new QWidget();
    user_box->setObjectName(QStringLiteral("sidebarUserInfo"));
    auto* user_layout = new QVBoxLayout(user_box);
    QString display_name = QStringLiteral("Bilinmiyor");
    if (_current_user) {
        display_name = _current_user->full_name.isEmpty() ? _current_user->username : _current_user->full_name;
    }
    auto* user_label = new QLabel(display_name);
    user_label->setObjectName(QStringLiteral("userLabel"));
    // QLabel guesses the format by default; plain text makes a name containing something like
    // "<b>" appear literally instead of being interpreted as rich text.
    user_label->setTextFormat(Qt::PlainText);
    user_layout->addWidget(user_label);
    auto* logout = new QPushButton(QStringLiteral("Çıkış Yap"));
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setFocusPolicy(Qt::TabFocus);
    connect(logout, &QPushButton::clicked, this, &MainWindow::_handle_logout);
    user_layout->addWidget(logout);
    return user_box;
}

// Requires a session and a user, because both are dereferenced without a check;
// _create_placeholder_pages makes sure of that before calling. The case numbers are positions in
// PAGE_IDS, so reordering the ids means reordering the cases too.
QWidget* MainWindow::_create_page(int index, const QString& title) {
    // Each slot is built here and only here: a real page replaces its stand-in on its own line.
    switch (index) {
        case 0: {
            auto* home = new pages::HomePage(*_db_session, *_current_user);
            // The dashboard only signals where to go. Sending its links through _navigate_to keeps
            // the role rule and the checked sidebar button in step with a sidebar click.
            connect(home, &pages::HomePage::navigate_to_personnel, this, [this] { _navigate_to(QStringLiteral("personnel")); });
            connect(home, &pages::HomePage::navigate_to_equipment, this, [this] { _navigate_to(QStringLiteral("equipment")); });
            connect(home, &pages::HomePage::navigate_to_transactions, this,
                    [this] { _navigate_to(QStringLiteral("transactions")); });
            connect(home, &pages::HomePage::navigate_to_reports, this, [this] { _navigate_to(QStringLiteral("reports")); });
            return home;
        }
        case 1: return new pages::PersonnelPage(*_db_session, *_current_user);
        case 2: return new pages::EquipmentPage(*_db_session, *_current_user);
        case 3: return new pages::TransactionPage(*_db_session, *_current_user);
        case 4: return new pages::ReportPage(*_db_session, *_current_user);
        case 5: return new pages::SettingsPage(_config, *_db_session, *_current_user);
        default: return _create_placeholder_page(title);
    }
}

void MainWindow::_create_placeholder_pages() {
    for (int index = 0; index < static_cast<int>(PAGE_IDS.size()); ++index) {
        const QString title = QString::fromUtf8(PAGE_TITLES[static_cast<std::size_t>(index)]);
        QWidget* page = (_db_session && _current_user) ? _create_page(index, title) : _create_placeholder_page(title);
        page->setProperty(PAGE_ID_PROPERTY, QString::fromLatin1(PAGE_IDS[static_cast<std::size_t>(index)]));
        _content_stack->addWidget(page);
    }
}

// The stretches above and below keep the two labels vertically centred.
QWidget* MainWindow::_create_placeholder_page(const QString& title) {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* title_label = new QLabel(title);
    title_label->setObjectName(QStringLiteral("pageTitle"));
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label);
    auto* text = new QLabel(QStringLiteral("Bu sayfa henüz geliştirilmedi."));
    text->setObjectName(QStringLiteral("placeholderText"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch();
    return page;
}

// Adding the widgets to this layout makes the central widget their parent and so their owner.
void MainWindow::_create_layout() {
    auto* layout = new QHBoxLayout(_central_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_sidebar);
    // The sidebar has a fixed width, so the page area takes up all change in window width.
    layout->addWidget(_content_stack, 1);
}

// The actions belong to the window, and their shortcuts work through the menus they are added to.
void MainWindow::_create_menu_bar() {
    QMenuBar* bar = menuBar();

    QMenu* file_menu = bar->addMenu(QStringLiteral("&Dosya"));
    auto* backup = new QAction(QStringLiteral("&Yedekle"), this);
    backup->setShortcut(QKeySequence(QStringLiteral("Ctrl+B")));
    connect(backup, &QAction::triggered, this, &MainWindow::_go_to_backup);
    file_menu->addAction(backup);
    auto* restore = new QAction(QStringLiteral("&Geri Yükle"), this);
    // Backing up and restoring share one destination: the menu opens the settings tab and starts
    // neither operation itself.
    connect(restore, &QAction::triggered, this, &MainWindow::_go_to_backup);
    file_menu->addAction(restore);
    // Only an administrator makes or restores backups: for anyone else both entries (and Ctrl+B)
    // are disabled and say why, rather than leading to a tab whose buttons are all disabled.
    const bool may_change_backups = _current_user && _current_user->is_admin();
    file_menu->setToolTipsVisible(true);
    for (QAction* action : {backup, restore}) {
        action->setEnabled(may_change_backups);
        if (!may_change_backups) action->setToolTip(QStringLiteral("Yedekleri yalnızca yönetici değiştirebilir."));
    }
    file_menu->addSeparator();
    auto* exit = new QAction(QStringLiteral("&Çıkış"), this);
    exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // Goes through closeEvent, so leaving by menu or Ctrl+Q gets the same question and automatic
    // backup as the window's close button.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    file_menu->addAction(exit);

    QMenu* help_menu = bar->addMenu(QStringLiteral("&Yardım"));
    auto* guide = new QAction(QStringLiteral("&Kullanım Kılavuzu"), this);
    guide->setShortcut(QKeySequence(QStringLiteral("F1")));
    connect(guide, &QAction::triggered, this, &MainWindow::_show_help);
    help_menu->addAction(guide);
    help_menu->addSeparator();
    auto* about = new QAction(QStringLiteral("&Hakkında"), this);
    connect(about, &QAction::triggered, this, &MainWindow::_show_about);
    help_menu->addAction(about);
}

void MainWindow::_create_status_bar() {
    auto* bar = new QStatusBar();
    setStatusBar(bar);

    auto* db_label = new QLabel(QStringLiteral("Veritabanı: Bağlı"));
    db_label->setObjectName(QStringLiteral("statusLabel"));
    bar->addWidget(db_label);

    auto* version_label = new QLabel(QStringLiteral("v") + version_text());
    version_label->setObjectName(QStringLiteral("statusLabel"));
    bar->addWidget(version_label);

    auto* credit = new QLabel(QString::fromUtf8(varnolek::author) + QStringLiteral("  •  ") +
                              QStringLiteral("www.varnolek.com.tr"));
    credit->setObjectName(QStringLiteral("statusLabel"));
    credit->setStyleSheet(QStringLiteral("color: #bdc3c7; font-size: 8pt;"));
    bar->addWidget(credit);
}

// Changes the page first and then the buttons, so after a successful call the checked button
// matches the page shown. The role check comes before both, which means a refusal leaves them
// untouched.
void MainWindow::_navigate_to(const QString& page_id) {
    // Refused quietly, like any other id the user may not reach: nothing changes, nothing is logged.
    if (!role_may_open(_role(), page_id)) return;
    for (int index = 0; index < _content_stack->count(); ++index) {
        if (_content_stack->widget(index)->property(PAGE_ID_PROPERTY).toString() == page_id) {
            _content_stack->setCurrentIndex(index);
            break;
        }
    }
    // The search is recursive, which is needed because the buttons sit inside the scroll area and
    // are not direct children of the sidebar.
    const auto buttons = _sidebar->findChildren<QPushButton*>(QStringLiteral("navButton"));
    for (QPushButton* button : buttons) {
        // Set on every button, including the one clicked: a checkable button toggles itself on a
        // click, so clicking the current page's button would otherwise leave it unchecked.
        button->setChecked(button->property(PAGE_ID_PROPERTY).toString() == page_id);
    }
}

// "No" is the default answer, so a stray Enter does not sign out. After "Yes" the close still goes
// through closeEvent and its own question; refusing that one keeps the window open with the
// remembered user already removed.
void MainWindow::_handle_logout() {
    if (prompts::question(this, QStringLiteral("Çıkış"), QStringLiteral("Oturumu kapatmak istediğinizden emin misiniz?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes) {
        // Signed out means signed out at the next start too, whatever the close question gets.
        LoginDialog::_clear_remembered_user();
        close();
    }
}

// The settings page is open to every role, so the navigation is not refused. The loop then finds
// the same page again by its id to reach the tabs inside.
void MainWindow::_go_to_backup() {
    _navigate_to(QStringLiteral("settings"));
    for (int index = 0; index < _content_stack->count(); ++index) {
        QWidget* page = _content_stack->widget(index);
        if (page->property(PAGE_ID_PROPERTY).toString() != QLatin1String("settings")) continue;
        // Qt looks at direct children before grandchildren, so this is the page's own tab widget
        // and not one nested in a tab; a stand-in page has none.
        if (auto* tabs = page->findChild<QTabWidget*>()) {
            // Tabs count from zero, so this selects the second one.
            tabs->setCurrentIndex(1);
            return;
        }
    }
}

QString MainWindow::clock_time_text(const utils::LocalDateTime& now) { return now.strftime(QStringLiteral("%H:%M:%S")); }

// For a Wednesday on the 5th of March, month 3 selects "Mart" and weekday 3 selects index 2,
// giving "5 Mart Çarşamba"; the day is not zero-padded. The date must be valid, since an invalid
// one has weekday 0 and would index outside the table.
QString MainWindow::clock_date_text(const utils::LocalDateTime& now) {
    const QDate date = now.date();
    return QString::number(date.day()) + QLatin1Char(' ') + TR_MONTHS[static_cast<std::size_t>(date.month())] +
           QLatin1Char(' ') + TR_DAYS[static_cast<std::size_t>(date.dayOfWeek() - 1)];
}

// One reading serves both labels, so at midnight the time and the date cannot come from different
// days.
void MainWindow::_update_clock() {
    const utils::LocalDateTime now = utils::now();
    _clock_label->setText(clock_time_text(now));
    _clock_date_label->setText(clock_date_text(now));
}

// The dialog lives on the stack and exec() blocks until it is closed; its child widgets are
// destroyed with it on return.
void MainWindow::_show_help() {
    QDialog dialog(this);
    dialog.setWindowTitle(app_name_text() + QStringLiteral(" — Kullanım Kılavuzu"));
    // 750 × 600, or less on a screen too short for it: the guide scrolls, "Kapat" stays in view.
    fit_dialog(&dialog, QSize(750, 600));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* browser = new QTextBrowser();
    browser->setObjectName(QStringLiteral("helpBrowser"));
    // Links open in the system's browser instead of replacing the guide's text.
    browser->setOpenExternalLinks(true);
    // Lets the Tab key move on from the text to the "Kapat" button.
    browser->setTabChangesFocus(true);
    browser->setStyleSheet(QStringLiteral("padding: 20px; font-size: 10pt;"));
    browser->setHtml(_get_help_html());
    layout->addWidget(browser);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(15, 10, 15, 10);
    row->addStretch();
    auto* close_button = new QPushButton(QStringLiteral("Kapat"));
    close_button->setMinimumHeight(36);
    close_button->setDefault(true);
    connect(close_button, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addWidget(close_button);
    layout->addLayout(row);

    dialog.exec();
}

QString MainWindow::_get_help_html() const { return help_html(app_name_text(), version_text()); }

void MainWindow::_show_about() {
    QMessageBox::about(this, QStringLiteral("Hakkında - ") + app_name_text(), about_html(app_name_text(), version_text()));
}

// The flag must be set before close(), because closeEvent runs inside that call and reads it
// there.
void MainWindow::close_without_confirmation() {
    _closing_without_confirmation = true;
    close();
}

// Accepting lets the window close and ignoring keeps it open. The flag is tested first, so a
// program-requested close returns before both the question and the backup.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (_closing_without_confirmation) {
        event->accept();
        return;
    }
    // Anything but an explicit "Yes" keeps the window open, and "No" is the default button.
    if (prompts::question(this, QStringLiteral("Çıkış"), QStringLiteral("Uygulamayı kapatmak istediğinizden emin misiniz?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // Runs only once the close is certain, so a cancelled close leaves no backup behind.
    _auto_backup_on_exit();
    event->accept();
}

// No question is asked here, as the session is ending anyway; passing true makes the backup
// announce itself to Windows.
void MainWindow::_on_commit_data_request() { _auto_backup_on_exit(true); }

// Used by both a confirmed close and a session end. It returns nothing, so callers carry on the
// same way whether a backup was made, switched off or failed.
void MainWindow::_auto_backup_on_exit(bool session_ends) {
    // Nothing here may keep the program from closing: every failure counts as "no backup". The
    // backup service logs its own start, success and failure.
    try {
        if (!_db_session) return;
        // Only the exact text "true" switches the backup on; values such as "True" or "1" count as
        // off.
        const bool enabled = _db_session->get_session([](db::Session& s) {
            return s.setting(QStringLiteral("auto_backup_on_exit")) == std::optional<QString>(QStringLiteral("true"));
        });
        // The unit of work that read the setting is closed before the backup copies the database.
        if (!enabled) return;
        // Windows waits for the backup, and says why, while the session ends.
        std::optional<platform::ShutdownBlock> hold;
        // The optional is declared outside the condition so that the hold lasts until the try
        // block ends. Its destructor also runs when the backup throws, so the hold object does not
        // outlive a failure.
        if (session_ends) hold.emplace(winId(), QStringLiteral("VARNOLEK yedek alıyor…"));
        core::BackupService backup(_config);
        backup.create_backup(QStringLiteral("Otomatik kapanış yedeği"));
    } catch (...) {
    }
}

}  // namespace varnolek::ui
