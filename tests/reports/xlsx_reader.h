// Reads an XLSX file back for the tests: unzips it with libzip and parses the first sheet's XML.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace varnolek::testing {

struct XlsxCell {
    QString type;   // the "t" attribute: "s", "inlineStr", "str" or "" for a number
    QString value;  // the text, or the number as written
    int style = 0;  // the "s" attribute
    bool has_value = false;
    bool has_formula = false;
};

struct XlsxStyle {
    bool bold = false;
    QString font_size;   // as written, "" when the font has none of its own
    QString font_color;  // ARGB as written
    QString fill_pattern;
    QString fill_fg;
    QString fill_bg;
    QString horizontal;
    QString vertical;
    QString border_left, border_right, border_top, border_bottom;
};

struct XlsxSheetContent {
    QString name;
    int sheet_count = 0;
    QMap<QString, XlsxCell> cells;   // by reference, "A1"
    QMap<int, double> column_widths;  // 0-based column → stored width
    QList<XlsxStyle> styles;          // cellXfs in order, with their font, fill and border resolved
    int last_row = 0;                 // 1-based, 0 for an empty sheet

    std::optional<XlsxCell> cell(const QString& ref) const {
        auto it = cells.find(ref);
        return it == cells.end() ? std::nullopt : std::optional<XlsxCell>(*it);
    }
    QString text(const QString& ref) const { return cells.value(ref).value; }
    const XlsxStyle& style_of(const QString& ref) const { return styles.at(cells.value(ref).style); }
    // The width the spreadsheet program shows, in characters of the default font (the stored
    // width carries 5 pixels of padding at 7 pixels a character).
    long shown_width(int column) const;
};

XlsxSheetContent read_xlsx(const QByteArray& file);
QByteArray zip_entry(const QByteArray& file, const QString& name);
// The workbook as openpyxl reads it: {"titles": [...], "rows": [[[type name, value], ...], ...]} for
// the first sheet, and "sheets": one {"rows": [[text, ...], ...], "widths": {"A": w, ...}} per sheet.
QJsonObject read_with_openpyxl(const QString& path);

}  // namespace varnolek::testing
