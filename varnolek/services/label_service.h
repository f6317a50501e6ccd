// A4 label sheets: the eleven sheet layouts, one label drawn at a layout's size, pages and PDF.
#pragma once

#include "varnolek/services/barcode_service.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <cstdint>
#include <utility>
#include <vector>

namespace varnolek::services {

inline constexpr int DPI = 300;
inline constexpr int A4_WIDTH_MM = 210;
inline constexpr int A4_HEIGHT_MM = 297;

// Millimetres to whole pixels at DPI, truncated (297 mm give 3507, not 3508).
constexpr int mm_to_px(double mm) { return static_cast<int>(mm * DPI / 25.4); }

inline constexpr int A4_WIDTH_PX = mm_to_px(A4_WIDTH_MM);    // 2480
inline constexpr int A4_HEIGHT_PX = mm_to_px(A4_HEIGHT_MM);  // 3507

// One A4 sheet layout; slots are numbered row by row, the row of a slot following from `cols`.
struct LabelTemplate {
    QString name;         // "24 Etiket"
    QString description;  // "70×35mm — Standart barkod"
    int labels_per_sheet = 0;
    int cols = 0;
    int rows = 0;  // for display
    double label_width_mm = 0.0;
    double label_height_mm = 0.0;
    double margin_top_mm = 0.0;
    double margin_left_mm = 0.0;
    double gap_x_mm = 0.0;
    double gap_y_mm = 0.0;

    int label_width_px() const { return mm_to_px(label_width_mm); }
    int label_height_px() const { return mm_to_px(label_height_mm); }
};

// The content of one label.
struct LabelItem {
    QString barcode;
    QString title;
    QString subtitle = QString();
    QString serial = QString();  // shown after "S/N: "
    bool show_barcode_text = true;
};

// One item of a label list (spreadsheet or document): plain texts, safe to hand to a worker.
struct LabelListEntry {
    std::int64_t id = 0;
    QString barcode;
    QString name;      // "Marka/Model" in the spreadsheet, "Ekipman" in the document
    QString category;  // empty when the item has none
    QString serial;    // empty when the item has none
};

enum class LabelListFormat { Spreadsheet, Document };

// The sheet layouts by key, in their fixed order ("10" follows "8").
class LabelTemplateTable {
public:
    using Entry = std::pair<QString, LabelTemplate>;
    explicit LabelTemplateTable(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    const LabelTemplate* find(const QString& key) const;
    const LabelTemplate& at(const QString& key) const;  // std::out_of_range for an unknown key
    bool contains(const QString& key) const { return find(key) != nullptr; }
    QStringList keys() const;
    std::size_t size() const { return entries_.size(); }
    const Entry& operator[](std::size_t position) const { return entries_[position]; }
    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }

private:
    std::vector<Entry> entries_;
};

// The eleven layouts; unchanged for the life of the process.
extern const LabelTemplateTable LABEL_TEMPLATES;

class LabelService {
public:
    LabelService();

    // The table itself, not a copy.
    static const LabelTemplateTable& get_templates() { return LABEL_TEMPLATES; }

    // Told of each finished page (its index and PNG) on the thread that drew it, pages of
    // different runs in any order; returning false stops the drawing (what is done is returned).
    using PageReady = std::function<bool(qsizetype index, const QByteArray& png)>;

    // One PNG page image per A4 sheet (2480 × 3507, 8-bit grayscale, 300 dpi), in page order; the first
    // sheet begins at the 1-based slot `start_position`. Empty for no items. Refuses an unknown key.
    // Labels are black and white: a grayscale page is a third of an RGB one. Runs of pages are
    // drawn side by side.
    QList<QByteArray> generate_sheet(const QString& template_key, const std::vector<LabelItem>& items,
                                     const QString& barcode_type = BARCODE_TYPE_CODE128, int start_position = 1,
                                     const PageReady& on_page = {}) const;
    // A page of generate_sheet as it is written to a file of its own: 8-bit RGB without alpha,
    // 300 dpi, the same pixels. Refuses bytes that are no picture.
    static QByteArray page_image_file(const QByteArray& page);
    // The same sheets as one PDF document, one page of 595.2 × 841.68 points per sheet.
    QByteArray generate_pdf(const QString& template_key, const std::vector<LabelItem>& items,
                            const QString& barcode_type = BARCODE_TYPE_CODE128, int start_position = 1) const;

    // The label list as a spreadsheet (one row per item with its barcode picture) or a document
    // (a table of the same), written atomically to `path`. The pictures are made side by side on
    // the global thread pool; `done`, when given, counts the items whose picture is made. An item
    // whose code cannot be drawn gets a stand-in text. Refuses a list that check_label_list refuses.
    void save_label_list_xlsx(const std::vector<LabelListEntry>& entries, const QString& barcode_type,
                              const QString& path, std::atomic<int>* done = nullptr) const;
    void save_label_list_docx(const std::vector<LabelListEntry>& entries, const QString& barcode_type,
                              const QString& path, std::atomic<int>* done = nullptr) const;
    // A Refusal for the first text of the list that the format cannot hold, naming the item (by
    // barcode) and the column, so that the user can mend the record.
    static void check_label_list(const std::vector<LabelListEntry>& entries, LabelListFormat format);

    // One sheet label of exactly `width` × `height` pixels. A barcode that cannot be drawn is
    // replaced by its text (and a warning logged).
    QImage _render_label(const LabelItem& item, int width, int height, const QString& barcode_type) const;

    // The label service's own barcode pictures, also used directly for item lists.
    BarcodeService _barcode_service;
};

}  // namespace varnolek::services
