/*
 * Builds the start page: a greeting, four figures, the latest transactions and cards that lead to
 * other pages. The constructor creates the widgets and then calls refresh_data, which fills the
 * figures and the table; the refresh button calls it again. The loads write to the widgets from
 * inside the session callback, so they belong on the interface thread. The link cards do not open
 * pages themselves: a click is passed on as one of the page's navigate signals.
 */
#include "varnolek/ui/pages/home_page.h"

#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/widgets/table_keys.h"
#include "varnolek/utils/clock.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <clocale>
#include <mutex>

namespace varnolek::ui::pages {

namespace {

const char* const NO_ACCESS_TOOLTIP = "Bu sayfaya erişim yetkiniz yok";

// Every time format the program shows is numeric and its names come from its own tables, so the
// result of this only matters to code outside the program that formats times by the locale.
void set_time_locale_once() {
    // The locale belongs to the whole process, so it is set once however many home pages are
    // built.
    static std::once_flag once;
    std::call_once(once, [] {
        // The first name is the Windows spelling, the second the one used on Unix-like systems.
        // setlocale returns null for a name it does not know and changes nothing, so if both fail
        // the locale stays as it was.
        if (std::setlocale(LC_TIME, "Turkish_Turkey.1254") == nullptr) std::setlocale(LC_TIME, "tr_TR.UTF-8");
    });
}

}  // namespace

StatCard::StatCard(const QString& title, const QString& value, const QString& icon, const QString& color,
                   QWidget* parent)
    : QFrame(parent) {
    // The style sheet selects the frame by this name. QLabel is itself a QFrame, so a plain QFrame
    // rule would also draw the border and background around the labels inside the card.
    setObjectName(QStringLiteral("statCard"));
    // The card's colour fills the left edge here and the figure's text below, so the two match.
    setStyleSheet(QStringLiteral("QFrame#statCard { background-color: white; border: 1px solid #e0e0e0; "
                                 "border-radius: 8px; border-left: 4px solid %1; }")
                      .arg(color));
    setMinimumHeight(90);
    setMinimumWidth(160);
    // Cards share out the width, but their height stays at the size hint, with 90 pixels as the
    // least.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);

    auto* top = new QHBoxLayout();
    // Without an icon no label is made, so the title starts at the left margin instead of behind
    // an empty gap.
    if (!icon.isEmpty()) {
        auto* icon_label = new QLabel(icon);
        icon_label->setStyleSheet(QStringLiteral("font-size: 22px;"));
        top->addWidget(icon_label);
    }
    auto* title_label = new QLabel(title);
    title_label->setStyleSheet(QStringLiteral("color: #7f8c8d; font-size: 11px;"));
    title_label->setWordWrap(true);
    top->addWidget(title_label);
    top->addStretch();
    layout->addLayout(top);

    // This is the one label kept as a member, because set_value changes it after construction.
    _value_label = new QLabel(value);
    tag_member(_value_label, "_value_label");
    _value_label->setStyleSheet(
        QStringLiteral("font-size: 26px; font-weight: bold; color: %1;").arg(color));
    layout->addWidget(_value_label);
}

void StatCard::set_value(const QString& value) { _value_label->setText(value); }

QString StatCard::value() const { return _value_label->text(); }

QuickActionCard::QuickActionCard(const QString& title, const QString& description, const QString& button_text,
                                 const QString& icon, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("quickActionCard"));
    // The description is not drawn on the card; it is kept as a property of the widget.
    setProperty("description", description);
    setStyleSheet(QStringLiteral("QFrame#quickActionCard { background-color: white; border: 1px solid #e0e0e0; "
                                 "border-radius: 8px; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    if (!icon.isEmpty()) {
        auto* icon_label = new QLabel(icon);
        icon_label->setStyleSheet(QStringLiteral("font-size: 18px;"));
        layout->addWidget(icon_label);
    }
    auto* title_label = new QLabel(title);
    title_label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px;"));
    layout->addWidget(title_label);
    layout->addStretch();
    auto* button = new QPushButton(button_text);
    button->setObjectName(QStringLiteral("primaryButton"));
    button->setFixedHeight(30);
    button->setStyleSheet(QStringLiteral("font-size: 10px; padding: 4px 12px;"));
    // The button's click is passed on as the card's own signal, so users of the card connect to
    // the card and need not know about the button.
    connect(button, &QPushButton::clicked, this, &QuickActionCard::clicked);
    layout->addWidget(button);
}

// refresh_data comes last because it writes to the cards and the table made by _setup_ui. Both
// loads swallow their errors, so a database failure does not stop the page from being built.
HomePage::HomePage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {
    set_time_locale_once();
    _setup_ui();
    _connect_signals();
    refresh_data();
}

QString HomePage::role_display_name(const QString& role) {
    if (role == QLatin1String("admin")) return QStringLiteral("Yönetici");
    if (role == QLatin1String("operator")) return QStringLiteral("Operatör");
    if (role == QLatin1String("reader")) return QStringLiteral("Okuyucu");
    // A role outside the three known ones gets a readable text rather than its raw value.
    return QStringLiteral("Bilinmiyor");
}

// TR_MONTHS is indexed by the month number itself, while TR_DAYS starts with Monday at 0 and Qt
// counts Monday as 1. The 5th of month 3, falling on a Wednesday, takes TR_MONTHS[3] and
// TR_DAYS[2]. The date has to be valid: an invalid one has weekday 0, which would give an index
// below the table.
QString HomePage::header_date_text(const QDate& date) {
    return QString::number(date.day()) + QLatin1Char(' ') + MainWindow::TR_MONTHS[static_cast<std::size_t>(date.month())] +
           QLatin1Char(' ') + QString::number(date.year()) + QStringLiteral(", ") +
           MainWindow::TR_DAYS[static_cast<std::size_t>(date.dayOfWeek() - 1)];
}

void HomePage::_setup_ui() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea();
    // Lets the content follow the width of the window; without it the content would keep its own
    // size inside the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(20);
    layout->addWidget(_create_header());
    layout->addWidget(_create_stats_section());
    auto* row = new QHBoxLayout();
    row->setSpacing(20);
    // The stretch factors 3 and 1 give the table three quarters of the width left after the
    // spacing, as far as the minimum sizes allow.
    row->addWidget(_create_recent_section(), 3);
    row->addWidget(_create_quick_links_section(), 1);
    layout->addLayout(row);
    // Takes up the spare height, so the sections stay together at the top of a tall window.
    layout->addStretch();
    // The scroll area takes ownership of the content, and through its layouts the content owns the
    // sections.
    scroll->setWidget(content);
}

