/*
 * Exports report data to workbooks through ReportService, inside a database session, and reads
 * them back to check text, number cells, styles, widths and sheet division. Most tests go through
 * the fixture's sheet(), which exports to bytes and parses them with read_xlsx; others write to a
 * temporary folder, some of them to have openpyxl judge the file as an independent reader. The
 * expected cells are tied to the records of the shared samples, so a changed sample changes the
 * expectations here. Where a test needs special data, it alters its own copy of a sample.
 */
#include "tests/reports/report_samples.h"
#include "tests/reports/xlsx_reader.h"
#include "varnolek/export/xlsx_writer.h"
#include "varnolek/services/refusal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnolek;
using namespace varnolek::services;
using varnolek::testing::read_with_openpyxl;
using varnolek::testing::read_xlsx;
using varnolek::testing::XlsxSheetContent;

namespace {

// The export reads no database, but the service lives in a unit of work like every other.
class ReportExcel : public varnolek::testing::DatabaseTest {
protected:
    // The result is a variant: the path when a file was written, the bytes when `path` is missing
    // or empty. `sheet_rows` counts the header and is lowered by the test of tables that span
    // several sheets.
    ExportResult excel(const QString& type, const ReportData& data, const std::optional<QString>& path = std::nullopt,
                       std::size_t sheet_rows = XLSX_SHEET_ROWS) {
        return database.session().get_session(
            [&](db::Session& s) { return ReportService(s).export_to_excel(type, data, path, sheet_rows); });
    }
    // Gives no path, so the variant must hold bytes; std::get throws and fails the test otherwise.
    XlsxSheetContent sheet(const QString& type, const ReportData& data) {
        const ExportResult r = excel(type, data);
        return read_xlsx(std::get<QByteArray>(r));
    }
    // Reads the cells of sheet row `r` (counted from 1) as text: r = 2 with 8 columns reads A2 to
    // H2. The column letter is counted up from A, so this works for 26 columns at most.
    static QStringList row(const XlsxSheetContent& c, int r, int columns) {
        QStringList out;
        for (int col = 0; col < columns; ++col) out.append(c.text(QString(QChar(u'A' + col)) + QString::number(r)));
        return out;
    }
};

TEST_F(ReportExcel, HoldingsSheetRepeatsThePersonOnEachItemRow) {
    auto data = varnolek::testing::sample_holdings();
    HoldingsRecord empty;  // holds nothing: no row
    empty.sicil_no = "S-0";
    empty.full_name = "Boş Kişi";
    // Put between the two holders, so that a row wrongly written for the empty one would push S-2
    // off row 4.
    data.insert(data.begin() + 1, empty);
    const auto c = sheet(report_types::PERSONNEL_EQUIPMENT, data);

    EXPECT_EQ(c.name, "Personel Zimmet");
    EXPECT_EQ(c.sheet_count, 1);
    EXPECT_EQ(row(c, 1, 8), QStringList({"Sicil No", "Ad Soyad", "Rütbe", "Birim", "Barkod", "Ekipman", "Kategori",
                                         "Çıkış Tarihi"}));
    // The missing unit is written as "-". Markup characters such as < and & must come back
    // unchanged, which shows they were escaped in the XML.
    EXPECT_EQ(row(c, 2, 8), QStringList({"S-1<2>", "Ayşe Çelik & Ortak", "Üstçvş.", "-", "TB-001", "Sarsılmaz SAR9",
                                         "Tabanca", "03.03.2025 09:05"}));
    EXPECT_EQ(row(c, 3, 8), QStringList({"S-1<2>", "Ayşe Çelik & Ortak", "Üstçvş.", "-", "TF-001", "TF-001", "Tüfek",
                                         "04.03.2025 17:45"}));
    // An empty rank is written as "-", like a missing one.
    EXPECT_EQ(row(c, 4, 8), QStringList({"S-2", "İsmail Öztürk", "-", "Ağ & <Bilgi>", "TB-002", "Canik", "Tabanca",
                                         "05.03.2025 08:00"}));
    // The header and three item rows: two items of S-1, one of S-2.
    EXPECT_EQ(c.last_row, 4);
    // Widths: the widest value plus 2; the date column is 16 + 2.
    EXPECT_EQ(c.column_widths.value(1), 20.0);  // "Ayşe Çelik & Ortak" is 18 characters, not bytes
    // Widths are keyed by column from 0, so 7 is column H, "Çıkış Tarihi".
    EXPECT_EQ(c.column_widths.value(7), 18.0);
}

TEST_F(ReportExcel, EquipmentStatusSheetWritesStoredStatusDashesAndNumbers) {
    const auto c = sheet(report_types::EQUIPMENT_STATUS, varnolek::testing::sample_status());
    EXPECT_EQ(c.name, "Ekipman Durumu");
    EXPECT_EQ(row(c, 1, 9), QStringList({"Barkod", "Kategori", "Marka/Model", "Seri No", "Durum", "Konum", "Zimmetli",
                                         "Sicil No", "Aksesuar"}));
    EXPECT_EQ(row(c, 2, 8), QStringList({"TB-001", "Tabanca", "Sarsılmaz SAR9 Çift Yönlü Tetik", "SN-1", "arizali",
                                         "Dolap <1> & 2", "Ütğm. Mehmetcan GündoğduuX", "S-7"}));
    EXPECT_EQ(row(c, 3, 8), QStringList({"TF-001", "Tüfek", "TF-001", "-", "aktif", "-", "Depoda", "-"}));
    for (const QString ref : {"I2", "I3"}) {
        ASSERT_TRUE(c.cell(ref));
        // A cell without a type attribute is a number in the spreadsheet format.
        EXPECT_EQ(c.cell(ref)->type, "") << "a number cell";
        EXPECT_TRUE(c.cell(ref)->has_value) << "0 is written as the number 0";
    }
    EXPECT_EQ(c.text("I2"), "3");
    EXPECT_EQ(c.text("I3"), "0");
    // "Aksesuar" has 8 characters, plus 2 makes 10; the one-digit counts below it are narrower.
    EXPECT_EQ(c.column_widths.value(8), 10.0) << "the header decides";
}

TEST_F(ReportExcel, ALargeSheetWrittenRowByRowKeepsItsStylesAndWidths) {
    // Past a few thousand rows the sheet is streamed; the file must read the same.
    std::vector<EquipmentStatusRecord> data;
    const auto sample = varnolek::testing::sample_status();
    // The two samples alternate. The last index, 6000, is even, so the last row repeats the first
    // sample, and with the header above it lands on sheet row 6002.
    for (int i = 0; i < 6001; ++i) data.push_back(sample[std::size_t(i % 2)]);
    // The widest location stands in the very last row, so the width 32 below (30 + 2) shows that
    // even this row was measured.
    data.back().location = QString(30, QChar(u'k'));
    const auto c = sheet(report_types::EQUIPMENT_STATUS, data);
    EXPECT_EQ(c.last_row, 6002);
    EXPECT_EQ(row(c, 6002, 8), QStringList({"TB-001", "Tabanca", "Sarsılmaz SAR9 Çift Yönlü Tetik", "SN-1", "arizali",
                                            QString(30, QChar(u'k')), "Ütğm. Mehmetcan GündoğduuX", "S-7"}));
    EXPECT_EQ(c.text("I6002"), "3");
    EXPECT_TRUE(c.style_of("A1").bold);
    // The last row is looked at because a style lost part of the way through would not show in the
    // first rows.
    EXPECT_EQ(c.style_of("A6002").border_left, "thin");
    // "Sarsılmaz SAR9 Çift Yönlü Tetik" has 31 characters, plus 2.
    EXPECT_EQ(c.column_widths.value(2), 33.0);
    EXPECT_EQ(c.column_widths.value(5), 32.0);
    EXPECT_EQ(c.column_widths.value(8), 10.0);
}

TEST_F(ReportExcel, TransactionSheetKeepsAFormulaLookingNoteAsText) {
    const auto c = sheet(report_types::TRANSACTIONS, varnolek::testing::sample_transactions());
    EXPECT_EQ(c.name, "İşlem Geçmişi");
    EXPECT_EQ(row(c, 1, 8), QStringList({"Tarih/Saat", "İşlem", "Barkod", "Ekipman", "Personel", "Sicil No", "Operatör", "Not"}));
    EXPECT_EQ(row(c, 2, 8), QStringList({"05.03.2025 14:07", "Çıkış", "TB-001", "Sarsılmaz SAR9",
                                         "Çvş. Abdurrahman Şahinoğlu", "S-1", "Operatör Gülşen KayaZ", "=1+2"}));
    // A cell holding =1+2 as a formula would be calculated when the workbook is opened; the note
    // has to remain what the user typed.
    EXPECT_FALSE(c.cell("H2")->has_formula);
    // A move without a person shows dashes for both the name and the number.
    EXPECT_EQ(row(c, 3, 8), QStringList({"04.03.2025 09:00", "Giriş", "TF-001", "TF-001", "-", "-", "Ali Veli", "-"}));
    EXPECT_EQ(c.column_widths.value(0), 18.0);
}

TEST_F(ReportExcel, HeaderCellsCarryTheHeaderStyleAndDataCellsTheBorderAlone) {
    const auto c = sheet(report_types::TRANSACTIONS, varnolek::testing::sample_transactions());
    for (int col = 0; col < 8; ++col) {
        const QString ref = QString(QChar(u'A' + col)) + "1";
        const auto& s = c.style_of(ref);
        EXPECT_TRUE(s.bold) << ref.toStdString();
        // Colours are written with the alpha value first, so the leading FF means opaque.
        EXPECT_EQ(s.font_color, "FFFFFFFF");
        EXPECT_EQ(s.fill_pattern, "solid");
        EXPECT_EQ(s.fill_fg, "FF4C69A5");
        EXPECT_EQ(s.fill_bg, "FF4C69A5");
        EXPECT_EQ(s.horizontal, "center");
        EXPECT_EQ(s.vertical, "center");
        EXPECT_EQ(s.border_bottom, "thin");
    }
    const auto& d = c.style_of("B2");
    EXPECT_FALSE(d.bold);
    // A cell without a fill may name no pattern or the pattern "none"; both mean the same.
    EXPECT_TRUE(d.fill_pattern.isEmpty() || d.fill_pattern == "none");
    EXPECT_TRUE(d.horizontal.isEmpty());
    for (const QString& side : {d.border_left, d.border_right, d.border_top, d.border_bottom}) EXPECT_EQ(side, "thin");
}

// `widths` lists the expected widths in column order, and its length is also the number of columns
// the sheet may have.
struct EmptyWidths {
    const char* type;
    std::vector<double> widths;
};

TEST_F(ReportExcel, AnEmptyTableIsItsHeaderRowWithHeaderWidths) {
    // With no data rows each width is the header's length plus 2: "Sicil No" gives 8 + 2 = 10,
    // "Çıkış Tarihi" 12 + 2 = 14, "Not" 3 + 2 = 5.
    const std::vector<EmptyWidths> cases = {
        {report_types::PERSONNEL_EQUIPMENT, {10, 10, 7, 7, 8, 9, 10, 14}},
        {report_types::EQUIPMENT_STATUS, {8, 10, 13, 9, 7, 7, 10, 10, 10}},
        {report_types::TRANSACTIONS, {12, 7, 8, 9, 10, 10, 10, 5}},
    };
    for (const auto& c : cases) {
        ReportData data;
        // The variant has to hold the record kind that belongs to the type, even when the list is
        // empty. The type is wrapped in a QString so that the text is compared; two plain char
        // pointers would compare addresses.
        if (QString(c.type) == report_types::PERSONNEL_EQUIPMENT) data = std::vector<HoldingsRecord>{};
        if (QString(c.type) == report_types::EQUIPMENT_STATUS) data = std::vector<EquipmentStatusRecord>{};
        if (QString(c.type) == report_types::TRANSACTIONS) data = std::vector<TransactionRecord>{};
        const auto content = sheet(c.type, data);
        EXPECT_EQ(content.last_row, 1) << c.type;
        std::vector<double> got;
        for (int col = 0; col < int(c.widths.size()); ++col) got.push_back(content.column_widths.value(col));
        EXPECT_EQ(got, c.widths) << c.type;
        // The key equal to the column count is the first column past the table; it must have no
        // width of its own.
        EXPECT_FALSE(content.column_widths.contains(int(c.widths.size()))) << c.type;
    }
}

TEST_F(ReportExcel, ColumnWidthStopsAtForty) {
    auto data = varnolek::testing::sample_transactions();
    // 38 characters plus 2 reach the limit of 40 exactly, while the note's 500 plus 2 are cut down
    // to it.
    data[0].equipment_name = QString(38, QChar(u'ş'));
    data[1].note = QString(500, QChar(u'x'));
    const auto c = sheet(report_types::TRANSACTIONS, data);
    EXPECT_EQ(c.column_widths.value(3), 40.0);
    EXPECT_EQ(c.column_widths.value(7), 40.0);
}

TEST_F(ReportExcel, SummarySheetHasItsFixedCells) {
    auto summary = varnolek::testing::sample_summary();
    const auto c = sheet(report_types::INVENTORY_SUMMARY, summary);
    EXPECT_EQ(c.name, "Envanter Özeti");
    // Entry i is sheet row i + 1, and the empty pairs are blank rows between the sections. A
    // status with the count 0 ("Hurda") keeps its row, and "yedek" comes after the four
    // capitalized statuses in its own spelling.
    const std::vector<std::pair<QString, QString>> expected = {
        {"ENVANTER ÖZETİ", ""}, {"Oluşturma Tarihi: 01.03.2025 08:30", ""}, {"", ""}, {"Genel İstatistikler", ""},
        {"Toplam Ekipman:", "7"}, {"Dışarıda Ekipman:", "3"}, {"Toplam Personel:", "12"}, {"Aktif Personel:", "10"},
        {"", ""}, {"Bugünkü İşlemler", ""}, {"Çıkış:", "6"}, {"Giriş:", "5"}, {"", ""}, {"Ekipman Durumları", ""},
        {"Aktif", "4"}, {"Arızalı", "1"}, {"Hurda", "0"}, {"Kayıp", "2"}, {"yedek", "3"}, {"", ""},
        {"Kategori Bazlı Dağılım", ""}, {"Tabanca", "5"}, {"Tüfek & <Ağır>", "2"}, {"Boş", "0"},
    };
    for (int i = 0; i < int(expected.size()); ++i) {
        const QString r = QString::number(i + 1);
        EXPECT_EQ(c.text("A" + r), expected[i].first) << i + 1;
        EXPECT_EQ(c.text("B" + r), expected[i].second) << i + 1;
        if (!expected[i].second.isEmpty()) {
            // The text comparison above would accept "7" stored as text; an empty type shows that
            // the count is a real number.
            EXPECT_EQ(c.cell("B" + r)->type, "") << "a number in B" << i + 1;
        }
    }
    EXPECT_EQ(c.last_row, int(expected.size()));
    EXPECT_TRUE(c.style_of("A1").bold);
    EXPECT_EQ(c.style_of("A1").font_size, "14");
    EXPECT_TRUE(c.style_of("A4").bold);
    // Row 21 is the heading of the last section, so this also ties the style to the position the
    // statuses above lead to.
    EXPECT_TRUE(c.style_of("A21").bold);
    EXPECT_FALSE(c.style_of("A5").bold);
    EXPECT_TRUE(c.style_of("A5").border_left.isEmpty());
    EXPECT_EQ(c.column_widths.value(0), 25.0);
    EXPECT_EQ(c.column_widths.value(1), 15.0);

    // Without categories the three rows 22 to 24 go, but the section's heading stays as the last
    // row.
    summary.category_counts.clear();
    const auto bare = sheet(report_types::INVENTORY_SUMMARY, summary);
    EXPECT_EQ(bare.last_row, 21);
    EXPECT_EQ(bare.text("A21"), "Kategori Bazlı Dağılım");
}

TEST_F(ReportExcel, AnUnknownTypeGivesOneEmptySheetNamedSheet) {
    // "Transactions" with a capital T is unknown as well: types are matched by exact spelling. The
    // data handed over is not examined for such a type, so nothing is raised.
    for (const QString type : {"Transactions", "", "rapor"}) {
        const auto c = sheet(type, varnolek::testing::sample_transactions());
        EXPECT_EQ(c.name, "Sheet") << type.toStdString();
        EXPECT_EQ(c.sheet_count, 1);
        EXPECT_TRUE(c.cells.isEmpty()) << type.toStdString();
    }
}

TEST_F(ReportExcel, DataOfAnotherKindIsRefused) {
    // The type asks for moves while the variant holds equipment records. Unlike an unknown type,
    // this mismatch raises an error and no empty sheet is given.
    EXPECT_THROW(excel(report_types::TRANSACTIONS, varnolek::testing::sample_status()), std::invalid_argument);
}

TEST_F(ReportExcel, PathGivesTheFileAndNoPathTheBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rapor.xlsx");
    const ExportResult written = excel(report_types::EQUIPMENT_STATUS, varnolek::testing::sample_status(), path);
    // Asserted before std::get, which would throw on the other alternative and hide the reason.
    ASSERT_TRUE(std::holds_alternative<QString>(written));
    EXPECT_EQ(std::get<QString>(written), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(read_xlsx(f.readAll()).text("A2"), "TB-001");

    // An empty path counts as no path. "PK" is how a ZIP package, and so a workbook, begins.
    const ExportResult bytes = excel(report_types::EQUIPMENT_STATUS, varnolek::testing::sample_status(), QString(""));
    ASSERT_TRUE(std::holds_alternative<QByteArray>(bytes));
    EXPECT_TRUE(std::get<QByteArray>(bytes).startsWith("PK"));
    // One file in the folder shows that the first export left no temporary file beside it and that
    // the second wrote none there.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"rapor.xlsx"});
}

// One control character still ends the export, but the refusal names the record and the column
// that hold it, so that the user can mend that record; the old file stays whole.
TEST_F(ReportExcel, AControlCharacterEndsTheExportNamingItsRecordAndFieldAndLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rapor.xlsx");
    {
        // The inner block closes the file, so its four bytes are on disk before the first export
        // touches the path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("eski");
    }
    // The character 0x07 is the "kod 7" of the expected message.
    const QString bell = QString("satır") + QChar(0x07);
    auto moves = varnolek::testing::sample_transactions();
    moves[1].note = bell;
    auto items = varnolek::testing::sample_status();
    items[0].serial_no = bell;
    auto holders = varnolek::testing::sample_holdings();
    // The damaged field belongs to an item, so the message names that item by its barcode, not the
    // person who holds it.
    holders[1].equipment[0].category = bell;
    auto unnamed = varnolek::testing::sample_holdings();
    // Index 1 is the second record, and records are counted from 1 in the message: "Personel #2".
    unnamed[1].sicil_no = bell;  // the record's own name is damaged: its number names it
    struct Case {
        QString type;
        ReportData data;
        QString record, field;
    };
    // Each case pairs data holding one damaged field with the record and column the message must
    // name. The move is named by its transaction number, the items by barcode.
    const Case cases[] = {
        {report_types::TRANSACTIONS, moves, "İşlem #" + QString::number(moves[1].transaction_id), "Not"},
        {report_types::EQUIPMENT_STATUS, items, "Ekipman TB-001", "Seri No"},
        {report_types::PERSONNEL_EQUIPMENT, holders, "Ekipman TB-002", "Kategori"},
        {report_types::PERSONNEL_EQUIPMENT, unnamed, "Personel #2", "Sicil No"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.toStdString());
        try {
            excel(c.type, c.data, path);
            ADD_FAILURE() << "exported";
        } catch (const Refusal& e) {
            EXPECT_EQ(e.message(), c.record + ", " + c.field +
                                       " alanında dosyaya yazılamayan bir denetim karakteri var (kod 7). Kaydı "
                                       "düzeltip tekrar deneyin.");
        }
        // Read again after each case, since each failing export aims at the same path and might
        // have emptied or replaced the file.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "eski");
    }
}

// Every kind opens in an independent reader, with text as text and counts as numbers; a sheet of
// many rows (written a row at a time) too.
TEST_F(ReportExcel, EveryKindOpensInOpenpyxl) {
    std::vector<TransactionRecord> many;
    for (int i = 0; i < 6000; ++i) {
        auto t = varnolek::testing::sample_transactions()[i % 2];
        // The number is padded to five digits, TB-00000 to TB-05999, so each row can be told from
        // the others.
        t.barcode = QString("TB-%1").arg(i, 5, 10, QChar(u'0'));
        many.push_back(t);
    }
    struct Case {
        const char* type;
        ReportData data;
        QString title;
        int rows;
    };
    // `rows` includes the header: 6000 moves give 6001. The summary has no header row and counts
    // its 24 fixed lines, blank ones among them.
    const std::vector<Case> cases = {
        {report_types::PERSONNEL_EQUIPMENT, varnolek::testing::sample_holdings(), "Personel Zimmet", 4},
        {report_types::EQUIPMENT_STATUS, varnolek::testing::sample_status(), "Ekipman Durumu", 3},
        {report_types::TRANSACTIONS, varnolek::testing::sample_transactions(), "İşlem Geçmişi", 3},
        {report_types::INVENTORY_SUMMARY, varnolek::testing::sample_summary(), "Envanter Özeti", 24},
        {report_types::TRANSACTIONS, many, "İşlem Geçmişi", 6001},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // Named by type, so the last case overwrites the file of the earlier moves; each file is
        // read before the next export.
        const QString path = dir.filePath(QString(c.type) + ".xlsx");
        excel(c.type, c.data, path);
        const QJsonObject book = read_with_openpyxl(path);
        EXPECT_EQ(book["titles"].toArray(), QJsonArray{c.title}) << c.type;
        const QJsonArray rows = book["rows"].toArray();
        // Stops the test on a short sheet, because the lines below index into the rows.
        ASSERT_EQ(rows.size(), c.rows) << c.type;
        if (QString(c.type) == report_types::TRANSACTIONS) {
            // Cell H2, given as a pair of the Python type's name and the value.
            const QJsonArray note = rows[1].toArray()[7].toArray();
            EXPECT_EQ(note[0].toString(), "str");
            EXPECT_EQ(note[1].toString(), "=1+2");
            if (c.rows > 100) {
                // Row 6001 holds the move with index 5999, which is rows - 2: one less for the
                // header, one less for counting from 0.
                EXPECT_EQ(rows[rows.size() - 1].toArray()[2].toArray()[1].toString(),
                          QString("TB-%1").arg(c.rows - 2, 5, 10, QChar(u'0')));
            }
        }
        if (QString(c.type) == report_types::EQUIPMENT_STATUS) {
            // Cell I3 holds the count 0; it must come back as an int, not as an empty cell.
            EXPECT_EQ(rows[2].toArray()[8].toArray()[0].toString(), "int");
        }
    }
}

// `n` records made from the samples in turn, with the barcodes TB-000, TB-001, …
template <class Record>
std::vector<Record> numbered(const std::vector<Record>& samples, int n) {
    std::vector<Record> rows;
    for (int i = 0; i < n; ++i) {
        // `samples` must not be empty, or the remainder would divide by zero.
        Record r = samples[std::size_t(i) % samples.size()];
        r.barcode = QString("TB-%1").arg(i, 3, 10, QChar(u'0'));
        rows.push_back(r);
    }
    return rows;
}

// Counts the data rows from the records themselves, without the export. Holdings count their
// items, so a person without any adds nothing; a summary is not counted and gives 0.
std::size_t row_count_of(const ReportData& data) {
    if (const auto* h = std::get_if<std::vector<HoldingsRecord>>(&data)) {
        std::size_t n = 0;
        for (const auto& p : *h) n += p.equipment.size();
        return n;
    }
    if (const auto* e = std::get_if<std::vector<EquipmentStatusRecord>>(&data)) return e->size();
    if (const auto* t = std::get_if<TransactionRows>(&data)) return t->size();
    return 0;
}

// A table longer than a sheet holds goes on over further sheets of the same title, each beginning
// with the header: every row written once, in order, and each sheet's widths fitting its own rows.
// The limit (a sheet holds 1,048,576 rows) is lowered here to a few rows.
TEST_F(ReportExcel, ATableLongerThanASheetGoesOnOverFurtherSheets) {
    auto moves = [](int n) {
        auto rows = numbered(varnolek::testing::sample_transactions(), n);
        // The last barcode grows from 6 to 26 characters. This needs at least one row, as back()
        // of an empty vector is undefined.
        rows.back().barcode += QString(20, QChar(u'x'));  // only the last sheet is that wide
        return rows;
    };
    auto items = [](int n) { return numbered(varnolek::testing::sample_status(), n); };
    struct Case {
        const char* name;
        const char* type;
        ReportData data;
        std::size_t sheet_rows;  // the header included
        QStringList titles;
    };
    const QString history = QStringLiteral("İşlem Geçmişi");
    const QString status = QStringLiteral("Ekipman Durumu");
    // With the header counted in, a limit of 4 leaves 3 data rows a sheet: ten moves split 3 + 3 +
    // 3 + 1 over four sheets, six split 3 + 3 over two, and three items fill one sheet exactly. A
    // limit of 2 leaves a single row each. The holdings have two persons but three item rows, so a
    // limit of 3 splits them 2 + 1, between items and not by person.
    const std::vector<Case> cases = {
        {"ten moves, three a sheet", report_types::TRANSACTIONS, moves(10), 4,
         {history, history + " (2)", history + " (3)", history + " (4)"}},
        {"a sheet filled exactly, no empty one after it", report_types::TRANSACTIONS, moves(6), 4, {history, history + " (2)"}},
        {"one row a sheet", report_types::EQUIPMENT_STATUS, items(3), 2, {status, status + " (2)", status + " (3)"}},
        {"within one sheet", report_types::EQUIPMENT_STATUS, items(3), 4, {status}},
        {"the holdings' item rows", report_types::PERSONNEL_EQUIPMENT, varnolek::testing::sample_holdings(), 3,
         {"Personel Zimmet", "Personel Zimmet (2)"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".xlsx");
        excel(c.type, c.data, path, c.sheet_rows);
        const QJsonObject book = read_with_openpyxl(path);
        QStringList titles;
        for (const auto& t : book["titles"].toArray()) titles << t.toString();
        EXPECT_EQ(titles, c.titles) << c.name;

        // Written once through: what one unlimited sheet holds.
        const QJsonArray whole = read_with_openpyxl([&] {
            // The same data exported once more with the default limit, which keeps it on one
            // sheet; its rows are the reference for the divided workbook.
            const QString one = dir.filePath(QString::fromUtf8(c.name) + " whole.xlsx");
            excel(c.type, c.data, one);
            return one;
        }())["sheets"].toArray()[0].toObject()["rows"].toArray();
        const QJsonArray header = whole[0].toArray();
        QJsonArray rows;
        const QJsonArray sheets = book["sheets"].toArray();
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            const QJsonArray sheet = sheets[i].toObject()["rows"].toArray();
            ASSERT_FALSE(sheet.isEmpty()) << c.name;
            EXPECT_EQ(sheet[0].toArray(), header) << c.name << ", sheet " << i + 1;
            EXPECT_LE(std::size_t(sheet.size()), c.sheet_rows) << c.name;
            // Every sheet but the last must be full, which rules out a division that leaves gaps.
            if (i + 1 < sheets.size()) {
                EXPECT_EQ(std::size_t(sheet.size()), c.sheet_rows) << c.name << ": only the last is short";
            }
            // Starts at 1 to leave out each sheet's repeated header, so the rows of all sheets
            // join into one run.
            for (qsizetype r = 1; r < sheet.size(); ++r) rows.append(sheet[r]);
        }
        QJsonArray expected;
        for (qsizetype r = 1; r < whole.size(); ++r) expected.append(whole[r]);
        // Compares the order as well as the content: a row lost, doubled or moved at a sheet
        // boundary fails here.
        EXPECT_EQ(rows, expected) << c.name;
        // Counted from the records, because a row missing from both exports would pass the
        // comparison above.
        EXPECT_EQ(rows.size(), qsizetype(row_count_of(c.data))) << c.name;
    }
    // The widest barcode lies on the last of four sheets: its column is wider there alone.
    const QJsonArray sheets = read_with_openpyxl(dir.filePath("ten moves, three a sheet.xlsx"))["sheets"].toArray();
    // Opens the file of the first case again by its name, so the two strings must stay equal.
    ASSERT_EQ(sheets.size(), 4);
    // "TB-000" and the header "Barkod" both have 6 characters, plus 2 makes 8. On the fourth sheet
    // the barcode of 26 characters gives 28.
    EXPECT_EQ(sheets[0].toObject()["widths"].toObject()["C"].toDouble(), 8.0);
    EXPECT_EQ(sheets[3].toObject()["widths"].toObject()["C"].toDouble(), 28.0);
}

}  // namespace
