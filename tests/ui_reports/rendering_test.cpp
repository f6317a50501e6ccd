// The page as drawn under the program's style sheet: each tab empty and with a report on it.
//
// The pictures go to VARNOLEK_SCREENSHOT_DIR when it is set, for a person to look at.
#include "tests/ui_reports/report_page_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

namespace varnolek::testing {
namespace {

using utils::LocalDateTime;

const char* const GENERATE[] = {"_personnel_generate_btn", "_equip_generate_btn", "_trans_generate_btn",
                                "_summary_generate_btn"};

// The share of the picture's pixels that have this colour.
double share_of(const QImage& image, QRgb colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 hits = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF)) ++hits;
    }
    return static_cast<double>(hits) / (rgb.width() * rgb.height());
}

class Rendering : public ReportPageTest {
protected:
    void SetUp() override {
        QFile qss(QStringLiteral(VARNOLEK_SOURCE_DIR "/varnolek/ui/resources/style.qss"));
        if (qss.open(QIODevice::ReadOnly)) {
            previous_sheet = qApp->styleSheet();
            qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
        }
    }
    void TearDown() override { qApp->setStyleSheet(previous_sheet); }

    void seed() {
        const std::int64_t rifles = category(QStringLiteral("Tüfek"));
        const std::int64_t pistols = category(QStringLiteral("Tabanca"));
        const auto ali = person("123", "Ali", "Demir", QStringLiteral("Astsubay"), QStringLiteral("1. Bölük"));
        const auto odd = person("124", "<b>Ayşe&", "Kaya");
        const auto a = database.add_item("TUF-001", rifles, "aktif", QStringLiteral("MKE"), QStringLiteral("G3"));
        const auto b = database.add_item("TAB-001", pistols, "aktif", QStringLiteral("Canik"), QStringLiteral("TP9"));
        database.add_item("TAB-002", pistols, "arizali");
        database.add_item("TUF-002", rifles, "kayip");
        database.add_transaction(a.id, ali.id, CIKIS, LocalDateTime(2026, 3, 5, 9, 0), admin.id);
        database.add_transaction(b.id, odd.id, CIKIS, LocalDateTime(2026, 3, 3, 9, 0), admin.id);
        database.add_transaction(b.id, odd.id, GIRIS, LocalDateTime(2026, 3, 4, 9, 0), admin.id);
        database.add_transaction(b.id, odd.id, CIKIS, LocalDateTime(2026, 3, 5, 10, 0), admin.id);
    }

    // Shows each tab and grabs the page; saves the pictures when asked to.
    std::vector<QImage> grab_tabs(Page& page, const QString& label) {
        page.resize(1280, 820);
        page.show();
        auto* tabs = member<QTabWidget>(page, "_tabs");
        std::vector<QImage> shots;
        const QString dir = qEnvironmentVariable("VARNOLEK_SCREENSHOT_DIR");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            shots.push_back(page.grab().toImage());
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                shots.back().save(QDir(dir).filePath(QString("reports_tab%1_%2.png").arg(i + 1).arg(label)));
            }
        }
        return shots;
    }

    QString previous_sheet;
};

TEST_F(Rendering, ReportsDrawTheirHeaderRowsAndEmptyResultsDoNot) {
    const QRgb header_blue = qRgb(0x4c, 0x69, 0xa5);
    {
        const auto page = make_page();
        for (const char* b : GENERATE) generate(*page, b);
        const auto empty = grab_tabs(*page, "empty");
        // The generate buttons share the header colour, so compare with the same tab once it has a report.
        std::vector<double> before;
        for (const QImage& shot : empty) before.push_back(share_of(shot, header_blue));

        seed();
        const auto filled = make_page();
        for (const char* b : GENERATE) generate(*filled, b);
        const auto shots = grab_tabs(*filled, "data");
        // The summary's tables have no header row: only the three list tabs gain the colour.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(shots[i].size(), QSize(1280, 820));
            if (i < 3)
                EXPECT_GT(share_of(shots[i], header_blue), before[i] + 0.002) << "tab " << i + 1;
            else
                EXPECT_NEAR(share_of(shots[i], header_blue), before[i], 0.0005);
        }
    }
}

}  // namespace
}  // namespace varnolek::testing