// Every connection is made while the widgets are built.
void HomePage::_connect_signals() {}

QWidget* HomePage::_create_header() {
    auto* header = new QWidget();
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);

    // The username stands in for an empty full name, so the greeting does not end at the comma.
    const QString name = _current_user.full_name.isEmpty() ? _current_user.username : _current_user.full_name;
    auto* greeting = new QLabel(QStringLiteral("Hoş geldiniz, ") + name);
    tag_member(greeting, "_greeting_label");
    // By default a QLabel guesses whether its text is markup. Plain text shows a name with
    // characters such as "<" just as it was entered.
    greeting->setTextFormat(Qt::PlainText);
    greeting->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: #2c3e50;"));
    layout->addWidget(greeting);

    auto* date_line = new QLabel(header_date_text(utils::now().date()) + QStringLiteral(" | Rol: ") +
                                 role_display_name(_current_user.role));
    tag_member(date_line, "_date_label");
    date_line->setStyleSheet(QStringLiteral("color: #7f8c8d; font-size: 13px;"));
    layout->addWidget(date_line);
    return header;
}

QWidget* HomePage::_create_stats_section() {
    auto* section = new QWidget();
    // The fixed vertical policy keeps the row of cards at its natural height, so spare height goes
    // to the rest of the page.
    section->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(section);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);

    // The zeros are what the user sees if the first load fails, since _load_statistics then leaves
    // a card's text alone.
    _personnel_card = new StatCard(QStringLiteral("Toplam Personel"), QStringLiteral("0"), QStringLiteral("👥"),
                                   QStringLiteral("#3498db"));
    _equipment_card = new StatCard(QStringLiteral("Toplam Ekipman"), QStringLiteral("0"), QStringLiteral("🔫"),
                                   QStringLiteral("#27ae60"));
    _out_today_card = new StatCard(QStringLiteral("Bugün Çıkış"), QStringLiteral("0"), QStringLiteral("📤"),
                                   QStringLiteral("#e67e22"));
    _in_today_card = new StatCard(QStringLiteral("Bugün Giriş"), QStringLiteral("0"), QStringLiteral("📥"),
                                  QStringLiteral("#9b59b6"));
    tag_member(_personnel_card, "_personnel_card");
    tag_member(_equipment_card, "_equipment_card");
    tag_member(_out_today_card, "_out_today_card");
    tag_member(_in_today_card, "_in_today_card");

    StatCard* const cards[] = {_personnel_card, _equipment_card, _out_today_card, _in_today_card};
    for (int column = 0; column < 4; ++column) {
        grid->addWidget(cards[column], 0, column);
        // Equal stretch keeps the four cards at the same share of the width, whatever the length
        // of their titles.
        grid->setColumnStretch(column, 1);
    }
    return section;
}

