// The issue or return receipt of recorded transactions: the record copied from the database, the
// rich-text document, and the dialog that previews, prints and saves it as PDF.
#pragma once

#include "varnolek/utils/clock.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QPushButton;
class QTextEdit;

namespace varnolek::db {
class Session;
}

namespace varnolek::db::models {
struct User;
}

namespace varnolek::services {
struct TransactionRow;
}

namespace varnolek::ui::dialogs {

// One recorded transaction with its item, person and operator, copied inside the unit of work
// that loaded it, so that the receipt never reads the database. "-" stands for every text that
// does not exist (no item, person, operator, category, serial number or unit); the document also
// shows "-" for an empty text.
struct ReceiptRecord {
    std::int64_t id = 0;
    QString type;  // stored value: "CIKIS" or "GIRIS"
    utils::LocalDateTime timestamp;
    QString equipment_barcode = QStringLiteral("-");
    QString equipment_name = QStringLiteral("-");
    QString equipment_category = QStringLiteral("-");
    QString equipment_seri_no = QStringLiteral("-");
    std::int64_t equipment_accessories = 0;
    QString personnel_name = QStringLiteral("-");
    QString personnel_sicil = QStringLiteral("-");
    QString personnel_birim = QStringLiteral("-");
    QString operator_name = QStringLiteral("-");
};

// The receipt record of `row`, with its item's category name and number of accessories read in
// `session` as `user`.
ReceiptRecord receipt_record(db::Session& session, const db::models::User& user, const services::TransactionRow& row);

// The records of one receipt, one item row each. The kind, time, number, person and operator come
// from the first record alone.
using ReceiptList = std::vector<ReceiptRecord>;

class ReceiptDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReceiptDialog(ReceiptList receipt_data, QWidget* parent = nullptr);

    // The document shown, printed and saved; no value for an empty list. Built once, with the
    // creation time of the dialog in its footer.
    const std::optional<QString>& receipt_html() const { return _receipt_html; }

    // The document of `items` (at least one record), stamped with the process clock's time now.
    static QString _build_receipt_html(bool is_checkout, const ReceiptList& items);

private:
    void _setup_dialog();
    void _create_widgets();
    void _create_layout();
    void _connect_signals();
    void _generate_receipt();
    void _on_print();
    void _on_save_pdf();

    ReceiptList _receipt_data;
    QTextEdit* _preview = nullptr;
    QPushButton* _print_btn = nullptr;
    QPushButton* _save_btn = nullptr;
    QPushButton* _close_btn = nullptr;
    std::optional<QString> _receipt_html;
};

}  // namespace varnolek::ui::dialogs
