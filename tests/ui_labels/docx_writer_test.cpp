/*
 * Builds small Word documents in memory or in a temporary folder, then unpacks the resulting zip
 * and checks the XML, relationships and pictures inside. The first tests go through to_bytes and
 * follow ids from document.xml through the relationships to the stored parts. The later ones go
 * through save, with the whole document held in memory or with table rows supplied by a
 * DocxRowSource while the file is written. png_of supplies the pictures and part fetches and
 * parses one XML part of the package. The save tests also list the folder, since a failed or
 * finished save must leave nothing extra there.
 */
#include "varnolek/export/docx_writer.h"

#include "tests/labels/decode.h"
#include "tests/support/printers.h"
#include "tests/ui_labels/package_reader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace varnolek::exporting {
namespace {

// A black picture encoded to PNG in memory. Only the pixel size varies, so tests use it to tell
// one picture from another after a round trip.
QByteArray png_of(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A missing part is recorded as a failure but does not end the test: EXPECT is used because an
// ASSERT cannot return from a function that yields a value.
testing::XmlNode part(const QMap<QString, QByteArray>& package, const QString& name) {
    EXPECT_TRUE(package.contains(name)) << name.toStdString();
    return testing::parse_xml(package.value(name));
}

TEST(DocxWriterTest, APackageHoldsEveryPartItsRelationshipsName) {
    DocxDocument doc;
    doc.add_heading(QStringLiteral("Başlık"), 1);
    DocxTable& table = doc.add_table(1, 2);
    DocxRun a, b;
    // The height is left out here, so it must follow from the pixel proportions; the next picture
    // gives both sides and is stretched to them.
    a.picture = DocxPicture::from_png(png_of(300, 100), 40.0);
    b.picture = DocxPicture::from_png(png_of(50, 50), 10.0, 20.0);
    table.cell(0, 0).first_paragraph().runs.push_back(a);
    table.cell(0, 1).first_paragraph().runs.push_back(b);

    const auto entries = testing::zip_entries(doc.to_bytes());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().first, "[Content_Types].xml");  // readers look for it first
    // The order check above needs the list of entries, because a QMap sorts its keys and forgets
    // which entry was written first.
    QMap<QString, QByteArray> package;
    for (const auto& [name, data] : entries) package.insert(name, data);
    for (const auto& [name, data] : entries)
        if (name.endsWith(".xml") || name.endsWith(".rels")) part(package, name);  // every XML part is well-formed

    const testing::XmlNode types = part(package, "[Content_Types].xml");
    // Default entries give a type by file extension, Override entries by part name. Override names
    // start with a slash, while the zip entries do not.
    QMap<QString, QString> defaults, overrides;
    for (const auto* d : types.kids("Default")) defaults[d->attr("Extension")] = d->attr("ContentType");
    for (const auto* o : types.kids("Override")) overrides[o->attr("PartName")] = o->attr("ContentType");
    EXPECT_EQ(defaults.value("png"), "image/png");
    EXPECT_EQ(defaults.value("rels"), "application/vnd.openxmlformats-package.relationships+xml");
    EXPECT_EQ(overrides.value("/word/document.xml"),
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    EXPECT_EQ(overrides.value("/word/styles.xml"),
              "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");

    const testing::XmlNode root_rels = part(package, "_rels/.rels");
    ASSERT_EQ(root_rels.kids("Relationship").size(), 1u);
    EXPECT_EQ(root_rels.kid("Relationship")->attr("Target"), "word/document.xml");

    // Keyed by Id, so two relationships sharing one Id would fold into a single entry and miss the
    // count of three below.
    QMap<QString, QString> targets;
    const testing::XmlNode rels = part(package, "word/_rels/document.xml.rels");
    for (const auto* r : rels.kids("Relationship")) {
        targets[r->attr("Id")] = r->attr("Target");
        // Targets are relative to the folder of document.xml, hence the "word/" prefix before the
        // lookup.
        EXPECT_TRUE(package.contains("word/" + r->attr("Target"))) << r->attr("Target").toStdString();
    }
    EXPECT_EQ(targets.size(), 3);

    const testing::XmlNode document = part(package, "word/document.xml");
    const auto blips = document.all("a:blip");
    const auto extents = document.all("wp:extent");
    ASSERT_EQ(blips.size(), 2u);
    ASSERT_EQ(extents.size(), 2u);
    // 40 mm wide in the picture's own 3:1; then 10 × 20 mm as asked.
    EXPECT_EQ(extents[0]->attr("cx"), "1440000");
    // Extents are in EMU, 36000 to the millimetre: 40 mm is 1440000, and a third of that for 300
    // by 100 pixels is 480000. Likewise 10 and 20 mm give 360000 and 720000.
    EXPECT_EQ(extents[0]->attr("cy"), "480000");
    EXPECT_EQ(extents[1]->attr("cx"), "360000");
    EXPECT_EQ(extents[1]->attr("cy"), "720000");
    EXPECT_NE(blips[0]->attr("r:embed"), blips[1]->attr("r:embed"));
    // Goes from the drawing's embed id through the relationship to the stored bytes. The size is
    // still 300 by 100 pixels, so the width in millimetres scales only the drawing.
    const QImage first = testing::png_image(package.value("word/" + targets.value(blips[0]->attr("r:embed"))));
    EXPECT_EQ(first.size(), QSize(300, 100));
    // Each picture has its own drawing id.
    EXPECT_NE(document.all("wp:docPr")[0]->attr("id"), document.all("wp:docPr")[1]->attr("id"));

    // Paragraphs and tables refer to styles by id, so the ids that headings and grid tables use
    // have to be defined in this part.
    QStringList style_ids;
    const testing::XmlNode styles = part(package, "word/styles.xml");
    for (const auto* st : styles.kids("w:style")) style_ids << st->attr("w:styleId");
    for (const char* id : {"Normal", "Heading1", "Heading2", "Heading3", "TableGrid"})
        EXPECT_TRUE(style_ids.contains(id)) << id;
}

TEST(DocxWriterTest, TextKeepsMarkupCharactersBlanksBreaksAndTabs) {
    DocxDocument doc;
    // The text mixes markup characters, outer blanks, a tab and both line endings. The \r\n must
    // come back as one break, not two.
    DocxParagraph& p = doc.add_paragraph(QStringLiteral("  <b>Şİğ</b> & \"x\"  \nikinci\tsatır\r\nüç"));
    p.alignment = DocxAlignment::Right;
    doc.add_heading(QStringLiteral("Alt"), 2);
    const auto package = testing::zip_map(doc.to_bytes());
    // The body is copied out of the parsed part, because the temporary that kid points into is
    // gone after this statement.
    const testing::XmlNode body = *part(package, "word/document.xml").kid("w:body");
    const auto paragraphs = body.kids("w:p");
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(testing::word_text(*paragraphs[0]), "  <b>Şİğ</b> & \"x\"  \nikinci\tsatır\nüç");
    EXPECT_EQ(paragraphs[0]->first("w:jc")->attr("w:val"), "right");
    // Without this attribute Word drops the blanks at the ends of a run's text.
    EXPECT_EQ(paragraphs[0]->first("w:t")->attr("xml:space"), "preserve");
    EXPECT_EQ(paragraphs[1]->first("w:pStyle")->attr("w:val"), "Heading2");
    ASSERT_NE(body.kid("w:sectPr"), nullptr);
    // Page sizes are in twentieths of a point: 210 mm / 25.4 × 1440 rounds to 11906.
    EXPECT_EQ(body.kid("w:sectPr")->kid("w:pgSz")->attr("w:w"), "11906");  // A4
}

TEST(DocxWriterTest, TablesHaveAGridAndAParagraphInEveryCell) {
    DocxDocument doc;
    DocxTable& table = doc.add_table(2, 3, QStringLiteral("TableGrid"));
    // A table cell must hold at least one paragraph to be valid, so the writer has to supply one
    // for this emptied cell.
    table.cell(1, 2).paragraphs.clear();
    table.cell(0, 0).set_text(QStringLiteral("A"));
    table.cell(0, 0).first_paragraph().set_bold(true, 10);
    // add_row returns the new row's cells. The table was made with two rows, so this text lands in
    // row index 2.
    table.add_row()[1].set_text(QStringLiteral("yeni"));
    DocxTable& fixed = doc.add_table(1, 1, QString());
    fixed.autofit = false;

    const auto package = testing::zip_map(doc.to_bytes());
    const testing::XmlNode body = *part(package, "word/document.xml").kid("w:body");
    const auto tables = body.kids("w:tbl");
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->first("w:tblStyle")->attr("w:val"), "TableGrid");
    // A table left at its default autofit carries no layout element; only the second table, with
    // autofit off, is written as fixed.
    EXPECT_EQ(tables[0]->first("w:tblLayout"), nullptr);
    EXPECT_EQ(tables[0]->kid("w:tblGrid")->kids("w:gridCol").size(), 3u);
    const auto rows = tables[0]->kids("w:tr");
    ASSERT_EQ(rows.size(), 3u);
    for (const auto* r : rows) {
        ASSERT_EQ(r->kids("w:tc").size(), 3u);
        for (const auto* c : r->kids("w:tc")) EXPECT_GE(c->kids("w:p").size(), 1u);
    }
    const auto* bold_run = rows[0]->kids("w:tc")[0]->first("w:r");
    EXPECT_NE(bold_run->first("w:b"), nullptr);
    // w:sz counts half points, so 10 pt is written as 20.
    EXPECT_EQ(bold_run->first("w:sz")->attr("w:val"), "20");
    EXPECT_EQ(testing::word_text(*rows[2]->kids("w:tc")[1]), "yeni");
    EXPECT_EQ(tables[1]->first("w:tblStyle"), nullptr);
    EXPECT_EQ(tables[1]->first("w:tblLayout")->attr("w:type"), "fixed");
}

// Bad pictures and heading levels are refused as they are added, but a control character in text
// only when the document is written.
TEST(DocxWriterTest, RefusesWhatADocumentCannotCarry) {
    EXPECT_THROW(DocxPicture::from_png("not a picture", 40.0), DocxError);
    EXPECT_THROW(DocxPicture::from_png(QByteArray(), 40.0), DocxError);
    EXPECT_THROW(DocxPicture::from_png(png_of(10, 10), 0.0), DocxError);
    EXPECT_THROW(DocxPicture::from_png(png_of(10, 10), 10.0, -1.0), DocxError);

    DocxDocument headings;
    // Levels 4 and 0 lie just outside the range of Heading1 to Heading3.
    EXPECT_THROW(headings.add_heading(QStringLiteral("x"), 4), DocxError);
    EXPECT_THROW(headings.add_heading(QStringLiteral("x"), 0), DocxError);

    DocxDocument control;
    // U+0007 is not allowed in XML 1.0, not even as an escaped reference, so it cannot be stored.
    // add_paragraph still accepts it.
    control.add_paragraph(QStringLiteral("zil\x07"));
    // Caught by hand instead of with EXPECT_THROW so that the message can be checked too.
    try {
        control.to_bytes();
        ADD_FAILURE() << "a control character was written";
    } catch (const DocxError& e) {
        EXPECT_TRUE(e.message().contains("denetim karakteri")) << e.message().toStdString();
    }
}

TEST(DocxWriterTest, SavingIsAllOrNothing) {
    QTemporaryDir dir;
    DocxDocument doc;
    doc.add_paragraph(QStringLiteral("ilk"));
    const QString path = dir.filePath("belge.docx");
    doc.save(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(testing::word_text(*testing::parse_xml(testing::zip_map(saved.readAll()).value("word/document.xml"))
                                     .first("w:p")),
              "ilk");

    try {
        doc.save(dir.filePath("no/such/folder/belge.docx"));
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const DocxError& e) {
        EXPECT_TRUE(e.message().startsWith("Dosya yazılamadı: ")) << e.message().toStdString();
    }
    // The first save's file is the only entry: the failed save created neither the missing folders
    // nor a stray file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"belge.docx"}));
}

// Rows made while the file is written give the very document the same rows held in memory give:
// the same XML, relationships and pictures, and a row without a picture its cells alone.
TEST(DocxWriterTest, RowsMadeWhileSavingGiveTheDocumentHeldWhole) {
    const auto cells_of = [](std::size_t i, bool has_picture) {
        std::vector<DocxCell> cells(3);
        cells[0].set_text(QStringLiteral("Satır %1 <&>").arg(i));
        cells[1].set_text(QStringLiteral("a\nb"));
        if (!has_picture) cells[2].set_text(QStringLiteral("[barkod]"));
        return cells;
    };
    const auto picture_of = [](std::size_t i) -> std::optional<DocxPicture> {
        // Of the seven rows, 1 and 4 have no picture. The others differ in width, from 20 to 26
        // pixels, so a picture put in the wrong row would change the compared bytes.
        if (i % 3 == 1) return std::nullopt;
        return DocxPicture::from_png(png_of(20 + int(i), 10), 30.0);
    };
    // The reference return type is needed: without it the lambda would return a copy, and rows
    // added to that copy would not reach the document.
    const auto head = [](DocxDocument& doc) -> DocxTable& {
        doc.add_heading(QStringLiteral("Liste"), 1);
        doc.add_paragraph(QStringLiteral("Toplam: 7"));
        DocxTable& table = doc.add_table(1, 3);
        table.cell(0, 0).set_text(QStringLiteral("Başlık"));
        return table;
    };
    DocxDocument whole;
    DocxTable& table = head(whole);
    for (std::size_t i = 0; i < 7; ++i) {
        const std::optional<DocxPicture> picture = picture_of(i);
        std::vector<DocxCell>& row = table.add_row();
        // The assignment replaces all the cells of the row, so the picture run has to be added
        // after it.
        row = cells_of(i, bool(picture));
        if (picture) {
            DocxRun run;
            run.picture = picture;
            row[2].first_paragraph().runs.push_back(run);
        }
    }

    DocxDocument streamed;
    // The returned table is not needed here; the rows from the source continue the document's only
    // table below its header row.
    head(streamed);
    DocxRowSource rows;
    rows.count = 7;
    rows.picture_column = 2;
    std::vector<std::size_t> asked, packed;
    rows.picture = [&](std::size_t i) {
        asked.push_back(i);
        return picture_of(i);
    };
    rows.cells = cells_of;
    rows.packed = [&](std::size_t i) { packed.push_back(i); };
    QTemporaryDir dir;
    const QString path = dir.filePath("liste.docx");
    streamed.save(path, rows);
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(packed, (std::vector<std::size_t>{0, 2, 3, 5, 6}));  // the rows with a picture

    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QMap<QString, QByteArray> written = testing::zip_map(saved.readAll());
    // Parts are compared after unpacking, so differences in the zip container itself do not
    // matter.
    const QMap<QString, QByteArray> expected = testing::zip_map(whole.to_bytes());
    EXPECT_EQ(written.keys(), expected.keys());
    for (const QString& name : expected.keys()) EXPECT_EQ(written.value(name), expected.value(name)) << name.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"liste.docx"}));
}

