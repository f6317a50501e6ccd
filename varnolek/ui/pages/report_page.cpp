/*
 * Builds a page with four figure cards above four report tabs, and reads both the figures and the
 * reports on workers. A click on a tab's generate button runs a method that takes the filter
 * values into a query; `_run_generation` runs it in a database session on the tab's job, turns the
 * mark-up into a document there, and hands everything back to be shown. The records kept by that
 * step are what the export buttons later write. Widgets are created first, then connected, then
 * the category filter is filled, because each step uses pointers set by the one before. Showing
 * the page or finishing a report reloads the categories and the cards.
 */
#include "varnolek/ui/pages/report_page.h"

#include "varnolek/ui/pages/page_title.h"
#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/calendar_keys.h"
#include "varnolek/ui/widgets/stat_card.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/logger.h"

#include <QComboBox>
#include <QShowEvent>
#include <QDateEdit>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>

namespace varnolek::ui::pages {

namespace {

using namespace db::models;
using services::ReportService;
namespace report_types = services::report_types;

// The reason given for the export buttons from their creation until a first generation succeeds.
const QString NO_REPORT_YET = QStringLiteral("Önce rapor oluşturun.");
const QString GENERATING = QStringLiteral("Rapor hazırlanıyor...");
// The reason given for a generate button while its own report is being read; the other tabs keep
// theirs usable.
const QString WAIT_FOR_REPORT = QStringLiteral("Rapor hazırlanıyor; bitmesini bekleyin.");
// Replaces the "generate first" reason once a generation has succeeded but found no records.
const QString NOTHING_TO_SAVE = QStringLiteral("Raporda kayıt yok; kaydedilecek bir şey bulunmuyor.");

// The export buttons of a tab after a generation: usable when it found records.
void enable_exports(QPushButton* excel, QPushButton* pdf, bool has_rows) {
    // Both buttons follow one flag because both write the same kept records.
    enable_with_reason(excel, has_rows, NOTHING_TO_SAVE);
    enable_with_reason(pdf, has_rows, NOTHING_TO_SAVE);
}

// The rich text of a preview as setHtml would make it, made on a worker (the mark-up of a long
// report takes long to read) and handed to the page's thread.
std::unique_ptr<QTextDocument> preview_document(const QString& html, const QFont& font, QThread* page_thread) {
    // Built without a parent, since Qt refuses to move an object that has one to another thread.
    auto document = std::make_unique<QTextDocument>();
    // The font comes in as a value because a worker may not ask a widget for it.
    document->setDefaultFont(font);
    document->setHtml(html);
    // Must be the last use here: Qt lets an object be moved away only from the thread it lives in,
    // and after the move it belongs to the page's thread.
    document->moveToThread(page_thread);
    return document;
}

// Puts `document` into the preview, which owns it from then on; the one it replaces goes.
void show_document(QTextEdit* preview, std::unique_ptr<QTextDocument> document) {
    // The preview deletes its own first document when it is replaced; those put in here go here.
    QTextDocument* before = preview->document();
    // Answered before setDocument, because that call may delete the old document and `before`
    // could then no longer be read. The parent tells the two kinds apart: a document placed by
    // this function has the preview itself as its parent.
    const bool put_in_here = before && before->parent() == preview;
    // Ownership passes from the unique_ptr to the preview through the parent link. Setting a
    // parent needs both objects in the same thread, which is why preview_document moved the
    // document first.
    QTextDocument* shown = document.release();
    shown->setParent(preview);
    preview->setDocument(shown);
    // Deletion waits for the event loop, so nothing still handling the old document in this call
    // finds it gone.
    if (put_in_here) before->deleteLater();
}

// The text goes into the mark-up unescaped, so it has to be plain wording without characters
// special to HTML. The callers pass fixed messages.
QString empty_text(const char* text) {
    return QStringLiteral("<p style='color: #7f8c8d;'>") + QString::fromUtf8(text) + QStringLiteral("</p>");
}

// "Tümü" carries no item data: no filter.
std::optional<std::int64_t> id_of(const QComboBox* combo) {
    // A combo with no current item also gives an invalid QVariant and so counts as no filter. An
    // entry added with id 42 gives 42; the first entry gives nullopt, which the query receives as
    // it is.
    const QVariant data = combo->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toLongLong();
}
// The same rule for choices whose data is text, such as the status and the transaction type: the
// stored value is returned, not the Turkish caption the user sees.
std::optional<QString> text_of(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toString();
}

// The caption is read as UTF-8 for its Turkish letters, while the tone is plain Latin-1 and is
// kept as a dynamic property. The reason passed on is the one for export buttons; a generate
// button starts enabled.
QPushButton* make_button(const char* text, const char* tone, const std::string& member, bool enabled) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    tag_member(button, member.c_str());
    button->setMinimumHeight(40);
    button->setProperty("tone", QString::fromLatin1(tone));
    enable_with_reason(button, enabled, NO_REPORT_YET);
    return button;
}

// The tab frame shared by the four tabs: margins, the filter group or the note, preview, buttons.
struct TabFrame {
    QWidget* tab;
    QVBoxLayout* layout;
};

// Giving `tab` to the layout's constructor installs the layout on it, so widgets added later
// become children of the tab. The tab itself has no parent until addTab takes it over in
// `_setup_ui`.
TabFrame make_tab() {
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);
    return {tab, layout};
}

