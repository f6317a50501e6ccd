/*
 * Builds workbooks with the writer, takes the result from to_bytes or from a saved file, and reads
 * it back to see what was really stored. Cells go in through the sheet handle that add_sheet
 * returns, and the first to_bytes or save finishes the book, so the cells under test are written
 * before that call. read_xlsx gives the raw cells and styles of the first sheet, openpyxl gives a
 * second opinion on cell types, and zip_entry fetches single parts of the package. Refusals are
 * expected as XlsxError, whose message is Turkish where the text is checked.
 */
#include "tests/reports/xlsx_reader.h"
#include "tests/support/log_capture.h"
#include "varnolek/export/xlsx_writer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnolek::exporting;
using varnolek::testing::read_with_openpyxl;
using varnolek::testing::read_xlsx;
using varnolek::testing::zip_entry;

namespace {

// Texts that a spreadsheet program would read as something else unless they are stored as text.
const QStringList TRICKY_TEXTS = {
    "=1+2", "=HYPERLINK(\"http://x\")", "007", "12.5", "TRUE", "-3", "", "İşlem & <Ağ> \"çğıöşü\"",
    "a\tb\nc\rd", QString::fromUtf8("\xF0\x9F\x94\xAB tabanca"),
};

// The parameter is the constant_memory option, so the same expectations must hold for both ways of
// building a sheet.
class XlsxModes : public ::testing::TestWithParam<bool> {};

TEST_P(XlsxModes, EveryTextStaysTextAndReadsBackUnchanged) {
    XlsxWorkbook book({.constant_memory = GetParam()});
    XlsxSheet sheet = book.add_sheet("Deneme");
    for (int i = 0; i < TRICKY_TEXTS.size(); ++i) sheet.write_text(i, 0, TRICKY_TEXTS[i]);
    // The number lands one row below the ten texts, at row index 10, and shows that the readers
    // can tell a number from text.
    sheet.write_number(TRICKY_TEXTS.size(), 0, 42);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xlsx");
    book.save(path);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto sheet_xml = read_xlsx(f.readAll());
    EXPECT_EQ(sheet_xml.name, "Deneme");
    for (int i = 0; i < TRICKY_TEXTS.size(); ++i) {
        // The writer counts rows from 0 and cell references count from 1: "007" at i = 2 is read
        // back from A3.
        const QString ref = QString("A%1").arg(i + 1);
        const auto cell = sheet_xml.cell(ref);
        // Both a cell that is absent and a cell without a value pass here.
        if (TRICKY_TEXTS[i].isEmpty()) {
            EXPECT_FALSE(cell && cell->has_value) << "an empty text leaves the cell without a value";
            continue;
        }
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(cell) << ref.toStdString();
        EXPECT_FALSE(cell->has_formula) << ref.toStdString();
        // Shared and inline strings are both stored text, so either type is accepted in either
        // mode.
        EXPECT_TRUE(cell->type == "s" || cell->type == "inlineStr") << ref.toStdString();
        EXPECT_EQ(cell->value, TRICKY_TEXTS[i]) << ref.toStdString();
    }
    EXPECT_EQ(sheet_xml.cell(QString("A%1").arg(TRICKY_TEXTS.size() + 1))->type, "");

    const QJsonArray rows = read_with_openpyxl(path)["rows"].toArray();
    for (int i = 0; i < TRICKY_TEXTS.size(); ++i) {
        if (TRICKY_TEXTS[i].isEmpty()) continue;
        // Each openpyxl cell is a pair of type name and value, so cell[0] is the Python type and
        // cell[1] the content.
        const QJsonArray cell = rows[i].toArray()[0].toArray();
        EXPECT_EQ(cell[0].toString(), "str") << i;
        // The format carries a carriage return as the escape "_x000D_", which openpyxl leaves undecoded.
        if (!TRICKY_TEXTS[i].contains('\r')) {
            EXPECT_EQ(cell[1].toString(), TRICKY_TEXTS[i]) << i;
        }
    }
    // Index 10 is the row of the number 42, which must arrive as a Python int and not as "42".
    EXPECT_EQ(rows[TRICKY_TEXTS.size()].toArray()[0].toArray()[0].toString(), "int");
}

INSTANTIATE_TEST_SUITE_P(Memory, XlsxModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "constant_memory" : "in_memory"; });

