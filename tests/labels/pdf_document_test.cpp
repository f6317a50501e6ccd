#include "varnolek/export/pdf_document.h"

#include "tests/labels/poppler.h"
#include "tests/support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using varnolek::exporting::PdfDocument;
using varnolek::exporting::PdfError;
using varnolek::exporting::PdfFont;
using varnolek::exporting::to_cp1254;
using varnolek::testing::PdfFile;

TEST(Cp1254, TurkishLettersHaveTheirCodesAndForeignOnesBecomeQuestionMarks) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("Abc 123"), "Abc 123"},
        {QStringLiteral("ŞİĞÜÖÇ şığüöç"), "\xDE\xDD\xD0\xDC\xD6\xC7 \xFE\xFD\xF0\xFC\xF6\xE7"},
        {QStringLiteral("€ – — “x”"), "\x80 \x96 \x97 \x93x\x94"},
        // Latin-1 letters whose places CP1254 gives to Turkish letters, a Greek letter, an emoji.
        {QStringLiteral("Ðýþ α 😀"), "??? ? ?"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_cp1254(c.text), c.bytes) << c.text.toStdString();
}

TEST(PdfDocument, PagesKeepTheirExactSizesAndTurkishTextReadsBack) {
    PdfDocument doc;
    auto first = doc.add_page(595.2, 841.68);
    first.set_font(PdfFont::Helvetica, 12);
    first.text(50, 780, QStringLiteral("Şİğüöç ıĞ"));
    first.set_font(PdfFont::HelveticaBold, 14);
    first.text(50, 750, QStringLiteral("Kalın başlık"));
    first.set_font(PdfFont::HelveticaBoldOblique, 10);
    // Helvetica-BoldOblique's widths, as the embedded font with the same metrics rounds them.
    EXPECT_NEAR(first.text_width(QStringLiteral("ŞW")), 10 * (0.667 + 0.944), 0.05);
    first.text(50, 720, QStringLiteral("Eğik satır"));
    first.set_stroke_color(200, 0, 0);
    first.set_line_width(0.5);
    first.line(50, 700, 300, 700);
    first.stroke_rect(40, 690, 300, 110);
    auto second = doc.add_page(841.89, 595.28);
    second.set_fill_color(52, 152, 219);
    second.fill_rect(10, 10, 100, 50);
    EXPECT_DOUBLE_EQ(second.height(), double(float(595.28)));
    EXPECT_EQ(doc.page_count(), 2);

    const PdfFile pdf(doc.to_bytes());
    const auto sizes = pdf.page_sizes();
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NEAR(sizes[0].width(), 595.2, 0.005);
    EXPECT_NEAR(sizes[0].height(), 841.68, 0.005);
    EXPECT_NEAR(sizes[1].width(), 841.89, 0.005);
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Şİğüöç ıĞ"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kalın başlık")));
    EXPECT_TRUE(text.contains(QStringLiteral("Eğik satır")));
}

// Layouts measure without a page (whose font they would otherwise set over and over), and line
// breaks and page breaks depend on those widths to the last bit.
TEST(PdfDocument, MeasuresTextsExactlyAsAPageSetToTheSameFont) {
    const QString texts[] = {
        QString(), QStringLiteral("Çıkış"), QStringLiteral("19.05.2024 04:36"), QStringLiteral("a  b "),
        QStringLiteral("Sarsılmaz SAR9 Çift Yönlü Tetik"), QStringLiteral("Əli Łódź Ωmega €"),
        QStringLiteral("emoji 😀 and 𝔸"), QString(QChar(0xD800)) + QStringLiteral("yalnız"),
        QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW iiiiiiiiiiiiiiiiiiiiiiiiiii"),
    };
    PdfDocument doc;
    auto page = doc.add_page(595.2, 841.68);
    for (const PdfFont face : {PdfFont::Helvetica, PdfFont::HelveticaBold, PdfFont::HelveticaBoldOblique}) {
        for (const double size : {8.0, 9.0, 10.0, 12.5, 16.0}) {
            page.set_font(face, size);
            for (const QString& text : texts) {
                // Twice: the second from what the first has learnt.
                EXPECT_EQ(doc.text_width(face, size, text), page.text_width(text)) << text.toStdString();
                EXPECT_EQ(doc.text_width(face, size, text), page.text_width(text)) << text.toStdString();
            }
        }
    }
}

TEST(PdfDocument, ImagesAreStoredLosslesslyAtTheirOwnPixelSize) {
    QImage picture(301, 7, QImage::Format_RGB32);  // an odd width: scan lines are padded
    picture.fill(Qt::white);
    for (int x = 0; x < picture.width(); x += 2) picture.setPixel(x, 3, qRgb(x % 256, 0, 255));
    QImage translucent(20, 20, QImage::Format_ARGB32);
    translucent.fill(Qt::transparent);

    PdfDocument doc;
    auto page = doc.add_page(200, 100);
    page.draw_image(picture, 0, 0, 200, 50);
    page.draw_image(translucent, 0, 60, 20, 20);
    EXPECT_THROW(page.draw_image(QImage(), 0, 0, 1, 1), PdfError);

    const auto images = PdfFile(doc.to_bytes()).images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width, 301);
    EXPECT_EQ(images[0].height, 7);
    EXPECT_EQ(images[0].color, QStringLiteral("rgb"));
    EXPECT_EQ(images[0].bits, 8);
    EXPECT_EQ(images[0].encoding, QStringLiteral("image"));  // Flate; "jpeg" would be lossy

    // The pixels come back exactly.
    QTemporaryDir dir;
    PdfFile file(doc.to_bytes());
    varnolek::testing::run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), file.path(), dir.filePath("img")});
    const QImage back(dir.filePath("img-000.png"));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
}