// Returns the row inside the group so that the caller can add its fields from left to right; the
// callers close it with a stretch, which keeps the fields at the left.
QHBoxLayout* add_filter_group(QVBoxLayout* layout) {
    auto* group = new QGroupBox(QStringLiteral("Filtreler"));
    auto* row = new QHBoxLayout(group);
    layout->addWidget(group);
    return row;
}

// The lower half every tab shares: the preview, then generate, Excel and PDF in one row with the
// busy line after them, named after the tab's members ("_equip" gives "_equip_preview",
// "_equip_generate_btn", ..., "_equip_busy"). The busy line keeps its room while hidden, so that
// the row does not move.
void add_report_outputs(QVBoxLayout* layout, const std::string& prefix, QTextEdit*& preview, QPushButton*& generate,
                        QPushButton*& excel, QPushButton*& pdf, QLabel*& busy) {
    // The reference parameters are bound to the page's member pointers, so this call is what fills
    // them. `_connect_signals` and the generation methods rely on that having happened.
    preview = tag_member(new QTextEdit(), (prefix + "_preview").c_str());
    preview->setReadOnly(true);
    // Without this the Tab key could be taken by the text field, and keyboard users would not
    // reach the buttons below it.
    preview->setTabChangesFocus(true);
    layout->addWidget(preview);
    // Generating is possible at once, while both exports start disabled because no records are
    // kept yet.
    generate = make_button("Rapor Oluştur", "primary", prefix + "_generate_btn", true);
    excel = make_button("Excel İndir", "success", prefix + "_excel_btn", false);
    pdf = make_button("PDF İndir", "danger", prefix + "_pdf_btn", false);
    busy = tag_member(new QLabel(GENERATING), (prefix + "_busy").c_str());
    busy->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    QSizePolicy keep_room = busy->sizePolicy();
    keep_room.setRetainSizeWhenHidden(true);
    busy->setSizePolicy(keep_room);
    // An explicit hide is needed: a child that was never hidden would appear together with its
    // tab.
    busy->hide();
    auto* row = new QHBoxLayout();
    for (QPushButton* button : {generate, excel, pdf}) row->addWidget(button);
    row->addWidget(busy);
    row->addStretch();
    layout->addLayout(row);
}

// A filter choice after its caption: "Tümü" (no item data) first, then the given texts and values.
QComboBox* add_filter_combo(QHBoxLayout* filters, const QString& caption, const char* member, int minimum_width,
                            std::initializer_list<std::pair<const char*, const char*>> choices = {}) {
    // The first entry must stay without data, since id_of and text_of take that as "no filter".
    // Each further choice shows its UTF-8 text and carries its value as a QString. With the four
    // status choices the combo has five entries, and index 1 shows "Aktif".
    filters->addWidget(new QLabel(caption));
    auto* combo = tag_member(new QComboBox(), member);
    combo->setMinimumWidth(minimum_width);
    combo->addItem(QStringLiteral("Tümü"));
    for (const auto& [text, value] : choices) combo->addItem(QString::fromUtf8(text), QString::fromLatin1(value));
    filters->addWidget(combo);
    return combo;
}

