/*
 * Reads an XLSX file back into plain values so that tests can check what an export wrote.
 * read_xlsx takes the parts it needs out of the archive through zip_entry, and collects shared
 * strings and styles before the sheet, because cells refer to shared strings by index. Styles are
 * flattened into one list that a cell's style number indexes. read_with_openpyxl is a separate
 * route that has Python read a file from disk and returns its view as JSON.
 */
#include "tests/reports/xlsx_reader.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <stdexcept>

namespace varnolek::testing {

// Returns one entry unpacked, and throws if the bytes are no archive or the entry is missing.
// read_xlsx relies on that exception to detect an absent shared-string table.
QByteArray zip_entry(const QByteArray& file, const QString& name) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. The archive reads straight from the caller's
    // bytes, which must stay unchanged until it is closed.
    zip_source_t* src = zip_source_buffer_create(file.constData(), static_cast<zip_uint64_t>(file.size()), 0, &error);
    if (!src) throw std::runtime_error("zip source");
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!archive) {
        // A successful open passes the source to the archive, which frees it on closing. After a
        // failed open it still belongs to this function.
        zip_source_free(src);
        throw std::runtime_error("not a zip archive");
    }
    QByteArray out;
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    if (zip_stat(archive, utf8.constData(), 0, &st) == 0) {
        zip_file_t* f = zip_fopen(archive, utf8.constData(), 0);
        // st.size is the unpacked size, so a single read can fill the buffer.
        out.resize(static_cast<qsizetype>(st.size));
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    } else {
        // The archive must be closed before the throw, as nothing else would release it.
        zip_close(archive);
        throw std::runtime_error("missing zip entry " + name.toStdString());
    }
    zip_close(archive);
    return out;
}

namespace {

// Skips the column letters and reads the rest as the 1-based row: "AA7" gives 7. A reference
// without digits gives 0.
int row_index(const QString& ref) {
    int i = 0;
    while (i < ref.size() && ref[i].isLetter()) ++i;
    return ref.mid(i).toInt();
}

// The format's escape for characters XML cannot carry: "_x000D_" is a carriage return.
QString decode_escapes(const QString& text) {
    static const QRegularExpression escape("_x([0-9A-Fa-f]{4})_");
    QString out;
    // End of the last match, so the text between matches is copied as it is. In "a_x000D_b" the
    // match covers positions 1 to 7, which gives "a", character 13 and "b". With no match it stays
    // 0 and the whole text is returned.
    qsizetype last = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QChar(static_cast<char16_t>(m.captured(1).toUInt(nullptr, 16)));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The text of an <si> or <is> element: every <t> inside it, joined.
QString read_rich_text(QXmlStreamReader& xml, const QString& end) {
    // Expects the reader to stand on the opening tag and leaves it on the closing one, so the
    // caller's loop can simply go on. Two runs "ab" and "c" in one element give "abc".
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"t") text += decode_escapes(xml.readElementText());
        if (xml.isEndElement() && xml.name() == end) break;
    }
    return text;
}

// Works in one pass because the format puts fonts, fills and borders ahead of cellXfs, so the
// lists are complete when the cell formats look them up by position.
QList<XlsxStyle> read_styles(const QByteArray& styles_xml) {
    struct Font { bool bold = false; QString size, color; };
    struct Fill { QString pattern, fg, bg; };
    struct Border { QString l, r, t, b; };
    QList<Font> fonts;
    QList<Fill> fills;
    QList<Border> borders;
    QList<XlsxStyle> out;
    QXmlStreamReader xml(styles_xml);
    QString section;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto n = xml.name();
            // The section decides what an element means, since font or xf also occur elsewhere.
            // cellStyleXfs is tracked only so that its xf elements are not added to the result,
            // which would shift the numbers that cells use.
            if (n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs" || n == u"cellStyleXfs") {
                section = n.toString();
            } else if (section == u"fonts" && n == u"font") {
                fonts.append(Font{});
            } else if (section == u"fonts" && n == u"b") {
                fonts.last().bold = true;
            } else if (section == u"fonts" && n == u"sz") {
                fonts.last().size = xml.attributes().value("val").toString();
            } else if (section == u"fonts" && n == u"color") {
                fonts.last().color = xml.attributes().value("rgb").toString();
            } else if (section == u"fills" && n == u"fill") {
                fills.append(Fill{});
            } else if (section == u"fills" && n == u"patternFill") {
                fills.last().pattern = xml.attributes().value("patternType").toString();
            } else if (section == u"fills" && n == u"fgColor") {
                fills.last().fg = xml.attributes().value("rgb").toString();
            } else if (section == u"fills" && n == u"bgColor") {
                fills.last().bg = xml.attributes().value("rgb").toString();
            } else if (section == u"borders" && n == u"border") {
                borders.append(Border{});
            } else if (section == u"borders" && (n == u"left" || n == u"right" || n == u"top" || n == u"bottom")) {
                const QString style = xml.attributes().value("style").toString();
                auto& b = borders.last();
                (n == u"left" ? b.l : n == u"right" ? b.r : n == u"top" ? b.t : b.b) = style;
            } else if (section == u"cellXfs" && n == u"xf") {
                const auto a = xml.attributes();
                XlsxStyle s;
                // value() gives a default entry for an index out of range, and the const reference
                // keeps the returned copy alive.
                const Font& f = fonts.value(a.value("fontId").toInt());
                s.bold = f.bold;
                s.font_size = f.size;
                s.font_color = f.color;
                const Fill& fi = fills.value(a.value("fillId").toInt());
                s.fill_pattern = fi.pattern;
                s.fill_fg = fi.fg;
                s.fill_bg = fi.bg;
                const Border& b = borders.value(a.value("borderId").toInt());
                s.border_left = b.l;
                s.border_right = b.r;
                s.border_top = b.t;
                s.border_bottom = b.b;
                out.append(s);
            } else if (section == u"cellXfs" && n == u"alignment") {
                // An alignment element lies inside its xf, so it belongs to the style added last.
                out.last().horizontal = xml.attributes().value("horizontal").toString();
                out.last().vertical = xml.attributes().value("vertical").toString();
            }
        } else if (xml.isEndElement()) {
            const auto n = xml.name();
            // Clearing the section makes later fonts and fills, such as those of conditional
            // formats, go unread.
            if (n == u"fonts" || n == u"fills" || n == u"borders" || n == u"cellXfs" || n == u"cellStyleXfs") section.clear();
        }
    }
    return out;
}

}  // namespace

