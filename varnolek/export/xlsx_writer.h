// The one XLSX writer of the program: workbooks of text, number and picture cells, built in a temporary file
// (beside the file they become, or in a temporary folder to be read back).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

struct lxw_format;
struct lxw_worksheet;

namespace varnolek::exporting {

// A workbook that cannot be written. `what()` is a Turkish sentence in UTF-8, fit to show to the user.
class XlsxError : public std::runtime_error {
public:
    explicit XlsxError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// How a cell looks. Colours are 0xRRGGBB; a member without a value keeps the workbook's default.
struct XlsxCellStyle {
    bool bold = false;
    std::optional<double> font_size{};
    std::optional<std::uint32_t> font_color{};
    std::optional<std::uint32_t> solid_fill{};// a solid pattern in this colour (foreground and background)
    bool centered = false;                    // horizontally and vertically
    bool thin_border = false;                 // a thin line on all four sides

    bool operator==(const XlsxCellStyle&) const = default;
};

// A format registered with one workbook; valid while that workbook lives. A default-built one is "no format".
class XlsxFormat {
public:
    XlsxFormat() = default;

private:
    friend class XlsxSheet;
    friend class XlsxWorkbook;
    explicit XlsxFormat(lxw_format* f) : format_(f) {}
    lxw_format* format_ = nullptr;
};

// The longest text one cell holds, in characters.
inline constexpr int XLSX_MAX_CELL_TEXT = 32767;

// Prepares a text for a cell: cut to XLSX_MAX_CELL_TEXT characters (code points); throws XlsxError when it
// holds a control character that a cell cannot carry (all below U+0020 except tab, line feed, carriage return).
QString xlsx_cell_text(const QString& text);

// One sheet of an XlsxWorkbook; a plain handle, valid while its workbook lives. Rows and columns count
// from 0. In constant-memory mode rows must be written in ascending order.
class XlsxSheet {
public:
    // Always a text cell, whatever the text looks like (a leading "=" stays text). An empty text gives a
    // blank cell that still carries the format.
    void write_text(int row, int col, const QString& text, XlsxFormat format = {});
    void write_number(int row, int col, double value, XlsxFormat format = {});
    // A cell without a value that carries `format` (nothing is written without a format).
    void write_blank(int row, int col, XlsxFormat format);
    // Width in characters of the default font, as the spreadsheet program shows it (the file then
    // stores it plus the program's padding of 5 pixels).
    void set_column_width(int first_col, int last_col, double width);
    // The width stored in the file, exact for whole numbers from 2 on: what other XLSX writers set
    // when they set a width (the spreadsheet program shows it about 0.7 narrower).
    void set_column_stored_width(int first_col, int last_col, double width);
    // Height in points.
    void set_row_height(int row, double height);
    // The height in points of every row not given one of its own. In constant-memory mode the
    // pictures' places are reckoned with it, so it must be the height of the rows they stand in.
    void set_default_row_height(double height);
    // A PNG or JPEG picture whose top-left corner lies in the cell, moved by the offsets (pixels) and
    // scaled. libxlsxwriter keeps its own copy until the workbook is written.
    void insert_image(int row, int col, const QByteArray& image, double x_scale = 1.0, double y_scale = 1.0,
                      int x_offset = 0, int y_offset = 0);

private:
    friend class XlsxWorkbook;
    XlsxSheet(class XlsxWorkbook* book, lxw_worksheet* ws) : book_(book), ws_(ws) {}
    class XlsxWorkbook* book_;
    lxw_worksheet* ws_;
};

class XlsxWorkbook {
public:
    struct Options {
        // Keeps one row in memory at a time; for sheets of many rows.
        bool constant_memory = false;
        // The file the workbook becomes: it is written straight into a temporary file beside it
        // (utils::AtomicFile), libxlsxwriter's own working files in that folder too, so that
        // every byte goes to the disk that must take the file, and save() gives it the name. Without
        // one the workbook is built in a temporary folder and read back by to_bytes().
        std::optional<QString> file_path{};
    };

    XlsxWorkbook() : XlsxWorkbook(Options{}) {}
    explicit XlsxWorkbook(Options options);
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    // Sheet names follow the spreadsheet's rules (at most 31 characters, none of []:*?/\); XlsxError otherwise.
    XlsxSheet add_sheet(const QString& name);
    // The same style gives the same format.
    XlsxFormat format(const XlsxCellStyle& style);

    // Finishes the workbook and returns the complete file. The workbook takes no more cells afterwards;
    // a second call returns the same bytes. Not for a workbook made for a file.
    QByteArray to_bytes();
    // Finishes the workbook and writes it to `path` atomically: on a failure an old file stays whole.
    // Not for a workbook made for a file.
    void save(const QString& path);
    // Finishes a workbook made for a file and gives it the file's name, whole or not at all: on a
    // failure the temporary file goes and an old file stays byte for byte. XlsxError names the
    // cause ("Diskte yeterli boş alan yok." …).
    void save();

private:
    friend class XlsxSheet;
    struct State;
    void check(int error, const char* step) const;
    std::unique_ptr<State> state_;
};

}  // namespace varnolek::exporting
