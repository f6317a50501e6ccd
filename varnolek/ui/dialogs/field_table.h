// The table in which the category dialog edits a field list: one row a field, with its key,
// label, type, whether it is required, its options and its order.
#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>

class QComboBox;
class QSpinBox;
class QTableWidget;

namespace varnolek::ui::dialogs::field_table {

using Json = nlohmann::ordered_json;

enum Column { KEY = 0, LABEL, TYPE, REQUIRED, OPTIONS, ORDER };

// The definition a loaded row was read from, as JSON text on its key cell: a save keeps the
// members that the table does not show.
inline constexpr int LOADED_DEFINITION_ROLE = Qt::UserRole;

// The empty table with its columns.
QTableWidget* make_table();

// The type and order editors, as in a row and in the line that adds one.
QComboBox* new_type_combo();
QSpinBox* new_order_spin();

// An order read from the field list, brought into what a spin box can be given.
int editor_order(const Json& definition);

// Appends one row.
void add_row(QTableWidget* table, const QString& key, const QString& label, const QString& field_type, bool required,
             const QStringList& options, int order);

// The rows' definitions, in row order (a loaded row keeps the members the table does not show).
Json definitions(const QTableWidget* table);

// The first key that cannot be saved (empty, or the same as an earlier row's), as the refusal to
// show; no value when every key can be saved.
std::optional<QString> key_problem(const QTableWidget* table);

}  // namespace varnolek::ui::dialogs::field_table
