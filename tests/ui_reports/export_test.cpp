// Saving the last generated report of a tab through the save dialog, and reading the files back.
#include "tests/ui_reports/report_page_fixture.h"

#include "tests/support/small_disk.h"
#include "varnolek/ui/file_saving.h"

#include <QDir>
#include <QFileInfo>

#include <QFile>
#include <QFileInfo>

namespace varnolek::testing {
namespace {

using namespace db::models;
using ui::prompts::Kind;
using utils::LocalDateTime;

// Drives the export buttons of the report page: it generates a report, answers the faked save
// dialog, then checks the prompts raised and the files written. A test seeds the database, lets
// the page take its snapshot with a generate button, and exports through a second button that
// works on that snapshot. The table of buttons pairs the two and feeds both plain loops and the
// parameterised full-disk cases. Prompts are recorded in order, with the save dialog before the
// box that tells the outcome, so the number of prompts shows how far an export got.
struct ExportButton {
    const char* button;
    const char* generate;
    // Starts the proposed file name, before the time stamp, and serves as the whole base name in
    // the full-disk cases.
    QString report_type;
    QString extension;
    QString filter;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing parameter as its button
// name instead of raw bytes.
void PrintTo(const ExportButton& b, std::ostream* os) { *os << b.button; }

// The table is a local static, so it is built on first use and also works when the parameter
// generator asks for it outside a test body. Two rows share each generate button, one for the
// workbook and one for the PDF.
const std::vector<ExportButton>& export_buttons() {
    static const std::vector<ExportButton> buttons = {
        {"_personnel_excel_btn", "_personnel_generate_btn", "personnel_equipment", "xlsx", "Excel Dosyası (*.xlsx)"},
        {"_personnel_pdf_btn", "_personnel_generate_btn", "personnel_equipment", "pdf", "PDF Dosyası (*.pdf)"},
        {"_equip_excel_btn", "_equip_generate_btn", "equipment_status", "xlsx", "Excel Dosyası (*.xlsx)"},
        {"_equip_pdf_btn", "_equip_generate_btn", "equipment_status", "pdf", "PDF Dosyası (*.pdf)"},
        {"_trans_excel_btn", "_trans_generate_btn", "transactions", "xlsx", "Excel Dosyası (*.xlsx)"},
        {"_trans_pdf_btn", "_trans_generate_btn", "transactions", "pdf", "PDF Dosyası (*.pdf)"},
        {"_summary_excel_btn", "_summary_generate_btn", "inventory_summary", "xlsx", "Excel Dosyası (*.xlsx)"},
        {"_summary_pdf_btn", "_summary_generate_btn", "inventory_summary", "pdf", "PDF Dosyası (*.pdf)"},
    };
    return buttons;
}

// Holds the data the tests share: one item lent to a person and one scrapped item that nobody
// holds. The members are initialised in declaration order, so the category must stay above the
// items that use its id.
class Export : public ReportPageTest {
protected:
    std::int64_t rifles = category(QStringLiteral("Tüfek"));
    Personnel ali = person("123", "Ali", "Demir", QStringLiteral("Er"));
    Equipment g3 = database.add_item("TUF-001", rifles, "aktif", QStringLiteral("MKE"), QStringLiteral("G3"));
    // Has no brand or model, so reports fall back to the barcode as its name.
    Equipment broken = database.add_item("TUF-002", rifles, "hurda");

    // The loan is stored before the page is made. Without it the personnel report would have no
    // rows and its export buttons would stay off.
    void SetUp() override {
        database.add_transaction(g3.id, ali.id, CIKIS, LocalDateTime(2026, 3, 4, 9, 15), admin.id);
        page = make_page();
    }
    // Clicks the export button with the save dialog answered by `path`; returns the prompts it raised.
    std::vector<ui::prompts::Prompt> export_to(const char* name, const QString& path) {
        // Drops what earlier steps recorded, so index 0 of the result is this export's save
        // dialog.
        prompts.clear();
        // The answer must be queued before the click, because the click runs the whole export. An
        // empty path stands for a cancelled dialog.
        prompts.next_file(path);
        click(button(*page, name));
        return prompts.asked();
    }

