// The issue and return desk: scan items into a pending list, each with its person, complete the
// list in one unit of work, and print the receipt of a recorded transaction.
#pragma once

#include "varnolek/db/models/models.h"
#include "varnolek/ui/background_job.h"
#include "varnolek/ui/pages/pending_list.h"
#include "varnolek/ui/pages/person_picker.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::services {
class EquipmentService;
struct TransactionRow;
}

namespace varnolek::ui::widgets {
class BarcodeScannerWidget;
}

namespace varnolek::ui::pages {

class TransactionPage : public QWidget {
    Q_OBJECT

public:
    // Loads the day's transactions and starts the counters; a database error while reading the
    // day passes out to the caller. The counters show "…" until they are read.
    TransactionPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent = nullptr);

    // The table, then the counters.
    void refresh_data();

    // Returns once the counters being read are shown (for a caller that needs them at once).
    void wait_for_counters() { _counters.wait(); }

    const std::vector<PendingItem>& pending_equipment() const { return _pending_equipment; }

    // The scan handler and the pending list's operations. Public so that the desk's flow can be
    // driven one step at a time; the page's own controls call them.
    void _on_barcode_scanned(const QString& barcode);
    void _update_pending_table();
    void _remove_pending(const QString& barcode);
    void _clear_pending();
    void _update_process_button();
    void _on_process();
    // Change the mode; a list that would be emptied is emptied only when the operator agrees.
    void _on_checkout_selected();
    void _on_checkin_selected();
    void _refresh_recent_transactions();
    // Reads the four counters on a worker and shows them when they are in; the cards keep what
    // they show until then. A failed read is logged and changes no card.
    void _refresh_stats();
    void _on_print_selected_receipt();
    // Writes `value` into the first label of `card` whose style sheet holds "24pt"; else nothing.
    static void _update_stat_card(QFrame* card, const QString& value);

    // The holder dialogs of an issue; each runs modally for one call.
    HolderChoice _confirm_assigned_personnel(const db::models::Equipment& equipment,
                                             const db::models::Personnel& person, const QString& category_name);
    HolderChoice _show_personnel_picker(const db::models::Equipment& equipment, const QString& category_name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _setup_ui();
    // The builders of the page's parts, top left to bottom right; each makes its members.
    QGroupBox* _build_mode_group();
    QGroupBox* _build_pending_group();
    QPushButton* _build_process_button();
    QGridLayout* _build_stat_cards();
    QGroupBox* _build_recent_group();
    QHBoxLayout* _build_filter_row();
    QHBoxLayout* _build_action_row();
    QTableWidget* _build_transactions_table();
    void _connect_signals();
    static QFrame* _create_stat_card(const QString& title, const QString& value, const QString& color);
    void _add_transaction_row(const services::TransactionRow& trans);
    // Runs a handler of the page's own controls: no error leaves it into Qt. False when it failed.
    bool _guarded(const std::function<void()>& body);
    // The checks and dialogs of one scan; true when the item joined the pending list.
    bool _take_scan(const QString& barcode);
    // Warns and returns true when an item with that code is pending already.
    bool _refuse_if_pending(const QString& barcode);
    // The item of a scanned code: by the code as typed, else by its keys read as those of a
    // scanner at the US layout (said once in the log).
    std::optional<db::models::Equipment> _find_scanned(services::EquipmentService& equipment_service,
                                                       const QString& barcode);
    void _select_mode(bool issue);
    // The next scan must land in the scanner field: after opening, a mode change, a batch, a dialog.
    void _focus_scanner();
    // "Filtrele" and "Yenile": the list reloads, and a date being edited is done with.
    void _reload_by_button();
    // The date field, still holding the focus, gives it back to the scanner field.
    void _end_date_edit();

    db::DatabaseSession* _db_session;
    db::models::User _current_user;
    std::vector<PendingItem> _pending_equipment;
    bool _scan_in_progress = false;
    bool _layout_hint_logged = false;

    QPushButton* _checkout_btn = nullptr;
    QPushButton* _checkin_btn = nullptr;
    widgets::BarcodeScannerWidget* _scanner = nullptr;
    QTableWidget* _pending_table = nullptr;
    QPushButton* _clear_pending_btn = nullptr;
    QLabel* _pending_count_label = nullptr;
    QPushButton* _process_btn = nullptr;
    QFrame* _stat_out = nullptr;
    QFrame* _stat_today_out = nullptr;
    QFrame* _stat_today_in = nullptr;
    QFrame* _stat_total = nullptr;
    QComboBox* _filter_type = nullptr;
    QDateEdit* _filter_date = nullptr;
    QPushButton* _filter_btn = nullptr;
    QPushButton* _refresh_btn = nullptr;
    QPushButton* _list_receipt_btn = nullptr;
    QTableWidget* _transactions_table = nullptr;

    BackgroundJob _counters{this};
};

}  // namespace varnolek::ui::pages
