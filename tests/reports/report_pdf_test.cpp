#include "tests/reports/report_samples.h"
#include "tests/support/fixed_clock.h"
#include "varnolek/export/pdf_document.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnolek;
using namespace varnolek::services;
using varnolek::testing::run_tool;

namespace {

struct PdfFacts {
    int pages = 0;
    QString page_size;  // as pdfinfo prints it, "595.276 x 841.89"
};

class ReportPdf : public varnolek::testing::DatabaseTest {
protected:
    ExportResult pdf(const QString& type, const ReportData& data, const std::optional<QString>& path = std::nullopt,
                     const QString& title = QStringLiteral("Rapor")) {
        return database.session().get_session(
            [&](db::Session& s) { return ReportService(s).export_to_pdf(type, data, path, title); });
    }
    // Writes the document's bytes to a file for the command-line readers.
    QString file_of(const QString& type, const ReportData& data, const QString& title = QStringLiteral("Rapor")) {
        const QString path = dir.filePath(QString("r%1.pdf").arg(++count));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(std::get<QByteArray>(pdf(type, data, std::nullopt, title)));
        return path;
    }
    static QString text(const QString& path, int page = 0) {
        QStringList args{"-layout"};
        if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
        return run_tool("pdftotext", args << path << "-");
    }
    // The text with every run of white space made one blank, so that table rows read as lines of words.
    static QString flat(const QString& path, int page = 0) {
        return text(path, page).simplified();
    }
    static PdfFacts info(const QString& path) {
        const QString out = run_tool("pdfinfo", {path});
        PdfFacts facts;
        facts.pages = QRegularExpression("Pages:\\s+(\\d+)").match(out).captured(1).toInt();
        facts.page_size = QRegularExpression("Page size:\\s+([0-9.]+ x [0-9.]+)").match(out).captured(1);
        return facts;
    }

    const varnolek::testing::FixedClock clock{utils::LocalDateTime(2025, 3, 5, 14, 7, 59)};
    QTemporaryDir dir;
    int count = 0;
};

const QString UPRIGHT = "595.276 x 841.89";
const QString LANDSCAPE = "841.89 x 595.276";

TEST_F(ReportPdf, PageOrientationFollowsTheReportType) {
    struct Case {
        QString type;
        ReportData data;
        QString size;
    };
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
    HoldingsRecord bare;  // neither rank nor unit, and nothing held: heading and a header-only table
    bare.sicil_no = "S-9";
    bare.full_name = "Bora Tan";
    data.push_back(bare);
    const QString t = flat(file_of(report_types::PERSONNEL_EQUIPMENT, data, "Personel Zimmet Raporu"));
    EXPECT_TRUE(t.startsWith("Personel Zimmet Raporu Oluşturma Tarihi: 05.03.2025 14:07 "
                             "Ayşe Çelik & Ortak (S-1<2>) Rütbe: Üstçvş. Barkod Ekipman Kategori Çıkış Tarihi "
                             "TB-001 Sarsılmaz SAR9 Tabanca 03.03.2025 TF-001 TF-001 Tüfek 04.03.2025 "
                             "İsmail Öztürk (S-2) Birim: Ağ & <Bilgi> Barkod"))
        << t.toStdString();
    EXPECT_TRUE(t.endsWith("Bora Tan (S-9) Barkod Ekipman Kategori Çıkış Tarihi")) << t.toStdString();
    EXPECT_FALSE(t.contains(" | ")) << "one part alone has no separator";
    EXPECT_FALSE(t.contains("SN-1")) << "serial numbers are not shown";

    data[0].birim = "Muhafız";
    EXPECT_TRUE(flat(file_of(report_types::PERSONNEL_EQUIPMENT, data)).contains("Rütbe: Üstçvş. | Birim: Muhafız"));
}

TEST_F(ReportPdf, EquipmentStatusTableShortensNameAndHolderAndKeepsStoredStatus) {
    const QString t = flat(file_of(report_types::EQUIPMENT_STATUS, varnolek::testing::sample_status()));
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
    EXPECT_TRUE(t.endsWith("Genel İstatistikler Toplam Ekipman 7 Dışarıda Ekipman 3 Toplam Personel 12 Aktif Personel 10 "
                           "Ekipman Durumları Aktif 4 Arızalı 1 Hurda 0 Kayıp 2 yedek 3 "
                           "Kategori Dağılımı Tabanca 5 Tüfek & <Ağır> 2 Boş 0"))
        << t.toStdString();
    EXPECT_FALSE(t.contains("01.03.2025")) << "the creation line gives the export's time";

    summary.category_counts.clear();
    EXPECT_TRUE(flat(file_of(report_types::INVENTORY_SUMMARY, summary)).endsWith("yedek 3 Kategori Dağılımı"));
}

TEST_F(ReportPdf, EmptyReportsAndUnknownTypes) {
    struct Case {
        QString type;
        ReportData data;
        QString text;
    };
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
        t.barcode = QString("TB-%1").arg(i, 3, 10, QChar(u'0'));
        rows.push_back(t);
    }
    const QString path = file_of(report_types::TRANSACTIONS, rows);
    const int pages = info(path).pages;
    ASSERT_GE(pages, 4);
    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString page = flat(path, p);
        EXPECT_EQ(page.contains("Tarih İşlem Barkod"), p == 1) << "page " << p;
        EXPECT_FALSE(page.isEmpty()) << "page " << p;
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
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    const QString path = dir.filePath("rapor.pdf");
    const auto written = pdf(report_types::TRANSACTIONS, varnolek::testing::sample_transactions(), path);
    EXPECT_EQ(std::get<QString>(written), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), std::get<QByteArray>(bytes));
}