TEST(XlsxCellText, RefusesControlCharactersACellCannotCarry) {
    // Of the 32 codes from 0x00 to 0x1F, tab, line feed and carriage return pass unchanged and the
    // other 29 throw.
    for (char16_t c = 0; c < 0x20; ++c) {
        const QString text = QString("a") + QChar(c) + "b";
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            EXPECT_EQ(xlsx_cell_text(text), text) << int(c);
        } else {
            EXPECT_THROW(xlsx_cell_text(text), XlsxError) << int(c);
        }
    }
    // write_text must apply the same check as xlsx_cell_text, so the refusal comes while the cell
    // is written.
    XlsxWorkbook book;
    XlsxSheet sheet = book.add_sheet("S");
    try {
        sheet.write_text(0, 0, QString("x") + QChar(0x0B));
        FAIL() << "a vertical tab reached the sheet";
    } catch (const XlsxError& e) {
        EXPECT_TRUE(e.message().contains("denetim karakteri"));
    }
}

TEST(XlsxCellText, CutsLongTextsAtTheCellLimitCountingCharacters) {
    const QString turkish(40000, QChar(u'ş'));
    EXPECT_EQ(xlsx_cell_text(turkish).size(), XLSX_MAX_CELL_TEXT);
    // Characters outside the basic plane are two UTF-16 units; the limit counts characters.
    QString emoji;
    for (int i = 0; i < 40000; ++i) emoji += QString::fromUtf8("\xF0\x9F\x94\xAB");
    const QString cut = xlsx_cell_text(emoji);
    // toUcs4 turns each surrogate pair into one element. size() would count two for every emoji
    // and so give twice the limit.
    EXPECT_EQ(cut.toUcs4().size(), XLSX_MAX_CELL_TEXT);
    // A cut between the two units of a pair would leave a lone high surrogate at the end.
    EXPECT_FALSE(cut.back().isHighSurrogate());
    // A text of exactly the limit must come back whole, which catches a limit that is off by one.
    const QString exact(XLSX_MAX_CELL_TEXT, QChar(u'a'));
    EXPECT_EQ(xlsx_cell_text(exact), exact);

    XlsxWorkbook book;
    XlsxSheet sheet = book.add_sheet("S");
    // The uncut texts are passed on purpose: the sheet has to shorten them itself.
    sheet.write_text(0, 0, turkish);
    sheet.write_text(1, 0, emoji);
    const auto content = read_xlsx(book.to_bytes());
    EXPECT_EQ(content.text("A1"), QString(XLSX_MAX_CELL_TEXT, QChar(u'ş')));
    EXPECT_EQ(content.text("A2"), cut);
}

TEST(XlsxFormats, ReachTheStylesPart) {
    XlsxWorkbook book;
    XlsxSheet sheet = book.add_sheet("S");
    // Colours are given as plain RGB and stored with an opaque alpha in front, so 0x4C69A5 reads
    // back as "FF4C69A5".
    const XlsxCellStyle header{.bold = true, .font_color = 0xFFFFFF, .solid_fill = 0x4C69A5, .centered = true,
                                .thin_border = true};
    XlsxFormat h = book.format(header);
    sheet.write_text(0, 0, "Başlık", h);
    sheet.write_text(0, 1, "Başlık", book.format(header));  // the same style, the same format
    sheet.write_blank(1, 0, book.format({.thin_border = true}));
    sheet.write_text(2, 0, "Büyük", book.format({.bold = true, .font_size = 14}));
    sheet.set_column_width(0, 0, 25);
    sheet.set_column_width(1, 2, 15);
    // Uses columns 3 to 61, one for each n, and so leaves the widths of columns 0 to 2 alone.
    for (int n = 2; n <= 60; ++n) sheet.set_column_stored_width(n + 1, n + 1, n);
    const auto content = read_xlsx(book.to_bytes());

    const auto& hs = content.style_of("A1");
    EXPECT_TRUE(hs.bold);
    EXPECT_EQ(hs.font_color, "FFFFFFFF");
    EXPECT_EQ(hs.fill_pattern, "solid");
    EXPECT_EQ(hs.fill_fg, "FF4C69A5");
    EXPECT_EQ(hs.fill_bg, "FF4C69A5");
    EXPECT_EQ(hs.horizontal, "center");
    EXPECT_EQ(hs.vertical, "center");
    for (const QString& side : {hs.border_left, hs.border_right, hs.border_top, hs.border_bottom}) EXPECT_EQ(side, "thin");
    // Equal styles must share one cellXfs entry, although format was called twice.
    EXPECT_EQ(content.cells["A1"].style, content.cells["B1"].style);

    const auto blank = content.cell("A2");
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->has_value);
    EXPECT_EQ(content.style_of("A2").border_top, "thin");
    EXPECT_FALSE(content.style_of("A2").bold);
    EXPECT_EQ(content.style_of("A3").font_size, "14");

    // 25 characters of 7 pixels plus 5 of padding make 180 pixels, stored as about 25.71.
    // shown_width takes the padding off again.
    EXPECT_EQ(content.shown_width(0), 25);
    EXPECT_EQ(content.shown_width(1), 15);
    EXPECT_EQ(content.shown_width(2), 15);
    // A stored width goes into the file as given, with no padding added.
    for (int n = 2; n <= 60; ++n) EXPECT_EQ(content.column_widths.value(n + 1), double(n)) << n;
}

