/*
 * Checks how a finished write is reported and how a save path is chosen. Where PromptAnswers is
 * used, it is created first, the file and button answers are queued in the order the prompts will
 * come, and the recorded prompts are compared after the call; a message box is recorded as
 * "title|text". The last test queues nothing and steers the real dialogs with callbacks instead.
 */
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/file_saving.h"

#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/widget_lookup.h"

#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <stdexcept>

namespace varnolek::ui {
namespace {

using testing::PromptAnswers;

TEST(ReportCommitted, StoredWorkIsReportedAsDoneAndAFailedReloadWarnsAfterIt) {
    PromptAnswers prompts;
    // The thrown text reaches the user after the "Liste yenilenemedi: " prefix, and the exception
    // must not leave report_committed, or the test fails here.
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
    // A reload that does not throw gives true and adds no box, so the count stays at the 1 left by
    // report_committed.
    EXPECT_TRUE(reload_after_commit(nullptr, [] {}));
    EXPECT_EQ(prompts.boxes().size(), 1u);
}

// A profile's Documents folder may be missing, or redirected to a folder that is gone: the
// dialogs then start in the home folder, never in the working folder. Shown on a Linux profile,
// whose folders its user-dirs file names.
#ifndef _WIN32
TEST(StartFolder, IsTheDocumentsFolderWhenItExistsElseTheHomeFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString config = home.filePath(QStringLiteral(".config"));
    ASSERT_TRUE(QDir().mkpath(config));
    // Both variables must be set before the first folder lookup: Qt looks for user-dirs.dirs in
    // XDG_CONFIG_HOME and falls back to .config under the home folder only when that is unset.
    testing::ScopedEnv home_env("HOME", home.path().toUtf8());
    testing::ScopedEnv config_env("XDG_CONFIG_HOME", config.toUtf8());
    // Points the Documents entry at another folder without creating that folder. The QFile closes
    // when the lambda ends, which puts the line on disk before the next lookup. A failed ASSERT
    // leaves only the lambda, not the test.
    const auto redirect = [&](const QString& folder) {
        QFile dirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // $HOME is written literally and expanded by Qt: "Belgelerim" gives
        // XDG_DOCUMENTS_DIR="$HOME/Belgelerim".
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/" + folder.toUtf8() + "\"\n");
    };

