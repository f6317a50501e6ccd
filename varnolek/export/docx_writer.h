// The one DOCX writer of the program: headings, paragraphs, tables and inline PNG pictures, as bytes or a file.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace varnolek::exporting {

// A document that cannot be written. `what()` is a Turkish sentence in UTF-8, fit to show to the user.
class DocxError : public std::runtime_error {
public:
    explicit DocxError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

enum class DocxAlignment { Left, Center, Right };

// English Metric Units: 914400 to the inch, 36000 to the millimetre.
inline constexpr std::int64_t DOCX_EMU_PER_MM = 36000;

// A PNG picture checked and measured when it is made, so that a picture that cannot be read fails
// where it is added rather than when the document is saved.
class DocxPicture {
public:
    // `width_mm` wide; `height_mm` high, or in the picture's own proportions when not given.
    // Throws DocxError when the bytes are not a readable PNG picture or a size is not positive.
    static DocxPicture from_png(const QByteArray& png, double width_mm, std::optional<double> height_mm = std::nullopt);
    // The same for a picture whose size the caller knows from making it: the bytes are not
    // decoded again (only their PNG signature is checked).
    static DocxPicture from_png(const QByteArray& png, QSize pixels, double width_mm,
                                std::optional<double> height_mm = std::nullopt);

    const QByteArray& png() const { return png_; }
    QSize pixels() const { return pixels_; }
    std::int64_t width_emu() const { return width_emu_; }
    std::int64_t height_emu() const { return height_emu_; }

private:
    QByteArray png_;
    QSize pixels_;
    std::int64_t width_emu_ = 0;
    std::int64_t height_emu_ = 0;
};

// A run of text in one look, or one picture. In text, "\n" is a line break and "\t" a tab; any
// other control character is refused when the document is written.
struct DocxRun {
    QString text;
    bool bold = false;
    std::optional<double> font_size_pt{};  // in half points in the file: 10 pt is 20
    std::optional<DocxPicture> picture{};
};

struct DocxParagraph {
    std::vector<DocxRun> runs;
    std::optional<DocxAlignment> alignment{};
    std::optional<int> heading_level{};  // 1 to 3: the styles "Heading1" to "Heading3"

    // Every run of the paragraph bold (and of this size, when given).
    void set_bold(bool bold, std::optional<double> font_size_pt = std::nullopt);
};

// A table cell holds at least one paragraph.
struct DocxCell {
    std::vector<DocxParagraph> paragraphs{DocxParagraph{}};

    // One paragraph holding one run of `text`, like a word processor's "cell text".
    void set_text(const QString& text);
    DocxParagraph& first_paragraph() { return paragraphs.front(); }
};

struct DocxTable {
    int columns = 0;
    QString style;          // a style id of the document's styles ("TableGrid"), or none
    bool autofit = true;    // column widths follow the content
    std::vector<std::vector<DocxCell>> rows;

    // A new last row of `columns` empty cells.
    std::vector<DocxCell>& add_row();
    // The width a picture may take in a cell: the column less the cell's side margins. A wider
    // picture is clipped by word processors.
    double cell_content_width_mm() const;
    DocxCell& cell(int row, int column) { return rows.at(std::size_t(row)).at(std::size_t(column)); }
};

// Rows added to a document's last table while its file is written, so that a table of any length
// is never held whole: each row is asked for its picture first, in row order (the pictures go into
// the file as they come), then for its cells, in row order again.
struct DocxRowSource {
    std::size_t count = 0;
    int picture_column = 0;
    // Row i's picture, or none. May throw to stop the save.
    std::function<std::optional<DocxPicture>(std::size_t row)> picture;
    // Row i's cells; a picture, when the row has one, follows the runs of the first paragraph of
    // the picture column's cell. May throw to stop the save.
    std::function<std::vector<DocxCell>(std::size_t row, bool has_picture)> cells;
    // Told as each row's picture is packed, the last step; may throw to stop the save.
    std::function<void(std::size_t row)> packed;
};

// An A4 portrait document in the writer's own template: the styles "Normal", "Heading1" to "Heading3"
// and the table style "TableGrid" (thin single borders on every cell).
class DocxDocument {
public:
    // Levels 1 to 3; DocxError for any other.
    DocxParagraph& add_heading(const QString& text, int level = 1);
    DocxParagraph& add_paragraph(const QString& text = {});
    // A table of `rows` rows of `columns` empty cells; references stay valid while the document lives.
    DocxTable& add_table(int rows, int columns, const QString& style = QStringLiteral("TableGrid"));

    // The complete package (ZIP) of the document.
    QByteArray to_bytes() const;
    // Writes the package to `path` atomically: on a failure an old file stays whole.
    void save(const QString& path) const;
    // The same with `rows` after the rows of the document's last block, which is a table. The
    // parts are gathered in a working file beside the target (removed after), so that memory holds
    // no picture and no row beyond the one being written; whole or not at all, as save().
    void save(const QString& path, const DocxRowSource& rows) const;

private:
    using Block = std::variant<DocxParagraph, DocxTable>;
    std::deque<Block> body_;  // a deque keeps references to its elements valid as it grows
};

}  // namespace varnolek::exporting
