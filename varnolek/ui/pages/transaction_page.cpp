// The desk's behaviour: modes, scans, the pending list and its batch, the day's transactions.
#include "varnolek/ui/pages/transaction_page.h"

#include "varnolek/db/session.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/ui/dialogs/receipt_dialog.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/keyboard_layout.h"
#include "varnolek/ui/pages/person_picker.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/barcode_scanner.h"
#include "varnolek/ui/widgets/stat_card.h"
#include "varnolek/ui/widgets/table_keys.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/logger.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>

namespace varnolek::ui::pages {

namespace {

using db::models::Equipment;
using db::models::Personnel;

// Handed to the service as the filter's limit for the day's list. The counters are read by a query
// of their own and do not depend on it.
constexpr int RECENT_LIMIT = 100;
const QString FAILURE_PREFIX = QStringLiteral("İşlem başarısız:");

// A calendar day as stored time stamps see it: both ends inclusive, to the microsecond.
utils::LocalDateTime day_start(const QDate& day) { return utils::LocalDateTime(day, QTime(0, 0, 0), 0); }
// The microseconds go in apart because QTime stops at milliseconds. For 5 March the pair gives
// 00:00:00.000000 to 23:59:59.999999, so a transaction stamped in the day's last second still
// falls inside the filter.
utils::LocalDateTime day_end(const QDate& day) { return utils::LocalDateTime(day, QTime(23, 59, 59), 999999); }

// Works in the caller's open session. A category that is not found becomes "-", so the caller
// always has a text to show.
QString category_name_of(db::Session& session, const Equipment& item) {
    services::CategoryService categories(session);
    const auto category = categories.get_by_id(item.category_id);
    return category ? category->name : QStringLiteral("-");
}

}  // namespace

// The order matters: the signals and the first load both use widgets that _setup_ui() makes.
// Connecting after the set-up also means that filling the type filter, which moves its index from
// -1 to 0, does not start a reload. The session is kept as a pointer and must outlive the page;
// the user is copied.
TransactionPage::TransactionPage(db::DatabaseSession& db_session, const db::models::User& current_user,
                                 QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {
    _setup_ui();
    _connect_signals();
    _refresh_recent_transactions();
}

void TransactionPage::_update_stat_card(QFrame* card, const QString& value) { widgets::set_stat_card_value(card, value); }

bool TransactionPage::_guarded(const std::function<void()>& body) { return guard_slot(this, FAILURE_PREFIX, body); }

void TransactionPage::_focus_scanner() { _scanner->setFocus(); }

// The date edit is ended outside the guarded call, so the scanner field gets the focus back even
// when the reload failed.
void TransactionPage::_reload_by_button() {
    _guarded([this] { _refresh_recent_transactions(); });
    _end_date_edit();
}

// The focus may sit in a child of the date field, such as its line edit, hence the ancestor test.
// Focus held anywhere else, or by no widget, is left alone.
void TransactionPage::_end_date_edit() {
    const QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == _filter_date || _filter_date->isAncestorOf(focused))) _focus_scanner();
}

void TransactionPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opening the desk: the next scan must land in the scanner field.
    _focus_scanner();
}

// ---- modes and scanning ----

void TransactionPage::_on_checkout_selected() { _select_mode(true); }

void TransactionPage::_on_checkin_selected() { _select_mode(false); }

// Both mode buttons are checkable on their own, so this method keeps exactly one checked. In issue
// mode, a click on the return button leaves both checked, and the issue button still being checked
// shows a real change. A click on the mode already chosen unchecks it, finds the other one
// unchecked too, and is simply checked again below.
void TransactionPage::_select_mode(bool issue) {
    QPushButton* chosen = issue ? _checkout_btn : _checkin_btn;
    QPushButton* other = issue ? _checkin_btn : _checkout_btn;
    // A click toggles only the clicked button, so the other one still tells the mode before it.
    const bool changes = other->isChecked();
    // A pending list belongs to one mode: its items passed that mode's checks, and the batch is
    // recorded with a single direction. It therefore cannot be carried over, and the operator is
    // asked only when there is something to lose.
    if (changes && !_pending_equipment.empty()) {
        const auto answer = prompts::question(
            this, QStringLiteral("Onay"),
            QStringLiteral("İşlem listesinde %1 ekipman var. İşlem tipi değişirse liste boşaltılacak.\n\n"
                           "Devam edilsin mi?")
                .arg(_pending_equipment.size()));
        // Any answer but Yes, closing the box included, puts the buttons back as they were.
        // setChecked() does not emit clicked, so this does not enter the handler again.
        if (answer != QMessageBox::Yes) {
            chosen->setChecked(false);
            other->setChecked(true);
            _focus_scanner();
            return;
        }
    }
    // The buttons are set before the list is cleared, because clearing rewrites the process
    // button's caption from the checked mode.
    chosen->setChecked(true);
    other->setChecked(false);
    // Choosing the mode already chosen keeps the list: nothing changes.
    if (changes) _clear_pending();
    _update_process_button();
    _focus_scanner();
}

