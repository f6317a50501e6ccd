/*
 * Exports sample reports to PDF through ReportService and checks what comes out, mostly by reading
 * the bytes back with command-line tools. The fixture's pdf() runs one export in a database
 * session, file_of() puts the returned bytes into a numbered file, and text(), flat() and info()
 * turn that file into strings and page facts to compare. Later tests go down to the geometry:
 * words_of() reads word boxes, and colours_down() scans rendered pages for fills. The fixture's
 * fixed clock lets tests expect the creation line word for word. The tests need pdftotext,
 * pdfinfo, pdffonts and pdftoppm to be runnable through run_tool().
 */
#include "tests/reports/report_samples.h"
#include "tests/support/fixed_clock.h"
#include "varnolek/export/pdf_document.h"
#include "varnolek/services/refusal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

using namespace varnolek;
using namespace varnolek::services;
using varnolek::testing::run_tool;

namespace {

// What info() could read from pdfinfo; a field whose line was not found stays 0 or empty, so a
// broken document fails the comparison instead of passing unnoticed.
struct PdfFacts {
    int pages = 0;
    QString page_size;  // as pdfinfo prints it, "595.276 x 841.89"
};

// Holds the clock, the scratch folder and the file counter that the helpers share. Tests that care
// about the result's kind or about the target file call pdf() directly; the others go through
// file_of().
class ReportPdf : public varnolek::testing::DatabaseTest {
protected:
    // Without a path the result holds the document's bytes, with one it holds the path written.
    // The row limit is a parameter so that a test can reach it with a handful of rows.
    ExportResult pdf(const QString& type, const ReportData& data, const std::optional<QString>& path = std::nullopt,
                     const QString& title = QStringLiteral("Rapor"), std::size_t row_limit = PDF_ROW_LIMIT) {
        return database.session().get_session(
            [&](db::Session& s) { return ReportService(s).export_to_pdf(type, data, path, title, row_limit); });
    }
    // Writes the document's bytes to a file for the command-line readers.
    QString file_of(const QString& type, const ReportData& data, const QString& title = QStringLiteral("Rapor")) {
        // The counter moves on before each file, so one test can export several reports without
        // overwriting the earlier ones.
        const QString path = dir.filePath(QString("r%1.pdf").arg(++count));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // std::get throws if the export returned a path instead of bytes, which ends the test
        // here. The file is flushed and closed when f goes out of scope, before a caller hands the
        // path to a tool.
        f.write(std::get<QByteArray>(pdf(type, data, std::nullopt, title)));
        return path;
    }
    // Pages count from 1, which leaves 0 free to mean the whole document. The closing "-" sends
    // the text to standard output, where run_tool() picks it up.
    static QString text(const QString& path, int page = 0) {
        QStringList args{"-layout"};
        if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
        return run_tool("pdftotext", args << path << "-");
    }
    // The text with every run of white space made one blank, so that table rows read as lines of words.
    static QString flat(const QString& path, int page = 0) {
        // simplified() also swallows form feeds and trims both ends, so page breaks leave no trace
        // and startsWith() and endsWith() see the first and last printed words.
        return text(path, page).simplified();
    }
    static PdfFacts info(const QString& path) {
        const QString out = run_tool("pdfinfo", {path});
        PdfFacts facts;
        // Without a match captured(1) is empty and toInt() gives 0, a page count that none of the
        // tests accepts.
        facts.pages = QRegularExpression("Pages:\\s+(\\d+)").match(out).captured(1).toInt();
        facts.page_size = QRegularExpression("Page size:\\s+([0-9.]+ x [0-9.]+)").match(out).captured(1);
        return facts;
    }

