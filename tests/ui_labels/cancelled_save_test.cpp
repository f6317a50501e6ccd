// A label save the user stops: its box moved while it ran, "İptal" ends it, and no file is left:
// none where there was none, an older one byte for byte, nothing else beside it, and no message.
#include "varnolek/ui/dialogs/label_print_dialog.h"

#include "varnolek/services/label_service.h"

#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "tests/ui_labels/label_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace varnolek::ui::dialogs {
namespace {

using services::EquipmentRow;

struct SaveKind {
    const char* name;
    const char* button;
    const char* file;
    int items;  // enough for the save to last well past the moment its box shows
    const char* layout;  // of the preview drawn first; the lists do not use it
};

void PrintTo(const SaveKind& k, std::ostream* os) { *os << k.name; }

const SaveKind KINDS[] = {
    {"label_sheets_pdf", "_save_pdf_btn", "etiketler.pdf", 160, "1"},  // one full-page sheet each
    {"label_list_xlsx", "_save_excel_btn", "etiketler.xlsx", 6000, "65"},
    {"label_list_docx", "_save_docx_btn", "etiketler.docx", 6000, "65"},
};

// `count` rows made from one stored item, each with a barcode of its own.
std::vector<EquipmentRow> many_rows(testing::LabelItems& items, int count) {
    items.add_many(1);
    const EquipmentRow first = items.rows().front();
    std::vector<EquipmentRow> rows(std::size_t(count), first);
    for (int i = 0; i < count; ++i) {
        rows[std::size_t(i)].equipment.id = i + 1;
        rows[std::size_t(i)].equipment.barcode = QStringLiteral("VRN%1").arg(i + 1, 9, 10, QLatin1Char('0'));
    }
    return rows;
}

using Case = std::tuple<SaveKind, bool>;

class CancelledSave : public ::testing::TestWithParam<Case> {
protected:
    testing::LabelItems items;
    testing::PromptAnswers answers;
    QTemporaryDir folder;
};

TEST_P(CancelledSave, LeavesNoFileAndAnOlderOneAsItWas) {
    const auto& [kind, existing] = GetParam();
    const QString path = folder.filePath(QString::fromLatin1(kind.file));
    const QByteArray older("an older file the user keeps");
    if (existing) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(older);
    }
    LabelPrintDialog dialog(many_rows(items, kind.items));
    auto* templates = testing::find_member<QComboBox>(&dialog, "_template_combo");
    templates->setCurrentIndex(templates->findData(QString::fromLatin1(kind.layout)));
    dialog.wait_for_preview();

    bool moved = false;
    bool cancelled = false;
    testing::when_shown<QProgressDialog>([&](QProgressDialog* box) {
        auto* bar = box->findChild<QProgressBar*>();
        // The count moves before the user gives up.
        for (int i = 0; i < 6000 && !(bar->maximum() > 0 && bar->value() > 0); ++i) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        moved = bar->maximum() > 0 && bar->value() > 0 && bar->value() < bar->maximum();
        QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
        cancelled = true;
    });
    answers.next_file(path);
    testing::click(testing::find_member<QPushButton>(&dialog, kind.button));

    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(moved);
    EXPECT_EQ(answers.boxes(), std::vector<QString>()) << "a cancelled save says nothing";
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (existing) {
        EXPECT_EQ(left, QStringList{QString::fromLatin1(kind.file)});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), older);
    } else {
        EXPECT_EQ(left, QStringList());
    }
    if (existing) return;
    // The dialog is usable again: a second save runs to its end.
    answers.clear();
    answers.next_file(path);
    testing::click(testing::find_member<QPushButton>(&dialog, kind.button));
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_TRUE(answers.boxes()[0].startsWith(QStringLiteral("Başarılı|"))) << answers.boxes()[0].toStdString();
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    const auto& [kind, existing] = info.param;
    return std::string(kind.name) + (existing ? "_over_older_file" : "_new_file");
}

INSTANTIATE_TEST_SUITE_P(LabelSaves, CancelledSave, ::testing::Combine(::testing::ValuesIn(KINDS), ::testing::Bool()),
                         case_name);

}  // namespace
}  // namespace varnolek::ui::dialogs
