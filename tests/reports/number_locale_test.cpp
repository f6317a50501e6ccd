// Numbers in files never follow the process locale: on a Turkish desktop (LC_ALL=tr_TR.UTF-8) the C
// library writes 0.7 as "0,7", which a spreadsheet reader refuses. The files are made in a process
// started under that locale, which does what the program's start-up does, and read back here.
#include "tests/reports/report_samples.h"
#include "tests/support/db_builder.h"
#include "varnolek/app.h"
#include "varnolek/services/label_service.h"
#include "varnolek/services/report_service.h"
#include "varnolek/utils/file_output.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <clocale>

namespace varnolek::testing {
namespace {

// Set in the child process: the folder it writes its files to.
constexpr const char* CHILD_FOLDER = "VARNOLEK_NUMBER_LOCALE_FOLDER";

// These strings are the report types and also the names of the files the child writes; the
// parent's lists of files repeat them with their extensions and must change along with them.
const char* const REPORTS[] = {"personnel_equipment", "equipment_status", "transactions", "inventory_summary"};

// Whatever matches no branch gets the summary, so a kind added to REPORTS needs its own branch
// here.
services::ReportData sample(const QString& kind) {
    if (kind == QLatin1String("personnel_equipment")) return sample_holdings();
    if (kind == QLatin1String("equipment_status")) return sample_status();
    if (kind == QLatin1String("transactions")) return sample_transactions();
    return sample_summary();
}

// The child's part: what the user's exports write, after the start-up's own step.
void write_files(const QDir& out) {
    // The test program's application object has read the environment, as the program's has.
    QFile seen(out.filePath(QStringLiteral("decimal_point.txt")));
    // Has to be written before the next step, which changes the locale's number format. The parent
    // reads this file to learn that the child really started with a comma; written later, it would
    // prove nothing.
    if (seen.open(QIODevice::WriteOnly)) seen.write(std::localeconv()->decimal_point);
    seen.close();
    // Comes before every export below, as those are the files the parent searches for comma
    // numbers.
    app::keep_numbers_in_c_locale();

    // The report service needs a session, although the data exported here comes from the samples.
    TestDatabase database;
    database.session().get_session([&](db::Session& s) {
        const services::ReportService reports(s);
        for (const char* kind : REPORTS) {
            const QString name = QString::fromLatin1(kind);
            reports.export_to_excel(name, sample(name), out.filePath(name + QStringLiteral(".xlsx")));
            reports.export_to_pdf(name, sample(name), out.filePath(name + QStringLiteral(".pdf")));
        }
    });
    const services::LabelService labels;
    // The second entry has no serial number, so the lists are also written with an empty field.
    const std::vector<services::LabelListEntry> entries{{1, QStringLiteral("TB-001"), QStringLiteral("Canik TP9"),
                                                         QStringLiteral("Tabanca"), QStringLiteral("SN-1")},
                                                        {2, QStringLiteral("TF-002"), QStringLiteral("MKE G3"),
                                                         QStringLiteral("Tüfek"), QString()}};
    // The two label lists use different barcode types, so both Code 128 and QR labels are produced
    // under this locale.
    labels.save_label_list_xlsx(entries, services::BARCODE_TYPE_CODE128, out.filePath(QStringLiteral("etiketler.xlsx")));
    labels.save_label_list_docx(entries, services::BARCODE_TYPE_QRCODE, out.filePath(QStringLiteral("etiketler.docx")));
    const std::vector<services::LabelItem> items{{QStringLiteral("TB-001"), QStringLiteral("Canik TP9")}};
    utils::write_file_atomic(out.filePath(QStringLiteral("etiketler.pdf")), labels.generate_pdf(QStringLiteral("1"), items));
}

// Every XML part of a ZIP package, by name.
std::vector<std::pair<QString, QByteArray>> xml_parts(const QString& path) {
    // Returned empty when the archive cannot be opened; the caller asserts that there are parts,
    // so an unreadable file fails there instead of passing with nothing to search.
    std::vector<std::pair<QString, QByteArray>> parts;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z) return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        // Relationship parts (.rels) are XML as well; images and other binary parts are passed
        // over.
        if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels"))) continue;
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // st.size is the uncompressed size, which is what zip_fread delivers, so one read fills
        // the whole buffer.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        parts.emplace_back(name, data);
    }
    zip_close(z);
    return parts;
}

