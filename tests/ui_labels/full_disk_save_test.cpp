// Every file the label screens save, on a disk that refuses it: an error box, never "kaydedildi",
// and an older file of the same name byte for byte as it was, with nothing else beside it.
#include "varnolek/ui/dialogs/barcode_dialog.h"
#include "varnolek/ui/dialogs/label_print_dialog.h"

#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/small_disk.h"
#include "tests/support/widget_lookup.h"
#include "tests/ui_labels/label_fixture.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace varnolek::ui::dialogs {
namespace {

using testing::FullDisk;
using testing::FullTarget;

// One save button: the member that holds it, the file name to save under, and the text its error
// box must begin with.
struct SaveKind {
    const char* name;
    const char* button;
    const char* file;
    const char* failure;  // the box's first line
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the struct as raw bytes.
void PrintTo(const SaveKind& k, std::ostream* os) { *os << k.name; }

const SaveKind KINDS[] = {
    {"label_sheets_pdf", "_save_pdf_btn", "etiketler.pdf", "PDF kaydetme hatası:"},
    {"page_png", "_save_png_btn", "etiketler_sayfa1.png", "PNG kaydetme hatası:"},
    {"label_list_xlsx", "_save_excel_btn", "etiketler.xlsx", "Excel kaydetme hatası:"},
    {"label_list_docx", "_save_docx_btn", "etiketler.docx", "Word kaydetme hatası:"},
    {"barcode_png", "_save_btn", "LBL-001.png", "Dosya kaydedilemedi:"},
};

using Case = std::tuple<SaveKind, FullDisk, bool>;

class FullDiskSave : public ::testing::TestWithParam<Case> {
protected:
    testing::LabelItems items;
    testing::PromptAnswers answers;
};

// The target is built first, so a case this machine cannot set up is skipped before any dialog
// opens.
TEST_P(FullDiskSave, IsAnErrorAndKeepsTheOlderFile) {
    const auto& [kind, way, existing] = GetParam();
    FullTarget target(way, QString::fromLatin1(kind.file), existing);
    if (!target.usable()) GTEST_SKIP() << target.skip_reason();
    items.add_many(3);
    // Only the barcode dialog's button is called _save_btn, so the button name also decides which
    // dialog to build.
    const bool barcode = QLatin1String(kind.button) == QLatin1String("_save_btn");
    std::unique_ptr<QDialog> dialog;
    if (barcode)
        dialog = std::make_unique<BarcodeDialog>(items.rows().front());
    else
        dialog = std::make_unique<LabelPrintDialog>(items.rows());
    // The cast gives null for the barcode dialog, which skips the wait. For the label dialog the
    // preview is finished before the disk starts to refuse.
    if (auto* labels = qobject_cast<LabelPrintDialog*>(dialog.get())) labels->wait_for_preview();

    answers.next_file(target.path());
    {
        // Held only for the click, so the disk refuses during the save and not while the results
        // are checked.
        const auto refusing = target.refuse();
        testing::click(testing::find_member<QPushButton>(dialog.get(), kind.button));
    }
    const auto boxes = answers.boxes();
    // Exactly one box, and a critical one, also rules out a success message after the error.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(answers.last().kind, prompts::Kind::Critical);
    // Recorded boxes read "title|text", so the prefix covers the title and the whole first line up
    // to its line break.
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Hata|") + QString::fromUtf8(kind.failure) + '\n')) << boxes[0].toStdString();
    EXPECT_TRUE(target.disk_full_named(boxes[0])) << boxes[0].toStdString();
    target.expect_kept();
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    const auto& [kind, way, existing] = info.param;
    return std::string(kind.name) + "_" + testing::full_disk_case(way, existing);
}

// Five kinds, two ways to fill the disk, with and without an older file: 20 cases.
INSTANTIATE_TEST_SUITE_P(LabelScreens, FullDiskSave,
                         ::testing::Combine(::testing::ValuesIn(KINDS),
                                            ::testing::Values(FullDisk::SizeLimit, FullDisk::SmallDisk), ::testing::Bool()),
                         case_name);

}  // namespace
}  // namespace varnolek::ui::dialogs