// The display format affects what the user sees and types; the report reads the QDate itself, so
// changing the format does not change the query.
QDateEdit* add_date_filter(QHBoxLayout* filters, const QString& caption, const char* member, const QDate& date) {
    filters->addWidget(new QLabel(caption));
    auto* edit = tag_member(new QDateEdit(), member);
    edit->setCalendarPopup(true);
    edit->setDate(date);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    widgets::open_calendar_by_keys(edit);
    filters->addWidget(edit);
    return edit;
}

}  // namespace


// The session is kept as a pointer and must outlive the page and its jobs, while the user is
// copied. The order of the three calls matters: connecting needs the widgets, and loading the
// filters fills a combo that has to exist.
ReportPage::ReportPage(db::DatabaseSession& db_session, const User& current_user, QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {
    _setup_ui();
    _connect_signals();
    _load_filters();
}

void ReportPage::_setup_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto* header = new QHBoxLayout();
    auto* title = make_page_title(QStringLiteral("Raporlar"));
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);

    _create_summary_cards(layout);

    // addTab takes ownership of each tab widget. Each builder also sets the member pointers of its
    // tab, so all four have to run before `_connect_signals`.
    _tabs = new QTabWidget();
    tag_member(_tabs, "_tabs");
    _tabs->addTab(_create_personnel_report_tab(), QStringLiteral("📋 Personel Zimmet"));
    _tabs->addTab(_create_equipment_report_tab(), QStringLiteral("📦 Ekipman Durumu"));
    _tabs->addTab(_create_transaction_report_tab(), QStringLiteral("📊 İşlem Geçmişi"));
    _tabs->addTab(_create_summary_report_tab(), QStringLiteral("📈 Envanter Özeti"));
    layout->addWidget(_tabs);
}

void ReportPage::_create_summary_cards(QVBoxLayout* layout) {
    auto* grid = new QGridLayout();
    grid->setSpacing(15);
    // The cards start with a placeholder because their figures come from a worker; `_load_summary`
    // replaces it when the first result arrives.
    _card_total = _create_stat_card(QStringLiteral("Toplam Ekipman"), widgets::FIGURE_PENDING, QStringLiteral("#3498db"));
    _card_out = _create_stat_card(QStringLiteral("Dışarıda"), widgets::FIGURE_PENDING, QStringLiteral("#e74c3c"));
    _card_personnel = _create_stat_card(QStringLiteral("Aktif Personel"), widgets::FIGURE_PENDING, QStringLiteral("#27ae60"));
    _card_today = _create_stat_card(QStringLiteral("Bugün İşlem"), widgets::FIGURE_PENDING, QStringLiteral("#f39c12"));
    tag_member(_card_total, "_card_total");
    tag_member(_card_out, "_card_out");
    tag_member(_card_personnel, "_card_personnel");
    tag_member(_card_today, "_card_today");
    grid->addWidget(_card_total, 0, 0);
    grid->addWidget(_card_out, 0, 1);
    grid->addWidget(_card_personnel, 0, 2);
    grid->addWidget(_card_today, 0, 3);
    layout->addLayout(grid);
}

// The value label's name is derived from the title, so "Dışarıda" gives "card_value_Dışarıda".
// Titles must differ between cards to keep these names distinct, and rewording a title changes the
// name too.
QFrame* ReportPage::_create_stat_card(const QString& title, const QString& value, const QString& color) {
    return widgets::make_stat_card(title, value, color, QStringLiteral("card_value_") + title,
                                   widgets::StatCardSize::Compact);
}

// The person combo starts with "Tümü" alone and gets its people from `_search_personnel`. Without
// a search the report is therefore asked for with no person filter.
QWidget* ReportPage::_create_personnel_report_tab() {
    const TabFrame frame = make_tab();
    QHBoxLayout* filters = add_filter_group(frame.layout);
    _personnel_filter = add_filter_combo(filters, QStringLiteral("Personel:"), "_personnel_filter", 200);
    _personnel_search = tag_member(new QLineEdit(), "_personnel_search");
    _personnel_search->setPlaceholderText(QStringLiteral("Personel ara..."));
    _personnel_search->setMaximumWidth(200);
    filters->addWidget(_personnel_search);
    _personnel_search_btn = tag_member(new QPushButton(QStringLiteral("Ara")), "_personnel_search_btn");
    filters->addWidget(_personnel_search_btn);
    filters->addStretch();

    add_report_outputs(frame.layout, "_personnel", _personnel_preview, _personnel_generate_btn, _personnel_excel_btn,
                       _personnel_pdf_btn, _personnel_busy);
    return frame.tab;
}

