// The modal form in which one item is added, edited or viewed: details and barcode, the fields its
// category defines, and its accessories, all saved in one unit of work.
#pragma once

#include "varnolek/db/models/equipment.h"
#include "varnolek/db/models/user.h"
#include "varnolek/ui/dialogs/record_dialog.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::services {
class AccessoryService;
}

namespace varnolek::ui::widgets {
class DynamicFormWidget;
}

namespace varnolek::ui::dialogs {

// Without an id (or with 0) the dialog adds an item; with one it edits it, or only shows it when
// `readonly`. An item that cannot be found is reported while the dialog is built, and exec() then
// returns Rejected without showing anything. exec() is Accepted only after a committed save. The
// barcode of a stored item is never changed here.
class EquipmentDialog : public RecordDialog {
    Q_OBJECT

public:
    EquipmentDialog(db::DatabaseSession& db_session, const db::models::User& current_user,
                    std::optional<std::int64_t> equipment_id = std::nullopt, bool readonly = false,
                    QWidget* parent = nullptr);

private:
    void _setup_dialog();
    void _load_categories();
    void _create_widgets();
    void _create_basic_widgets();
    void _create_dynamic_tab();
    void _create_accessory_widgets();
    void _create_layout();
    void _lay_out_basic_tab();
    void _load_personnel_combo();
    void _connect_signals();
    void _load_equipment();
    void _load_accessories();
    void _add_accessory_row(std::optional<std::int64_t> acc_id, const QString& name,
                            const std::optional<QString>& serial_no, const std::optional<QString>& notes);
    void _on_generate_barcode();
    // A proposal for the automatic barcode that no stored item holds, or no value when every number
    // of the settings' form is taken.
    std::optional<QString> _free_barcode(const QString& prefix, int length, bool include_date = true);
    // Whether the category's stored field list could not be read (the form cannot show it).
    bool _category_fields_unreadable(const QVariant& category_id) const;
    void _on_category_changed();
    void _on_add_accessory();
    void _on_remove_accessory();
    bool _validate();
    void _on_save();
    void _save_accessories(services::AccessoryService& acc_service, std::int64_t equipment_id);

    std::optional<std::int64_t> _equipment_id;
    bool _readonly;
    std::optional<db::models::Equipment> _equipment;
    std::vector<db::models::EquipmentCategory> _categories;
    QPointer<widgets::DynamicFormWidget> _dynamic_form;

    QTabWidget* _tabs = nullptr;
    QWidget* _basic_tab = nullptr;
    QLineEdit* _barcode_input = nullptr;
    QPushButton* _generate_barcode_btn = nullptr;
    QComboBox* _category_combo = nullptr;
    QLineEdit* _serial_input = nullptr;
    QLineEdit* _brand_input = nullptr;
    QLineEdit* _model_input = nullptr;
    QComboBox* _status_combo = nullptr;
    QLineEdit* _location_input = nullptr;
    QComboBox* _assigned_combo = nullptr;
    QWidget* _dynamic_tab = nullptr;
    QVBoxLayout* _dynamic_container = nullptr;
    QLabel* _dynamic_placeholder = nullptr;
    QLabel* _stored_fields_label = nullptr;
    QWidget* _accessories_tab = nullptr;
    QTableWidget* _acc_table = nullptr;
    QLineEdit* _acc_name_input = nullptr;
    QLineEdit* _acc_serial_input = nullptr;
    QLineEdit* _acc_note_input = nullptr;
    QPushButton* _acc_add_btn = nullptr;
    QPushButton* _acc_remove_btn = nullptr;
    QPushButton* _save_btn = nullptr;
    QPushButton* _cancel_btn = nullptr;
};

}  // namespace varnolek::ui::dialogs