    // Qt names HOME/Documents although nothing has created it, so the home folder expected next
    // can only come from start_folder's own existence check.
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), home.filePath(QStringLiteral("Documents")))
        << "the folder Qt names";
    EXPECT_EQ(start_folder(), home.path()) << "no Documents folder";
    EXPECT_EQ(suggested_save_path(QStringLiteral("A:B.pdf")), home.filePath(QStringLiteral("A_B.pdf")));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    EXPECT_EQ(start_folder(), home.filePath(QStringLiteral("Documents")));

    redirect(QStringLiteral("Belgelerim"));
    // Documents still exists from the step above, yet it is not used as a second choice: a
    // redirected folder that is gone leads straight to home.
    EXPECT_EQ(start_folder(), home.path()) << "redirected to a folder that is gone";
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Belgelerim")));
    EXPECT_EQ(start_folder(), home.filePath(QStringLiteral("Belgelerim")));
    EXPECT_EQ(suggested_save_path(QStringLiteral("rapor.xlsx")), home.filePath(QStringLiteral("Belgelerim/rapor.xlsx")));

    // Opening for writing creates the file, so the path exists and only a check for a folder can
    // refuse it.
    QFile file(home.filePath(QStringLiteral("Dosya")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    redirect(QStringLiteral("Dosya"));
    EXPECT_EQ(start_folder(), home.path()) << "a file of that name is no folder";
}
#endif

TEST(AskSavePath, StartsInTheStartFolderWithALegalNameAndAddsTheMissingSuffix) {
    PromptAnswers prompts;
    prompts.next_file(QStringLiteral("/tmp/rapor"));
    const QString chosen = ask_save_path(nullptr, QStringLiteral("Raporu Kaydet"), QStringLiteral("A:B*C.pdf"),
                                         QStringLiteral("PDF Dosyası (*.pdf)"), QStringLiteral("pdf"));
    EXPECT_EQ(chosen, QStringLiteral("/tmp/rapor.pdf"));
    // Both paths are cleaned, so a doubled slash cannot make equal folders differ.
    EXPECT_EQ(QDir::cleanPath(prompts.last().directory), QDir::cleanPath(start_folder() + QStringLiteral("/A_B_C.pdf")));

    prompts.next_file(QStringLiteral("/tmp/rapor.xlsx"));
    EXPECT_EQ(ask_save_path(nullptr, QStringLiteral("Kaydet"), QStringLiteral("r.pdf"), {}, QStringLiteral("pdf")),
              QStringLiteral("/tmp/rapor.xlsx"))
        << "a suffix the user typed is kept";
    // Both queued files are used up by now, and a file prompt without an answer counts as
    // cancelled; the suffix must not turn the empty path into ".pdf".
    EXPECT_TRUE(ask_save_path(nullptr, QStringLiteral("Kaydet"), QStringLiteral("r.pdf"), {}, QStringLiteral("pdf"))
                    .isEmpty())
        << "cancelled stays cancelled";
}

// The dialog's own overwrite question is about the name as typed: a name that gets its suffix
// afterwards is asked about again, and "Hayır" goes back to the dialog with the file untouched.
TEST(AskSavePath, ANameCompletedByItsSuffixIsAskedAboutBeforeAnExistingFileIsReplaced) {
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("rapor.xlsx"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("önceki rapor");
    }
    const QString filter = QStringLiteral("Excel Dosyası (*.xlsx);;Tüm Dosyalar (*)");
    const QString typed = folder.filePath(QStringLiteral("rapor"));
    const QString question = QStringLiteral("Excel İndir|rapor.xlsx zaten var.\nDeğiştirmek istiyor musunuz?");

    PromptAnswers prompts;
    prompts.next_file(typed);
    prompts.next_button(QMessageBox::No);
    prompts.next_file(QString());  // then cancelled
    EXPECT_TRUE(ask_save_path(nullptr, QStringLiteral("Excel İndir"), QStringLiteral("rapor.xlsx"), filter, QStringLiteral("xlsx"))
                    .isEmpty());
    ASSERT_EQ(prompts.asked().size(), 3u);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{question});
    // No is the default, so pressing Enter by habit does not replace the file.
    EXPECT_EQ(prompts.asked()[1].default_button, QMessageBox::No);
    EXPECT_EQ(prompts.asked()[2].directory, existing) << "the dialog comes back on the completed name";
    EXPECT_EQ(prompts.asked()[0].default_suffix, QStringLiteral("xlsx")) << "the dialog adds it itself too";
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("önceki rapor"));

    prompts.clear();
    prompts.next_file(typed);
    prompts.next_button(QMessageBox::Yes);
    EXPECT_EQ(ask_save_path(nullptr, QStringLiteral("Excel İndir"), QStringLiteral("rapor.xlsx"), filter, QStringLiteral("xlsx")),
              existing);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>{question});

    // A name typed whole was the dialog's own question; a new name needs none.
    for (const QString& chosen : {existing, folder.filePath(QStringLiteral("yeni"))}) {
        // The existing path already ends in .xlsx and is returned without a box, though the file
        // is there; "yeni" becomes yeni.xlsx, which does not exist.
        prompts.clear();
        prompts.next_file(chosen);
        const QString path =
            ask_save_path(nullptr, QStringLiteral("Excel İndir"), QStringLiteral("rapor.xlsx"), filter, QStringLiteral("xlsx"));
        EXPECT_TRUE(path.endsWith(QStringLiteral(".xlsx"))) << path.toStdString();
        EXPECT_TRUE(prompts.boxes().empty());
    }
}

// The program's own save dialog (no answers queued: the real Qt dialog) adds the extension itself,
// so that its own overwrite question already names the file that would be replaced.
TEST(AskSavePath, TheRealDialogAsksAboutTheCompletedNameItself) {
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("rapor.xlsx"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("önceki rapor");
    }
    QString suffix, question;
    bool asked_by_the_dialog = false;
    // Each callback is registered before the step that opens its window, the first one ahead of
    // ask_save_path, because that call returns only once the dialogs are closed.
    testing::when_shown<QFileDialog>([&](QFileDialog* dialog) {
        suffix = dialog->defaultSuffix();
        // The QPointer turns null if the dialog is destroyed, so the visibility check cannot touch
        // a dead object. A dialog still visible behind the box shows that the question came from
        // the dialog itself.
        testing::when_shown<QMessageBox>([&, opened = QPointer<QFileDialog>(dialog)](QMessageBox* box) {
            question = box->text();
            asked_by_the_dialog = opened && opened->isVisible();
            box->button(QMessageBox::No)->click();
            // After "No" a save dialog is open again (the same one): it is cancelled.
            testing::when_shown<QFileDialog>([](QFileDialog* again) { again->reject(); });
        });
        dialog->selectFile(folder.filePath(QStringLiteral("rapor")));
        // buttonBox is the object name inside Qt's own widget dialog; a native dialog has no such
        // child.
        testing::click(dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save));
    });
    EXPECT_TRUE(ask_save_path(nullptr, QStringLiteral("Excel İndir"), QStringLiteral("rapor.xlsx"),
                              QStringLiteral("Excel Dosyası (*.xlsx)"), QStringLiteral("xlsx"))
                    .isEmpty());
    EXPECT_EQ(suffix, QStringLiteral("xlsx"));
    EXPECT_TRUE(asked_by_the_dialog);
    // Only the start is compared, as the rest of the sentence is Qt's wording.
    EXPECT_TRUE(question.startsWith(QStringLiteral("rapor.xlsx"))) << question.toStdString();
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("önceki rapor"));
}

}  // namespace
}  // namespace varnolek::ui