    // The 59 seconds matter: the reports must print 14:07, so rounding to the nearest minute would
    // show up as 14:08.
    const varnolek::testing::FixedClock clock{utils::LocalDateTime(2025, 3, 5, 14, 7, 59)};
    QTemporaryDir dir;
    // Shared by file_of() and the render step of the fill test, so their numbers have gaps but
    // their names never clash.
    int count = 0;
};

// Compared as text with pdfinfo's output, so the digits must match exactly; an A4 page on its side
// has the same two numbers swapped.
const QString UPRIGHT = "595.276 x 841.89";
const QString LANDSCAPE = "841.89 x 595.276";

TEST_F(ReportPdf, PageOrientationFollowsTheReportType) {
    struct Case {
        QString type;
        ReportData data;
        QString size;
    };
    // The last case has the same data as the transactions case but a capital T in its type. Types
    // are matched exactly, so it gets the upright page of an unknown type rather than the
    // landscape one.
    const std::vector<Case> cases = {
        {report_types::PERSONNEL_EQUIPMENT, varnolek::testing::sample_holdings(), UPRIGHT},
        {report_types::EQUIPMENT_STATUS, varnolek::testing::sample_status(), LANDSCAPE},
        {report_types::TRANSACTIONS, varnolek::testing::sample_transactions(), LANDSCAPE},
        {report_types::INVENTORY_SUMMARY, varnolek::testing::sample_summary(), UPRIGHT},
        {"Transactions", varnolek::testing::sample_transactions(), UPRIGHT},
    };
    for (const auto& c : cases) {
        const QString path = file_of(c.type, c.data);
        const PdfFacts facts = info(path);
        EXPECT_EQ(facts.page_size, c.size) << c.type.toStdString();
        EXPECT_EQ(facts.pages, 1) << c.type.toStdString();
        EXPECT_TRUE(flat(path).startsWith("Rapor Oluşturma Tarihi: 05.03.2025 14:07")) << c.type.toStdString();
    }
}

TEST_F(ReportPdf, HoldingsShowEachPersonWithRankOrUnitAndTheirItems) {
    auto data = varnolek::testing::sample_holdings();
    // Added last, so that its heading and bare table header are the end of the document and
    // endsWith() can prove that nothing follows them.
    HoldingsRecord bare;  // neither rank nor unit, and nothing held: heading and a header-only table
    bare.sicil_no = "S-9";
    bare.full_name = "Bora Tan";
    data.push_back(bare);
    const QString t = flat(file_of(report_types::PERSONNEL_EQUIPMENT, data, "Personel Zimmet Raporu"));
    // The ampersand and angle brackets in names and units must come out as typed; text taken for
    // markup would lose or change them. A person's rank or unit line stands between the heading
    // and the table.
    EXPECT_TRUE(t.startsWith("Personel Zimmet Raporu Oluşturma Tarihi: 05.03.2025 14:07 "
                             "Ayşe Çelik & Ortak (S-1<2>) Rütbe: Üstçvş. Barkod Ekipman Kategori Çıkış Tarihi "
                             "TB-001 Sarsılmaz SAR9 Tabanca 03.03.2025 TF-001 TF-001 Tüfek 04.03.2025 "
                             "İsmail Öztürk (S-2) Birim: Ağ & <Bilgi> Barkod"))
        << t.toStdString();
    EXPECT_TRUE(t.endsWith("Bora Tan (S-9) Barkod Ekipman Kategori Çıkış Tarihi")) << t.toStdString();
    EXPECT_FALSE(t.contains(" | ")) << "one part alone has no separator";
    EXPECT_FALSE(t.contains("SN-1")) << "serial numbers are not shown";

    // The first person already has a rank, so adding a unit gives the one case where both parts,
    // and the separator between them, are printed.
    data[0].birim = "Muhafız";
    EXPECT_TRUE(flat(file_of(report_types::PERSONNEL_EQUIPMENT, data)).contains("Rütbe: Üstçvş. | Birim: Muhafız"));
}

TEST_F(ReportPdf, EquipmentStatusTableShortensNameAndHolderAndKeepsStoredStatus) {
    const QString t = flat(file_of(report_types::EQUIPMENT_STATUS, varnolek::testing::sample_status()));
    // The expected texts show where the cuts fall: "Sarsılmaz SAR9 Çift Yönlü Teti" is 30
    // characters and "Ütğm. Mehmetcan Gündoğduu" is 25, its rank included. The status stays
    // "arizali" as stored, while the summary prints the label "Arızalı".
    EXPECT_TRUE(t.contains("Barkod Kategori Ekipman Durum Zimmetli "
                           "TB-001 Tabanca Sarsılmaz SAR9 Çift Yönlü Teti arizali Ütğm. Mehmetcan Gündoğduu "
                           "TF-001 Tüfek TF-001 aktif Depoda"))
        << t.toStdString();
    EXPECT_FALSE(t.contains("Tetik"));
    EXPECT_FALSE(t.contains("GündoğduuX"));
    EXPECT_FALSE(t.contains("Dolap")) << "location is not shown";
}

TEST_F(ReportPdf, TransactionTableShortensPersonAndOperator) {
    const QString t = flat(file_of(report_types::TRANSACTIONS, varnolek::testing::sample_transactions()));
    // "Çvş. Abdurrahman Şahinoğl" is cut at 25 characters with the rank counted in, and "Operatör
    // Gülşen Kaya" at 20. The second row has a dash where the person would stand.
    EXPECT_TRUE(t.contains("Tarih İşlem Barkod Personel Operatör "
                           "05.03.2025 14:07 Çıkış TB-001 Çvş. Abdurrahman Şahinoğl Operatör Gülşen Kaya "
                           "04.03.2025 09:00 Giriş TF-001 - Ali Veli"))
        << t.toStdString();
    EXPECT_FALSE(t.contains("KayaZ"));
    EXPECT_FALSE(t.contains("=1+2")) << "notes are not shown";
}

TEST_F(ReportPdf, SummaryShowsFiguresStatusLabelsAndCategories) {
    auto summary = varnolek::testing::sample_summary();
    const QString t = flat(file_of(report_types::INVENTORY_SUMMARY, summary));
    // Labelled statuses are printed even at zero, as "Hurda 0" shows, and "yedek" appears after
    // them under its own key. Because endsWith() covers the whole run of tables, an extra or
    // reordered row would fail.
    EXPECT_TRUE(t.endsWith("Genel İstatistikler Toplam Ekipman 7 Dışarıda Ekipman 3 Toplam Personel 12 Aktif Personel 10 "
                           "Ekipman Durumları Aktif 4 Arızalı 1 Hurda 0 Kayıp 2 yedek 3 "
                           "Kategori Dağılımı Tabanca 5 Tüfek & <Ağır> 2 Boş 0"))
        << t.toStdString();
    EXPECT_FALSE(t.contains("01.03.2025")) << "the creation line gives the export's time";

    // With no categories the heading still prints, but no table follows it.
    summary.category_counts.clear();
    EXPECT_TRUE(flat(file_of(report_types::INVENTORY_SUMMARY, summary)).endsWith("yedek 3 Kategori Dağılımı"));
}

TEST_F(ReportPdf, EmptyReportsAndUnknownTypes) {
    struct Case {
        QString type;
        ReportData data;
        QString text;
    };
    // The texts are compared whole, so nothing else may be printed. Holdings have a table per
    // person and so show none here, while the other two lists keep their single table's header. An
    // unknown type prints just the title and creation line and leaves its data unused, without an
    // error.
    const std::vector<Case> cases = {
        {report_types::PERSONNEL_EQUIPMENT, std::vector<HoldingsRecord>{}, "Rapor Oluşturma Tarihi: 05.03.2025 14:07"},
        {report_types::EQUIPMENT_STATUS, std::vector<EquipmentStatusRecord>{},
         "Rapor Oluşturma Tarihi: 05.03.2025 14:07 Barkod Kategori Ekipman Durum Zimmetli"},
        {report_types::TRANSACTIONS, std::vector<TransactionRecord>{},
         "Rapor Oluşturma Tarihi: 05.03.2025 14:07 Tarih İşlem Barkod Personel Operatör"},
        {"bilinmeyen", varnolek::testing::sample_status(), "Rapor Oluşturma Tarihi: 05.03.2025 14:07"},
    };
    for (const auto& c : cases) {
        const QString path = file_of(c.type, c.data);
        EXPECT_EQ(flat(path), c.text) << c.type.toStdString();
        EXPECT_EQ(info(path).pages, 1);
    }
}

TEST_F(ReportPdf, ALongTableContinuesOnFollowingPagesWithoutItsHeader) {
    std::vector<TransactionRecord> rows;
    for (int i = 0; i < 100; ++i) {
        auto t = varnolek::testing::sample_transactions()[0];
        // Pads the number to three digits, giving TB-000 to TB-099, so that no barcode is the
        // beginning of another and each can be counted by itself.
        t.barcode = QString("TB-%1").arg(i, 3, 10, QChar(u'0'));
        rows.push_back(t);
    }
    const QString path = file_of(report_types::TRANSACTIONS, rows);
    const int pages = info(path).pages;
    // Stops the test if the rows fit on few pages, since the loop below would then say little
    // about continuation pages.
    ASSERT_GE(pages, 4);
    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString page = flat(path, p);
        EXPECT_EQ(page.contains("Tarih İşlem Barkod"), p == 1) << "page " << p;
        EXPECT_FALSE(page.isEmpty()) << "page " << p;
        // flat() trims each page, so the blank keeps the last word of one page apart from the
        // first word of the next.
        all += page + u' ';
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(all.count(QString("TB-%1 ").arg(i, 3, 10, QChar(u'0'))), 1) << "row " << i << " printed once";
    }
}