void TransactionPage::_on_barcode_scanned(const QString& barcode) {
    // A code typed while a box or dialog of the scan before is open is never a second action.
    if (_scan_in_progress) {
        LOG_WARNING(QStringLiteral("Scan ignored while another scan is being handled"));
        _scanner->mark_refused();
        return;
    }
    // The boxes and dialogs of a scan run their own event loops, so another scan can arrive before
    // this call returns. The scope guard lowers the flag and restores the focus on every way out,
    // an exception included.
    _scan_in_progress = true;
    const auto done = qScopeGuard([this] {
        _scan_in_progress = false;
        _focus_scanner();
    });
    // Starts as false so that a scan ended by an error, which _guarded() reports and swallows, is
    // marked refused just like one turned down by a check.
    bool taken = false;
    _guarded([&] { taken = _take_scan(barcode); });
    if (!taken) _scanner->mark_refused();
}

// Called with the code as scanned, before any database work, and again with the stored code when
// the two differ. Together the two checks keep each barcode in the list at most once.
bool TransactionPage::_refuse_if_pending(const QString& barcode) {
    for (const PendingItem& item : _pending_equipment) {
        if (item.barcode == barcode) {
            prompts::warning(this, QStringLiteral("Uyarı"), barcode + QStringLiteral(" zaten listede."));
            return true;
        }
    }
    return false;
}

std::optional<Equipment> TransactionPage::_find_scanned(services::EquipmentService& equipment_service,
                                                       const QString& barcode) {
    // The code as typed wins; the keyboard reading is tried only when it names no item.
    if (auto equipment = equipment_service.get_by_barcode(barcode)) return equipment;
    // A scanner left at the US keyboard layout on a Turkish-Q PC: "ABC-123" arrives as "ABC*123".
    const QString read = us_keys_on_turkish_q(barcode);
    // If the keyboard reading changes nothing, a second lookup would only repeat the first.
    if (read == barcode) return std::nullopt;
    auto equipment = equipment_service.get_by_barcode(read);
    // The flag is set only once a translated code has really matched, so an unknown barcode does
    // not use up the page's single hint.
    if (equipment && !_layout_hint_logged) {
        _layout_hint_logged = true;
        LOG_WARNING(QStringLiteral("Scanned code %1 matched no item and was taken as %2, its keys read on a US "
                                   "keyboard layout: set the scanner's keyboard layout to Turkish (Q)")
                        .arg(barcode, read));
    }
    return equipment;
}