QWidget* ReportPage::_create_equipment_report_tab() {
    const TabFrame frame = make_tab();
    QHBoxLayout* filters = add_filter_group(frame.layout);
    // Filled later by `_load_filters`, since categories come from the database; the status choices
    // below are fixed and given here.
    _equip_category_filter = add_filter_combo(filters, QStringLiteral("Kategori:"), "_equip_category_filter", 150);
    _equip_status_filter = add_filter_combo(filters, QStringLiteral("Durum:"), "_equip_status_filter", 120,
                                            {{"Aktif", EquipmentStatus::AKTIF},
                                             {"Arızalı", EquipmentStatus::ARIZALI},
                                             {"Hurda", EquipmentStatus::HURDA},
                                             {"Kayıp", EquipmentStatus::KAYIP}});
    filters->addStretch();

    add_report_outputs(frame.layout, "_equip", _equip_preview, _equip_generate_btn, _equip_excel_btn,
                       _equip_pdf_btn, _equip_busy);
    return frame.tab;
}

QWidget* ReportPage::_create_transaction_report_tab() {
    const TabFrame frame = make_tab();
    QHBoxLayout* filters = add_filter_group(frame.layout);
    // The period is fixed here, from the day the page is built.
    const QDate today = utils::now().date();
    // Both end days count in full, so the default period spans 31 days: a page built on 31 March
    // starts with 1 March to 31 March.
    _trans_start_date = add_date_filter(filters, QStringLiteral("Başlangıç:"), "_trans_start_date", today.addDays(-30));
    _trans_end_date = add_date_filter(filters, QStringLiteral("Bitiş:"), "_trans_end_date", today);
    _trans_type_filter = add_filter_combo(filters, QStringLiteral("İşlem Tipi:"), "_trans_type_filter", 100,
                                          {{"Çıkış", TransactionType::CIKIS}, {"Giriş", TransactionType::GIRIS}});
    filters->addStretch();

    add_report_outputs(frame.layout, "_trans", _trans_preview, _trans_generate_btn, _trans_excel_btn,
                       _trans_pdf_btn, _trans_busy);
    return frame.tab;
}

// This report takes no filters, so a note stands where the other tabs have their filter group, and
// the shared outputs follow it as usual.
QWidget* ReportPage::_create_summary_report_tab() {
    const TabFrame frame = make_tab();
    auto* note = new QLabel(QStringLiteral("Envanter özeti raporu, tüm sistemin anlık durumunu gösterir."));
    tag_member(note, "_summary_note");
    note->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    frame.layout->addWidget(note);

    add_report_outputs(frame.layout, "_summary", _summary_preview, _summary_generate_btn, _summary_excel_btn,
                       _summary_pdf_btn, _summary_busy);
    return frame.tab;
}

void ReportPage::_connect_signals() {
    connect(_personnel_search_btn, &QPushButton::clicked, this, [this] { _search_personnel(); });
    // Enter in the search field does the same as the button.
    connect(_personnel_search, &QLineEdit::returnPressed, this, [this] { _search_personnel(); });

    // Each tab: its generation, and its two exports of the kind it shows.
    const struct {
        QPushButton* generate;
        // A pointer to member lets one loop connect all four tabs although each has its own
        // generation method.
        void (ReportPage::*generation)();
        QPushButton* excel;
        QPushButton* pdf;
        const char* report_type;
    } tabs[] = {
        {_personnel_generate_btn, &ReportPage::_generate_personnel_report, _personnel_excel_btn, _personnel_pdf_btn,
         report_types::PERSONNEL_EQUIPMENT},
        {_equip_generate_btn, &ReportPage::_generate_equipment_report, _equip_excel_btn, _equip_pdf_btn,
         report_types::EQUIPMENT_STATUS},
        {_trans_generate_btn, &ReportPage::_generate_transaction_report, _trans_excel_btn, _trans_pdf_btn,
         report_types::TRANSACTIONS},
        {_summary_generate_btn, &ReportPage::_generate_summary_report, _summary_excel_btn, _summary_pdf_btn,
         report_types::INVENTORY_SUMMARY},
    };
    for (const auto& tab : tabs) {
        // Type and method are copied into locals and captured by value: the table ends with this
        // function, while the connected lambdas live as long as the page.
        const QString type = QString::fromLatin1(tab.report_type);
        const auto generation = tab.generation;
        connect(tab.generate, &QPushButton::clicked, this, [this, generation] { (this->*generation)(); });
        connect(tab.excel, &QPushButton::clicked, this, [this, type] { _export_report(type, QStringLiteral("excel")); });
        connect(tab.pdf, &QPushButton::clicked, this, [this, type] { _export_report(type, QStringLiteral("pdf")); });
    }
}