TEST_F(ReportPdf, HeadingsAtThePageFootLeaveTheTableToTheNextPage) {
    // Enough people to fill pages: every table starts with its first body row under the header.
    std::vector<HoldingsRecord> people;
    for (int i = 0; i < 40; ++i) {
        auto p = varnolek::testing::sample_holdings()[1];
        // Different numbers keep the people distinct although the rest of each record is the same.
        p.sicil_no = QString("K-%1").arg(i);
        people.push_back(p);
    }
    const QString path = file_of(report_types::PERSONNEL_EQUIPMENT, people);
    const int pages = info(path).pages;
    ASSERT_GE(pages, 3);
    for (int p = 1; p <= pages; ++p) {
        const QString page = flat(path, p);
        EXPECT_FALSE(page.endsWith("Çıkış Tarihi")) << "a header row alone ends page " << p;
    }
}

TEST_F(ReportPdf, BytesWithoutAPathAndTheSameBytesInTheFileWithOne) {
    const auto bytes = pdf(report_types::TRANSACTIONS, varnolek::testing::sample_transactions(), QString(""));
    ASSERT_TRUE(std::holds_alternative<QByteArray>(bytes));
    EXPECT_TRUE(std::get<QByteArray>(bytes).startsWith("%PDF-"));
    // pdf() is called directly here because file_of() would itself put a file into the folder.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    const QString path = dir.filePath("rapor.pdf");
    const auto written = pdf(report_types::TRANSACTIONS, varnolek::testing::sample_transactions(), path);
    EXPECT_EQ(std::get<QString>(written), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Two separate exports must agree byte for byte, so the output may depend only on the data and
    // the fixed clock; a random identifier or the real time in the file would break this.
    EXPECT_EQ(f.readAll(), std::get<QByteArray>(bytes));
}

TEST_F(ReportPdf, AFailedLayoutLeavesTheOldFileAlone) {
    const QString path = dir.filePath("rapor.pdf");
    {
        // The inner block closes the file, so its content is on disk before the export is tried on
        // the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("eski");
    }
    // The type is known but the data is of another report's kind, which throws; an unknown type
    // with the same data would give an almost empty document instead.
    EXPECT_THROW(pdf(report_types::TRANSACTIONS, varnolek::testing::sample_status(), path), std::invalid_argument);
    // The folder "yok" was never made, so here the layout succeeds and it is the writing that
    // fails, with a different exception.
    EXPECT_THROW(pdf(report_types::TRANSACTIONS, varnolek::testing::sample_transactions(), dir.filePath("yok/r.pdf")),
                 exporting::PdfError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "eski");
}

// A document of more table rows than the program lays out within its memory is refused before any
// work, saying how many it takes; the limit (PDF_ROW_LIMIT) is lowered here to a few rows.
TEST_F(ReportPdf, AReportOverTheRowLimitIsRefusedBeforeAnyWork) {
    const QString path = dir.filePath("rapor.pdf");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("eski");
    }
    // Builds the exact message expected, the limit first and then the report's own row count;
    // refusal(1, 2) speaks of at most 1 row and a report of 2.
    const auto refusal = [](std::size_t limit, std::size_t rows) {
        return QStringLiteral("PDF en çok %1 satır alabilir; bu rapor %2 satır. Daha kısa bir tarih aralığı seçin veya "
                              "Excel'e aktarın.").arg(limit).arg(rows);
    };
    struct Case {
        const char* type;
        ReportData data;
        std::size_t limit;
        std::optional<QString> refused;
    };
    // The limit itself is still allowed: two transactions pass at 2 and are refused at 1. The
    // summary passes even at 0, so its table rows do not count towards the limit.
    const std::vector<Case> cases = {
        {report_types::TRANSACTIONS, varnolek::testing::sample_transactions(), 1, refusal(1, 2)},
        {report_types::TRANSACTIONS, varnolek::testing::sample_transactions(), 2, std::nullopt},
        {report_types::EQUIPMENT_STATUS, varnolek::testing::sample_status(), 1, refusal(1, 2)},
        // The holdings' rows are the items held, not the people.
        {report_types::PERSONNEL_EQUIPMENT, varnolek::testing::sample_holdings(), 2, refusal(2, 3)},
        {report_types::PERSONNEL_EQUIPMENT, varnolek::testing::sample_holdings(), 3, std::nullopt},
        {report_types::INVENTORY_SUMMARY, varnolek::testing::sample_summary(), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportService::pdf_row_refusal(c.type, c.data, c.limit), c.refused) << c.type << " " << c.limit;
        if (!c.refused) {
            // Exported without a path, so that the accepted cases leave the folder and the old
            // file as they were for the checks below.
            EXPECT_TRUE(std::get<QByteArray>(pdf(c.type, c.data, std::nullopt, "Rapor", c.limit)).startsWith("%PDF-"));
            continue;
        }
        try {
            pdf(c.type, c.data, path, "Rapor", c.limit);
            // Reached only if the export returned normally. An exception other than Refusal is not
            // caught here and fails the test by itself.
            ADD_FAILURE() << c.type << ": written";
        } catch (const Refusal& e) {
            EXPECT_EQ(e.message(), *c.refused);
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "eski") << "the old file stays";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"rapor.pdf"}) << "nothing else was written";
    EXPECT_GE(PDF_ROW_LIMIT, 400000u) << "two years of a unit's transactions";
}

