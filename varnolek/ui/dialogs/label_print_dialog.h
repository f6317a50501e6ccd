// The label printing dialog: A4 label sheets of a list of items, previewed, printed and saved, and item lists.
//
// The equipment page opens it with the rows its filters select (one label per row, in list order):
//
//   std::vector<services::EquipmentRow> rows = services::EquipmentService(s, user).search_rows(text, category, status);
//   if (rows.empty()) { prompts::information(this, ...); return; }
//   ui::dialogs::LabelPrintDialog dialog(std::move(rows), this);
//   dialog.exec();
//
// The dialog reads only the rows it was given and opens no unit of work.
#pragma once

#include "varnolek/services/equipment_service.h"
#include "varnolek/services/label_service.h"

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace varnolek::ui::dialogs {

class LabelPrintDialog : public QDialog {
    Q_OBJECT

public:
    explicit LabelPrintDialog(std::vector<services::EquipmentRow> equipment_list, QWidget* parent = nullptr);

    // The labels of the items with the content the boxes choose, one per item in list order.
    std::vector<services::LabelItem> _build_items() const;

    // The PNG sheets of the last preview, in page order (empty after a failed one), and the page shown.
    const QList<QByteArray>& current_pages() const { return _current_pages; }
    int current_page_idx() const { return _current_page_idx; }

private:
    void _setup_dialog();
    void _create_widgets();
    void _create_layout();
    void _connect_signals();

    void _on_settings_changed();
    void _update_preview();
    void _show_page(int idx);
    void _update_page_nav();
    void _on_prev_page();
    void _on_next_page();

    void _on_print();
    void _on_save_pdf();
    void _on_save_png();
    void _on_save_excel();
    void _on_save_docx();
    // The label list as a spreadsheet (true) or a document, made on a worker with progress.
    void _save_list(bool spreadsheet);

    std::vector<services::EquipmentRow> _equipment;
    services::LabelService _label_service;
    QList<QByteArray> _current_pages;
    int _current_page_idx = 0;

    QComboBox* _template_combo = nullptr;
    QComboBox* _barcode_type_combo = nullptr;
    QSpinBox* _start_pos_spin = nullptr;
    QCheckBox* _show_name = nullptr;
    QCheckBox* _show_category = nullptr;
    QCheckBox* _show_serial = nullptr;
    QCheckBox* _show_barcode_text = nullptr;
    QLabel* _info_label = nullptr;
    QScrollArea* _preview_scroll = nullptr;
    QLabel* _preview_label = nullptr;
    QLabel* _page_label = nullptr;
    QPushButton* _prev_page_btn = nullptr;
    QPushButton* _next_page_btn = nullptr;
    QPushButton* _print_btn = nullptr;
    QPushButton* _save_pdf_btn = nullptr;
    QPushButton* _save_png_btn = nullptr;
    QPushButton* _save_excel_btn = nullptr;
    QPushButton* _save_docx_btn = nullptr;
    QPushButton* _close_btn = nullptr;
    QLabel* _count_label = nullptr;
};

}  // namespace varnolek::ui::dialogs