    std::unique_ptr<Page> page;
};

TEST_F(Export, EveryButtonSavesItsOwnKindUnderItsDefaultName) {
    for (const ExportButton& b : export_buttons()) {
        generate(*page, b.generate);
        ASSERT_TRUE(button(*page, b.button)->isEnabled()) << b.button;
        // Cancelling the dialog ends the export without a word.
        const auto asked = export_to(b.button, QString());
        // One prompt means the dialog opened and no box followed the cancel.
        ASSERT_EQ(asked.size(), 1u) << b.button;
        EXPECT_EQ(asked[0].kind, Kind::SaveFile);
        EXPECT_EQ(asked[0].parent, page.get());
        EXPECT_EQ(asked[0].title, "Raporu Kaydet");
        // The clock stands at 14:30:15 on 5 March 2026, which gives for example
        // "transactions_20260305_143015.pdf".
        EXPECT_EQ(QFileInfo(asked[0].directory).fileName(), b.report_type + "_20260305_143015." + b.extension) << b.button;
        EXPECT_EQ(QFileInfo(asked[0].directory).absolutePath(), ui::start_folder())
            << "proposed in the Documents folder, or the home folder without one";
        EXPECT_EQ(asked[0].filter, b.filter) << b.button;
    }
    // Each export takes the time anew.
    clock.advance(std::chrono::seconds(61));
    // 14:30:15 plus 61 seconds is 14:31:16, so both minute and second must change. Nothing is
    // generated again here: the personnel report from the loop is still held, and the stamp is the
    // time of export, not of generation.
    EXPECT_EQ(QFileInfo(export_to("_personnel_excel_btn", QString())[0].directory).fileName(),
              "personnel_equipment_20260305_143116.xlsx");
}

TEST_F(Export, WorkbooksAndDocumentsHoldTheGeneratedReport) {
    struct Case {
        const char* generate;
        const char* excel;
        const char* pdf;
        // Base name of both files. It differs per case, so islem.xlsx can still be read after the
        // loop.
        QString file;
        QStringList sheet;      // title, then the rows as tab-separated cells
        QStringList pdf_texts;  // appear in the document in this order
    };
    // The expected rows also fix the fallbacks: "-" for an empty field, "Depoda" for an item
    // nobody holds, and the barcode in place of a missing brand and model, as for TUF-002. For the
    // transactions only title and header are listed, and for the summary only the title.
    const std::vector<Case> cases = {
        {"_personnel_generate_btn", "_personnel_excel_btn", "_personnel_pdf_btn", "zimmet",
         {"Personel Zimmet", "Sicil No\tAd Soyad\tRütbe\tBirim\tBarkod\tEkipman\tKategori\tÇıkış Tarihi",
          "123\tAli Demir\tEr\t-\tTUF-001\tMKE G3\tTüfek\t04.03.2026 09:15"},
         {"Personel Zimmet Raporu", "Ali Demir", "TUF-001"}},
        {"_equip_generate_btn", "_equip_excel_btn", "_equip_pdf_btn", "durum",
         {"Ekipman Durumu", "Barkod\tKategori\tMarka/Model\tSeri No\tDurum\tKonum\tZimmetli\tSicil No\tAksesuar",
          "TUF-001\tTüfek\tMKE G3\t-\taktif\t-\tEr Ali Demir\t123\t0", "TUF-002\tTüfek\tTUF-002\t-\thurda\t-\tDepoda\t-\t0"},
         {"Ekipman Durum Raporu", "TUF-001", "TUF-002"}},
        {"_trans_generate_btn", "_trans_excel_btn", "_trans_pdf_btn", "islem",
         {"İşlem Geçmişi", "Tarih/Saat\tİşlem\tBarkod\tEkipman\tPersonel\tSicil No\tOperatör\tNot"},
         {"İşlem Geçmişi Raporu", "TUF-001", "Ali Demir"}},
        {"_summary_generate_btn", "_summary_excel_btn", "_summary_pdf_btn", "ozet", {"Envanter Özeti"},
         {"Envanter Özeti Raporu", "Tüfek"}},
    };
    for (const Case& c : cases) {
        generate(*page, c.generate);
        const QString xlsx = out_path(c.file + ".xlsx");
        const auto asked = export_to(c.excel, xlsx);
        // The save dialog, then the box that reports success.
        ASSERT_EQ(asked.size(), 2u) << c.file.toStdString();
        EXPECT_EQ(asked[1].kind, Kind::Information);
        EXPECT_EQ(asked[1].title, "Başarılı");
        EXPECT_EQ(asked[1].text, "Rapor kaydedildi:\n" + xlsx);
        const QStringList sheet = read_workbook(xlsx);
        // A sheet may hold more rows than the case lists, but not fewer, or the index below would
        // run past its end.
        ASSERT_GE(sheet.size(), c.sheet.size()) << c.file.toStdString();
        for (qsizetype i = 0; i < c.sheet.size(); ++i) EXPECT_EQ(sheet[i], c.sheet[i]) << c.file.toStdString() << " " << i;

        const QString pdf = out_path(c.file + ".pdf");
        EXPECT_EQ(export_to(c.pdf, pdf).back().text, "Rapor kaydedildi:\n" + pdf);
        const QString text = read_pdf_text(pdf);
        // The search resumes where the last text was found, which is what checks the order. After
        // a miss the position stays put, so the remaining texts are still looked for.
        qsizetype at = 0;
        for (const QString& expected : c.pdf_texts) {
            const qsizetype found = text.indexOf(expected, at);
            EXPECT_GE(found, 0) << c.file.toStdString() << ": " << expected.toStdString() << " in " << text.toStdString();
            if (found >= 0) at = found;
        }
    }
    // The transaction row itself, as the workbook holds it.
    const QStringList sheet = read_workbook(out_path("islem.xlsx"));
    // Title, header and the single loan from SetUp.
    ASSERT_EQ(sheet.size(), 3);
    // Compares up to the operator's name and leaves the note column, the last one, open.
    EXPECT_TRUE(sheet[2].startsWith("04.03.2026 09:15\tÇıkış\tTUF-001\tMKE G3\tEr Ali Demir\t123\tAyşe Çınar"))
        << sheet[2].toStdString();
}

TEST_F(Export, TheFileHoldsTheLastGenerationWhateverTheFiltersSayNow) {
    // The filter is changed after generating, so the widget and the held report disagree at the
    // first export.
    QComboBox* status = combo(*page, "_equip_status_filter");
    generate(*page, "_equip_generate_btn");
    choose(status, "Hurda");  // not generated again
    export_to("_equip_excel_btn", out_path("all.xlsx"));
    EXPECT_EQ(read_workbook(out_path("all.xlsx")).size(), 4);  // title, header, two items

    generate(*page, "_equip_generate_btn");
    export_to("_equip_excel_btn", out_path("hurda.xlsx"));
    const QStringList sheet = read_workbook(out_path("hurda.xlsx"));
    // Title, header and TUF-002, now that the report was generated with the filter set.
    ASSERT_EQ(sheet.size(), 3);
    EXPECT_TRUE(sheet[2].startsWith("TUF-002\t"));

    // The database changing since the generation does not reach the file either.
    database.add_item("TUF-003", rifles, "hurda");
    // TUF-003 is scrapped too and would pass the filter, so only the held snapshot can keep it
    // out.
    export_to("_equip_pdf_btn", out_path("hurda.pdf"));
    EXPECT_FALSE(read_pdf_text(out_path("hurda.pdf")).contains("TUF-003"));
}

TEST_F(Export, TheFileHoldsEveryRecordBeyondThePreviewLimit) {
    // Makes Z-000 to Z-129. The zero padding keeps text order and number order the same, so Z-129
    // comes last either way.
    for (int i = 0; i < 130; ++i) database.add_item(QString("Z-%1").arg(i, 3, 10, QLatin1Char('0')), rifles);
    generate(*page, "_equip_generate_btn");
    // 130 new items and the two from the fixture make 132; with 32 left out, the preview shows
    // 100.
    ASSERT_TRUE(preview(*page, "_equip_preview")->toPlainText().contains("... ve 32 adet daha"));
    export_to("_equip_excel_btn", out_path("tum.xlsx"));
    const QStringList sheet = read_workbook(out_path("tum.xlsx"));
    // Title and header, then all 132 items.
    EXPECT_EQ(sheet.size(), 2 + 132);
    EXPECT_TRUE(sheet.last().startsWith("Z-129\t"));
}

TEST_F(Export, WithoutDataTheExportRefusesBeforeAnyDialog) {
    // The buttons are off until a generation with content; the export refuses on its own too.
    for (const ExportButton& b : export_buttons()) {
        QPushButton* btn = button(*page, b.button);
        ASSERT_FALSE(btn->isEnabled());
        // A disabled button ignores clicks, so it is switched on by hand to reach the check inside
        // the export.
        btn->setEnabled(true);
        prompts.clear();
        click(btn);
        // A box is recorded as its title and text joined by "|".
        EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Önce rapor oluşturun."})) << b.button;
        EXPECT_EQ(prompts.last().kind, Kind::Warning);
    }
    // A generation that found nothing counts as no data.
    database.add_transaction(g3.id, ali.id, GIRIS, LocalDateTime(2026, 3, 4, 10, 0), admin.id);
    // The item was returned just above, so nobody holds anything and the report comes out empty.
    generate(*page, "_personnel_generate_btn");
    QPushButton* excel = button(*page, "_personnel_excel_btn");
    ASSERT_FALSE(excel->isEnabled());
    excel->setEnabled(true);
    prompts.clear();
    click(excel);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Önce rapor oluşturun."}));
    // The boxes leave out file dialogs, so the full count is needed to show that no save dialog
    // opened.
    EXPECT_EQ(prompts.asked().size(), 1u);
}

// A PDF longer than the program lays out is refused before the save dialog opens, saying what to
// do instead; the workbook of the same report is written. The limit is lowered here.
TEST_F(Export, APdfOverTheRowLimitIsRefusedBeforeTheDialog) {
    // A second move gives the report two rows, one over the limit of 1 set next.
    database.add_transaction(g3.id, ali.id, GIRIS, LocalDateTime(2026, 3, 4, 10, 0), admin.id);
    page->set_pdf_row_limit(1);
    generate(*page, "_trans_generate_btn");
    // The limit does not switch the button off; it is checked on the click.
    ASSERT_TRUE(button(*page, "_trans_pdf_btn")->isEnabled());
    const QString pdf = out_path("islem.pdf");
    prompts.clear();
    // Clicked directly, without a queued file answer, since no dialog is expected.
    click(button(*page, "_trans_pdf_btn"));
    const auto asked = prompts.asked();
    ASSERT_EQ(asked.size(), 1u) << "no save dialog";
    EXPECT_EQ(asked[0].kind, Kind::Warning);
    EXPECT_EQ(asked[0].title, "Uyarı");
    EXPECT_EQ(asked[0].text, "PDF en çok 1 satır alabilir; bu rapor 2 satır. Daha kısa bir tarih aralığı seçin veya "
                             "Excel'e aktarın.");
    EXPECT_FALSE(QFileInfo::exists(pdf));

    const QString xlsx = out_path("islem.xlsx");
    EXPECT_EQ(export_to("_trans_excel_btn", xlsx).back().text, "Rapor kaydedildi:\n" + xlsx);
    EXPECT_EQ(read_workbook(xlsx).size(), 4);  // title, header, two moves

    // Within the limit the same report is written as PDF.
    page->set_pdf_row_limit(2);
    // Two rows at a limit of 2 pass, so the limit is inclusive. The report is not generated again,
    // so the new limit applies to one already held.
    EXPECT_EQ(export_to("_trans_pdf_btn", pdf).back().text, "Rapor kaydedildi:\n" + pdf);
    EXPECT_TRUE(read_pdf_text(pdf).contains("TUF-001"));
}

TEST_F(Export, ANameWithoutExtensionGetsTheChosenKindsExtension) {
    generate(*page, "_summary_generate_btn");
    const QString path = out_path("rapor");
    auto asked = export_to("_summary_pdf_btn", path);
    EXPECT_EQ(asked.back().text, "Rapor kaydedildi:\n" + path + ".pdf");
    // The extension is added before writing, so nothing appears under the bare name.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(read_pdf_text(path + ".pdf").contains("Envanter Özeti Raporu"));
    // The same typed name now leads to rapor.xlsx, which does not collide with the PDF just
    // written.
    asked = export_to("_summary_excel_btn", path);
    EXPECT_EQ(asked.back().text, "Rapor kaydedildi:\n" + path + ".xlsx");
    EXPECT_EQ(read_workbook(path + ".xlsx").first(), "Envanter Özeti");
}

// The name typed without its extension is that of a report saved before: it is replaced only
// after a yes, and "Hayır" leaves it byte for byte.
TEST_F(Export, AnExistingReportReachedByTheAddedExtensionIsReplacedOnlyAfterAYes) {
    generate(*page, "_summary_generate_btn");
    const QString typed = out_path("rapor");
    // These bytes are no workbook, so reading a title from the file at the end proves that it was
    // replaced.
    const QByteArray before("önceki rapor");
    {
        QFile old(typed + ".xlsx");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(before);
    }
    prompts.clear();
    prompts.next_file(typed);
    prompts.next_button(QMessageBox::No);
    click(button(*page, "_summary_excel_btn"));  // the dialog then comes back, and is cancelled
    // The only box is the question; after a no, no success box follows.
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{"Raporu Kaydet|rapor.xlsx zaten var.\nDeğiştirmek istiyor musunuz?"});
    QFile kept(typed + ".xlsx");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
    // Closed before the second attempt, because on Windows an open handle can block replacing the
    // file.
    kept.close();