// The list is touched only at the end, after every check and dialog has passed. A false return or
// an exception from an earlier step leaves it as it was.
bool TransactionPage::_take_scan(const QString& barcode) {
    if (_refuse_if_pending(barcode)) return false;

    // The unit of work stays open across the boxes and dialogs below; it only reads.
    return _db_session->get_session([&](db::Session& s) {
        services::EquipmentService equipment_service(s, _current_user);
        services::TransactionService transaction_service(s, _current_user);

        const auto equipment = _find_scanned(equipment_service, barcode);
        if (!equipment) {
            prompts::warning(this, QStringLiteral("Hata"), QStringLiteral("Barkod bulunamadı: ") + barcode);
            return false;
        }
        // Read through the keyboard layout, the code may name an item already listed.
        if (equipment->barcode != barcode && _refuse_if_pending(equipment->barcode)) return false;
        const bool is_checkout = _checkout_btn->isChecked();
        // Read once and used in opposite senses: an issue needs the item available, a return needs
        // it to be out.
        const bool available = transaction_service.is_equipment_available(equipment->id);
        const QString category = category_name_of(s, *equipment);

        // The stored barcode goes into the list, not the scanned text. If "ABC*123" was taken as
        // "ABC-123", the row shows "ABC-123", and later duplicate checks and removals compare with
        // that.
        PendingItem pending;
        pending.id = equipment->id;
        pending.barcode = equipment->barcode;
        pending.name = equipment->display_name();
        pending.category = category;

        if (is_checkout) {
            // Refused here as the batch would refuse it, before anyone is chosen to receive it.
            if (const auto refusal = services::TransactionService::status_refusal(*equipment)) {
                prompts::warning(this, QStringLiteral("Hata"), *refusal);
                return false;
            }
            if (!available) {
                warn_item_held(this, *equipment, transaction_service.get_current_holder(equipment->id));
                return false;
            }
            // Stays empty when the item has no assigned person or that person is not found; in
            // both cases the operator goes straight to the picker.
            std::optional<Personnel> owner;
            if (equipment->assigned_personnel_id) {
                services::PersonnelService personnel_service(s, _current_user);
                owner = personnel_service.get_by_id(*equipment->assigned_personnel_id);
            }
            const HolderChoice choice = owner ? _confirm_assigned_personnel(*equipment, *owner, category)
                                              : _show_personnel_picker(*equipment, category);
            // A choice without a person id means the operator backed out, so the item does not
            // join the list.
            if (!choice.personnel_id) return false;
            pending.personnel_id = choice.personnel_id;
            pending.personnel_display = choice.display;
        } else {
            if (available) {
                prompts::warning(this, QStringLiteral("Hata"), QStringLiteral("Bu ekipman zaten depoda."));
                return false;
            }
            // Nobody is asked on a return: the person is the current holder. If none is found the
            // item is still listed, without a person id and with "-" shown.
            const auto holder = transaction_service.get_current_holder(equipment->id);
            pending.personnel_id = holder ? std::optional<std::int64_t>(holder->id) : std::nullopt;
            pending.personnel_display = holder ? holder->display_name() : QStringLiteral("-");
        }

        _pending_equipment.push_back(pending);
        _update_pending_table();
        // The operator sees the row just scanned, however short the list's room.
        _pending_table->scrollToBottom();
        _update_process_button();
        return true;
    });
}

// ---- holder dialogs ----

HolderChoice TransactionPage::_confirm_assigned_personnel(const Equipment& equipment, const Personnel& person,
                                                          const QString& category_name) {
    // Choosing someone else leads on to the picker, whose result is returned as it is. Cancel
    // gives an empty choice, which _take_scan() takes as a refusal.
    switch (ask_owner_confirmation(this, equipment, person)) {
    case OwnerAnswer::Confirm:
        return {person.id, person.sicil_no + QStringLiteral(" - ") + person.ad + QLatin1Char(' ') + person.soyad};
    case OwnerAnswer::Other:
        return _show_personnel_picker(equipment, category_name);
    case OwnerAnswer::Cancel:
        break;
    }
    return {};
}

HolderChoice TransactionPage::_show_personnel_picker(const Equipment& equipment, const QString& category_name) {
    PersonPicker picker(*_db_session, _current_user, equipment, category_name, this);
    return picker.choose();
}

// ---- pending list and batch ----

void TransactionPage::_update_pending_table() {
    // The table is rebuilt whole from the vector on each change, so rows keep the scan order.
    // Dropping the rows also drops their items and remove buttons, which the table owns.
    _pending_table->setRowCount(0);
    for (const PendingItem& item : _pending_equipment) {
        const int row = _pending_table->rowCount();
        _pending_table->insertRow(row);
        _pending_table->setItem(row, 0, new QTableWidgetItem(item.barcode));
        _pending_table->setItem(row, 1, new QTableWidgetItem(item.name));
        _pending_table->setItem(row, 2, new QTableWidgetItem(item.personnel_display.value_or(QStringLiteral("-"))));
        _pending_table->setItem(row, 3, new QTableWidgetItem(item.category));
        auto* remove = new QPushButton(QStringLiteral("\U0001F5D1"));
        remove->setToolTip(QStringLiteral("Listeden kaldır"));
        // Reached by Tab (Space removes the row); a click leaves the focus in the scanner field.
        remove->setFocusPolicy(Qt::TabFocus);
        remove->setStyleSheet(QStringLiteral("background-color: #e74c3c; color: white; font-size: 16px; "
                                             "border-radius: 4px; padding: 0px;"));
        // The barcode is captured by value: `item` refers into a vector that later calls replace,
        // while the button lives on until the next rebuild.
        connect(remove, &QPushButton::clicked, this, [this, barcode = item.barcode] { _remove_pending(barcode); });
        _pending_table->setCellWidget(row, 4, remove);
    }
    _pending_count_label->setText(QString::number(_pending_equipment.size()) + QStringLiteral(" ekipman"));
    // Tab walks the rows' buttons right after the table, then on to "Listeyi Temizle".
    widgets::chain_cell_widgets(_pending_table, 4, _clear_pending_btn);
}

