/*
 * Builds receipt dialogs from hand-made records and checks what they show, save and print. Most
 * tests follow one path: a record goes into the dialog, its buttons are clicked, and the result is
 * read back from the HTML, the preview text or a finished PDF. File, print and message boxes are
 * answered by a script, so an answer must be queued before the click that asks for it. The clock
 * is fixed too, which lets creation times and proposed file names be compared exactly.
 */
#include "varnolek/ui/dialogs/receipt_dialog.h"

#include "varnolek/ui/file_saving.h"

#include "tests/support/small_disk.h"
#include "tests/ui_desk/desk_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextEdit>

namespace varnolek::ui::dialogs {
namespace {

using prompts::Kind;
using testing::FixedClock;
using testing::PromptAnswers;
using utils::LocalDateTime;

// The baseline record; tests change only the fields they are about. The expected texts follow from
// it: the time 2025-03-05 14:07:09.654321 gives the number TUT-20250305140709 and the shown time
// 05.03.2025 14:07:09, with the microseconds dropped, and zero accessories appear as "-". A
// changed value here has to be changed in those expectations as well.
ReceiptRecord record(const QString& type = QStringLiteral("CIKIS")) {
    ReceiptRecord r;
    r.id = 12;
    r.type = type;
    r.timestamp = LocalDateTime(2025, 3, 5, 14, 7, 9, 654321);
    r.equipment_barcode = QStringLiteral("TAB-001");
    r.equipment_name = QStringLiteral("Glock 17");
    r.equipment_category = QStringLiteral("Tabanca");
    r.equipment_seri_no = QStringLiteral("SN-77");
    r.equipment_accessories = 0;
    r.personnel_name = QStringLiteral("Çvş. Ali Yılmaz");
    r.personnel_sicil = QStringLiteral("S100");
    r.personnel_birim = QStringLiteral("1. Bölük");
    r.operator_name = QStringLiteral("Kemal Tunç");
    return r;
}

// Reduces a document's text to its content: blank lines go, and runs of white space inside a line
// become one space. Cell padding and spacing paragraphs therefore don't affect a comparison, while
// the order of the lines still does.
QStringList lines_of(const QString& text) {
    QStringList lines;
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) lines << l.simplified();
    return lines;
}

class Receipt : public testing::DataDirTest {
protected:
    // A day later than the record's own time, so a creation time can't be mistaken for the time of
    // the transaction.
    FixedClock clock{LocalDateTime(2025, 3, 6, 9, 30, 0)};
    PromptAnswers prompts;
};

// One expected look of the receipt. The texts are read as UTF-8, but type and colour as Latin-1,
// so those two must stay plain ASCII.
struct Kind_ {
    const char* type;
    const char* title;
    const char* badge;
    const char* colour;
    const char* person_label;
    // Headings of the two signature blocks. The person always signs on the left and the operator
    // on the right; between issue and return only the headings trade places.
    const char* left;
    const char* right;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Kind_. A
// failing case is then named by its type rather than by a dump of bytes.
void PrintTo(const Kind_& c, std::ostream* os) { *os << c.type; }

class ReceiptKind : public Receipt, public ::testing::WithParamInterface<Kind_> {};

TEST_P(ReceiptKind, TextsAndColourFollowTheFirstRecordsType) {
    const Kind_& k = GetParam();
    ReceiptDialog dialog({record(QString::fromLatin1(k.type))});
    EXPECT_EQ(dialog.windowTitle(), "Teslim Tutanağı");
    const QString html = dialog.receipt_html().value();
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>%1</h2>").arg(QString::fromUtf8(k.title))));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<span class=\"transaction-type\">&nbsp;&nbsp;%1&nbsp;&nbsp;</span>").arg(QString::fromUtf8(k.badge))));
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight: bold; color: white; background-color: %1; }").arg(QLatin1String(k.colour))));

    // The whole preview is compared, not just parts of it, so an extra, missing or moved line
    // fails too. Each table cell comes out as a line of its own, which is why the six column heads
    // are followed by the six values of the row.
    const QStringList lines = lines_of(dialog.findChild<QTextEdit*>()->toPlainText());
    const QStringList expected_start = {
        // The badge stands on a line of its own, under the title.
        "VARNOLEK", QString::fromUtf8(k.title), QString::fromUtf8(k.badge), "Tutanak No:", "TUT-20250305140709",
        "Tarih/Saat:", "05.03.2025 14:07:09", QString::fromUtf8(k.person_label) + ":", "Çvş. Ali Yılmaz", "Sicil No:",
        "S100", "Birim:", "1. Bölük", "İşlemi Yapan:", "Kemal Tunç", "Ekipman Listesi (1 adet)", "#", "Barkod",
        "Kategori", "Ekipman", "Seri No", "Aksesuar", "1", "TAB-001", "Tabanca", "Glock 17", "SN-77", "-",
        QString::fromUtf8(k.left), "Çvş. Ali Yılmaz", "İmza", QString::fromUtf8(k.right), "Kemal Tunç", "İmza",
        "Bu tutanak VARNOLEK v1.3.0 ile oluşturulmuştur.", "Oluşturma Zamanı: 06.03.2025 09:30:00"};
    EXPECT_EQ(lines, expected_start);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReceiptKind,
    ::testing::Values(Kind_{"CIKIS", "SİLAH TESLİM TUTANAĞI", "ÇIKIŞ / ZİMMET", "#e74c3c", "Teslim Alan", "TESLİM ALAN",
                            "TESLİM EDEN"},
                      Kind_{"GIRIS", "SİLAH İADE TUTANAĞI", "GİRİŞ / İADE", "#27ae60", "Teslim Eden", "TESLİM EDEN",
                            "TESLİM ALAN"},
                      // Anything but an issue makes a return receipt.
                      Kind_{"cikis", "SİLAH İADE TUTANAĞI", "GİRİŞ / İADE", "#27ae60", "Teslim Eden", "TESLİM EDEN",
                            "TESLİM ALAN"}));

