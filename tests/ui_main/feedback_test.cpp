#include "varnolek/ui/feedback.h"
#include "varnolek/ui/file_saving.h"

#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <stdexcept>

namespace varnolek::ui {
namespace {

using testing::PromptAnswers;

TEST(ReportCommitted, StoredWorkIsReportedAsDoneAndAFailedReloadWarnsAfterIt) {
    PromptAnswers prompts;
    report_committed(nullptr, QStringLiteral("Kayıt eklendi."), [] { throw std::runtime_error("disk I/O error"); });
    const std::vector<QString> expected{QStringLiteral("Başarılı|Kayıt eklendi."),
                                        QStringLiteral("Uyarı|Liste yenilenemedi: disk I/O error")};
    EXPECT_EQ(prompts.boxes(), expected);
}

TEST(ReportCommitted, ASuccessfulReloadShowsOnlyTheSuccess) {
    PromptAnswers prompts;
    bool reloaded = false;
    report_committed(nullptr, QStringLiteral("Kayıt silindi."), [&] { reloaded = true; });
    EXPECT_TRUE(reloaded);
    const std::vector<QString> expected{QStringLiteral("Başarılı|Kayıt silindi.")};
    EXPECT_EQ(prompts.boxes(), expected);
    EXPECT_TRUE(reload_after_commit(nullptr, [] {}));
    EXPECT_EQ(prompts.boxes().size(), 1u);
}

TEST(AskSavePath, StartsInDocumentsWithALegalNameAndAddsTheMissingSuffix) {
    PromptAnswers prompts;
    prompts.next_file(QStringLiteral("/tmp/rapor"));
    const QString chosen = ask_save_path(nullptr, QStringLiteral("Raporu Kaydet"), QStringLiteral("A:B*C.pdf"),
                                         QStringLiteral("PDF Dosyası (*.pdf)"), QStringLiteral("pdf"));
    EXPECT_EQ(chosen, QStringLiteral("/tmp/rapor.pdf"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(QDir::cleanPath(prompts.last().directory), QDir::cleanPath(documents + QStringLiteral("/A_B_C.pdf")));

    prompts.next_file(QStringLiteral("/tmp/rapor.xlsx"));
    EXPECT_EQ(ask_save_path(nullptr, QStringLiteral("Kaydet"), QStringLiteral("r.pdf"), {}, QStringLiteral("pdf")),
              QStringLiteral("/tmp/rapor.xlsx"))
        << "a suffix the user typed is kept";
    EXPECT_TRUE(ask_save_path(nullptr, QStringLiteral("Kaydet"), QStringLiteral("r.pdf"), {}, QStringLiteral("pdf"))
                    .isEmpty())
        << "cancelled stays cancelled";
}

}  // namespace
}  // namespace varnolek::ui