// Since barcodes are unique in the list, at most one row goes, and the others keep their order. A
// code that is not listed changes nothing.
void TransactionPage::_remove_pending(const QString& barcode) {
    std::vector<PendingItem> kept;
    for (const PendingItem& item : _pending_equipment)
        if (item.barcode != barcode) kept.push_back(item);
    _pending_equipment = std::move(kept);
    _update_pending_table();
    _update_process_button();
    // The row's button is gone, and with it the focus if it had it: the next code must land.
    _focus_scanner();
}

// Leaves the focus alone; the mode change and the batch, which both call it, set the focus
// themselves afterwards.
void TransactionPage::_clear_pending() {
    _pending_equipment = {};
    _update_pending_table();
    _update_process_button();
}

// Must follow every change to the list or the mode, since the caption is built from both: three
// items in issue mode read "📤 ÇIKIŞ YAP (3 ekipman)". Until the first call the button keeps the
// text it was built with.
void TransactionPage::_update_process_button() {
    const auto count = _pending_equipment.size();
    _process_btn->setEnabled(count > 0);
    _process_btn->setText((_checkout_btn->isChecked() ? QStringLiteral("📤 ÇIKIŞ YAP (") : QStringLiteral("📥 GİRİŞ YAP (")) +
                          QString::number(count) + QStringLiteral(" ekipman)"));
}

void TransactionPage::_on_process() {
    // The button is disabled for an empty list, but the method is public and can be called without
    // it.
    if (_pending_equipment.empty()) return;
    const bool is_checkout = _checkout_btn->isChecked();
    std::size_t stored = 0;
    try {
        // The batch is one unit of work, committed before it is reported: the success box never
        // stands for a batch whose commit could still fail. Every refused item is named, and one
        // refusal stores nothing of the batch.
        stored = _db_session->get_session(
            [&](db::Session& s) { return record_pending(s, _current_user, _pending_equipment, is_checkout); });
    } catch (...) {
        // The pending list is not cleared on this path, so the operator can remove the refused
        // items and try again without rescanning the rest.
        report_exception(this, FAILURE_PREFIX, std::current_exception(), QStringLiteral("Hata"));
        _focus_scanner();
        return;
    }
    // Stored: whatever happens to the reload, the operator is told so first.
    _clear_pending();
    report_committed(this,
                     QString::number(stored) + (is_checkout ? QStringLiteral(" adet ekipman zimmetlendi.")
                                                            : QStringLiteral(" adet ekipman iade alındı.")),
                     [this] { _refresh_recent_transactions(); });
    _focus_scanner();
}

// ---- recorded transactions and counters ----

void TransactionPage::_refresh_recent_transactions() {
    // With sorting on, QTableWidget may move a row as soon as its sort column is filled, and the
    // remaining cells would land in another row. It is switched back on once all rows are in,
    // which also sorts them.
    _transactions_table->setSortingEnabled(false);
    _transactions_table->setRowCount(0);
    const QVariant type = _filter_type->currentData();
    const QDate day = _filter_date->date();
    _db_session->get_session([&](db::Session& s) {
        services::TransactionService service(s, _current_user);
        services::TransactionFilter filter;
        // The "Tümü" entry carries no data, so its QVariant is invalid and the filter's type is
        // left unset.
        if (type.isValid()) filter.transaction_type = type.toString();
        filter.start_date = day_start(day);
        filter.end_date = day_end(day);
        filter.limit = RECENT_LIMIT;
        for (const services::TransactionRow& row : service.get_all(filter)) _add_transaction_row(row);
    });
    _transactions_table->setSortingEnabled(true);
    // Reached only when the rows were read; an exception above skips it. The counters always
    // describe today, even when the list shows another day.
    _refresh_stats();
}

