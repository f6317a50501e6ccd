// The category management dialog: the list of categories, and the name, description and field
// list of the one selected, each action in a unit of work of its own.
//
//   CategoryManagementDialog dialog(db_session, current_user, this);
//   dialog.exec();
//   refresh_data();  // whatever the result: saves happen inside the dialog
#pragma once

#include "varnolek/db/models/user.h"
#include "varnolek/ui/dialogs/record_dialog.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextEdit;

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::ui::dialogs {

class CategoryManagementDialog : public RecordDialog {
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;

    CategoryManagementDialog(db::DatabaseSession& db_session, const db::models::User& current_user,
                             QWidget* parent = nullptr);
    // When the categories could not be read while building, the error has been shown and exec()
    // ends at once, rejected, without showing the dialog.

private:
    void _setup_dialog();
    void _create_widgets();
    void _create_field_widgets();
    void _create_layout();
    QGroupBox* _create_fields_group();
    void _connect_signals();

    void _load_categories();
    void _on_category_selected(QListWidgetItem* current, QListWidgetItem* previous);
    void _load_fields(const std::optional<Json>& schema);
    void _add_field_row(const QString& key, const QString& label, const QString& field_type, bool required,
                        const QStringList& options, int order);
    void _clear_form();
    void _on_data_changed();
    void _on_add_category();
    std::pair<QString, bool> _show_input_dialog(const QString& title, const QString& label);
    void _on_delete_category();
    void _on_add_field();
    void _on_remove_field();
    Json _get_schema_from_table() const;
    // The first key of the table that cannot be saved (empty, or the same as an earlier row's),
    // as the refusal to show; no value when every key can be saved.
    std::optional<QString> _key_problem() const;
    void _on_save();
    void _show_stored_fields_state(bool unreadable);
    // The name, description and field inputs take typing only while a category is current: with
    // none, nothing typed could ever be saved.
    void _enable_form(bool enabled);

    // The current category's stored field list could not be read: a save replaces it, after a question.
    bool _stored_fields_unreadable = false;
    // Entries of the current category's "fields" that no row can show, with their index: written back.
    std::vector<std::pair<std::size_t, Json>> _unshown_entries;

    QListWidget* _category_list = nullptr;
    QPushButton* _add_cat_btn = nullptr;
    QPushButton* _delete_cat_btn = nullptr;
    QGroupBox* _info_group = nullptr;
    QGroupBox* _fields_group = nullptr;
    QLineEdit* _name_input = nullptr;
    QTextEdit* _desc_input = nullptr;
    QLabel* _stored_fields_label = nullptr;
    QTableWidget* _fields_table = nullptr;
    QLineEdit* _field_key_input = nullptr;
    QLineEdit* _field_label_input = nullptr;
    QComboBox* _field_type_combo = nullptr;
    QComboBox* _field_required_combo = nullptr;
    QLineEdit* _field_options_input = nullptr;
    QSpinBox* _field_order_spin = nullptr;
    QPushButton* _add_field_btn = nullptr;
    QPushButton* _remove_field_btn = nullptr;
    QPushButton* _save_btn = nullptr;
    QPushButton* _close_btn = nullptr;
};

}  // namespace varnolek::ui::dialogs