// Makers' and people's names are not all Turkish: every letter prints as written, in a font with
// Helvetica's widths embedded into the file.
TEST_F(ReportPdf, LettersOfEveryAlphabetPrintAsWritten) {
    auto data = varnolek::testing::sample_transactions();
    // Mixes letters from outside the Turkish alphabet, a Greek capital and the euro sign; a
    // single-byte Turkish encoding could not hold them all.
    data[1].personnel_name = QString::fromUtf8("Əli Łódź Ωmega");
    data[1].barcode = QString::fromUtf8("Česká-€");
    const QString path = file_of(report_types::TRANSACTIONS, data, "İşlem Geçmişi — Şubat");
    const QString t = flat(path);
    EXPECT_TRUE(t.contains("Əli Łódź Ωmega")) << t.toStdString();
    EXPECT_TRUE(t.contains("Česká-€")) << t.toStdString();
    EXPECT_TRUE(t.startsWith("İşlem Geçmişi — Şubat")) << t.toStdString();
    const QString fonts = run_tool("pdffonts", {path});
    EXPECT_TRUE(fonts.contains("CID TrueType")) << fonts.toStdString();
    // pdffonts pads its yes and no answers to a common width, so this finds a "no" in the
    // embedded, subset or Unicode map column alike.
    EXPECT_FALSE(fonts.contains(" no  ")) << "every font embedded: " << fonts.toStdString();
    EXPECT_LT(QFileInfo(path).size(), 200 * 1024) << "only the glyphs used are embedded";
}