QWidget* HomePage::_create_quick_links_section() {
    auto* section = new QWidget();
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("🔗 Hızlı Erişim"));
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    layout->addWidget(heading);

    struct Link {
        const char* title;
        const char* description;
        const char* button;
        const char* icon;
        const char* page_id;
        // A pointer to one of the page's own signals, so one loop can connect cards that lead to
        // different pages.
        void (HomePage::*signal)();
    };
    // Titles, descriptions and icons hold characters outside ASCII and are decoded as UTF-8 below.
    // The page ids are plain ASCII, so fromLatin1 is enough for them.
    const Link links[] = {
        {"Personel", "Personel kayıtlarını görüntüle ve yönet", "Personele Git", "👥", "personnel",
         &HomePage::navigate_to_personnel},
        {"Envanter", "Silah ve ekipman envanterini yönet", "Envantere Git", "🔫", "equipment",
         &HomePage::navigate_to_equipment},
        {"Giriş/Çıkış", "Detaylı giriş çıkış işlemleri", "İşlemlere Git", "📋", "transactions",
         &HomePage::navigate_to_transactions},
        {"Raporlar", "Raporları görüntüle ve dışa aktar", "Raporlara Git", "📊", "reports",
         &HomePage::navigate_to_reports},
    };
    for (const Link& link : links) {
        auto* card = new QuickActionCard(QString::fromUtf8(link.title), QString::fromUtf8(link.description),
                                         QString::fromUtf8(link.button), QString::fromUtf8(link.icon));
        card->setProperty("pageId", QString::fromLatin1(link.page_id));
        // Connects signal to signal: a click on the card makes the page emit the matching navigate
        // signal. The connection is made for a forbidden page too, but disabling the card also
        // disables its button, which then sends no clicks.
        connect(card, &QuickActionCard::clicked, this, link.signal);
        // Uses the main window's own rule for roles, so the page holds no second list of
        // permissions that could drift from it.
        if (!MainWindow::role_may_open(_current_user.role, QString::fromLatin1(link.page_id))) {
            card->setEnabled(false);
            card->setToolTip(QString::fromUtf8(NO_ACCESS_TOOLTIP));
        }
        layout->addWidget(card);
    }
    layout->addStretch();
    return section;
}