// The category filter is read directly in this call, so its error reaches the caller; the cards
// are read by a job, whose error goes to the handler in `_load_summary`.
void ReportPage::refresh_data() { _load_summary(); }

void ReportPage::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. It is no change of page, so it starts no reading.
    QWidget::showEvent(event);
    // Items, people and categories change on the other pages while this one is hidden.
    if (!event->spontaneous()) _refresh_quietly();
}

// Used where nobody could handle an exception: in an event handler, which Qt does not allow to
// throw, and in the result handler of a report. What is caught here is a failure to read the
// categories; a failure to read the cards is logged by the job's own handler.
void ReportPage::_refresh_quietly() {
    try {
        _load_summary();
    } catch (...) {
        LOG_ERROR(QStringLiteral("Report page figures could not be refreshed: ") + error_text(std::current_exception()));
    }
}

void ReportPage::_load_summary() {
    // Runs first and on the calling thread. If it throws, the cards job is not started and the
    // cards keep what they show.
    _load_filters();
    // The worker gets the session pointer and a copy of the user instead of `this`, so it reads
    // nothing of the page while the page is in use.
    db::DatabaseSession* database = _db_session;
    const User user = _current_user;
    _cards_job.run<services::InventorySummary>(
        [database, user] {
            return database->get_session([&](db::Session& s) { return ReportService(s, user).get_inventory_summary(); });
        },
        [this](const services::InventorySummary& summary) {
            _update_card(_card_total, QString::number(summary.total_equipment));
            _update_card(_card_out, QString::number(summary.equipment_out));
            _update_card(_card_personnel, QString::number(summary.active_personnel));
            // One figure for both directions: 3 items checked out and 2 checked in today show as
            // 5.
            _update_card(_card_today, QString::number(summary.today_checkouts + summary.today_checkins));
        },
        [](const std::exception_ptr& error) {
            // The cards are left alone here, so the earlier figures, or the placeholder, stay
            // visible.
            LOG_ERROR(QStringLiteral("Report page figures could not be refreshed: ") + error_text(error));
        });
}

void ReportPage::wait_for_figures() {
    // The cards job comes last because each finished report starts a new reading of the cards
    // through `_refresh_quietly`. Waiting for the cards first could return before those figures
    // are in.
    for (BackgroundJob* job : {&_personnel_job, &_equipment_job, &_transaction_job, &_summary_job, &_cards_job}) job->wait();
}

void ReportPage::_load_filters() {
    _db_session->get_session([&](db::Session& s) {
        // Read before the combo is touched, so a database error leaves the old entries and the
        // choice in place.
        const std::vector<EquipmentCategory> categories = services::CategoryService(s, _current_user).get_all();
        // Remembered by id and not by index, because clear() drops the choice and the list may
        // have changed. If 7 was chosen and the ids are now 3, 7 and 9, findData gives index 2,
        // after "Tümü" and 3. If 7 is gone it gives -1, which max turns into 0.
        const QVariant chosen = _equip_category_filter->currentData();
        _equip_category_filter->clear();
        _equip_category_filter->addItem(QStringLiteral("Tümü"));
        for (const EquipmentCategory& category : categories)
            _equip_category_filter->addItem(category.name, QVariant::fromValue<qlonglong>(category.id));
        // A category removed meanwhile leaves "Tümü".
        if (chosen.isValid()) _equip_category_filter->setCurrentIndex(std::max(0, _equip_category_filter->findData(chosen)));
    });
}