TEST_F(ReportPdf, AFailedLayoutLeavesTheOldFileAlone) {
    const QString path = dir.filePath("rapor.pdf");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("eski");
    }
    EXPECT_THROW(pdf(report_types::TRANSACTIONS, varnolek::testing::sample_status(), path), std::invalid_argument);
    EXPECT_THROW(pdf(report_types::TRANSACTIONS, varnolek::testing::sample_transactions(), dir.filePath("yok/r.pdf")),
                 exporting::PdfError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "eski");
}

TEST_F(ReportPdf, LettersOutsideTheTurkishCodePagePrintAsQuestionMarks) {
    auto data = varnolek::testing::sample_transactions();
    data[1].personnel_name = QString::fromUtf8("Əli Ðoğan Ωmega");
    const QString t = flat(file_of(report_types::TRANSACTIONS, data, "İşlem Geçmişi — Şubat"));
    EXPECT_TRUE(t.contains("?li ?oğan ?mega")) << t.toStdString();
    EXPECT_TRUE(t.startsWith("İşlem Geçmişi — Şubat")) << t.toStdString();
}

TEST_F(ReportPdf, ALongTitleWrapsAtBlanksInsideThePage) {
    QStringList words;
    for (int i = 0; i < 24; ++i) words << QString("Kelime%1").arg(i);
    const QString title = words.join(' ');
    const QString path = file_of(report_types::INVENTORY_SUMMARY, varnolek::testing::sample_summary(), title);
    const QStringList lines = text(path).split('\n', Qt::SkipEmptyParts);
    QStringList title_lines;
    for (const QString& line : lines) {
        if (line.contains("Kelime")) title_lines << line.simplified();
    }
    ASSERT_GE(title_lines.size(), 2) << "a title wider than the page takes more lines";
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
        run_tool("pdftoppm", {"-r", "72", "-png", "-singlefile", "-aa", "no", "-aaVector", "no", file_of(type, data), png});
        return QImage(png + ".png").convertToFormat(QImage::Format_RGB32);
    };
    // Equipment status, landscape: the table of 18 cm starts 165.8 pt from the left, 152 pt from the top.
    auto status = varnolek::testing::sample_status();
    status.push_back(status[0]);
    const QImage landscape = render(report_types::EQUIPMENT_STATUS, status);
    ASSERT_GE(landscape.width(), 842);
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