// The stored width includes 5/7 of a character for padding: 20.7109375 minus 0.714 rounds to 20.
// The column is 0-based, and one with no stored width gives -1.
long XlsxSheetContent::shown_width(int column) const {
    return std::lround(column_widths.value(column) - 5.0 / 7.0);
}

XlsxSheetContent read_xlsx(const QByteArray& file) {
    XlsxSheetContent content;

    QXmlStreamReader book(zip_entry(file, "xl/workbook.xml"));
    while (!book.atEnd()) {
        book.readNext();
        if (book.isStartElement() && book.name() == u"sheet") {
            // Counts all sheets but keeps the name of the first.
            if (content.sheet_count++ == 0) content.name = book.attributes().value("name").toString();
        }
    }

    QStringList shared;
    try {
        QXmlStreamReader sst(zip_entry(file, "xl/sharedStrings.xml"));
        while (!sst.atEnd()) {
            sst.readNext();
            if (sst.isStartElement() && sst.name() == u"si") shared.append(read_rich_text(sst, "si"));
        }
    } catch (const std::runtime_error&) {
        // A workbook written in constant-memory mode has inline strings and no shared-string table.
    }

    content.styles = read_styles(zip_entry(file, "xl/styles.xml"));

    QXmlStreamReader xml(zip_entry(file, "xl/worksheets/sheet1.xml"));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"col") {
            const auto a = xml.attributes();
            // One col element can cover a range and counts from 1, while the map counts from 0:
            // min 2 and max 4 fill keys 1, 2 and 3.
            for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c) {
                content.column_widths[c - 1] = a.value("width").toDouble();
            }
        } else if (xml.name() == u"c") {
            const auto a = xml.attributes();
            const QString ref = a.value("r").toString();
            XlsxCell cell;
            cell.type = a.value("t").toString();
            // A cell without a style attribute gets 0, the first cell format.
            cell.style = a.value("s").toInt();
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == u"c") break;
                if (!xml.isStartElement()) continue;
                if (xml.name() == u"v") {
                    const QString v = xml.readElementText();
                    // Type "s" means the value is an index into the shared strings, and an index
                    // out of range gives empty text. Other types keep the raw text, so numbers
                    // stay strings.
                    cell.value = cell.type == u"s" ? shared.value(v.toInt()) : v;
                    cell.has_value = true;
                } else if (xml.name() == u"is") {
                    cell.value = read_rich_text(xml, "is");
                    cell.has_value = true;
                } else if (xml.name() == u"f") {
                    // Only the presence of a formula is recorded; its text is not kept.
                    cell.has_formula = true;
                }
            }
            // Cells with a style but no value are stored too, with has_value unset, and they count
            // towards last_row.
            content.cells.insert(ref, cell);
            content.last_row = std::max(content.last_row, row_index(ref));
        }
    }
    return content;
}

// Returns the sheet titles, the first sheet's cells as pairs of Python type name and value, and
// for each sheet its cells as text with the column widths. The type name lets a test tell a number
// from text that looks like one.
QJsonObject read_with_openpyxl(const QString& path) {
    // An independent reader: Debian's Python with openpyxl, not the pyenv interpreter on PATH.
    static const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
for row in ws.iter_rows():
    rows.append([[type(c.value).__name__, c.value if c.value is None or isinstance(c.value, (int, float, str)) else str(c.value)] for c in row])
sheets = []
for sheet in wb.worksheets:
    texts = [['' if c.value is None else str(c.value) for c in row] for row in sheet.iter_rows()]
    widths = {key: dim.width for key, dim in sheet.column_dimensions.items()}
    sheets.append({"rows": texts, "widths": widths})
print(json.dumps({"titles": wb.sheetnames, "rows": rows, "sheets": sheets}))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    // A program that fails to start or runs over a minute ends up here as well as one that exits
    // with an error, so a reader problem cannot pass for an empty workbook.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        throw std::runtime_error("openpyxl failed: " + p.readAllStandardError().toStdString());
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

}  // namespace varnolek::testing