    prompts.clear();
    prompts.next_file(typed);
    prompts.next_button(QMessageBox::Yes);
    click(button(*page, "_summary_excel_btn"));
    EXPECT_EQ(prompts.asked().back().text, "Rapor kaydedildi:\n" + typed + ".xlsx");
    EXPECT_EQ(read_workbook(typed + ".xlsx").first(), "Envanter Özeti");
}

// A record the file cannot hold is named in a warning; nothing is written and the page goes on.
TEST_F(Export, ARecordWithAControlCharacterIsNamedAndNothingIsWritten) {
    auto item = g3;
    // 0x1B is 27 in decimal, the code the warning must quote.
    item.seri_no = QStringLiteral("SN") + QChar(0x1B);
    database.session().get_session([&](db::Session& s) { s.update(item); });
    // Generated after the update, so that the held report contains the changed serial number.
    generate(*page, "_equip_generate_btn");
    const QString path = out_path("durum.xlsx");
    const auto asked = export_to("_equip_excel_btn", path);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].kind, Kind::Warning);
    EXPECT_EQ(asked[1].text, "Ekipman TUF-001, Seri No alanında dosyaya yazılamayan bir denetim karakteri var (kod 27). "
                             "Kaydı düzeltip tekrar deneyin.");
    EXPECT_FALSE(QFileInfo::exists(path));
    // The same report goes through as PDF, so the character stops only the workbook.
    EXPECT_EQ(export_to("_equip_pdf_btn", out_path("durum.pdf")).back().title, "Başarılı");
}