void ReportPage::_update_card(QFrame* card, const QString& value) { widgets::set_stat_card_value(card, value); }

void ReportPage::_search_personnel() {
    const QString query = _personnel_search->text().trimmed();
    // A blank query leaves the people from the last search, and the one chosen, as they are.
    if (query.isEmpty()) return;
    // Done before the search, so no match or a failed search leaves "Tümü" alone, and a person
    // chosen earlier is no longer chosen.
    _personnel_filter->clear();
    _personnel_filter->addItem(QStringLiteral("Tümü"));
    try {
        _db_session->get_session([&](db::Session& s) {
            const std::vector<Personnel> found = services::PersonnelService(s, _current_user).search(query, false);
            // Caps the choices: 57 matches offer the first 20, 4 matches offer all 4. The cast is
            // there because std::min needs both arguments to be of one type.
            const std::size_t shown = std::min(found.size(), static_cast<std::size_t>(PERSONNEL_SEARCH_LIMIT));
            for (std::size_t i = 0; i < shown; ++i)
                _personnel_filter->addItem(found[i].sicil_no + QStringLiteral(" - ") + found[i].full_name(),
                                           QVariant::fromValue<qlonglong>(found[i].id));
        });
    } catch (...) {
        // The user gets no message; the failure shows as a list without people.
        LOG_ERROR(QStringLiteral("Personnel search for the holdings report failed: ") + error_text(std::current_exception()));
    }
}

// Button and busy line change together, so both handlers of `_run_generation` must call this with
// false, or the tab would stay locked.
void ReportPage::_set_generating(const ReportTab& tab, bool generating) {
    enable_with_reason(tab.generate, !generating, WAIT_FOR_REPORT);
    tab.busy->setVisible(generating);
}

// A failure is logged under `failure` and leaves the tab as it was; a success shows the figures again.
void ReportPage::_run_generation(const ReportTab& tab, const QString& failure,
                                 std::function<Generated(ReportService&)> query) {
    // The button waits for the report; a second start while it is read does nothing.
    if (tab.job->running()) return;
    // From here to the start of the job everything the worker needs is taken from the page: the
    // session pointer, the user, the preview's font and the page's thread. The worker's lambda
    // does not capture `this`, because widgets may be used on the GUI thread alone.
    _set_generating(tab, true);
    db::DatabaseSession* database = _db_session;
    const User user = _current_user;
    const QFont font = tab.preview->font();
    QThread* page_thread = thread();
    tab.job->run<Generated>(
        [database, user, query = std::move(query), font, page_thread] {
            // The query builds the records and their mark-up while the session is open; what comes
            // back has to be usable without it.
            Generated generated = database->get_session([&](db::Session& s) {
                ReportService service(s, user);
                return query(service);
            });
            // Placed after the session call has returned, so the slow reading of the mark-up does
            // not keep the database session open.
            generated.document = preview_document(generated.html, font, page_thread);
            return generated;
        },
        [this, tab](Generated generated) {
            // `tab` is captured by value, but it holds pointers to the page's widgets and members,
            // so writing through `tab.data` replaces the records the page keeps. An export still
            // using the previous records has its own shared_ptr to them and is not disturbed.
            _set_generating(tab, false);
            *tab.data = std::move(generated.data);
            // Follows the replacement of the records in the same handler, so the user cannot start
            // an export in between and get records other than those in the preview.
            show_document(tab.preview, std::move(generated.document));
            enable_exports(tab.excel, tab.pdf, generated.has_rows);
            // The quiet form is needed because the report is already shown: trouble with the
            // categories must not turn it into a failure.
            _refresh_quietly();
        },
        [this, tab, failure](const std::exception_ptr& error) {
            // Nothing but the button and the busy line changes. The preview and records of an
            // earlier generation stay, and they can still be exported.
            _set_generating(tab, false);
            LOG_ERROR(failure + error_text(error));
        });
}

namespace {

// A list report's result: the preview built on the worker, before anything on the tab changes, so
// that a failure leaves the preview, the buttons and the exported records agreeing with each other.
template <class Records>
auto list_result(Records records, QString (*html_of)(const Records&), const char* empty) {
    // Both this flag and the mark-up must be made before the records are moved in the return
    // statement; afterwards `records` no longer holds them.
    const bool has_rows = !records.empty();
    QString html = has_rows ? html_of(records) : empty_text(empty);
    // The records become constant and shared, so the page and an export can use one copy without
    // changing it. An empty list is kept too: the data pointer is then set, but has_rows is false
    // and the exports stay disabled.
    return std::make_tuple(std::make_shared<const services::ReportData>(std::move(records)), std::move(html), has_rows);
}

}  // namespace

