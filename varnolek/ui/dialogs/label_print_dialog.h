// The label printing dialog: A4 label sheets of a list of items, previewed, printed and saved, and item lists.
//
// The equipment page opens it with the rows its filters select (one label per row, in list order):
//
//   std::vector<services::EquipmentRow> rows = services::EquipmentService(s, user).search_rows(text, category, status);
//   if (rows.empty()) { prompts::information(this, ...); return; }
//   ui::dialogs::LabelPrintDialog dialog(std::move(rows), this);
//   dialog.exec();
//
// The dialog reads only the rows it was given and opens no unit of work. It keeps of each row only
// what a label and a list show, so that tens of thousands of rows stay small.
#pragma once

#include "varnolek/services/equipment_service.h"
#include "varnolek/services/label_service.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QList>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace varnolek::ui::dialogs {

class LabelPrintDialog : public QDialog {
    Q_OBJECT

public:
    explicit LabelPrintDialog(std::vector<services::EquipmentRow> equipment_list, QWidget* parent = nullptr);
    // Stops a render in progress and waits for its worker.
    ~LabelPrintDialog() override;

    // Returns once the sheets of the settings shown are drawn and shown (the preview renders on
    // a worker; a caller that needs the sheets at once waits here).
    void wait_for_preview();

    // The labels of the items with the content the boxes choose, one per item in list order.
    std::vector<services::LabelItem> _build_items() const;

    // The PNG sheets of the settings shown, in page order (empty after a failed preview), read
    // back from where the preview keeps them, and the page shown; both wait for a render in progress.
    QList<QByteArray> current_pages();
    int current_page_idx() {
        wait_for_preview();
        return _current_page_idx;
    }

protected:
    // The sheet shown is fitted to the preview's width when the dialog is shown, and a moment
    // after the last change of its size.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _setup_dialog();
    void _create_widgets();
    void _create_layout();
    void _connect_signals();

    void _on_settings_changed();
    void _update_preview();
    void _set_rendering(bool rendering);
    void _show_first_page(const QByteArray& png);
    void _finish_render(const std::shared_ptr<services::SpooledPages>& pages, const std::exception_ptr& error);
    qsizetype _page_total() const { return _current_pages ? _current_pages->size() : 0; }
    void _show_page(int idx);
    void _refit_page();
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

    std::vector<services::LabelListEntry> _equipment;
    services::LabelService _label_service;
    // The sheets of the last preview, kept on disk (thousands of sheets would fill the memory);
    // none before the first and after a failed one.
    std::shared_ptr<services::SpooledPages> _current_pages;
    int _current_page_idx = 0;
    int _render_generation = 0;
    bool _rendering = false;
    std::shared_ptr<utils::JobControl> _render_control;
    // The preview's renders run here, not on Qt's global pool (which the window's painting uses);
    // one overtaken by a newer change stops at its next page, and the dialog waits for all of them
    // when it goes.
    QThreadPool _render_pool;
    QFuture<void> _render_future;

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
    QProgressBar* _render_progress = nullptr;
    QPushButton* _prev_page_btn = nullptr;
    QPushButton* _next_page_btn = nullptr;
    QPushButton* _print_btn = nullptr;
    QPushButton* _save_pdf_btn = nullptr;
    QPushButton* _save_png_btn = nullptr;
    QPushButton* _save_excel_btn = nullptr;
    QPushButton* _save_docx_btn = nullptr;
    QPushButton* _close_btn = nullptr;
    QLabel* _count_label = nullptr;
    QTimer* _refit_timer = nullptr;
};

}  // namespace varnolek::ui::dialogs