namespace {

// A word and its box in points, measured from the page's top left corner, so y grows downwards.
struct Word {
    double x_min, y_min, x_max, y_max;
    QString text;
};

// The words of page `page` with their boxes, as pdftotext -bbox reads them back.
std::vector<Word> words_of(const QString& path, int page = 1) {
    const QString html = run_tool("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), path, "-"});
    static const QRegularExpression word_re(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (auto it = word_re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), text});
    }
    return words;
}

}  // namespace

// Long texts wrap inside their cells (the row grows) and a word wider than its cell is broken:
// no word crosses a column's rule or the page's edge.
TEST_F(ReportPdf, LongCellTextsWrapInsideTheirCellsAndNeverLeaveThePage) {
    auto data = varnolek::testing::sample_holdings();
    const QString long_name = QString("Namlu").repeated(51);  // 255 characters without a blank
    data[0].equipment[0].category = "Uzun Namlulu Silahlar";
    data[0].equipment[1].name = long_name;
    data[1].full_name = QString("Çok").repeated(60);  // a heading word wider than the page
    const QString path = file_of(report_types::PERSONNEL_EQUIPMENT, data);

    // The holdings table: 3 + 6 + 3 + 3 cm, centred between the margins of an upright A4 page.
    const double cm = 72 / 2.54;
    // The margin is 72 pt plus 6 pt of padding, which leaves 439.28 pt between the margins. The
    // table is 425.20 pt wide, so half of the remaining 14.08 pt is added and x0 comes to about
    // 85.04; the rules then lie near 85, 170, 340, 425 and 510.
    const double x0 = 72 + 6 + (595.2756 - 2 * 78 - 15 * cm) / 2;
    const std::vector<double> rules{x0, x0 + 3 * cm, x0 + 9 * cm, x0 + 12 * cm, x0 + 15 * cm};
    // Table lines hold only cell texts, which start 6 pt right of a rule; a paragraph line starts at
    // the left margin (78 pt) or is centred (the title and the creation line).
    std::vector<Word> cells;
    QString name_column, category_column, heading;
    for (int page = 1; page <= info(path).pages; ++page) {
        std::map<int, std::vector<Word>> lines;
        // Words whose tops round to the same point form one line, and the map hands the lines over
        // from top to bottom, which the texts gathered below rely on for their order.
        for (const Word& w : words_of(path, page)) lines[qRound(w.y_min)].push_back(w);
        for (const auto& [y, line] : lines) {
            bool paragraph = false;
            // Decided for the whole line before any word is checked, since a later word of a
            // paragraph may stand anywhere across the columns.
            for (const Word& w : line) paragraph = paragraph || w.x_min < x0 || w.text == "Oluşturma" || w.text == "Rapor";
            for (const Word& w : line) {
                SCOPED_TRACE(w.text.toStdString());
                EXPECT_GE(w.x_min, 0);
                EXPECT_LE(w.x_max, 595.28) << "inside the page";
                // Gathers the pieces of the long heading by their letters. This comes before the
                // paragraph lines are skipped, because the heading is one of them.
                if (QString(w.text).remove(QRegularExpression("[Çok]")).isEmpty()) heading += w.text;
                if (paragraph) continue;
                // Half a point of slack on each side, so a word that merely touches a rule counts
                // as crossing it.
                for (double rule : rules) EXPECT_FALSE(w.x_min < rule + 0.5 && w.x_max > rule - 0.5) << "crosses x=" << rule;
                EXPECT_GT(w.x_min, x0) << "inside the table";
                EXPECT_LT(w.x_max, rules.back());
                // Only pieces made of the letters of "Namlu" are joined, which keeps the column's
                // header and the other names out. A lost character or an added hyphen would make
                // the joined text differ.
                if (w.x_min > rules[1] && w.x_max < rules[2] && QString(w.text).remove(QRegularExpression("[Namlu]")).isEmpty())
                    name_column += w.text;
                if (w.x_min > rules[2] && w.x_max < rules[3] && w.text != "Kategori") category_column += w.text + ' ';
            }
        }
    }
    EXPECT_EQ(name_column.toStdString(), long_name.toStdString()) << "every character of the long name, in order, inside its column";
    EXPECT_TRUE(category_column.contains("Uzun Namlulu Silahlar")) << category_column.toStdString();
    EXPECT_EQ(heading.toStdString(), QString("Çok").repeated(60).toStdString()) << "the heading broken over lines inside the page";
}

