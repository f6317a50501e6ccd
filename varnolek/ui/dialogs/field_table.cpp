/*
 * Builds a table widget for editing a list of field definitions and reads its rows back as JSON.
 * The table itself holds all the state: key, label and options are plain text items, while type,
 * required and order are editors set into the cells, so reading a row needs both item() and
 * cellWidget(). Reading back does not check the keys, so a caller has to ask for the key problem
 * first.
 */
#include "varnolek/ui/dialogs/field_table.h"

#include "varnolek/ui/widgets/field_list.h"
#include "varnolek/ui/widgets/table_keys.h"
#include "varnolek/utils/identifiers.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace varnolek::ui::dialogs::field_table {

namespace fl = field_list;

QTableWidget* make_table() {
    // The count and the order of the header texts must match the Column enum, whose values index
    // the cells everywhere below.
    auto* table = new QTableWidget(0, 6);
    table->setHorizontalHeaderLabels({QStringLiteral("Alan Adı"), QStringLiteral("Etiket"), QStringLiteral("Tip"),
                                      QStringLiteral("Zorunlu"), QStringLiteral("Seçenekler"), QStringLiteral("Sıra")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setDefaultSectionSize(38);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(KEY, QHeaderView::Interactive);
    header->setSectionResizeMode(LABEL, QHeaderView::Stretch);
    header->setSectionResizeMode(TYPE, QHeaderView::Interactive);
    header->setSectionResizeMode(REQUIRED, QHeaderView::Interactive);
    header->setSectionResizeMode(OPTIONS, QHeaderView::Stretch);
    header->setSectionResizeMode(ORDER, QHeaderView::Fixed);
    // Only the columns that do not stretch get a width; label and options share what is left.
    table->setColumnWidth(KEY, 120);
    table->setColumnWidth(TYPE, 110);
    table->setColumnWidth(REQUIRED, 80);
    table->setColumnWidth(ORDER, 55);
    widgets::pass_tab_on(table);
    return table;
}

QComboBox* new_type_combo() {
    auto* combo = new QComboBox;
    combo->addItems(fl::TYPE_NAMES);
    return combo;
}

QSpinBox* new_order_spin() {
    auto* spin = new QSpinBox;
    spin->setRange(1, 100);
    return spin;
}

int editor_order(const Json& definition) {
    const double order = fl::order_of(definition, 1);
    // Clamping comes before the cast because converting a double outside int's range is undefined:
    // 2.5 gives 3, and 1e12 gives 1000000000, which the spin box then cuts to 100.
    return static_cast<int>(std::clamp(std::round(order), -1.0e9, 1.0e9));
}

// The row starts without a loaded definition; whoever adds a stored field must set
// LOADED_DEFINITION_ROLE on the key cell afterwards, or the row reads back as a new one.
void add_row(QTableWidget* table, const QString& key, const QString& label, const QString& field_type, bool required,
             const QStringList& options, int order) {
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, KEY, new QTableWidgetItem(key));
    table->setItem(row, LABEL, new QTableWidgetItem(label));

    QComboBox* type = new_type_combo();
    // Index -1 would blank the combo, so a type not in the list leaves the first entry selected.
    if (const int index = type->findText(field_type, Qt::MatchExactly | Qt::MatchCaseSensitive); index >= 0)
        type->setCurrentIndex(index);
    table->setCellWidget(row, TYPE, type);

    auto* required_combo = new QComboBox;
    required_combo->addItems({QStringLiteral("Hayır"), QStringLiteral("Evet")});
    // The answer is read back by its text, so "Evet" here and in definitions() must change
    // together.
    required_combo->setCurrentIndex(required ? 1 : 0);
    table->setCellWidget(row, REQUIRED, required_combo);

    table->setItem(row, OPTIONS, new QTableWidgetItem(options.join(QLatin1Char(','))));

    QSpinBox* order_spin = new_order_spin();
    // The spin box pulls the value into its range: 0 becomes 1 and 250 becomes 100.
    order_spin->setValue(order);
    table->setCellWidget(row, ORDER, order_spin);
}

Json definitions(const QTableWidget* table) {
    Json fields = Json::array();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* key_cell = table->item(row, KEY);
        const QTableWidgetItem* label_cell = table->item(row, LABEL);
        const QTableWidgetItem* options_cell = table->item(row, OPTIONS);
        const auto* type = qobject_cast<const QComboBox*>(table->cellWidget(row, TYPE));
        const auto* required = qobject_cast<const QComboBox*>(table->cellWidget(row, REQUIRED));
        const auto* order = qobject_cast<const QSpinBox*>(table->cellWidget(row, ORDER));

        // Stays empty for a row typed in by hand; stored text that is not valid JSON makes parse
        // throw, which ends the whole read.
        std::optional<Json> loaded;
        if (key_cell) {
            const QVariant stored = key_cell->data(LOADED_DEFINITION_ROLE);
            if (stored.isValid()) loaded = Json::parse(stored.toString().toStdString());
        }
        // A missing cell or editor falls back to empty text, type "text", not required, and the
        // row's one-based position as order.
        fields.push_back(fl::editor_definition(
            key_cell ? key_cell->text() : QString(), label_cell ? label_cell->text() : QString(),
            type ? type->currentText() : QStringLiteral("text"),
            required && required->currentText() == QLatin1String("Evet"), order ? order->value() : row + 1,
            options_cell ? options_cell->text() : QString(), loaded));
    }
    return fields;
}

// Stops at the first bad row, counted from 1 in the message: keys "a", "", "a" report row 2, not
// the repeat. Repeats are compared exactly, so "Ad" and "ad" are different keys.
std::optional<QString> key_problem(const QTableWidget* table) {
    QSet<QString> seen;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* cell = table->item(row, KEY);
        const QString key = cell ? cell->text() : QString();
        if (utils::is_blank(key)) return QStringLiteral("Alan anahtarı boş olamaz (satır %1).").arg(row + 1);
        if (seen.contains(key)) return QStringLiteral("Alan anahtarı tekrar ediyor: ") + key;
        seen.insert(key);
    }
    return std::nullopt;
}

}  // namespace varnolek::ui::dialogs::field_table