// The second record is a return with another person's name: if the header read anything but the
// first record, the title or the name would give it away. The empty fields of the first and second
// records check the "-" placeholder.
TEST_F(Receipt, RowsComeFromEveryRecordTheHeaderFromTheFirst) {
    ReceiptRecord second = record(QStringLiteral("GIRIS"));
    second.equipment_barcode = QStringLiteral("TÜF-2");
    second.equipment_accessories = 3;
    second.equipment_seri_no = QString();
    second.personnel_name = QStringLiteral("Başka Kişi");
    ReceiptRecord third = record();
    third.equipment_barcode = QStringLiteral("<b>&amp;</b>");
    third.equipment_name = QStringLiteral("A & B <i>");
    ReceiptRecord first = record();
    first.personnel_birim = QString();
    first.operator_name = QString();

    ReceiptDialog dialog({first, second, third});
    const QString html = dialog.receipt_html().value();
    EXPECT_TRUE(html.contains("<h2>SİLAH TESLİM TUTANAĞI</h2>"));
    EXPECT_TRUE(html.contains("<h3>Ekipman Listesi (3 adet)</h3>"));
    EXPECT_FALSE(html.contains("Başka Kişi"));
    EXPECT_FALSE(html.contains("<i>")) << "values are escaped";
    // The stored barcode already contains "&amp;", and its ampersand has to be escaped again,
    // giving "&amp;amp;". Without that the preview would show a bare "&" instead of what was
    // stored.
    EXPECT_TRUE(html.contains("<td nowrap>&lt;b&gt;&amp;amp;&lt;/b&gt;</td>"));

    const QString text = dialog.findChild<QTextEdit*>()->toPlainText();
    EXPECT_TRUE(text.contains("<b>&amp;</b>")) << "shown as written";
    EXPECT_TRUE(text.contains("A & B <i>"));
    const QStringList lines = lines_of(text);
    const auto after = [&](const QString& label) { return lines.value(lines.indexOf(label) + 1); };
    EXPECT_EQ(after("Birim:"), "-");
    EXPECT_EQ(after("İşlemi Yapan:"), "-");
    EXPECT_EQ(after("TESLİM EDEN"), "-") << "the operator's signature";
    // Starts one line before the barcode to take in the row number, then runs through the row's
    // six cells: number, barcode, category, name, serial number and accessories.
    EXPECT_EQ(lines.mid(lines.indexOf("TÜF-2") - 1, 6), QStringList({"2", "TÜF-2", "Tabanca", "Glock 17", "-", "3 adet"}));
    EXPECT_EQ(lines.value(lines.indexOf("<b>&amp;</b>") - 1), "3");
}

// With no records there is no HTML at all, which is told apart from an empty string by the
// optional. Both buttons must be disabled, since neither would have a document to put out.
TEST_F(Receipt, EmptyListShowsTheNoticeAndOffersNothingToPrint) {
    ReceiptDialog dialog({});
    EXPECT_EQ(dialog.findChild<QTextEdit*>()->toPlainText(), "İşlem bulunamadı.");
    EXPECT_FALSE(dialog.receipt_html().has_value());
    EXPECT_FALSE(testing::find_member<QPushButton>(&dialog, "_print_btn")->isEnabled());
    EXPECT_FALSE(testing::find_member<QPushButton>(&dialog, "_save_btn")->isEnabled());
}

