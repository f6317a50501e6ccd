// Qt's own texts in Turkish: standard buttons, context menus, Qt's own file and print dialogs, where the
// translation is looked up, what happens without it, and the Turkish locale of the widgets.
#include "tests/support/log_capture.h"
#include "varnolek/platform/paths.h"
#include "varnolek/ui/translations.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace varnolek {
namespace {

// A button or action caption as the user reads it: no mnemonic marker, no shortcut column.
QString shown(QString text) { return text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')); }

// Gives the full path of the translation file in Qt's own folder. One test copies the file from
// here, another expects the install to return exactly this path.
QString qt_own_copy() {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QString::fromLatin1(ui::QT_TRANSLATION_FILE));
}

// Every test leaves Qt's texts and the default locale as it found them.
class TranslationsTest : public testing::LogCaptureTest {
protected:
    // A default-constructed QLocale is the default locale of that moment, so this member holds the
    // one in force before the test body runs.
    QLocale saved_locale;
    // Runs after a failed ASSERT too, since that only leaves the test body. The locale test
    // installs no translation, so the removal must also work when there is nothing to remove.
    ~TranslationsTest() override {
        ui::remove_qt_translation();
        QLocale::setDefault(saved_locale);
    }
};

struct BoxCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // Each button with its expected caption in UTF-8, already without the mnemonic marker.
    std::vector<std::pair<QMessageBox::StandardButton, const char*>> captions;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BoxCase; otherwise a failure prints the raw bytes of the struct.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter, because the fixture already brings the test base
// class. The leading "::" matters: inside this namespace plain "testing" means varnolek::testing.
class StandardButtonsTest : public TranslationsTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(StandardButtonsTest, MessageBoxesShowTurkishStandardButtons) {
    ASSERT_TRUE(ui::install_qt_translation()) << "qt6-translations-l10n is missing";
    QMessageBox box(GetParam().icon, QStringLiteral("Onay"), QStringLiteral("Devam edilsin mi?"), GetParam().buttons);
    for (const auto& [button, caption] : GetParam().captions) {
        // button() returns null for a button the box does not have, and the next line dereferences
        // it, so the test has to stop here.
        ASSERT_NE(box.button(button), nullptr) << caption;
        EXPECT_EQ(shown(box.button(button)->text()), QString::fromUtf8(caption));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, StandardButtonsTest,
    ::testing::Values(BoxCase{"Question", QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                              {{QMessageBox::Yes, "Evet"}, {QMessageBox::No, "Hayır"}}},
                      BoxCase{"Information", QMessageBox::Information, QMessageBox::Ok, {{QMessageBox::Ok, "Tamam"}}},
                      BoxCase{"Warning", QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
                              {{QMessageBox::Ok, "Tamam"}, {QMessageBox::Cancel, "İptal"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranslationsTest, ALineEditsContextMenuIsTurkish) {
    ASSERT_TRUE(ui::install_qt_translation());
    QLineEdit edit(QStringLiteral("Kalibre 9mm"));
    edit.selectAll();
    // The caller owns the menu. It is declared after the line edit and so destroyed first, before
    // its parent could delete it a second time.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    // Captions are collected in cleaned form: "&Copy\tCtrl+C" would become "Copy".
    QStringList captions;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) captions << shown(action->text());
    for (const char* expected : {"Kes", "Kopyala", "Yapıştır", "Sil", "Tümünü Seç"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(expected))) << expected << " in " << captions.join('|').toStdString();
    EXPECT_FALSE(captions.contains(QStringLiteral("Copy")));
}

TEST_F(TranslationsTest, QtsOwnFileDialogIsTurkish) {
    ASSERT_TRUE(ui::install_qt_translation());
    for (const auto& [mode, accept] : {std::pair{QFileDialog::AcceptSave, "Kaydet"}, std::pair{QFileDialog::AcceptOpen, "Aç"}}) {
        QFileDialog dialog(nullptr, QStringLiteral("PDF Kaydet"));
        // A native dialog has no Qt child widgets to search; with this option the button box and
        // the labels below can be found.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The accept mode decides the first button's text: "Kaydet" for saving, "Aç" for opening.
        // The reject button and the labels are the same in both modes.
        dialog.setAcceptMode(mode);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QStringList captions;
        for (const QAbstractButton* button : buttons->buttons()) captions << shown(button->text());
        EXPECT_EQ(captions.size(), 2);
        EXPECT_TRUE(captions.contains(QString::fromUtf8(accept))) << captions.join('|').toStdString();
        EXPECT_TRUE(captions.contains(QStringLiteral("İptal"))) << captions.join('|').toStdString();
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << shown(label->text());
        EXPECT_EQ(labels, (QStringList{"Arama konumu:", "Dosya adı:", "Dosyaların türü:"}));
    }
}

TEST_F(TranslationsTest, QtsOwnPrintDialogIsTurkish) {
    ASSERT_TRUE(ui::install_qt_translation());
    QPrinter printer;
    QPrintDialog dialog(&printer);
    QStringList captions;
    // Gathers the buttons of every button box in the dialog. The whole list is compared, so an
    // extra, missing, reordered or untranslated button fails the test.
    for (const QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        for (const QAbstractButton* button : box->buttons()) captions << shown(button->text());
    EXPECT_EQ(captions, (QStringList{"Yazdır", "İptal", "Seçenekler >>"}));
}

TEST_F(TranslationsTest, TheCopyBesideTheExecutableComesFirstAndTheLoadIsLogged) {
    const QStringList dirs = ui::qt_translation_dirs();
    // Stops before the two index accesses below if the list has another length.
    ASSERT_EQ(dirs.size(), 2);
    EXPECT_EQ(dirs[0], platform::join_path(platform::executable_dir(), QStringLiteral("translations")));
    EXPECT_EQ(dirs[1], QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    QTemporaryDir beside;
    const QString copy = QDir(beside.path()).filePath(QString::fromLatin1(ui::QT_TRANSLATION_FILE));
    ASSERT_TRUE(QFile::copy(qt_own_copy(), copy));
    // Both folders hold a loadable file here, so getting the first path back shows that the order
    // of the list decides.
    EXPECT_EQ(ui::install_qt_translation({beside.path(), dirs[1]}), copy);
    EXPECT_EQ(logs.messages(utils::LogLevel::Info),
              QStringList{QStringLiteral("Qt translation loaded: ") + QDir::toNativeSeparators(copy)});
}

TEST_F(TranslationsTest, ADamagedCopyIsPassedOverForQtsOwn) {
    QTemporaryDir beside;
    QFile damaged(QDir(beside.path()).filePath(QString::fromLatin1(ui::QT_TRANSLATION_FILE)));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 512 bytes of "x" lack the header of a compiled translation, so the file exists and can be
    // read but QTranslator refuses it.
    damaged.write(QByteArray(512, 'x'));
    // Closing writes the buffered bytes to disk before the install reads the file.
    damaged.close();

    const QString qt_dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    EXPECT_EQ(ui::install_qt_translation({beside.path(), qt_dir}), qt_own_copy());
    // The refused copy leaves one warning although the install succeeds in the end; the size check
    // also guards the index below.
    ASSERT_EQ(logs.messages(utils::LogLevel::Warning).size(), 1);
    EXPECT_TRUE(logs.messages(utils::LogLevel::Warning)[0].startsWith("Qt translation could not be loaded: "));
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes);
    EXPECT_EQ(shown(box.button(QMessageBox::Yes)->text()), "Evet");
}

TEST_F(TranslationsTest, WithoutTheFileAWarningIsLoggedAndQtStaysEnglish) {
    QTemporaryDir empty_a, empty_b;
    EXPECT_EQ(ui::install_qt_translation({empty_a.path(), empty_b.path()}), std::nullopt);
    const QStringList warnings = logs.messages(utils::LogLevel::Warning);
    // One warning covers the whole search, not one for each folder.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("qtbase_tr.qm")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QDir::toNativeSeparators(empty_b.path()))) << warnings[0].toStdString();

    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(shown(box.button(QMessageBox::Yes)->text()), "Yes");
}

TEST_F(TranslationsTest, ASecondInstallReplacesTheFirstAndRemovingBringsEnglishBack) {
    ASSERT_TRUE(ui::install_qt_translation());
    ASSERT_TRUE(ui::install_qt_translation());
    // A single removal has to undo both installs. Had the second one been added on top of the
    // first, the button below would still read "Tamam".
    ui::remove_qt_translation();
    QMessageBox box(QMessageBox::Information, QString(), QString(), QMessageBox::Ok);
    EXPECT_EQ(shown(box.button(QMessageBox::Ok)->text()), "OK");
}

TEST_F(TranslationsTest, WidgetsShowNumbersTheTurkishWay) {
    ui::set_turkish_locale();
    EXPECT_EQ(QLocale().language(), QLocale::Turkish);
    // A widget takes the default locale when it is created, so the spin box must come after
    // set_turkish_locale().
    QDoubleSpinBox spin;
    spin.setDecimals(2);
    // The default maximum is 99.99, and setValue() would cut 1234.5 down to it.
    spin.setMaximum(100000);
    spin.setValue(1234.5);
    EXPECT_EQ(spin.text(), "1234,50");
    // What the program writes into files is formatted without the default locale.
    EXPECT_EQ(QString::number(1234.5), "1234.5");
}

}  // namespace
}  // namespace varnolek