// The workbooks as an independent reader opens them: Debian's Python with openpyxl.
QString openpyxl_errors(const QStringList& paths) {
    // Gives an empty string when every workbook loads. A failing load ends the script with a
    // traceback, and that text is returned for the test's message. An interpreter that cannot be
    // started, or runs past two minutes, is reported as not finished.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("import sys, openpyxl\n"
                                       "for p in sys.argv[1:]:\n"
                                       "    openpyxl.load_workbook(p)\n")} +
                paths);
    if (!p.waitForFinished(120000)) return QStringLiteral("openpyxl did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// Runs in two processes. The parent builds the locale, starts this same program again with
// CHILD_FOLDER set, and checks the files; the child finds the variable, writes the files and
// returns. A second process is needed because the locale has to be in the environment before the
// application object is made.
TEST(NumbersUnderATurkishLocale, FilesHoldDecimalPointsAndOpenInOpenpyxl) {
    if (const QByteArray folder = qgetenv(CHILD_FOLDER); !folder.isEmpty()) {
        write_files(QDir(QString::fromLocal8Bit(folder)));
        return;
    }
    // The Turkish locale, made here from the system's locale sources.
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("tr_TR"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("tr_TR.UTF-8"))});
    // Judged by the LC_NUMERIC file and not by the exit code, since localedef also exits with a
    // non-zero code after mere warnings while still writing its output.
    if (!localedef.waitForFinished(120000) || localedef.exitStatus() != QProcess::NormalExit ||
        !QFileInfo(locales.filePath(QStringLiteral("tr_TR.UTF-8/LC_NUMERIC"))).isFile())
        GTEST_SKIP() << "the tr_TR.UTF-8 locale cannot be made here (localedef and the locales package): "
                     << localedef.readAllStandardError().toStdString();

    QTemporaryDir out;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables the parent may have inherited. LOCPATH sends the
    // C library to the folder made above, where the subfolder's name must equal the locale's name.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("tr_TR.UTF-8"));
    env.insert(QStringLiteral("LOCPATH"), locales.path());
    // The offscreen platform lets the child run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(CHILD_FOLDER), out.path());
    child.setProcessEnvironment(env);
    // Error output joins the normal output, so `said` shows all the child printed when a check
    // below fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter spells out this test's own suite and name; rename them together, or the child
    // will not run the part that writes the files.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NumbersUnderATurkishLocale.FilesHoldDecimalPointsAndOpenInOpenpyxl")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString said = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << said.toStdString();

    QFile seen(out.filePath(QStringLiteral("decimal_point.txt")));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly)) << said.toStdString();
    // Without this check the test could pass under a locale that writes decimal points anyway.
    ASSERT_EQ(seen.readAll(), QByteArray(",")) << "the child did not run under the Turkish locale";

    // A number of the C library's printf in an attribute or a cell: digits, a comma, digits.
    static const QRegularExpression comma_number(QStringLiteral(R"((="-?\d+,\d+")|(>-?\d+,\d+<))"));
    QStringList workbooks;
    for (const char* name : {"personnel_equipment.xlsx", "equipment_status.xlsx", "transactions.xlsx",
                             "inventory_summary.xlsx", "etiketler.xlsx", "etiketler.docx"}) {
        SCOPED_TRACE(name);
        const QString path = out.filePath(QString::fromLatin1(name));
        const auto parts = xml_parts(path);
        ASSERT_FALSE(parts.empty());
        // Set once any part holds the margin 0.7 written with a point. The search for commas alone
        // would also pass on a file that holds no such number at all.
        bool margins = false;
        for (const auto& [part, xml] : parts) {
            const QString text = QString::fromUtf8(xml);
            // left="0,7" and >12,5< are caught; a comma number amid other text, as in >a 1,2<, is
            // not, because the digits must fill the whole attribute or element text.
            const QRegularExpressionMatch bad = comma_number.match(text);
            EXPECT_FALSE(bad.hasMatch()) << part.toStdString() << ": " << bad.captured().toStdString();
            margins = margins || text.contains(QStringLiteral("<pageMargins left=\"0.7\""));
        }
        // The label document among the files is no workbook: it has no sheet margins and is not
        // given to openpyxl.
        if (path.endsWith(QLatin1String(".xlsx"))) {
            EXPECT_TRUE(margins) << "the sheet's margins are written with a decimal point";
            workbooks << path;
        }
    }
    EXPECT_EQ(openpyxl_errors(workbooks), QString());

    // The PDF documents read without complaint.
    for (const char* name : {"personnel_equipment.pdf", "equipment_status.pdf", "transactions.pdf",
                             "inventory_summary.pdf", "etiketler.pdf"}) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {out.filePath(QString::fromLatin1(name))});
        // Also fails when pdfinfo cannot be started, so the tool must be installed; unlike the
        // locale, its absence does not skip the test.
        ASSERT_TRUE(info.waitForFinished(60000));
        EXPECT_EQ(info.exitCode(), 0) << name;
        // pdfinfo can print a syntax complaint and still exit with 0, so its error output must be
        // empty too.
        EXPECT_EQ(info.readAllStandardError(), QByteArray()) << name;
    }
}

}  // namespace
}  // namespace varnolek::testing
