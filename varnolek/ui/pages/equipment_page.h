// The inventory page: every item with category and status filters and a text search, and the actions on items.
#pragma once

#include "varnolek/db/models/user.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/ui/pages/list_page.h"

#include <cstdint>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QTableWidgetItem;

namespace varnolek::ui::pages {

class EquipmentPage : public ListPage {
    Q_OBJECT

public:
    // Loads the category filter and the table before it returns; a failed first load leaves the constructor.
    EquipmentPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent = nullptr);

    // Refills the category filter (keeping the chosen category while it exists), then the table and
    // the counts line from the filters and the search text as they stand. Reports nothing itself.
    void refresh_data() override;

private:
    void _setup_ui();
    // The category and status filters of the list.
    QHBoxLayout* _create_filters();
    void _connect_signals();
    void _load_categories();
    void _load_equipment();
    // Fills row `row` (already counted in the table) with one item.
    void _add_table_row(int row, const services::EquipmentRow& equip);
    static QString _get_status_text(const QString& status);
    static void _set_status_color(QTableWidgetItem* item, const QString& status);
    void _on_selection_changed();
    void _on_filter_changed();
    void _on_search();
    void _on_add_clicked();
    void _on_category_clicked();
    void _on_view_clicked();
    void _on_edit_clicked();
    void _on_batch_label_clicked();
    void _on_barcode_clicked();
    void _on_delete_clicked();

    // The rows the filters and the search text select now, typed or submitted, in barcode order.
    std::vector<services::EquipmentRow> _selected_rows(services::EquipmentService& service) const;
    // Refuses (warning "Uyarı") a user who may not change the inventory; true when they may.
    bool _check_write_right();

    QPushButton* _batch_label_btn = nullptr;
    QPushButton* _category_btn = nullptr;
    QComboBox* _category_filter = nullptr;
    QComboBox* _status_filter = nullptr;
    QPushButton* _barcode_btn = nullptr;
};

}  // namespace varnolek::ui::pages
