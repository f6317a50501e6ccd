// A4 label sheets: the eleven sheet layouts, one label drawn at a layout's size, pages and PDF.
#pragma once

#include "varnolek/services/barcode_service.h"
#include "varnolek/utils/job_control.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QFile;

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

// Page images of a run kept in a temporary file rather than in memory, so that thousands of
// sheets cost disk space and not memory: appended in page order, read back by index. One thread at
// a time: the one that draws them, then the one that shows them.
class SpooledPages {
public:
    SpooledPages();
    ~SpooledPages();
    SpooledPages(const SpooledPages&) = delete;
    SpooledPages& operator=(const SpooledPages&) = delete;

    // Throws a Refusal naming the temporary folder when the page cannot be kept.
    void append(const QByteArray& png);
    // Throws a Refusal when the page cannot be read back.
    QByteArray at(qsizetype index) const;
    qsizetype size() const { return qsizetype(pages_.size()); }
    bool isEmpty() const { return pages_.empty(); }

private:
    std::unique_ptr<QFile> file_;
    qint64 end_ = 0;
    std::vector<std::pair<qint64, qint64>> pages_;  // offset and length of each page in the file
};

class LabelService {
public:
    LabelService();

    // The table itself, not a copy.
    static const LabelTemplateTable& get_templates() { return LABEL_TEMPLATES; }

    // The number of sheets `count` labels take on `tpl` from the 1-based slot `start_position`:
    // 0 for none; the first sheet holds the slots from the start on, every later one a whole sheet.
    static qsizetype sheet_count(const LabelTemplate& tpl, qsizetype count, int start_position);

    // Told of each page (its index and PNG) in page order, on the thread that runs the job.
    using PageSink = std::function<void(qsizetype index, const QByteArray& png)>;

    // One PNG page image per A4 sheet (2480 × 3507, 8-bit grayscale, 300 dpi), in page order; the first
    // sheet begins at the 1-based slot `start_position`. Empty for no items. Refuses an unknown key.
    // Labels are black and white: a grayscale page is a third of an RGB one.
    QList<QByteArray> generate_sheet(const QString& template_key, const std::vector<LabelItem>& items,
                                     const QString& barcode_type = BARCODE_TYPE_CODE128, int start_position = 1) const;
    // The same pages handed to `sink` one after the other as they are drawn, so that a run of any
    // length holds only the few pages drawn side by side. They are drawn in batches on a pool of
    // the run's own (workers()); `control`, when given, counts the pages and stops the run at the
    // next page when it is cancelled (utils::JobCancelled).
    void render_pages(const QString& template_key, const std::vector<LabelItem>& items, const QString& barcode_type,
                      int start_position, const PageSink& sink, utils::JobControl* control = nullptr) const;
    // A page of generate_sheet as it is written to a file of its own: 8-bit RGB without alpha,
    // 300 dpi, the same pixels. Refuses bytes that are no picture.
    static QByteArray page_image_file(const QByteArray& page);
    // The same sheets as one PDF document, one page of 595.2 × 841.68 points per sheet.
    QByteArray generate_pdf(const QString& template_key, const std::vector<LabelItem>& items,
                            const QString& barcode_type = BARCODE_TYPE_CODE128, int start_position = 1) const;
    // The PDF of generate_pdf written to `path` page by page as the pages are drawn, whole or not
    // at all (an older file stays as it was when it fails or is cancelled).
    void save_pdf(const QString& template_key, const std::vector<LabelItem>& items, const QString& barcode_type,
                  int start_position, const QString& path, utils::JobControl* control = nullptr) const;

    // The label list as a spreadsheet (one row per item with its barcode picture) or a document
    // (a table of the same), written to `path` whole or not at all, the rows as they are made. The
    // pictures are drawn in batches on a pool of the run's own; `control`, when given, counts the
    // items and stops the save when it is cancelled. An item whose code cannot be drawn gets a
    // stand-in text. Refuses a list that check_label_list refuses.
    void save_label_list_xlsx(const std::vector<LabelListEntry>& entries, const QString& barcode_type,
                              const QString& path, utils::JobControl* control = nullptr) const;
    void save_label_list_docx(const std::vector<LabelListEntry>& entries, const QString& barcode_type,
                              const QString& path, utils::JobControl* control = nullptr) const;
    // A Refusal for the first text of the list that the format cannot hold, naming the item (by
    // barcode) and the column, so that the user can mend the record.
    static void check_label_list(const std::vector<LabelListEntry>& entries, LabelListFormat format);

    // How many threads a run draws on: one fewer than the machine has (the window keeps one), at
    // most 8; set_workers() changes it for this service.
    int workers() const { return _workers; }
    void set_workers(int workers);

    // One sheet label of exactly `width` × `height` pixels. A barcode that cannot be drawn is
    // replaced by its text (and a warning logged).
    QImage _render_label(const LabelItem& item, int width, int height, const QString& barcode_type) const;

    // The label service's own barcode pictures, also used directly for item lists.
    BarcodeService _barcode_service;

private:
    int _workers;
};

}  // namespace varnolek::services
