// The inventory page: every item with category and status filters and a text search, and the actions on items.
#pragma once

#include "varnolek/db/models/user.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/ui/pages/list_page.h"

#include <cstdint>
#include <optional>

class QColor;
class QComboBox;
class QHBoxLayout;
class QPushButton;

namespace varnolek::ui::pages {

class EquipmentPage : public ListPage {
    Q_OBJECT

public:
    // Loads the category filter (a failure leaves the constructor); the list is read when the
    // page is first shown.
    EquipmentPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent = nullptr);

    // Refills the category filter (keeping the chosen category while it exists), then reads the
    // list and the counts line on a worker from the filters and the search text as they stand.
    // Reports nothing itself.
    void refresh_data() override;

private:
    void _setup_ui();
    // The category and status filters of the list.
    QHBoxLayout* _create_filters();
    void _connect_signals();
    void _load_categories();
    void _load_equipment();
    // The list's row of one item.
    static widgets::ListRow _list_row(const services::EquipmentRow& equip);
    static QString _get_status_text(const QString& status);
    // The status column's text colour; invalid (the table's own) for a status without one.
    static QColor _status_color(const QString& status);
    void _on_selection_changed() override;
    void _on_filter_changed();
    void _on_search();
    void _on_add_clicked();
    void _on_category_clicked();
    void _on_view_clicked();
    void _on_edit_clicked();
    void _on_batch_label_clicked();
    void _on_barcode_clicked();
    void _on_delete_clicked();

    // What the filters and the search text, typed or submitted, select now.
    struct Selection {
        std::optional<std::int64_t> category_id;
        std::optional<QString> status;
        std::optional<QString> query;  // none when the search text is empty
    };
    Selection _selection() const;
    // Refuses (warning "Uyarı") a user who may not change the inventory; true when they may.
    bool _check_write_right();

    QPushButton* _batch_label_btn = nullptr;
    QPushButton* _category_btn = nullptr;
    QComboBox* _category_filter = nullptr;
    QComboBox* _status_filter = nullptr;
    QPushButton* _barcode_btn = nullptr;
};

}  // namespace varnolek::ui::pages