TEST_F(Export, AFileThatCannotBeWrittenIsReportedAndThePageStaysUsable) {
    generate(*page, "_equip_generate_btn");
    for (const char* name : {"_equip_excel_btn", "_equip_pdf_btn"}) {
        // The folder "yok" is not created, so opening the file fails. The name already has an
        // extension, and the error text shows that it is kept as typed.
        const QString path = out_path("yok/rapor.out");
        const auto asked = export_to(name, path);
        ASSERT_EQ(asked.size(), 2u) << name;
        EXPECT_EQ(asked[1].kind, Kind::Critical);
        EXPECT_EQ(asked[1].title, "Hata");
        // What failed and why, in Turkish.
        EXPECT_EQ(asked[1].text, "Rapor kaydedilemedi:\nDosya yazılamadı: " + QDir::toNativeSeparators(path) +
                                     "\nKlasör bulunamadı.");
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // The page is still usable and its data unchanged.
    EXPECT_EQ(export_to("_equip_excel_btn", out_path("ok.xlsx")).back().title, "Başarılı");
    EXPECT_TRUE(button(*page, "_equip_excel_btn")->isEnabled());
}


// Every report kind on a disk that takes nothing more: an error box, never "Rapor kaydedildi", and
// an older report of the name stays byte for byte.
using FullCase = std::tuple<ExportButton, FullDisk, bool>;

// Runs 8 buttons by 2 ways of filling the disk by 2 states of the older file, 32 cases in all.
class ExportOnAFullDisk : public Export, public ::testing::WithParamInterface<FullCase> {};

TEST_P(ExportOnAFullDisk, IsAnErrorAndKeepsTheOlderFile) {
    const auto& [b, way, existing] = GetParam();
    FullTarget target(way, b.report_type + QLatin1Char('.') + b.extension, existing);
    // Skips where this way of filling a disk cannot be set up, before any report is generated.
    if (!target.usable()) GTEST_SKIP() << target.skip_reason();
    generate(*page, b.generate);
    std::vector<ui::prompts::Prompt> asked;
    {
        // Held only for the export itself; the block ends it before the results are checked.
        const auto refusing = target.refuse();
        asked = export_to(b.button, target.path());
    }
    // The path already carries its extension, so even with an older file present the page asks no
    // question of its own: just the dialog and the error.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].kind, Kind::Critical);
    // Only the start is compared here; the reason that follows is checked separately below.
    EXPECT_TRUE(asked[1].text.startsWith("Rapor kaydedilemedi:\nDosya yazılamadı: " + QDir::toNativeSeparators(target.path())))
        << asked[1].text.toStdString();
    EXPECT_TRUE(target.disk_full_named(asked[1].text)) << asked[1].text.toStdString();
    target.expect_kept();
}

INSTANTIATE_TEST_SUITE_P(Buttons, ExportOnAFullDisk,
                         ::testing::Combine(::testing::ValuesIn(export_buttons()),
                                            ::testing::Values(FullDisk::SizeLimit, FullDisk::SmallDisk), ::testing::Bool()),
                         [](const auto& info) {
                             // Skips the leading underscore, so a name starts like
                             // "equip_pdf_btn_". The button, not the report type, is used because
                             // two buttons share each type and test names must be unique.
                             return std::string(std::get<0>(info.param).button + 1) + "_" +
                                    full_disk_case(std::get<1>(info.param), std::get<2>(info.param));
                         });

}  // namespace
}  // namespace varnolek::testing