TEST_F(ReportPdf, ALongTitleWrapsAtBlanksInsideThePage) {
    QStringList words;
    // Numbered words make a lost, repeated or swapped word visible when the lines are joined
    // again.
    for (int i = 0; i < 24; ++i) words << QString("Kelime%1").arg(i);
    const QString title = words.join(' ');
    const QString path = file_of(report_types::INVENTORY_SUMMARY, varnolek::testing::sample_summary(), title);
    const QStringList lines = text(path).split('\n', Qt::SkipEmptyParts);
    QStringList title_lines;
    for (const QString& line : lines) {
        if (line.contains("Kelime")) title_lines << line.simplified();
    }
    ASSERT_GE(title_lines.size(), 2) << "a title wider than the page takes more lines";
    // Joining with one blank restores the title only if the lines were broken at blanks; a word
    // split in two would gain a blank or lose its second half.
    EXPECT_EQ(title_lines.join(' '), title) << "every word, in order, none cut";
}

}  // namespace

namespace {

// The colours met going down one pixel column of a page rendered at 72 dpi (one pixel a point),
// each run of at least four equal pixels counted once; the one-pixel rules drop out.
QList<QRgb> colours_down(const QImage& page, int x, int from, int to) {
    QList<QRgb> out;
    for (int y = from; y < to;) {
        const QRgb c = page.pixel(x, y);
        int end = y;
        while (end < to && page.pixel(x, end) == c) ++end;
        // A colour equal to the last one kept is not added again, so two white rows with a thin
        // rule between them count as one white. For example, 10 white pixels, 1 grey and 20 blue
        // give white, blue.
        if (end - y >= 4 && (out.isEmpty() || out.back() != c)) out.append(c);
        y = end;
    }
    return out;
}

}  // namespace