TEST_F(Receipt, PreviewIsReadOnlyAndTheButtonsClose) {
    ReceiptDialog dialog({record()});
    auto* preview = dialog.findChild<QTextEdit*>();
    EXPECT_TRUE(preview->isReadOnly());
    const QString before = preview->toPlainText();
    dialog.show();
    QTest::keyClicks(preview, QStringLiteral("xyz"));
    EXPECT_EQ(preview->toPlainText(), before);
    EXPECT_EQ(dialog.minimumSize(), QSize(700, 600));
    testing::click(testing::find_member<QPushButton>(&dialog, "_close_btn"));
    // A QDialog that hasn't been closed has the result Rejected, so Accepted shows that the click
    // really ended the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(Receipt, SavedPdfHoldsTheReceiptUnderExactlyTheChosenName) {
    ReceiptDialog dialog({record()});
    const QString path = data_dir.file("tutanak_kopya");  // no extension is added
    prompts.next_file(path);
    testing::click(testing::find_member<QPushButton>(&dialog, "_save_btn"));

    // Two prompts in order: the file dialog, then the success box. The size is asserted first
    // because the next line indexes the list.
    ASSERT_EQ(prompts.asked().size(), 2u);
    const prompts::Prompt& asked = prompts.asked()[0];
    EXPECT_EQ(asked.kind, Kind::SaveFile);
    EXPECT_EQ(asked.title, "PDF Kaydet");
    EXPECT_EQ(asked.directory, suggested_save_path("tutanak_20250306_093000.pdf")) << "in the Documents folder";
    EXPECT_EQ(asked.filter, "PDF Dosyası (*.pdf);;Tüm Dosyalar (*)");
    EXPECT_EQ(prompts.boxes().back(), "Başarılı|Tutanak PDF olarak kaydedildi:\n" + path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    // Compared without white space: a narrow table cell may wrap a long value on paper.
    const QString text = testing::pdf_text(path);
    // Applied to the page and to the expected text alike, so "TAB-001" still matches when the page
    // breaks it into "TAB-" and "001".
    const auto squeezed = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    for (const char* part : {"VARNOLEK", "SİLAH TESLİM TUTANAĞI", "TUT-20250305140709", "05.03.2025 14:07:09",
                             "Çvş. Ali Yılmaz", "TAB-001", "Kemal Tunç", "Oluşturma Zamanı: 06.03.2025 09:30:00"})
        EXPECT_TRUE(squeezed(text).contains(squeezed(QString::fromUtf8(part)))) << part << "\n" << text.toStdString();
}

// The creation time is taken when the dialog is built, the proposed name when the button is
// clicked. After one minute the name ends in 093100 while the saved page still says 09:30:00.
TEST_F(Receipt, LaterSavesKeepTheCreationTimeButProposeTheirOwnName) {
    ReceiptDialog dialog({record()});
    clock.advance(std::chrono::minutes(1));
    const QString path = data_dir.file("ikinci.pdf");
    prompts.next_file(path);
    testing::click(testing::find_member<QPushButton>(&dialog, "_save_btn"));
    EXPECT_EQ(prompts.asked()[0].directory, suggested_save_path("tutanak_20250306_093100.pdf"));
    EXPECT_TRUE(testing::pdf_text(path).contains("Oluşturma Zamanı: 06.03.2025 09:30:00"));
}

TEST_F(Receipt, CancelledOrFailedSaveLeavesNoFile) {
    ReceiptDialog dialog({record()});
    // No answer was queued, which the script treats as a cancel; a cancelled save must not bring
    // up a message box either.
    testing::click(testing::find_member<QPushButton>(&dialog, "_save_btn"));  // the file dialog is cancelled
    EXPECT_TRUE(prompts.boxes().empty());

    // The folders "yok/klasor" don't exist, so the file can't be opened for writing.
    const QString path = data_dir.file("yok/klasor/tutanak.pdf");
    prompts.next_file(path);
    testing::click(testing::find_member<QPushButton>(&dialog, "_save_btn"));
    ASSERT_EQ(prompts.last().kind, Kind::Critical);
    EXPECT_EQ(prompts.last().title, "Hata");
    EXPECT_TRUE(prompts.last().text.startsWith("PDF kaydetme hatası:\n")) << prompts.last().text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// On a disk that takes nothing more: an error box, and an older receipt of the name stays as it was.
class ReceiptOnAFullDisk : public Receipt, public ::testing::WithParamInterface<std::tuple<testing::FullDisk, bool>> {};

// Runs for each way of filling the disk, with and without an older file under the chosen name. A
// way that can't be set up on this machine is skipped rather than failed.
TEST_P(ReceiptOnAFullDisk, IsAnErrorAndKeepsTheOlderFile) {
    const auto [way, existing] = GetParam();
    testing::FullTarget target(way, QStringLiteral("tutanak.pdf"), existing);
    if (!target.usable()) GTEST_SKIP() << target.skip_reason();
    ReceiptDialog dialog({record()});
    prompts.next_file(target.path());
    {
        // Held for the click alone. The block ends before the checks, so they don't run while the
        // object is still alive.
        const auto refusing = target.refuse();
        testing::click(testing::find_member<QPushButton>(&dialog, "_save_btn"));
    }
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Critical);
    EXPECT_TRUE(prompts.last().text.startsWith("PDF kaydetme hatası:\n")) << prompts.last().text.toStdString();
    EXPECT_TRUE(target.disk_full_named(prompts.last().text)) << prompts.last().text.toStdString();
    target.expect_kept();
}

// Two ways times two states of the older file give four cases; the last argument builds a readable
// name for each from its parameters.
INSTANTIATE_TEST_SUITE_P(Ways, ReceiptOnAFullDisk,
                         ::testing::Combine(::testing::Values(testing::FullDisk::SizeLimit, testing::FullDisk::SmallDisk),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return testing::full_disk_case(std::get<0>(info.param), std::get<1>(info.param));
                         });

// Covers both answers on one dialog: a rejected print dialog leaves no message, and an accepted
// one reports that printing has started. The output is sent to a PDF so that the printed text can
// be read back.
TEST_F(Receipt, PrintingGoesThroughThePrintDialog) {
    ReceiptDialog dialog({record(QStringLiteral("GIRIS"))});
    testing::ScriptedPrompts script(prompts);
    auto* print = testing::find_member<QPushButton>(&dialog, "_print_btn");

    testing::click(print);  // the print dialog is rejected
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].kind, Kind::Print);
    EXPECT_TRUE(prompts.boxes().empty());

    script.print_to_file = data_dir.file("yazici.pdf");
    prompts.next_print(true);
    testing::click(print);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Başarılı|Tutanak yazdırma işlemi başlatıldı."}));
    const QString text = testing::pdf_text(script.print_to_file);
    EXPECT_TRUE(text.contains("SİLAH İADE TUTANAĞI")) << text.toStdString();
    EXPECT_TRUE(text.contains("TESLİM EDEN"));

}