QFrame* HomePage::_create_recent_section() {
    auto* frame = new QFrame();
    // As in StatCard, the style is bound to a name: the title label and the table are QFrames too
    // and would otherwise take on the border.
    frame->setObjectName(QStringLiteral("recentSection"));
    frame->setStyleSheet(QStringLiteral(
        "QFrame#recentSection { background-color: white; border: 1px solid #e0e0e0; border-radius: 8px; }"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    auto* title_row = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("📋 Son İşlemler"));
    title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    title_row->addWidget(title);
    title_row->addStretch();
    auto* refresh = new QPushButton(QStringLiteral("🔄 Yenile"));
    tag_member(refresh, "_refresh_button");
    refresh->setMinimumWidth(100);
    refresh->setMinimumHeight(32);
    refresh->setStyleSheet(
        QStringLiteral("color: white; background-color: #7f8c8d; font-size: 10pt; padding: 4px 12px;"));
    // The button runs the same refresh as the constructor, so it renews the four figures as well
    // as this table.
    connect(refresh, &QPushButton::clicked, this, &HomePage::refresh_data);
    title_row->addWidget(refresh);
    layout->addLayout(title_row);

    _recent_table = new QTableWidget();
    tag_member(_recent_table, "_recent_table");
    _recent_table->setColumnCount(5);
    _recent_table->setHorizontalHeaderLabels({QStringLiteral("Tarih/Saat"), QStringLiteral("Tip"),
                                              QStringLiteral("Barkod"), QStringLiteral("Ekipman"),
                                              QStringLiteral("Personel")});
    _recent_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _recent_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _recent_table->setAlternatingRowColors(true);
    _recent_table->verticalHeader()->setVisible(false);
    _recent_table->verticalHeader()->setDefaultSectionSize(28);
    // _load_recent_transactions asks for 10 rows. At 28 pixels each they take 280, which leaves 40
    // of the 320 for the header and the frame.
    _recent_table->setMaximumHeight(320);
    widgets::pass_tab_on(_recent_table);
    QHeaderView* header = _recent_table->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    // Ekipman and Personel share what the first three columns leave. Those start at 130, 50 and
    // 130 pixels, 310 together, and the user can drag them.
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    _recent_table->setColumnWidth(0, 130);
    _recent_table->setColumnWidth(1, 50);
    _recent_table->setColumnWidth(2, 130);
    layout->addWidget(_recent_table);
    return frame;
}

// The two loads use separate sessions and catch their own errors, so a failed count does not keep
// the transactions from being read.
void HomePage::refresh_data() {
    _load_statistics();
    _load_recent_transactions();
}

void HomePage::_load_statistics() {
    using namespace db::models;
    // A failed count leaves the figures as they were: the dashboard never reports a load error.
    try {
        _db_session->get_session([&](db::Session& s) {
            // Personnel are counted while active, whereas the equipment count has no condition and
            // takes in items of every status. A card is updated as soon as its own count returns,
            // so a failure further down does not undo it.
            _personnel_card->set_value(QString::number(s.count<Personnel>(QStringLiteral("WHERE is_active = ?"), true)));
            _equipment_card->set_value(QString::number(s.count<Equipment>()));
            // The start of the current day by the program's own clock. The comparison is >=, so a
            // transaction stamped exactly at midnight belongs to the new day.
            const utils::LocalDateTime midnight(utils::now().date(), QTime(0, 0));
            const QString today = QStringLiteral("WHERE type = ? AND timestamp >= ?");
            // The values are bound in the order of the question marks: the type first, then
            // midnight. Both cards share the same condition and differ in the type alone.
            _out_today_card->set_value(
                QString::number(s.count<Transaction>(today, QString::fromLatin1(TransactionType::CIKIS), midnight)));
            _in_today_card->set_value(
                QString::number(s.count<Transaction>(today, QString::fromLatin1(TransactionType::GIRIS), midnight)));
        });
    } catch (...) {
    }
}

void HomePage::_load_recent_transactions() {
    using namespace db::models;
    // Emptied before the read, because the loop appends rows: without this a refresh would list
    // the transactions twice. It also means that rows from an earlier load do not stay behind when
    // the new one fails.
    _recent_table->setRowCount(0);
    // A failed load leaves the rows filled so far, without a message.
    try {
        _db_session->get_session([&](db::Session& s) {
            services::TransactionService service(s, _current_user);
            for (const services::TransactionRow& row_data : service.get_recent_transactions(10)) {
                const Transaction& t = row_data.transaction;
                // The current row count is the index of the next free row, so rows keep the order
                // in which the service returns them.
                const int row = _recent_table->rowCount();
                _recent_table->insertRow(row);
                // The table takes ownership of the items given to setItem. A transaction without a
                // timestamp gets an empty cell.
                _recent_table->setItem(row, 0,
                                       new QTableWidgetItem(t.timestamp ? t.timestamp->strftime(QStringLiteral("%d.%m.%Y %H:%M"))
                                                                        : QString()));
                // A type other than CIKIS gets the incoming symbol, so a further transaction type
                // would need a case of its own here.
                auto* type = new QTableWidgetItem(t.type == QLatin1String(TransactionType::CIKIS) ? QStringLiteral("📤")
                                                                                                  : QStringLiteral("📥"));
                type->setTextAlignment(Qt::AlignCenter);
                _recent_table->setItem(row, 1, type);
                _recent_table->setItem(row, 2, new QTableWidgetItem(row_data.equipment.barcode));
                _recent_table->setItem(row, 3, new QTableWidgetItem(row_data.equipment.display_name()));
                const std::optional<Personnel>& person = row_data.personnel;
                // Personnel is optional on a transaction. With a person the cell holds ad and
                // soyad joined by a space, without one a "-".
                _recent_table->setItem(
                    row, 4, new QTableWidgetItem(person ? person->ad + QLatin1Char(' ') + person->soyad : QStringLiteral("-")));
            }
        });
    } catch (...) {
    }
}

}  // namespace varnolek::ui::pages