void ReportPage::_generate_personnel_report() {
    // Read at the click and captured by value, so changing the filter while the report is being
    // made does not affect it.
    const std::optional<std::int64_t> personnel_id = id_of(_personnel_filter);
    // The braces fill a ReportTab by position: preview, generate, Excel, PDF, busy line, data,
    // job. The three buttons have one type, so swapping them would still compile.
    _run_generation({_personnel_preview, _personnel_generate_btn, _personnel_excel_btn, _personnel_pdf_btn,
                     _personnel_busy, &_personnel_data, &_personnel_job},
                    QStringLiteral("Holdings report failed: "), [personnel_id](ReportService& r) {
                        auto [data, html, has_rows] = list_result(r.get_personnel_equipment_report(personnel_id),
                                                                  &_generate_personnel_html, "Zimmetli ekipman bulunamadı.");
                        // The document is left null here; `_run_generation` makes it from the
                        // mark-up once the session has ended.
                        return Generated{std::move(data), std::move(html), has_rows, nullptr};
                    });
}

void ReportPage::_generate_equipment_report() {
    // The two filters are independent, and either may be nullopt. With "Tümü" as category and
    // "Arızalı" as status, the query gets no category and the status value.
    const std::optional<std::int64_t> category_id = id_of(_equip_category_filter);
    const std::optional<QString> status = text_of(_equip_status_filter);
    _run_generation({_equip_preview, _equip_generate_btn, _equip_excel_btn, _equip_pdf_btn, _equip_busy,
                     &_equipment_data, &_equipment_job},
                    QStringLiteral("Equipment status report failed: "), [category_id, status](ReportService& r) {
                        auto [data, html, has_rows] = list_result(r.get_equipment_status_report(category_id, status),
                                                                  &_generate_equipment_html, "Ekipman bulunamadı.");
                        return Generated{std::move(data), std::move(html), has_rows, nullptr};
                    });
}

void ReportPage::_generate_transaction_report() {
    // The whole of both days: from the first to the last microsecond, like the stored stamps.
    const utils::LocalDateTime start(_trans_start_date->date(), QTime(0, 0, 0), 0);
    // With 1 March and 31 March chosen, the bounds are 1 March 00:00:00.000000 and 31 March
    // 23:59:59.999999. Choosing the same day twice gives that whole day; an end at midnight would
    // cut off its records.
    const utils::LocalDateTime end(_trans_end_date->date(), QTime(23, 59, 59), 999999);
    const std::optional<QString> type = text_of(_trans_type_filter);
    _run_generation({_trans_preview, _trans_generate_btn, _trans_excel_btn, _trans_pdf_btn, _trans_busy,
                     &_transaction_data, &_transaction_job},
                    QStringLiteral("Transaction report failed: "), [start, end, type](ReportService& r) {
                        auto [data, html, has_rows] = list_result(r.get_transaction_report(start, end, type),
                                                                  &_generate_transaction_html, "İşlem bulunamadı.");
                        return Generated{std::move(data), std::move(html), has_rows, nullptr};
                    });
}

void ReportPage::_generate_summary_report() {
    _run_generation({_summary_preview, _summary_generate_btn, _summary_excel_btn, _summary_pdf_btn, _summary_busy,
                     &_summary_data, &_summary_job},
                    QStringLiteral("Inventory summary report failed: "), [](ReportService& r) {
                        // A summary is a single record and not a list, so list_result does not
                        // apply. Its has_rows is a fixed true, which enables the exports even when
                        // the counts are zero, and the export accepts a summary in the same way.
                        services::InventorySummary summary = r.get_inventory_summary();
                        // Made before the summary is moved into the shared data on the next line.
                        QString html = _generate_summary_html(summary);
                        return Generated{std::make_shared<const services::ReportData>(std::move(summary)),
                                         std::move(html), true, nullptr};
                    });
}

}  // namespace varnolek::ui::pages
