// A small owning wrapper over libharu for the PDF files the program lays out itself.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varnolek::exporting {

// A failure reported by libharu (or by saving the file). `what()` is a Turkish sentence in UTF-8
// for the user; the step that failed (in English) and libharu's codes go with it for the log.
class PdfError : public std::runtime_error {
public:
    PdfError(const std::string& what, std::string step = {}, unsigned long status = 0, unsigned long detail = 0)
        : std::runtime_error(what), step_(std::move(step)), status_(status), detail_(detail) {}
    const std::string& step() const noexcept { return step_; }
    unsigned long status() const noexcept { return status_; }
    unsigned long detail() const noexcept { return detail_; }

private:
    std::string step_;
    unsigned long status_;
    unsigned long detail_;
};

// The faces the program prints in. Each is an embedded Unicode TrueType font with Helvetica's widths
// (Arial on Windows, Liberation Sans elsewhere) addressed in UTF-8; only when no such file is found
// or loaded (logged once) the base-14 Helvetica face with the CP1254 (Turkish) encoder.
enum class PdfFont { Helvetica, HelveticaBold, HelveticaBoldOblique };

// Converts `text` to CP1254 bytes; every character CP1254 has no code for becomes "?".
QByteArray to_cp1254(const QString& text);

// A PDF of one page per picture, in order, each page the picture's size at `dpi` and showing it
// over the whole page. Non-interlaced 8-bit RGB PNG data goes in as it is (its rows already are
// Flate data with PNG predictors, which PDF reads directly); any other picture is decoded and
// stored losslessly. Written directly rather than through libharu, which would hold every
// picture uncompressed until the end and then compress them one by one.
QByteArray pdf_from_png_pages(const QList<QByteArray>& pages, double dpi);

// The same document written into `out` a page at a time, as the pictures come: only the places of
// its objects are kept, so that a document of any length costs no memory. A refused write is a
// PdfError (the device keeps the cause).
class PdfPictureStream {
public:
    PdfPictureStream(QIODevice& out, double dpi);
    void add_page(const QByteArray& png);
    // The page tree and the index; a PdfError when no page was added.
    void finish();
    int page_count() const { return pages_; }

private:
    void put(const QByteArray& bytes);
    void begin_object(qsizetype number);

    QIODevice& out_;
    double dpi_;
    qint64 written_ = 0;
    int pages_ = 0;
    std::vector<qint64> offsets_;  // of objects 1, 2, … (2, the page tree, comes last)
};

class PdfDocument;

// A straight line from (x1, y1) to (x2, y2), in page points.
struct PdfLine {
    double x1, y1, x2, y2;
};

// One line of text whose baseline starts at (x, y).
struct PdfText {
    double x, y;
    QString text;
};

// A content stream drawn on one page that other pages of the same document can show as well.
struct PdfSharedContent {
    void* stream = nullptr;  // libharu's stream dictionary
};

// One page of a PdfDocument. A plain handle: it stays valid as long as its document lives.
// Coordinates are PDF points with the origin at the bottom-left corner of the page.
class PdfPage {
public:
    double width() const;
    double height() const;

    // The picture stored losslessly (8-bit RGB, Flate), drawn into the rectangle whose
    // bottom-left corner is (x, y). Transparent pixels are laid on white.
    void draw_image(const QImage& image, double x, double y, double width, double height);

    void set_font(PdfFont font, double size);
    // One line of text whose baseline starts at (x, y), in the current font and fill colour.
    void text(double x, double y, const QString& text);
    // The same marks as a text() each, in one text object: each text placed from the one before,
    // and a text `step` points straight below the one before in a few bytes (a column of table rows).
    void texts(const std::vector<PdfText>& texts, double step);
    // Width in points of `text` in the current font and size.
    double text_width(const QString& text) const;

    // Colours are 0–255 per channel.
    void set_fill_color(int r, int g, int b);
    void set_stroke_color(int r, int g, int b);
    void set_line_width(double width);
    void fill_rect(double x, double y, double width, double height);
    void stroke_rect(double x, double y, double width, double height);
    void line(double x1, double y1, double x2, double y2);
    // Every line in one path, stroked once: the same marks as a line() each, in a fraction of the bytes.
    void lines(const std::vector<PdfLine>& lines);

    // What is drawn from here on goes into a new content stream of the page, which other pages
    // can then show too (the colours and line width it sets stay set after it).
    PdfSharedContent begin_shared_content();
    // Shows `content`, drawn on another page, at this point of the page; what is drawn after it goes
    // into a content stream of this page's own.
    void show_shared_content(PdfSharedContent content);
    // Ends the shared content begun last: what is drawn from here on is this page's own.
    void end_shared_content();

private:
    friend class PdfDocument;
    PdfPage(PdfDocument* doc, void* page) : doc_(doc), page_(page) {}
    PdfDocument* doc_;
    void* page_;  // libharu's page handle, kept opaque so that callers need not include hpdf.h
};

// A document in memory with compression on. Every call checks libharu's error state and throws
// PdfError on a failure; no C++ exception ever passes through libharu's C callback.
class PdfDocument {
public:
    // The faces' files are looked for in the program's folder and the system's font folders, or
    // only in `font_folders` when given; for each file name the folders are tried in turn.
    explicit PdfDocument(const std::optional<QStringList>& font_folders = std::nullopt);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // A new last page of exactly `width` × `height` points.
    PdfPage add_page(double width, double height);
    int page_count() const { return page_count_; }

    // Width in points of `text` in `font` at `size`: what a page set to that font measures, without
    // a page's font being set (which would write into the page).
    double text_width(PdfFont font, double size, const QString& text);

    // The complete file.
    QByteArray to_bytes();
    // Writes the complete file to `path` atomically: on a failure the old file stays whole.
    void save(const QString& path);

private:
    friend class PdfPage;
    // libharu's whole document made in its own stream, read from the start.
    void save_to_stream();
    // That stream handed to `take` a chunk at a time, until its end or until `take` returns false.
    void read_saved(const std::function<bool(const char*, qsizetype)>& take);
    struct State;
    void check(const char* step);
    void* font(PdfFont font);

    std::unique_ptr<State> state_;
    int page_count_ = 0;
};

}  // namespace varnolek::exporting