TEST_F(ReportPdf, TablesCarryTheirFillsAndTheCreationLineIsGrey) {
    const QRgb white = qRgb(255, 255, 255), blue = qRgb(76, 105, 165), light = qRgb(242, 242, 242);
    auto render = [&](const QString& type, const ReportData& data) {
        const QString png = dir.filePath(QString("page%1").arg(++count));
        // Smoothing is off for text and drawings, so pixels have the exact colours drawn. With
        // -singlefile the tool adds just ".png" to the name, without a page number.
        run_tool("pdftoppm", {"-r", "72", "-png", "-singlefile", "-aa", "no", "-aaVector", "no", file_of(type, data), png});
        return QImage(png + ".png").convertToFormat(QImage::Format_RGB32);
    };
    // Equipment status, landscape: the table of 18 cm starts 165.8 pt from the left, 152 pt from the top.
    auto status = varnolek::testing::sample_status();
    // A third body row shows the fill going back to white after the light one.
    status.push_back(status[0]);
    const QImage landscape = render(report_types::EQUIPMENT_STATUS, status);
    ASSERT_GE(landscape.width(), 842);
    // From the top: paper, header, first, second and third row. The last white also takes in the
    // paper below the table.
    EXPECT_EQ(colours_down(landscape, 240, 140, 240), (QList<QRgb>{white, blue, white, light, white}));

    // Summary, upright: the general figures fill their label column; the status table has no fill.
    const QImage upright = render(report_types::INVENTORY_SUMMARY, varnolek::testing::sample_summary());
    ASSERT_GE(upright.width(), 595);
    // The 8 + 4 cm tables start 127.6 pt from the left; both points lie right of the cell texts.
    const int label_column = 300, figure_column = 400;
    const QList<QRgb> labels = colours_down(upright, label_column, 100, 400);
    const QList<QRgb> figures = colours_down(upright, figure_column, 100, 400);
    ASSERT_GE(labels.size(), 2);
    EXPECT_EQ(labels[1], light) << "the label column of the general figures";
    // The filled rows lie one under another and differ only by thin rules, so colours_down()
    // reports them as a single run.
    EXPECT_EQ(labels.count(light), 1) << "only the first table is filled";
    EXPECT_FALSE(figures.contains(light));

    // The creation line is grid grey, the title black (text rendered without smoothing).
    QRgb title_ink = white, subtitle_ink = white;
    for (int y = 80; y < 140; ++y)
        for (int x = 80; x < 515; ++x) {
            const QRgb c = upright.pixel(x, y);
            if (c == white) continue;
            (y < 110 ? title_ink : subtitle_ink) = c;
        }
    EXPECT_EQ(title_ink, qRgb(0, 0, 0));
    EXPECT_EQ(subtitle_ink, qRgb(128, 128, 128));
}

