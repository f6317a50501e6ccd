// The single barcode dialog: one item's label at a chosen pixel size, previewed, saved as PNG and printed.
//
// The equipment page opens it for the selected item with the item's category name (an EquipmentRow
// of its list, or one made from the item and its category inside the page's unit of work):
//
//   const auto item = services::EquipmentService(s, user).get_by_id(id);
//   if (!item) return;
//   const auto category = services::CategoryService(s, user).get_by_id(item->category_id);
//   ui::dialogs::BarcodeDialog dialog({*item, category ? std::optional(category->name) : std::nullopt}, this);
//   dialog.exec();
//
// The dialog reads only the row it was given and opens no unit of work.
#pragma once

#include "varnolek/services/barcode_service.h"
#include "varnolek/services/equipment_service.h"

#include <QByteArray>
#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace varnolek::ui::dialogs {

// The name suggested for saving a barcode's picture: the barcode and ".png", made a name Windows
// accepts (platform::safe_file_name: separators, ":", "*", "?", quotes, "<", ">", "|" and control
// characters become "_", trailing dots and blanks go, a device name gets a leading "_"), and ".."
// replaced by "_".
QString barcode_file_name(const QString& barcode);

class BarcodeDialog : public QDialog {
    Q_OBJECT

public:
    explicit BarcodeDialog(services::EquipmentRow equipment, QWidget* parent = nullptr);

    // The PNG of the last successful preview; no value before the first and after a failed one.
    const std::optional<QByteArray>& current_image() const { return _current_image; }

private:
    void _setup_dialog();
    void _create_widgets();
    void _create_layout();
    void _connect_signals();
    void _update_info_label();

    void _generate_preview();
    void _on_save();
    void _on_print();

    services::EquipmentRow _equipment;
    services::BarcodeService _barcode_service;
    std::optional<QByteArray> _current_image;

    QComboBox* _type_combo = nullptr;
    QSpinBox* _width_spin = nullptr;
    QSpinBox* _height_spin = nullptr;
    QLabel* _preview_label = nullptr;
    QLabel* _info_label = nullptr;
    QPushButton* _refresh_btn = nullptr;
    QPushButton* _save_btn = nullptr;
    QPushButton* _print_btn = nullptr;
    QPushButton* _close_btn = nullptr;
};

}  // namespace varnolek::ui::dialogs