// Expects sorting to be off, because `row` is reused for all six cells.
void TransactionPage::_add_transaction_row(const services::TransactionRow& trans) {
    const int row = _transactions_table->rowCount();
    _transactions_table->insertRow(row);

    auto* when = new QTableWidgetItem(
        trans.transaction.timestamp ? trans.transaction.timestamp->strftime(QStringLiteral("%d.%m.%Y %H:%M")) : QString());
    // The id travels with the first cell, so it still belongs to its row after the operator sorts
    // the table. The receipt handler reads it back from there.
    when->setData(Qt::UserRole, QVariant::fromValue<qint64>(trans.transaction.id));
    _transactions_table->setItem(row, 0, when);

    const bool is_checkout = trans.transaction.is_checkout();
    auto* type = new QTableWidgetItem(is_checkout ? QStringLiteral("Çıkış") : QStringLiteral("Giriş"));
    type->setTextAlignment(Qt::AlignCenter);
    type->setForeground(is_checkout ? QColor(Qt::red) : QColor(Qt::darkGreen));
    _transactions_table->setItem(row, 1, type);

    _transactions_table->setItem(row, 2, new QTableWidgetItem(trans.equipment.barcode));
    _transactions_table->setItem(row, 3, new QTableWidgetItem(trans.equipment.display_name()));
    _transactions_table->setItem(
        row, 4, new QTableWidgetItem(trans.personnel ? trans.personnel->display_name() : QStringLiteral("-")));
    _transactions_table->setItem(row, 5, new QTableWidgetItem(trans.operator_name.value_or(QStringLiteral("-"))));
}

void TransactionPage::_refresh_stats() {
    // Today's figures come from today's rows alone (a range of the time-stamp index), the items
    // out from each item's latest transaction, and the total from a count: none reads every
    // transaction, and none of it runs on the GUI thread.
    struct Counters {
        services::TransactionStatistics today;
        std::int64_t total = 0;
    };
    // The worker gets its own copies of the session pointer and the user, so the reading step
    // never touches the page; only the step that shows the result captures `this`.
    db::DatabaseSession* database = _db_session;
    const db::models::User user = _current_user;
    _counters.run<Counters>(
        [database, user] {
            return database->get_session([&](db::Session& s) {
                // Taken when the read runs, not when the page was built: on a desk left open past
                // midnight, the next refresh counts the new day.
                const QDate today = utils::now().date();
                Counters c;
                c.today = services::TransactionService(s, user).get_statistics(day_start(today), day_end(today));
                c.total = s.count<db::models::Transaction>();
                return c;
            });
        },
        [this](const Counters& c) {
            _update_stat_card(_stat_out, QString::number(c.today.equipment_out));
            _update_stat_card(_stat_today_out, QString::number(c.today.checkouts));
            _update_stat_card(_stat_today_in, QString::number(c.today.checkins));
            _update_stat_card(_stat_total, QString::number(c.total));
        },
        [](const std::exception_ptr& error) {
            LOG_ERROR(QStringLiteral("The desk's counters could not be read: ") + error_text(error));
        });
}

void TransactionPage::refresh_data() {
    _refresh_recent_transactions();
    _refresh_stats();
}

// ---- receipt ----

void TransactionPage::_on_print_selected_receipt() {
    const QList<QTableWidgetItem*> selected = _transactions_table->selectedItems();
    if (selected.isEmpty()) {
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Listeden bir işlem seçin."));
        return;
    }
    // The first selected item can be in any column, so only its row is used; the id is kept in
    // column 0.
    const QTableWidgetItem* first_cell = _transactions_table->item(selected.front()->row(), 0);
    if (!first_cell) return;
    const std::int64_t transaction_id = first_cell->data(Qt::UserRole).toLongLong();

    // The return type is spelled out because the branches return different types, nullopt and a
    // record. The transaction is read again by its id, and a missing one is reported here, so an
    // empty result needs no further message.
    const std::optional<dialogs::ReceiptRecord> record =
        _db_session->get_session([&](db::Session& s) -> std::optional<dialogs::ReceiptRecord> {
            services::TransactionService transactions(s, _current_user);
            const auto row = transactions.get_by_id(transaction_id);
            if (!row) {
                prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("İşlem bulunamadı."));
                return std::nullopt;
            }
            return dialogs::receipt_record(s, _current_user, *row);
        });
    if (!record) return;

    // Opened after get_session() has returned, so no unit of work stays open while the operator
    // has the receipt on screen.
    dialogs::ReceiptDialog dialog({*record}, this);
    dialog.exec();
    _focus_scanner();
}

}  // namespace varnolek::ui::pages