// A long table is drawn a page at a time, and its pages alike share their fills and rules: every
// page still carries its own rows, ruled above and below and between the columns, in turn filled.
TEST_F(ReportPdf, EveryPageOfALongTableIsRuledAndFilledInTurn) {
    std::vector<EquipmentStatusRecord> rows;
    for (int i = 0; i < 120; ++i) {
        auto r = varnolek::testing::sample_status()[1];
        r.barcode = QString("TF-%1").arg(i, 3, 10, QChar(u'0'));
        rows.push_back(r);
    }
    const QString path = file_of(report_types::EQUIPMENT_STATUS, rows);
    const int pages = info(path).pages;
    ASSERT_GE(pages, 5) << "pages enough for some to share what others drew";
    const QRgb white = qRgb(255, 255, 255), light = qRgb(242, 242, 242), grey = qRgb(128, 128, 128);
    // Runs on across the pages, because the fill does not start afresh on a new page: if one page
    // ends on a white row, the next begins with a light one.
    int body_rows = 0;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString png = dir.filePath(QString("page%1").arg(p));
        run_tool("pdftoppm", {"-r", "72", "-png", "-singlefile", "-aa", "no", "-aaVector", "no", "-f", QString::number(p),
                              "-l", QString::number(p), path, png});
        const QImage page = QImage(png + ".png").convertToFormat(QImage::Format_RGB32);
        ASSERT_GE(page.height(), 595);
        // Down the barcode column, right of its texts: a rule above every row and below the last.
        const int x = 240;
        std::vector<int> rules;
        for (int y = 0; y < page.height(); ++y)
            if (page.pixel(x, y) == grey) rules.push_back(y);
        ASSERT_GE(rules.size(), 2u);
        // Between the rules the body rows take turns, white and light grey, from the first body row on.
        const int rows_here = int(rules.size()) - 1;
        // Also proves that each grey pixel found is a rule of its own; a rule two pixels thick
        // would give a distance of 1.
        for (std::size_t i = 1; i < rules.size(); ++i) EXPECT_GT(rules[i] - rules[i - 1], 10) << "one rule a row";
        QList<QRgb> expected;
        if (p == 1) expected.append(qRgb(76, 105, 165));
        // On the first page the header already fills one of the spaces between rules, so the body
        // starts from the second; on later pages it starts from the first. Body row 0 is white,
        // row 1 light, and so on.
        for (int i = int(expected.size()); i < rows_here; ++i) expected.append(body_rows++ % 2 == 1 ? light : white);
        EXPECT_EQ(colours_down(page, x, rules.front() + 1, rules.back()), expected);
        // Across a row, above its texts: the six lines of the five columns.
        const int y = rules[rules.size() - 2] + 2;
        int column_lines = 0;
        for (int across = 1; across < page.width(); ++across)
            if (page.pixel(across, y) == grey && page.pixel(across - 1, y) != grey) ++column_lines;
        EXPECT_EQ(column_lines, 6);
    }
    EXPECT_EQ(body_rows, 120) << "every row on some page, ruled";
}