// A row source that stops the save (a cancelled job) leaves no file, and an older one as it was.
TEST(DocxWriterTest, ARowSourceThatStopsTheSaveLeavesTheOlderFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("liste.docx");
    {
        // The inner block closes the file, which flushes "older" to disk before the first save.
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    // Each phase stops the save in a different callback: 0 in picture at row 2, 1 in cells at row
    // 3, 2 in packed at row 1. All use the same path, so the older file has to survive three
    // stopped saves.
    for (const int phase : {0, 1, 2}) {
        SCOPED_TRACE(phase);
        DocxDocument doc;
        doc.add_table(1, 2);
        DocxRowSource rows;
        rows.count = 4;
        rows.picture_column = 1;
        rows.picture = [&](std::size_t i) -> std::optional<DocxPicture> {
            if (phase == 0 && i == 2) throw std::runtime_error("stopped");
            return DocxPicture::from_png(png_of(10, 10), 20.0);
        };
        rows.cells = [&](std::size_t i, bool) {
            if (phase == 1 && i == 3) throw std::runtime_error("stopped");
            return std::vector<DocxCell>(2);
        };
        rows.packed = [&](std::size_t i) {
            if (phase == 2 && i == 1) throw std::runtime_error("stopped");
        };
        EXPECT_THROW(doc.save(path, rows), std::runtime_error);
        // Hidden entries are listed as well, so a leftover temporary file with a leading dot would
        // be noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"liste.docx"}));
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "older");
    }
}

}  // namespace
}  // namespace varnolek::exporting