// Success only for a job handed over: a printer that cannot start or take the job is a failure.
TEST_F(Receipt, FailedPrintIsNeverReportedAsDone) {
    ReceiptDialog dialog({record()});
    testing::ScriptedPrompts script(prompts);
    auto* print = testing::find_member<QPushButton>(&dialog, "_print_btn");
    // Each function spoils the printer in its own way: a PDF in a folder that doesn't exist, and a
    // native printer under an unknown name.
    const std::function<void(QPrinter&)> broken[] = {
        [&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(data_dir.file("yok/yazici.pdf"));
        },
        [](QPrinter& p) {
            p.setOutputFormat(QPrinter::NativeFormat);
            p.setPrinterName(QStringLiteral("olmayan-yazici"));
        },
    };
    for (const auto& breaking : broken) {
        // Drops the prompts of the round before, so that the count of one box holds for each round
        // by itself.
        prompts.clear();
        script.on_print = breaking;
        prompts.next_print(true);
        testing::click(print);
        ASSERT_EQ(prompts.boxes().size(), 1u);
        EXPECT_EQ(prompts.last().kind, Kind::Critical);
        EXPECT_TRUE(prompts.boxes()[0].startsWith("Hata|Yazdırma hatası:\n")) << prompts.boxes()[0].toStdString();
    }
}

