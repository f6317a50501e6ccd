/*
 * Writes Word documents as a ZIP of XML parts, either built whole in memory (to_bytes, and save
 * with a path alone) or streamed with table rows made on demand (save with a row source). Both
 * ways run the body blocks through BodyWriter, which puts XML into an Xml and hands out picture
 * numbers; those numbers name the media parts and their relationships, so the body has to be
 * written before the relationships part. The streamed way first gathers pictures and XML in a
 * WorkFile, and libzip then reads them back slice by slice inside zip_close.
 */
#include "varnolek/export/docx_writer.h"

#include "varnolek/utils/file_output.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryFile>
#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace varnolek::exporting {

namespace {

// Readers compare namespaces and relationship types as plain strings, so a single changed
// character makes a part unrecognisable.
constexpr char NS_W[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char NS_R[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char NS_WP[] = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr char NS_A[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr char NS_PIC[] = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr char NS_PKG_REL[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char REL_DOCUMENT[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr char REL_STYLES[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr char REL_IMAGE[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// A4 in twentieths of a point, with margins of one inch: the text is 9026 twips wide.
constexpr int PAGE_WIDTH_TW = 11906;
constexpr int PAGE_HEIGHT_TW = 16838;
constexpr int MARGIN_TW = 1440;
constexpr int TEXT_WIDTH_TW = PAGE_WIDTH_TW - 2 * MARGIN_TW;
// The default left and right cell margins of a table (0.19 cm), in Word and in LibreOffice.
constexpr int CELL_MARGIN_TW = 108;
// An inch is 1440 twips or 25.4 mm, so a millimetre is about 56.69 twips.
constexpr double TWIPS_PER_MM = 1440.0 / 25.4;

QString s(const char* latin1) { return QString::fromLatin1(latin1); }

// Writes "w:" elements and attributes without repeating the namespace at every call.
class Xml {
public:
    Xml() : w_(&out_) { start_document(); }
    // Straight into `device`, which reports its own write failures.
    explicit Xml(QIODevice* device) : w_(device) { start_document(); }
    // Needed for declaring namespaces, which must happen before the first start().
    QXmlStreamWriter& raw() { return w_; }
    void start(const char* name) { w_.writeStartElement(s(name)); }
    void end() { w_.writeEndElement(); }
    void attr(const char* name, const QString& value) { w_.writeAttribute(s(name), value); }
    void attr(const char* name, const char* value) { w_.writeAttribute(s(name), s(value)); }
    void attr(const char* name, qint64 value) { w_.writeAttribute(s(name), QString::number(value)); }
    // Attributes written right after this still go to the empty element; the next element or text
    // closes it. It takes no end().
    void empty(const char* name) { w_.writeEmptyElement(s(name)); }
    void empty(const char* name, const char* attribute, const QString& value) {
        empty(name);
        attr(attribute, value);
    }
    void empty(const char* name, const char* attribute, const char* value) { empty(name, attribute, s(value)); }
    // The stream writer escapes markup characters such as < and &, so callers pass plain text.
    void text(const QString& t) { w_.writeCharacters(t); }
    bool failed() const { return w_.hasError(); }
    // Ends the document written into a device; failed() then tells whether all of it went in.
    void end_document() { w_.writeEndDocument(); }
    QByteArray finish() {
        // Also closes elements that are still open.
        w_.writeEndDocument();
        if (w_.hasError()) throw DocxError(QStringLiteral("Word belgesi oluşturulamadı."));
        return out_;
    }

private:
    void start_document() {
        // Indentation would put whitespace between the elements.
        w_.setAutoFormatting(false);
        w_.writeStartDocument(QStringLiteral("1.0"), true);
    }

    QByteArray out_;  // declared before the writer, which writes into it
    QXmlStreamWriter w_;
};

const char* alignment_value(DocxAlignment a) {
    switch (a) {
        case DocxAlignment::Center: return "center";
        case DocxAlignment::Right: return "right";
        default: return "left";
    }
}

// Applies the same test as forbidden_control() in cell_text.cpp, but throws; a change to one
// belongs in the other. A bell character (U+0007) is reported as kod 7.
void check_text(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF) {
            throw DocxError(
                QStringLiteral("Metin, Word belgesine yazılamayan bir denetim karakteri içeriyor (kod %1).").arg(int(u)));
        }
    }
}

// A picture met in a run while the body is written. Its target is relative to word/, so the
// package entry is "word/" plus the target.
struct Media {
    QString target;  // "media/image1.png"
    QString rel_id;  // "rId2"
    QByteArray png;
};

// Picture numbers start at 1 and fix both names: number 1 is media/image1.png and, through
// rel_id(), rId2.
QString media_target(int number) { return QStringLiteral("media/image%1.png").arg(number); }
// rId1 is the styles part.
QString rel_id(int number) { return QStringLiteral("rId%1").arg(number + 1); }

// Turns paragraphs, tables and rows into body XML. A picture inside a run has its bytes collected
// in `media_`, which the caller must pack and relate afterwards; a PlacedPicture carries just a
// number and a size, its bytes being kept by the caller.
class BodyWriter {
public:
    BodyWriter(Xml& xml, std::vector<Media>& media) : x_(xml), media_(media) {}

    // A picture of the package by its number, shown after the runs of the first paragraph of `column`.
    struct PlacedPicture {
        // Counted from 0 and compared with the cell's index; a column outside the row shows no
        // picture.
        int column;
        // Width and height in EMU, as DocxPicture gives them.
        std::int64_t cx, cy;
        int number;
    };

    void paragraph(const DocxParagraph& p, const std::optional<PlacedPicture>& placed = std::nullopt) {
        x_.start("w:p");
        // The properties must be the first child of w:p, with the style ahead of the alignment, as
        // the schema orders them.
        if (p.heading_level || p.alignment) {
            x_.start("w:pPr");
            if (p.heading_level) x_.empty("w:pStyle", "w:val", QStringLiteral("Heading%1").arg(*p.heading_level));
            if (p.alignment) x_.empty("w:jc", "w:val", alignment_value(*p.alignment));
            x_.end();
        }
        for (const DocxRun& run : p.runs) this->run(run);
        // The picture gets a run of its own, so the formatting of the text runs does not matter to
        // it.
        if (placed) {
            x_.start("w:r");
            picture_xml(placed->cx, placed->cy, placed->number);
            x_.end();
        }
        x_.end();
    }

    void table(const DocxTable& t) {
        const int column_width = table_start(t);
        for (const auto& row : t.rows) this->row(row, column_width);
        // Closes the w:tbl that table_start() left open.
        x_.end();
    }

    // The table's properties and grid; returns the width of a column. Its rows and end follow.
    int table_start(const DocxTable& t) {
        // A count of zero or less is taken as one column, which also keeps the division below from
        // dividing by zero.
        const int columns = std::max(1, t.columns);
        // Whole twips, rounded down: three columns get 9026 / 3 = 3008 each, leaving 2 twips of
        // the text width unused.
        const int column_width = TEXT_WIDTH_TW / columns;
        x_.start("w:tbl");
        x_.start("w:tblPr");
        if (!t.style.isEmpty()) x_.empty("w:tblStyle", "w:val", t.style);
        // Zero with type "auto" leaves the total width to the application; the grid and the cells
        // carry the column widths.
        x_.empty("w:tblW");
        x_.attr("w:w", "0");
        x_.attr("w:type", "auto");
        // Fixed layout holds the columns to their given widths; otherwise the application may fit
        // them to their content.
        if (!t.autofit) x_.empty("w:tblLayout", "w:type", "fixed");
        x_.empty("w:tblLook");
        // The mask repeats the six attributes after it: 0x0020 first row + 0x0080 first column +
        // 0x0400 no vertical bands = 0x04A0. Change them together.
        x_.attr("w:val", "04A0");
        x_.attr("w:firstRow", "1");
        x_.attr("w:lastRow", "0");
        x_.attr("w:firstColumn", "1");
        x_.attr("w:lastColumn", "0");
        x_.attr("w:noHBand", "0");
        x_.attr("w:noVBand", "1");
        x_.end();
        x_.start("w:tblGrid");
        for (int c = 0; c < columns; ++c) x_.empty("w:gridCol", "w:w", QString::number(column_width));
        x_.end();
        return column_width;
    }

    // Writes the cells as given, without comparing their number with the table's columns; the
    // caller keeps the two equal.
    void row(const std::vector<DocxCell>& cells, int column_width, const std::optional<PlacedPicture>& placed = {}) {
        x_.start("w:tr");
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const DocxCell& cell = cells[c];
            x_.start("w:tc");
            x_.start("w:tcPr");
            x_.empty("w:tcW");
            x_.attr("w:w", qint64(column_width));
            // "dxa" means twentieths of a point, the unit of `column_width`.
            x_.attr("w:type", "dxa");
            x_.end();
            // The cast turns a negative column into a huge number, which matches no cell.
            const bool here = placed && std::size_t(placed->column) == c;
            // A cell without a paragraph is not a valid document.
            if (cell.paragraphs.empty()) {
                // Even an empty cell gets one paragraph, and that paragraph carries the picture
                // when this is its column.
                if (here) {
                    DocxParagraph p;
                    paragraph(p, placed);
                } else {
                    paragraph(DocxParagraph{});
                }
            }
            // Only the first paragraph (k == 0) receives the picture; otherwise a cell with three
            // paragraphs would show it three times.
            for (std::size_t k = 0; k < cell.paragraphs.size(); ++k)
                paragraph(cell.paragraphs[k], here && k == 0 ? placed : std::nullopt);
            x_.end();
        }
        x_.end();
    }

    // Numbers the next picture of the package, as picture() does.
    int next_picture_number() { return int(media_.size()) + 1 + placed_; }
    void count_placed() { ++placed_; }

private:
    void run(const DocxRun& r) {
        x_.start("w:r");
        // Run properties must precede the content of the run, and are left out when there is
        // nothing to set.
        if (r.bold || r.font_size_pt) {
            x_.start("w:rPr");
            if (r.bold) x_.empty("w:b");
            if (r.font_size_pt) {
                // Word stores font sizes in half-points: 10.5 pt is written as 21, and 10.3 pt is
                // rounded from 20.6 to 21 as well.
                const QString half_points = QString::number(std::lround(*r.font_size_pt * 2));
                x_.empty("w:sz", "w:val", half_points);
                // The size for complex scripts is a separate property, kept equal to the ordinary
                // one.
                x_.empty("w:szCs", "w:val", half_points);
            }
            x_.end();
        }
        // The picture comes before the text of its run.
        if (r.picture) picture(*r.picture);
        text(r.text);
        x_.end();
    }

    // Splits the text at line ends and tabs, which a w:t cannot express. "a\r\nb\tc" becomes the
    // text a, a break, the text b, a tab and the text c, all inside the same run.
    void text(const QString& t) {
        // The whole text is checked before any of it is written.
        check_text(t);
        QString pending;
        const auto flush = [&] {
            // Two separators in a row, or one at the start, leave nothing pending, and no empty
            // w:t is written.
            if (pending.isEmpty()) return;
            x_.start("w:t");
            // Without this, readers may drop spaces at the ends of a piece. The xml prefix is
            // predefined and needs no declaration.
            x_.attr("xml:space", "preserve");
            x_.text(pending);
            x_.end();
            pending.clear();
        };
        for (qsizetype i = 0; i < t.size(); ++i) {
            const QChar c = t.at(i);
            if (c == u'\r') {
                flush();
                x_.empty("w:br");
                // Takes CR LF as one break. "\r\n\n" still gives two, since the second line feed
                // is met on its own.
                if (i + 1 < t.size() && t.at(i + 1) == u'\n') ++i;
            } else if (c == u'\n') {
                flush();
                x_.empty("w:br");
            } else if (c == u'\t') {
                flush();
                x_.empty("w:tab");
            } else {
                pending += c;
            }
        }
        flush();
    }

    void picture(const DocxPicture& p) {
        // Must be read before the push below, because the number comes from the size of `media_`:
        // with one picture collected the next is 2, and after the push it would be 3.
        const int number = next_picture_number();
        picture_xml(p.width_emu(), p.height_emu(), number);
        media_.push_back({media_target(number), rel_id(number), p.png()});
    }

    // Draws an inline picture, one that flows with the text like a character. The bytes are found
    // through the relationship id alone, so a relationship with the same id has to be written for
    // `number`.
    void picture_xml(std::int64_t cx, std::int64_t cy, int number) {
        const QString name = QStringLiteral("image%1.png").arg(number);
        x_.start("w:drawing");
        x_.start("wp:inline");
        for (const char* d : {"distT", "distB", "distL", "distR"}) x_.attr(d, "0");
        // The space reserved in the line; the a:ext further down is the size of the drawn shape.
        // Both get the same cx and cy, so the picture fills its space.
        x_.empty("wp:extent");
        x_.attr("cx", cx);
        x_.attr("cy", cy);
        x_.empty("wp:docPr");
        // Drawing ids should be unique in the document, and the picture number serves for that.
        x_.attr("id", qint64(number));
        x_.attr("name", QStringLiteral("Picture %1").arg(number));
        x_.start("wp:cNvGraphicFramePr");
        // Keeps the proportions when a user drags a corner of the picture.
        x_.empty("a:graphicFrameLocks", "noChangeAspect", "1");
        x_.end();
        x_.start("a:graphic");
        x_.start("a:graphicData");
        x_.attr("uri", NS_PIC);
        x_.start("pic:pic");
        x_.start("pic:nvPicPr");
        x_.empty("pic:cNvPr");
        x_.attr("id", "0");
        x_.attr("name", name);
        x_.empty("pic:cNvPicPr");
        x_.end();
        x_.start("pic:blipFill");
        // The link to the image part: this id must match an Id in word/_rels/document.xml.rels.
        x_.empty("a:blip", "r:embed", rel_id(number));
        // Stretches the picture over the whole shape, whatever its size in pixels.
        x_.start("a:stretch");
        x_.empty("a:fillRect");
        x_.end();
        x_.end();
        x_.start("pic:spPr");
        x_.start("a:xfrm");
        x_.empty("a:off");
        x_.attr("x", "0");
        x_.attr("y", "0");
        x_.empty("a:ext");
        x_.attr("cx", cx);
        x_.attr("cy", cy);
        x_.end();
        x_.start("a:prstGeom");
        x_.attr("prst", "rect");
        x_.empty("a:avLst");
        x_.end();
        x_.end();
        x_.end();  // pic:pic
        x_.end();  // a:graphicData
        x_.end();  // a:graphic
        x_.end();  // wp:inline
        x_.end();  // w:drawing
    }

    Xml& x_;
    std::vector<Media>& media_;
    int placed_ = 0;
};

// Builds the styles part used by both ways of saving, so they look alike. The style ids are the
// ones paragraph() and table_start() refer to by name; renaming one here leaves those references
// without a style.
QByteArray styles_xml() {
    Xml x;
    auto& w = x.raw();
    // Declared before the first element, so the prefix lands on w:styles and covers everything
    // inside it.
    w.writeNamespace(s(NS_W), s("w"));
    x.start("w:styles");
    x.start("w:docDefaults");
    x.start("w:rPrDefault");
    x.start("w:rPr");
    x.empty("w:rFonts");
    x.attr("w:ascii", "Calibri");
    x.attr("w:hAnsi", "Calibri");
    x.attr("w:eastAsia", "Calibri");
    x.attr("w:cs", "Calibri");
    // 22 half-points make the default text 11 pt.
    x.empty("w:sz", "w:val", "22");
    x.empty("w:szCs", "w:val", "22");
    x.empty("w:lang");
    x.attr("w:val", "tr-TR");
    x.end();
    x.end();
    x.start("w:pPrDefault");
    x.start("w:pPr");
    x.empty("w:spacing");
    // 160 twips are 8 pt after each paragraph. With the "auto" rule the line height counts in
    // 240ths of a line, so 259 is about 1.08 lines.
    x.attr("w:after", "160");
    x.attr("w:line", "259");
    x.attr("w:lineRule", "auto");
    x.end();
    x.end();
    x.end();

    x.start("w:style");
    x.attr("w:type", "paragraph");
    // Paragraphs written without a style, as paragraph() does for ordinary text, take the default
    // one.
    x.attr("w:default", "1");
    x.attr("w:styleId", "Normal");
    x.empty("w:name", "w:val", "Normal");
    x.empty("w:qFormat");
    x.end();

    // Half-points for levels 1 to 3: 16, 13 and 12 pt.
    const int sizes[] = {32, 26, 24};
    for (int level = 1; level <= 3; ++level) {
        x.start("w:style");
        x.attr("w:type", "paragraph");
        // Must stay the same as the id that paragraph() builds from heading_level, for example
        // "Heading2".
        x.attr("w:styleId", QStringLiteral("Heading%1").arg(level));
        // Word knows its built-in headings by this lower-case name, not by the id.
        x.empty("w:name", "w:val", QStringLiteral("heading %1").arg(level));
        x.empty("w:basedOn", "w:val", "Normal");
        // A user who presses Enter after a heading goes on in Normal.
        x.empty("w:next", "w:val", "Normal");
        x.empty("w:qFormat");
        x.start("w:pPr");
        // Keeps a heading on the same page as the paragraph that follows it.
        x.empty("w:keepNext");
        x.empty("w:spacing");
        x.attr("w:before", "240");
        x.attr("w:after", "120");
        // Outline levels count from 0, so heading 1 is written as 0.
        x.empty("w:outlineLvl", "w:val", QString::number(level - 1));
        x.end();
        x.start("w:rPr");
        x.empty("w:b");
        x.empty("w:color", "w:val", "2F5496");
        x.empty("w:sz", "w:val", QString::number(sizes[level - 1]));
        x.empty("w:szCs", "w:val", QString::number(sizes[level - 1]));
        x.end();
        x.end();
    }

    x.start("w:style");
    x.attr("w:type", "table");
    // The default for tables, and the base from which TableGrid inherits its cell margins.
    x.attr("w:default", "1");
    x.attr("w:styleId", "TableNormal");
    x.empty("w:name", "w:val", "Normal Table");
    x.start("w:tblPr");
    x.empty("w:tblInd");
    x.attr("w:w", "0");
    x.attr("w:type", "dxa");
    // The left and right 108 twips are the same as CELL_MARGIN_TW, which cell_content_width_mm()
    // subtracts; change both or pictures sized by that width will not fit.
    x.start("w:tblCellMar");
    // The schema fixes the order of the four sides.
    for (const auto& [side, width] : {std::pair{"w:top", "0"}, {"w:left", "108"}, {"w:bottom", "0"}, {"w:right", "108"}}) {
        x.empty(side);
        x.attr("w:w", width);
        x.attr("w:type", "dxa");
    }
    x.end();
    x.end();
    x.end();

    x.start("w:style");
    x.attr("w:type", "table");
    x.attr("w:styleId", "TableGrid");
    x.empty("w:name", "w:val", "Table Grid");
    x.empty("w:basedOn", "w:val", "TableNormal");
    // Replaces the document defaults inside table cells: no space after a paragraph and single
    // line height (240 / 240), so rows stay compact.
    x.start("w:pPr");
    x.empty("w:spacing");
    x.attr("w:after", "0");
    x.attr("w:line", "240");
    x.attr("w:lineRule", "auto");
    x.end();
    x.start("w:tblPr");
    x.start("w:tblBorders");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        x.empty(side);
        x.attr("w:val", "single");
        // Border widths count in eighths of a point, so 4 is a line of half a point.
        x.attr("w:sz", "4");
        x.attr("w:space", "0");
        x.attr("w:color", "auto");
    }
    x.end();
    x.end();
    x.end();

    x.end();  // w:styles
    return x.finish();
}

// Tells readers the type of each part, by extension or by exact name. A picture format other than
// PNG would need its own Default entry here.
QByteArray content_types_xml() {
    Xml x;
    x.raw().writeDefaultNamespace(s("http://schemas.openxmlformats.org/package/2006/content-types"));
    x.start("Types");
    const std::pair<const char*, const char*> defaults[] = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xml", "application/xml"},
        {"png", "image/png"},
    };
    for (const auto& [extension, type] : defaults) {
        x.empty("Default");
        x.attr("Extension", extension);
        x.attr("ContentType", type);
    }
    // Without an override these two would count as plain application/xml. Part names start with a
    // slash here, unlike the ZIP entry names.
    const std::pair<const char*, const char*> overrides[] = {
        {"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
    };
    for (const auto& [part, type] : overrides) {
        x.empty("Override");
        x.attr("PartName", part);
        x.attr("ContentType", type);
    }
    x.end();
    return x.finish();
}

// Each entry is an id with its type and target. Targets are relative to the folder of the part
// that owns them: "word/document.xml" from the package root, but "styles.xml" from inside word/.
QByteArray relationships_xml(const std::vector<std::pair<QString, std::pair<QString, QString>>>& rels) {
    Xml x;
    x.raw().writeDefaultNamespace(s(NS_PKG_REL));
    x.start("Relationships");
    for (const auto& [id, type_target] : rels) {
        x.empty("Relationship");
        x.attr("Id", id);
        x.attr("Type", type_target.first);
        x.attr("Target", type_target.second);
    }
    x.end();
    return x.finish();
}

// Packs the parts into a ZIP archive in memory, in the given order ([Content_Types].xml first).
QByteArray pack(const std::vector<std::pair<QString, QByteArray>>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    // Throws in every case. The message text belongs to the error object, so it is copied before
    // that object is released.
    const auto fail = [](const char* step, zip_error_t* e) {
        const QString detail = QString::fromUtf8(zip_error_strerror(e));
        zip_error_fini(e);
        throw DocxError(QStringLiteral("Word belgesi paketlenemedi (%1): %2").arg(s(step), detail));
    };
    // An empty source without data, which libzip fills as the output of the archive.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) fail("buffer", &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // A failed open does not take over the source, so it is freed here.
    if (!archive) {
        zip_source_free(buffer);
        fail("open", &error);
    }
    // The archive releases its own reference when it is closed or discarded. This extra one keeps
    // the finished bytes readable after zip_close and has to be freed on every way out.
    zip_source_keep(buffer);
    // Copies the error codes first, because zip_discard destroys the archive together with its
    // error.
    const auto archive_fail = [&](const char* step) {
        zip_error_t copy;
        zip_error_init(&copy);
        zip_error_set(&copy, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        zip_source_free(buffer);
        fail(step, &copy);
    };
    for (const auto& [name, data] : parts) {
        // The data outlives zip_close, which is when libzip reads it.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source) archive_fail("source");
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        // The archive owns a source only once it has been added; after a failed add it is still
        // ours to free.
        if (index < 0) {
            zip_source_free(source);
            archive_fail("add");
        }
        // Pictures are compressed already.
        const bool stored = name.endsWith(QLatin1String(".png"));
        if (zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
            archive_fail("compression");
    }
    // The parts are compressed and written here. A failed close leaves the archive open, so
    // archive_fail still has to discard it.
    if (zip_close(archive) != 0) archive_fail("close");

    QByteArray bytes;
    if (zip_source_open(buffer) != 0) {
        zip_source_free(buffer);
        throw DocxError(QStringLiteral("Word belgesi paketlenemedi (read)."));
    }
    char chunk[65536];
    zip_int64_t n = 0;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) bytes.append(chunk, qsizetype(n));
    // Released before the result is tested, so a failed read leaks nothing either.
    zip_source_close(buffer);
    zip_source_free(buffer);
    // Zero is the normal end of the data and a negative count a failure; bytes gathered before a
    // failure are dropped.
    if (n < 0) throw DocxError(QStringLiteral("Word belgesi paketlenemedi (read)."));
    return bytes;
}

}  // namespace

// Decodes the PNG to learn its size in pixels, and keeps the original bytes for the package.
DocxPicture DocxPicture::from_png(const QByteArray& png, double width_mm, std::optional<double> height_mm) {
    QImage image;
    if (png.isEmpty() || !image.loadFromData(png, "PNG") || image.isNull())
        throw DocxError(QStringLiteral("Resim okunamadı: geçerli bir PNG dosyası değil."));
    // Written as a negation so that NaN is refused too.
    if (!(width_mm > 0) || (height_mm && !(*height_mm > 0)))
        throw DocxError(QStringLiteral("Resim boyutu sıfırdan büyük olmalıdır."));
    DocxPicture p;
    p.png_ = png;
    p.pixels_ = image.size();
    p.width_emu_ = std::llround(width_mm * DOCX_EMU_PER_MM);
    // Without a height the proportions are kept: 400 by 300 pixels at a width of 40 mm become 30
    // mm high.
    p.height_emu_ = height_mm ? std::llround(*height_mm * DOCX_EMU_PER_MM)
                              : std::llround(double(p.width_emu_) * image.height() / image.width());
    return p;
}

// For callers that already know the size in pixels: checks the PNG signature but does not decode
// the image. `pixels` is used as given, and wrong values distort the height derived from it.
DocxPicture DocxPicture::from_png(const QByteArray& png, QSize pixels, double width_mm, std::optional<double> height_mm) {
    // An empty size has a side of zero or less, and the width is a divisor below.
    if (!png.startsWith("\x89PNG\r\n\x1a\n") || pixels.isEmpty())
        throw DocxError(QStringLiteral("Resim okunamadı: geçerli bir PNG dosyası değil."));
    if (!(width_mm > 0) || (height_mm && !(*height_mm > 0)))
        throw DocxError(QStringLiteral("Resim boyutu sıfırdan büyük olmalıdır."));
    DocxPicture p;
    p.png_ = png;
    p.pixels_ = pixels;
    p.width_emu_ = std::llround(width_mm * DOCX_EMU_PER_MM);
    p.height_emu_ = height_mm ? std::llround(*height_mm * DOCX_EMU_PER_MM)
                              : std::llround(double(p.width_emu_) * pixels.height() / pixels.width());
    return p;
}

double DocxTable::cell_content_width_mm() const {
    // Divides as table_start() does, then takes off both margins: two columns give 4513 - 216 =
    // 4297 twips, about 75.8 mm.
    return (TEXT_WIDTH_TW / std::max(1, columns) - 2 * CELL_MARGIN_TW) / TWIPS_PER_MM;
}

// Changes the runs present now, so it belongs after the text is added. Without a size the runs
// keep their own.
void DocxParagraph::set_bold(bool bold, std::optional<double> font_size_pt) {
    for (DocxRun& run : runs) {
        run.bold = bold;
        if (font_size_pt) run.font_size_pt = font_size_pt;
    }
}

void DocxCell::set_text(const QString& text) {
    // Drops whatever the cell held, pictures and formatting included, and leaves one plain
    // paragraph.
    paragraphs.assign(1, DocxParagraph{});
    paragraphs.front().runs.push_back(DocxRun{text});
}

std::vector<DocxCell>& DocxTable::add_row() {
    // The row gets as many cells as `columns` says at this moment, so `columns` must be set
    // before; a negative count gives an empty row.
    rows.emplace_back(std::size_t(std::max(0, columns)));
    return rows.back();
}

DocxParagraph& DocxDocument::add_heading(const QString& text, int level) {
    // styles_xml() defines headings for these three levels and no others. The test comes before
    // the paragraph is added, so a refused call leaves the document unchanged.
    if (level < 1 || level > 3) throw DocxError(QStringLiteral("Başlık düzeyi 1 ile 3 arasında olmalıdır: %1").arg(level));
    DocxParagraph& p = add_paragraph(text);
    p.heading_level = level;
    return p;
}

DocxParagraph& DocxDocument::add_paragraph(const QString& text) {
    DocxParagraph p;
    // Empty text gives a paragraph without runs, which shows as a blank line.
    if (!text.isEmpty()) p.runs.push_back(DocxRun{text});
    return std::get<DocxParagraph>(body_.emplace_back(std::move(p)));
}

// Zero rows are allowed: a table that ends the document can get its rows from the row source given
// to save().
DocxTable& DocxDocument::add_table(int rows, int columns, const QString& style) {
    DocxTable t;
    t.columns = columns;
    t.style = style;
    for (int r = 0; r < rows; ++r) t.add_row();
    return std::get<DocxTable>(body_.emplace_back(std::move(t)));
}

namespace {

// Declares the prefixes before the first element, so they hold for the whole document, including
// the drawings. Leaves w:document and w:body open for end_document_xml() to close.
void begin_document_xml(Xml& x) {
    auto& w = x.raw();
    w.writeNamespace(s(NS_W), s("w"));
    w.writeNamespace(s(NS_R), s("r"));
    w.writeNamespace(s(NS_WP), s("wp"));
    w.writeNamespace(s(NS_A), s("a"));
    w.writeNamespace(s(NS_PIC), s("pic"));
    x.start("w:document");
    x.start("w:body");
}

// The section properties have to be the last child of w:body, so nothing may be added to the body
// after this call.
void end_document_xml(Xml& x) {
    x.start("w:sectPr");
    x.empty("w:pgSz");
    x.attr("w:w", qint64(PAGE_WIDTH_TW));
    x.attr("w:h", qint64(PAGE_HEIGHT_TW));
    x.empty("w:pgMar");
    for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"}) x.attr(side, qint64(MARGIN_TW));
    // Header and footer lie 708 twips, about 12.5 mm, from the page edge, inside the margin of one
    // inch.
    x.attr("w:header", "708");
    x.attr("w:footer", "708");
    x.attr("w:gutter", "0");
    x.end();
    x.end();  // w:body
    x.end();  // w:document
}

// The entry point of the package: the relationship that leads a reader to the main document part.
QByteArray package_rels_xml() {
    return relationships_xml({{QStringLiteral("rId1"), {s(REL_DOCUMENT), QStringLiteral("word/document.xml")}}});
}

}  // namespace

// Builds the whole package in memory. Writing the body fills `media`, and the relationships and
// image parts are made from it, so the body has to come first.
QByteArray DocxDocument::to_bytes() const {
    std::vector<Media> media;
    QByteArray document;
    {
        Xml x;
        begin_document_xml(x);
        BodyWriter body(x, media);
        for (const Block& block : body_) {
            if (const auto* p = std::get_if<DocxParagraph>(&block))
                body.paragraph(*p);
            else
                body.table(std::get<DocxTable>(block));
        }
        end_document_xml(x);
        document = x.finish();
    }

    std::vector<std::pair<QString, std::pair<QString, QString>>> document_rels{
        {QStringLiteral("rId1"), {s(REL_STYLES), QStringLiteral("styles.xml")}}};
    // The ids were fixed when the body was written and are taken over unchanged, as the drawings
    // refer to them.
    for (const Media& m : media) document_rels.push_back({m.rel_id, {s(REL_IMAGE), m.target}});

    std::vector<std::pair<QString, QByteArray>> parts{
        {QStringLiteral("[Content_Types].xml"), content_types_xml()},
        {QStringLiteral("_rels/.rels"), package_rels_xml()},
        {QStringLiteral("word/document.xml"), document},
        {QStringLiteral("word/_rels/document.xml.rels"), relationships_xml(document_rels)},
        {QStringLiteral("word/styles.xml"), styles_xml()},
    };
    for (const Media& m : media) parts.push_back({QStringLiteral("word/") + m.target, m.png});
    return pack(parts);
}

namespace {

QByteArray native_path(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toUtf8();  // libzip reads names as UTF-8 there
#else
    return QFile::encodeName(path);
#endif
}

// The parts of a streamed document gathered in one working file beside the target, each kept as
// its place in that file; every write is checked.
class WorkFile {
public:
    // The X's are replaced to make a unique name. The temporary file is removed when this object
    // goes, also when an exception ends the save. `target` is kept for error messages, which name
    // the user's file and not this one.
    WorkFile(const QString& target, const QString& folder)
        : target_(target), file_(QDir(folder).filePath(QStringLiteral(".varnolek-XXXXXX.part"))) {
        if (!file_.open()) fail(0);
    }
    QIODevice* device() { return &file_; }
    qint64 position() const { return file_.pos(); }
    void write(const QByteArray& bytes) {
        // A short write is a failure as well, as on a full disk.
        if (file_.write(bytes) != bytes.size()) fail(bytes.size());
    }
    // After the XML writer wrote into the device: its failure is the device's.
    void check(const Xml& x, qint64 start) {
        // The byte count for the message is what has been written since `start`, where the XML
        // part began.
        if (x.failed()) fail(file_.pos() - start);
    }
    void flush() {
        // Buffered bytes may fail to reach the disk only now.
        if (!file_.flush()) fail(0);
    }
    // Reads `length` bytes from `offset` into `out`; false on a failure.
    qint64 read(qint64 offset, char* out, qint64 length) {
        // Moves the position that write() and position() share, so reading may begin only when
        // everything has been written. Failure gives -1.
        if (!file_.seek(offset)) return -1;
        return file_.read(out, length);
    }
    [[noreturn]] void fail(qint64 bytes) {
        // Callers that do not know the size pass 0, which is reported as at least one byte.
        throw DocxError(utils::file_write_error_text(target_, std::max<qint64>(bytes, 1), file_.errorString()));
    }

private:
    QString target_;
    QTemporaryFile file_;
};

struct Slice {
    qint64 offset = 0;
    qint64 length = 0;
};

// What the sources of a package share: the working file, and the first failure of any of them,
// which zip_close cannot carry itself.
struct PackState {
    WorkFile* work = nullptr;
    // C++ exceptions must not pass through libzip, a C library, so they wait here until save()
    // rethrows them.
    std::exception_ptr error;
    // Points at the row source's callback, which may be empty; it is tested before the call.
    const std::function<void(std::size_t)>* packed = nullptr;
};

// A part read from its slice of the working file when libzip writes it.
struct SliceSource {
    // Not owned: the state must outlive the closing or discarding of the archive.
    PackState* state;
    Slice slice;
    std::optional<std::size_t> row;  // the row whose picture it is
    // How much of the slice has been handed out since the last open.
    qint64 read = 0;
    zip_error_t error;
};

// Answers libzip's requests for one part: open starts from the beginning, read hands out the next
// bytes, stat gives the length and free deletes the source. On failure the codes go into
// source->error, which libzip fetches with ZIP_SOURCE_ERROR.
zip_int64_t slice_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<SliceSource*>(user);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->read = 0;
        try {
            // Reports the row as its picture is about to be packed. An exception from the callback
            // is the caller's way to stop the save.
            if (source->row && source->state->packed && *source->state->packed) (*source->state->packed)(*source->row);
        } catch (...) {
            // Keeps the first exception; the -1 makes zip_close fail, and save() then throws this
            // one in place of libzip's message.
            if (!source->state->error) source->state->error = std::current_exception();
            zip_error_set(&source->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        // Never goes past the slice, since other parts follow it in the file. With 100000 bytes
        // and requests of 65536, the reads give 65536, 34464 and then 0, which ends the part.
        const qint64 wanted = std::min<qint64>(qint64(length), source->slice.length - source->read);
        if (wanted <= 0) return 0;
        const qint64 got = source->state->work->read(source->slice.offset + source->read, static_cast<char*>(data), wanted);
        // Zero is an error here too: bytes of the slice are still due, so the file is shorter than
        // recorded.
        if (got <= 0) {
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
            return -1;
        }
        source->read += got;
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(source->slice.length);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        // libzip owns the source once it has been created, and this is its last command for it.
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

// Streams a document whose last table gets rows.count further rows, with one row's cells or
// picture in hand at a time. The working file receives the row pictures, the document, its
// relationships and the head's pictures in that order; then the package is built from those slices
// and committed.
void DocxDocument::save(const QString& path, const DocxRowSource& rows) const {
    // The streamed rows continue the last block, so it has to be a table.
    if (body_.empty() || !std::holds_alternative<DocxTable>(body_.back()))
        throw DocxError(QStringLiteral("Word belgesinin son bölümü bir tablo olmalıdır."));
    utils::AtomicFile target(path);
    if (!target.open_for_writer_by_name()) throw DocxError(target.failure_text());
    WorkFile work(path, QFileInfo(target.temporary_path()).absolutePath());

    // The pictures first, in row order: the document then knows which rows have one.
    struct RowPicture {
        std::int64_t cx = 0, cy = 0;
        int media = -1;  // index into `media`, or none
    };
    std::vector<RowPicture> row_pictures(rows.count);
    std::vector<Slice> media;
    for (std::size_t i = 0; i < rows.count; ++i) {
        std::optional<DocxPicture> picture = rows.picture(i);
        if (!picture) continue;
        // The offset is taken before the write, which moves the position.
        const Slice slice{work.position(), picture->png().size()};
        work.write(picture->png());
        // The size before the push is the index that this slice is about to get.
        row_pictures[i] = {picture->width_emu(), picture->height_emu(), int(media.size())};
        media.push_back(slice);
    }

    // The document, its rows made one by one.
    std::vector<Media> head_media;
    int first_row_picture = 0;
    Slice document{work.position(), 0};
    {
        Xml x(work.device());
        begin_document_xml(x);
        BodyWriter body(x, head_media);
        // Stops before the last block, whose table must stay open for the streamed rows.
        for (std::size_t b = 0; b + 1 < body_.size(); ++b) {
            if (const auto* p = std::get_if<DocxParagraph>(&body_[b]))
                body.paragraph(*p);
            else
                body.table(std::get<DocxTable>(body_[b]));
        }
        const DocxTable& table = std::get<DocxTable>(body_.back());
        const int column_width = body.table_start(table);
        // Rows already in the table, such as a heading row, come before the streamed ones.
        for (const auto& row : table.rows) body.row(row, column_width);
        // Read after the head and the table's own rows, which may hold pictures. With two there,
        // this is 3, and the first row picture becomes image3.png with rId4.
        first_row_picture = body.next_picture_number();
        for (std::size_t i = 0; i < rows.count; ++i) {
            const RowPicture& picture = row_pictures[i];
            const bool has_picture = picture.media >= 0;
            std::optional<BodyWriter::PlacedPicture> placed;
            if (has_picture) placed = BodyWriter::PlacedPicture{rows.picture_column, picture.cx, picture.cy, first_row_picture + picture.media};
            // The cells are requested once per row, in order, after all the pictures have been
            // requested.
            body.row(rows.cells(i, has_picture), column_width, placed);
            // Checked after each row, so a full disk stops the save at once and not after
            // thousands more rows.
            work.check(x, document.offset);
        }
        x.end();  // w:tbl
        end_document_xml(x);
        x.end_document();
        work.check(x, document.offset);
    }
    // Measured after the writer has closed the document, so the closing tags are included.
    document.length = work.position() - document.offset;

    // Its relationships: the styles, the head's pictures, then the rows'.
    Slice rels{work.position(), 0};
    {
        Xml x(work.device());
        x.raw().writeDefaultNamespace(s(NS_PKG_REL));
        x.start("Relationships");
        const auto relationship = [&](const QString& id, const char* type, const QString& target_name) {
            x.empty("Relationship");
            x.attr("Id", id);
            x.attr("Type", type);
            x.attr("Target", target_name);
        };
        relationship(QStringLiteral("rId1"), REL_STYLES, QStringLiteral("styles.xml"));
        for (const Media& m : head_media) relationship(m.rel_id, REL_IMAGE, m.target);
        // Repeats the numbering used for the placed pictures, first_row_picture + k, so the ids
        // agree with the drawings.
        for (std::size_t k = 0; k < media.size(); ++k)
            relationship(rel_id(first_row_picture + int(k)), REL_IMAGE, media_target(first_row_picture + int(k)));
        x.end();
        x.end_document();
        work.check(x, rels.offset);
    }
    rels.length = work.position() - rels.offset;
    std::vector<std::pair<QString, Slice>> head_media_slices;
    for (const Media& m : head_media) {
        // Records the position before the bytes are written there.
        head_media_slices.push_back({QStringLiteral("word/") + m.target, {work.position(), m.png.size()}});
        work.write(m.png);
    }
    // The last write to the working file; from here on it is read.
    work.flush();

    // The package, written by name into the target's temporary file.
    PackState state{&work, nullptr, &rows.packed};
    int open_error = 0;
    // Truncating makes libzip ignore whatever the temporary file holds instead of reading it as an
    // archive.
    zip_t* archive = zip_open(native_path(target.temporary_path()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &open_error);
    // There is no archive to ask for the reason, so the message is built from the returned code.
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, open_error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&e));
        const int system = zip_error_code_system(&e);
        zip_error_fini(&e);
        throw DocxError(utils::c_library_failure_text(path, system, reason));
    }
    // Discards the archive, which also frees the sources added so far, and then throws. An
    // exception kept by a source goes first, since libzip's own error would merely say that the
    // work was cancelled.
    const auto fail = [&](const QString& reason, int system) {
        zip_discard(archive);
        if (state.error) std::rethrow_exception(state.error);
        throw DocxError(utils::c_library_failure_text(path, system, reason));
    };
    const auto archive_fail = [&] {
        zip_error_t* e = zip_get_error(archive);
        // The text and the code are taken before fail() discards the archive they belong to.
        fail(QString::fromUtf8(zip_error_strerror(e)), zip_error_code_system(e));
    };
    // Takes over `source`: it passes to the archive, or is freed if it cannot be added.
    const auto add = [&](const QString& name, zip_source_t* source, bool stored) {
        if (!source) archive_fail();
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            archive_fail();
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
            archive_fail();
    };
    const auto add_bytes = [&](const QString& name, const QByteArray& data) {
        // Copied into the source (libzip reads it at zip_close).
        zip_error_t e;
        zip_error_init(&e);
        // At least one byte, as malloc(0) may return null and would look like a lack of memory.
        void* copy = std::malloc(std::size_t(std::max<qsizetype>(data.size(), 1)));
        if (!copy) fail(QStringLiteral("out of memory"), ENOMEM);
        std::memcpy(copy, data.constData(), std::size_t(data.size()));
        // The 1 hands the copy to libzip, which releases it with free(); it must therefore come
        // from malloc.
        zip_source_t* source = zip_source_buffer_create(copy, zip_uint64_t(data.size()), 1, &e);
        zip_error_fini(&e);
        if (!source) std::free(copy);
        add(name, source, false);
    };
    const auto add_slice = [&](const QString& name, Slice slice, std::optional<std::size_t> row, bool stored) {
        auto* user = new SliceSource{&state, slice, row, 0, {}};
        zip_error_init(&user->error);
        zip_source_t* source = zip_source_function(archive, slice_callback, user);
        // Without a source libzip never sends the free command, so the user data is deleted here.
        if (!source) {
            zip_error_fini(&user->error);
            delete user;
        }
        add(name, source, stored);
    };
    add_bytes(QStringLiteral("[Content_Types].xml"), content_types_xml());
    add_bytes(QStringLiteral("_rels/.rels"), package_rels_xml());
    add_slice(QStringLiteral("word/document.xml"), document, std::nullopt, false);
    add_slice(QStringLiteral("word/_rels/document.xml.rels"), rels, std::nullopt, false);
    add_bytes(QStringLiteral("word/styles.xml"), styles_xml());
    // These belong to no streamed row, so the `packed` callback is not called for them.
    for (const auto& [name, slice] : head_media_slices) add_slice(name, slice, std::nullopt, true);
    // Pictures are compressed already.
    std::size_t next_row = 0;
    // Finds the row of each picture in a single pass, since both run in the same order. If rows 0,
    // 2 and 3 have pictures, they are media 0, 1 and 2, and for k = 1 next_row moves from 0 to 2.
    for (std::size_t k = 0; k < media.size(); ++k) {
        while (row_pictures[next_row].media != int(k)) ++next_row;
        add_slice(QStringLiteral("word/") + media_target(first_row_picture + int(k)), media[k], next_row, true);
    }
    // The slices are read and the `packed` callbacks run inside this call, so `work`, `state` and
    // `rows` must still be alive.
    if (zip_close(archive) != 0) archive_fail();
    try {
        // Comes after zip_close, when the package is complete in the temporary file.
        target.commit();
    } catch (const std::runtime_error& e) {
        throw DocxError(QString::fromUtf8(e.what()));
    }
}

void DocxDocument::save(const QString& path) const {
    // The package is finished before the path is touched, so a document that cannot be built
    // changes nothing there.
    const QByteArray bytes = to_bytes();
    // The reports' writer: whole or nothing, and a file held open by another program named so.
    try {
        utils::write_file_atomic(path, bytes);
    } catch (const std::runtime_error& e) {
        // Rethrown as DocxError, so that a failed write reaches callers as the same type as a
        // failed build.
        throw DocxError(QString::fromUtf8(e.what()));
    }
}

}  // namespace varnolek::exporting