TEST(PdfDocument, SaveWritesTheWholeFileOrLeavesTheOldOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rapor.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    PdfDocument doc;
    doc.add_page(100, 100);
    doc.save(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF-"));

    // The failure says in Turkish what could not be written and why.
    const QString missing = dir.filePath(QStringLiteral("yok/rapor.pdf"));
    try {
        doc.save(missing);
        ADD_FAILURE() << "no error";
    } catch (const PdfError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_EQ(text, QStringLiteral("Dosya yazılamadı: ") + QDir::toNativeSeparators(missing) +
                            QStringLiteral("\nKlasör bulunamadı."));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("yok/rapor.pdf"))));
}

TEST(PdfDocument, ALibharuFailureBecomesAnExceptionAndTheDocumentStaysUsable) {
    const varnolek::testing::LogCapture log;
    PdfDocument doc;
    try {
        doc.add_page(1, 1);  // below the smallest page libharu accepts
        FAIL() << "no error";
    } catch (const PdfError& e) {
        EXPECT_NE(e.status(), 0u);
        EXPECT_EQ(e.step(), "page size");
        // The user reads Turkish; the step and libharu's codes are in the log.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("PDF dosyası oluşturulamadı"))) << e.what();
        EXPECT_EQ(std::string(e.what()).find("libharu"), std::string::npos) << e.what();
        EXPECT_TRUE(log.contains(QStringLiteral("PDF page size failed (libharu error 0x"))) << log.messages().join('\n').toStdString();
    }
    auto page = doc.add_page(100, 100);
    page.set_font(PdfFont::Helvetica, 10);
    page.text(10, 10, QStringLiteral("sonra"));
    EXPECT_TRUE(PdfFile(doc.to_bytes()).text().contains(QStringLiteral("sonra")));
}

// A font file that is found but cannot be loaded (on Windows, one in a folder whose name lies
// outside the ANSI code page; here a damaged one) gives way to the same face in the next folder,
// and only when no folder has a loadable one does the text fall back to Helvetica.
struct FontFolderCase {
    const char* name;
    bool good_folder_follows;
};

void PrintTo(const FontFolderCase& c, std::ostream* os) { *os << c.name; }

class PdfFontFolders : public ::testing::TestWithParam<FontFolderCase> {};

TEST_P(PdfFontFolders, AFontFileThatCannotBeLoadedIsLoggedAndTheNextFolderTried) {
    const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (!QFileInfo::exists(liberation)) GTEST_SKIP() << "fonts-liberation2 is missing (scripts/install-deps installs it)";
    QTemporaryDir program_folder;
    QTemporaryDir fonts_folder;
    // Under each name the face is looked for by, on Windows and elsewhere.
    const QStringList names{QStringLiteral("arial.ttf"), QStringLiteral("LiberationSans-Regular.ttf")};
    for (const QString& name : names) {
        QFile damaged(program_folder.filePath(name));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, '\x7f'));
        ASSERT_TRUE(QFile::copy(liberation, fonts_folder.filePath(name)));
    }
    QStringList folders{program_folder.path()};
    if (GetParam().good_folder_follows) folders << fonts_folder.path();

    varnolek::testing::LogCapture logs(QStringLiteral("WARNING"));
    PdfDocument doc(folders);
    auto page = doc.add_page(300, 100);
    page.set_font(PdfFont::Helvetica, 12);
    page.text(10, 50, QStringLiteral("Şahin Əliyev"));  // "Ə" is not in code page 1254
    const PdfFile pdf(doc.to_bytes());

    bool damaged_named = false;
    for (const QString& name : names)
        for (const QString& line : logs.messages())
            damaged_named = damaged_named || (line.startsWith(QStringLiteral("PDF font file could not be loaded")) &&
                                              line.endsWith(QStringLiteral(", trying the next one: ") +
                                                            program_folder.filePath(name)));
    EXPECT_TRUE(damaged_named) << logs.messages().join(QLatin1Char('\n')).toStdString();
    const QString fonts = varnolek::testing::run_tool(QStringLiteral("pdffonts"), {pdf.path()});
    if (GetParam().good_folder_follows) {
        EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans"))) << fonts.toStdString();
        EXPECT_TRUE(pdf.text().contains(QStringLiteral("Şahin Əliyev"))) << pdf.text().toStdString();
    } else {
        EXPECT_TRUE(fonts.contains(QStringLiteral("Helvetica"))) << fonts.toStdString();
        EXPECT_TRUE(pdf.text().contains(QStringLiteral("Şahin ?liyev"))) << pdf.text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, PdfFontFolders,
                         ::testing::Values(FontFolderCase{"damaged_then_good", true},
                                           FontFolderCase{"damaged_only", false}),
                         [](const auto& info) { return std::string(info.param.name); });