// The grid of the item table and the signature lines are drawn on the page itself.
TEST_F(Receipt, PrintedPageShowsTheTableGridAndTheSignatureLines) {
    ReceiptDialog dialog({record()});
    const QString path = data_dir.file("cizgiler.pdf");
    prompts.next_file(path);
    testing::click(testing::find_member<QPushButton>(&dialog, "_save_btn"));
    const QImage page = testing::pdf_page_image(path, 100);
    ASSERT_FALSE(page.isNull());
    // Long dark horizontal runs: the rules of the item table (one run across a row of pixels)
    // and the two signature lines side by side (two runs).
    int table_rules = 0, signature_rows = 0;
    for (int y = 0; y < page.height(); ++y) {
        int run = 0, long_runs = 0;
        // Goes one step past the last pixel so that a run touching the right edge is closed and
        // counted too. The width test comes first in the condition, which keeps pixel() within the
        // image.
        for (int x = 0; x <= page.width(); ++x) {
            if (x < page.width() && qGray(page.pixel(x, y)) < 200) {
                ++run;
                continue;
            }
            // Only runs longer than an eighth of the page count: on an image 827 pixels wide, 104
            // or more. Strokes of letters are far shorter and drop out.
            if (run > page.width() / 8) ++long_runs;
            run = 0;
        }
        if (long_runs == 1) ++table_rules;
        if (long_runs == 2) ++signature_rows;
    }
    // A thick line fills several rows of pixels, so the counts are checked as minimums, not as
    // exact numbers.
    EXPECT_GE(table_rules, 3) << "above the header, under it and under the one row";
    EXPECT_GE(signature_rows, 1);
    // "Tutanak No:" stays on one line: the number stands on the label's line.
    const QString text = testing::pdf_text(path);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Tutanak No:\\s+TUT-20250305140709")))) << text.toStdString();
}

// One word of a PDF page as pdftotext places it, in points from the top left corner.
struct PdfWord {
    QString text;
    QRectF box;
};

// Has pdftotext write its word boxes to standard output and picks them out by pattern. The list is
// empty if the tool can't start or takes over 30 seconds, so callers must check for that. Texts
// are kept as they stand in the markup, with entities such as "&amp;" not decoded.
std::vector<PdfWord> pdf_words(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000)) return {};
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // The loop has no step of its own because next() moves the iterator on.
    for (auto it = word.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// On paper, as on screen: the badge under the title and clear of it, codes whole on one line
// however the columns are squeezed, the item list's heading in line with the list.
TEST_F(Receipt, PaperKeepsTheBadgeClearCodesWholeAndTheHeadingInLine) {
    // The long name and category compete for the width of the table, which is what would push a
    // code onto a second line.
    ReceiptRecord r = record();
    r.equipment_barcode = QStringLiteral("VRN261219001");
    r.equipment_seri_no = QStringLiteral("SN-00017");
    r.equipment_name = QStringLiteral("Sarsılmaz Kılınç 2000 Light Uzun Namlulu Eğitim ve Atış Modeli");
    r.equipment_category = QStringLiteral("Uzun Namlulu Yarı Otomatik Silah");
    ReceiptDialog dialog({r});
    const QString path = data_dir.file("kagit.pdf");
    prompts.next_file(path);
    testing::click(testing::find_member<QPushButton>(&dialog, "_save_btn"));
    const std::vector<PdfWord> words = pdf_words(path);
    ASSERT_FALSE(words.empty());
    // Finds the first word equal to the text. A missing word records a failure but doesn't stop
    // the test; the caller goes on with an empty box.
    const auto first = [&](const QString& text) {
        for (const PdfWord& w : words)
            if (w.text == text) return w.box;
        ADD_FAILURE() << text.toStdString() << " is not a word of the page";
        return QRectF();
    };

    // Coordinates grow downwards, so the badge's top must have the larger value: with the title
    // ending at 80, it must start below 83.
    EXPECT_GT(first(QStringLiteral("ÇIKIŞ")).top(), first(QStringLiteral("SİLAH")).bottom() + 3) << "the badge under the title";
    // The returned boxes aren't needed; the lookup is the check. A code broken over two lines
    // comes out as two words, neither equal to the whole code, and the lookup fails.
    for (const char* code : {"SN-00017", "VRN261219001"}) first(QString::fromUtf8(code));

    // The heading starts where the table's frame does (the first dark pixel left of "#").
    const QImage page = testing::pdf_page_image(path, 72);  // one pixel a point
    ASSERT_FALSE(page.isNull());
    const QRectF hash = first(QStringLiteral("#"));
    // The row of pixels through the middle of "#" crosses the table's left border before it
    // reaches the sign.
    const int y = static_cast<int>(hash.center().y());
    int frame = 0;
    while (frame < hash.left() && qGray(page.pixel(frame, y)) > 128) ++frame;
    // The first "Ekipman" on the page is the one in the heading "Ekipman Listesi"; the column head
    // of the same name comes later. The tolerance is in points, as the image has one pixel to a
    // point.
    EXPECT_NEAR(first(QStringLiteral("Ekipman")).left(), frame, 2.5);
}

}  // namespace
}  // namespace varnolek::ui::dialogs