// The library's own sentences are English: the user reads Turkish, the log keeps the English.
TEST(XlsxWorkbook, ALibraryFailureIsSaidInTurkish) {
    // Must exist before the failing call, or the library's message would not be captured.
    const varnolek::testing::LogCapture log;
    XlsxWorkbook book;
    XlsxSheet sheet = book.add_sheet("S");
    try {
        sheet.write_text(1048576, 0, "bir satır fazla");  // a sheet holds rows 0 to 1,048,575
        FAIL() << "written";
    } catch (const XlsxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Excel dosyası oluşturulamadı: satır veya sütun bir sayfanın sınırını aşıyor."));
    }
    EXPECT_TRUE(log.contains("XLSX write_string failed: Worksheet row or column index out of range."))
        << log.messages().join('\n').toStdString();
    try {
        book.add_sheet("S");
        FAIL() << "a second sheet of the same name";
    } catch (const XlsxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Geçersiz sayfa adı \"S\": bu adda bir sayfa zaten var."));
    }
}

TEST(XlsxWorkbook, RefusesSheetNamesTheFormatForbids) {
    XlsxWorkbook book;
    EXPECT_THROW(book.add_sheet("a/b"), XlsxError);
    // Sheet names may have 31 characters at most, so 32 is the shortest name that is too long.
    EXPECT_THROW(book.add_sheet(QString(32, 'x')), XlsxError);
    EXPECT_NO_THROW(book.add_sheet("İşlem Geçmişi"));
}

TEST(XlsxWorkbook, SavesAtomicallyAndLeavesNoFileOnFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rapor.xlsx");
    {
        // The inner scope closes the file, so the old content is on disk before save replaces it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    XlsxWorkbook book;
    book.add_sheet("S").write_text(0, 0, "yeni");
    book.save(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // to_bytes still works after save and returns the very bytes that were written.
    EXPECT_EQ(saved, book.to_bytes());
    EXPECT_EQ(read_xlsx(saved).text("A1"), "yeni");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"rapor.xlsx"}) << "no temporary file is left";

    XlsxWorkbook other;
    other.add_sheet("S");
    EXPECT_THROW(other.save(dir.filePath("no/such/folder/x.xlsx")), XlsxError);
    EXPECT_FALSE(QFile::exists(dir.filePath("no/such/folder/x.xlsx")));
}

TEST(XlsxWorkbook, RefusesCellsAfterItIsFinished) {
    XlsxWorkbook book;
    XlsxSheet sheet = book.add_sheet("S");
    // The first to_bytes finishes the book. A second call returns the same bytes, while the sheet
    // handle accepts no more cells.
    const QByteArray first = book.to_bytes();
    EXPECT_EQ(book.to_bytes(), first);
    EXPECT_THROW(sheet.write_text(0, 0, "late"), XlsxError);
}

TEST(XlsxWorkbook, EmbedsPicturesUnchanged) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    XlsxWorkbook book;
    XlsxSheet sheet = book.add_sheet("Etiketler");
    sheet.set_row_height(0, 40);
    sheet.insert_image(0, 1, png, 0.5, 0.5, 2, 2);
    const QByteArray file = book.to_bytes();
    // The picture is compared byte for byte, so it must not be encoded again on its way into the
    // package.
    EXPECT_EQ(zip_entry(file, "xl/media/image1.png"), png);
    // The drawing counts columns from 0 like the writer, so column 1 appears as 1.
    EXPECT_TRUE(zip_entry(file, "xl/drawings/drawing1.xml").contains("<xdr:col>1</xdr:col>"));
}

}  // namespace
