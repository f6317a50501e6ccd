// The prompts seam, the slot guard and the widget helpers that every screen's tests lean on.
#include "tests/support/printers.h"
#include "tests/support/log_capture.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "varnolek/core/auth.h"
#include "varnolek/services/refusal.h"
#include "varnolek/ui/slot_guard.h"

#include <SQLiteCpp/Database.h>

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace varnolek {
namespace {

namespace prompts = ui::prompts;

// Checks that calls made through ui::prompts land in a PromptAnswers object while one is in scope
// and open a real QMessageBox otherwise. The fake hands out queued answers and records what was
// asked, which lets the guard_slot table compare whole boxes as "title|text". Tests of real
// windows depend on order: when_shown has to be armed before the call that opens the window,
// because exec() blocks until the callback closes it. The fake is scoped, so declaring one inside
// a test is enough to redirect its prompts.
TEST(PromptAnswersTest, QueuedAnswersComeBackInOrderAndEveryPromptIsRecorded) {
    testing::PromptAnswers answers;
    answers.next_button(QMessageBox::Yes);
    answers.next_file(QStringLiteral("/tmp/a.pdf"));
    answers.next_text(QStringLiteral("Şarjör"));

    EXPECT_EQ(prompts::question(nullptr, QStringLiteral("Onay"), QStringLiteral("Silinsin mi?")), QMessageBox::Yes);
    // Nothing queued any more: a question answers its default, No.
    EXPECT_EQ(prompts::question(nullptr, QStringLiteral("Onay"), QStringLiteral("Yine?")), QMessageBox::No);
    EXPECT_EQ(prompts::information(nullptr, QStringLiteral("Başarılı"), QStringLiteral("Tamam.")), QMessageBox::Ok);
    // The file queued first is still waiting here: the questions and the information box before it
    // did not use it up.
    EXPECT_EQ(prompts::save_file_name(nullptr, QStringLiteral("Kaydet"), QStringLiteral("x.pdf")), "/tmp/a.pdf");
    // save_file_name took the one queued file, so this prompt finds none and answers as a
    // cancelled file dialog does, with an empty string.
    EXPECT_EQ(prompts::open_file_name(nullptr, QStringLiteral("Aç")), QString());
    EXPECT_EQ(prompts::get_text(nullptr, QStringLiteral("Ad"), QStringLiteral("Ad:")), std::optional<QString>("Şarjör"));
    EXPECT_EQ(prompts::get_int(nullptr, QStringLiteral("Sayı"), QStringLiteral("Kaç:")), std::nullopt);

    // Two questions, one information, two file prompts, one text and one number make seven; index
    // 3 below is therefore the save prompt.
    ASSERT_EQ(answers.asked().size(), 7u);
    const auto& q = answers.asked()[0];
    EXPECT_EQ(q.kind, prompts::Kind::Question);
    EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(q.default_button, QMessageBox::No);
    EXPECT_EQ(answers.asked()[3].directory, "x.pdf");
    // Just the three message boxes appear here; the file, text and number prompts are recorded in
    // asked() but have no box entry.
    EXPECT_EQ(answers.boxes(), (std::vector<QString>{"Onay|Silinsin mi?", "Onay|Yine?", "Başarılı|Tamam."}));
}

TEST(PromptAnswersTest, LeavingTheScopeRestoresTheHandlerBefore) {
    testing::PromptAnswers outer;
    {
        // Takes over from outer until the closing brace, where its destruction hands the prompts
        // back.
        testing::PromptAnswers inner;
        prompts::warning(nullptr, QStringLiteral("Uyarı"), QStringLiteral("içeride"));
        EXPECT_EQ(inner.asked().size(), 1u);
    }
    prompts::warning(nullptr, QStringLiteral("Uyarı"), QStringLiteral("dışarıda"));
    // One, not two: the warning shown inside the block went to inner alone. The ASSERT also keeps
    // last() from being read on an empty record.
    ASSERT_EQ(outer.asked().size(), 1u);
    EXPECT_EQ(outer.last().text, "dışarıda");
}

struct GuardCase {
    const char* name;
    std::function<void()> body;
    std::vector<QString> boxes;  // "title|text"
    bool ok;
    // Defaulted so that the rows that log nothing, the normal end and the refusals, can leave it
    // out.
    QStringList logged = {};  // error lines
};
// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class SlotGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SlotGuardTest, TurnsEachKindOfErrorIntoItsBoxAndLogsOnlyTheUnexpected) {
    testing::LogCapture logs;
    testing::PromptAnswers answers;
    const auto& c = GetParam();
    // The result tells the caller whether the body ran to its end; in the table it is true for the
    // body that throws nothing and false for the rest.
    EXPECT_EQ(ui::guard_slot(nullptr, QStringLiteral("İşlem başarısız:"), c.body), c.ok);
    EXPECT_EQ(answers.boxes(), c.boxes);
    // A refusal is an expected answer to the user and leaves no error line, whereas the other
    // errors are logged with their original text even where the box shows a Turkish sentence.
    EXPECT_EQ(logs.messages(utils::LogLevel::Error), c.logged);
    for (const auto& p : answers.asked())
        EXPECT_EQ(p.kind, p.title == "Uyarı" ? prompts::Kind::Warning : prompts::Kind::Critical);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SlotGuardTest,
    ::testing::Values(
        GuardCase{"normal", [] {}, {}, true},
        GuardCase{"refusal", [] { throw services::Refusal(QStringLiteral("Bu personel aktif değil.")); },
                  {"Uyarı|Bu personel aktif değil."}, false},
        GuardCase{"account_refusal",
                  [] { throw core::InvalidCredentialsError(QStringLiteral("Mevcut şifre hatalı.")); },
                  {"Uyarı|Mevcut şifre hatalı."}, false},
        GuardCase{"runtime_error", [] { throw std::runtime_error("disk I/O error"); },
                  {"Hata|İşlem başarısız:\ndisk I/O error"}, false,
                  {"Unexpected error: disk I/O error"}},
        GuardCase{"utf8_text", [] { throw std::runtime_error(QStringLiteral("Dosya açılamadı: ğüş").toStdString()); },
                  {"Hata|İşlem başarısız:\nDosya açılamadı: ğüş"}, false,
                  {"Unexpected error: Dosya açılamadı: ğüş"}},
        GuardCase{"not_an_exception", [] { throw 42; }, {"Hata|İşlem başarısız:\nBilinmeyen hata"}, false,
                  {"Unexpected error: Bilinmeyen hata"}},
        // A database that may not grow fails its write as a full disk does.
        GuardCase{"disk_full",
                  [] {
                      SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
                      db.exec("CREATE TABLE t (x BLOB)");
                      // The schema fills page 1 and the root of t page 2, so the database has
                      // already reached its limit. At the default page size of 4096 bytes that is
                      // 8192 bytes in all, far less than the 100000 inserted next.
                      db.exec("PRAGMA max_page_count = 2");
                      db.exec("INSERT INTO t VALUES (randomblob(100000))");
                  },
                  {"Hata|İşlem başarısız:\nDiskte yeterli boş alan yok."}, false,
                  {"Unexpected error: database or disk is full"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlotGuardTitleTest, ARefusalCanCarryTheScreensOwnTitle) {
    testing::PromptAnswers answers;
    ui::guard_slot(nullptr, QStringLiteral("x:"), [] { throw services::Refusal(QStringLiteral("Olmaz.")); },
                   QStringLiteral("Hata"));
    EXPECT_EQ(answers.boxes(), std::vector<QString>{"Hata|Olmaz."});
    // The fourth argument replaces the title alone: a refusal stays a warning, and the "x:" prefix
    // does not get into its text.
    EXPECT_EQ(answers.last().kind, prompts::Kind::Warning);
}

TEST(WidgetLookupTest, FindsByNameAndMemberTypesTurkishAndDrivesAModalDialog) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = ui::tag_member(new QLineEdit, "_name_input");
    auto* ok = new QPushButton(QStringLiteral("Tamam"));
    ok->setObjectName(QStringLiteral("primaryButton"));
    // Adding a widget to the layout makes it a child of the dialog, which is what lets the lookups
    // find it and the dialog delete it.
    layout->addWidget(edit);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    EXPECT_EQ(testing::find_member<QLineEdit>(&dialog, "_name_input"), edit);
    EXPECT_EQ(testing::find_member<QLineEdit>(&dialog, "_other"), nullptr);
    EXPECT_EQ(testing::find_named<QPushButton>(&dialog, "primaryButton"), ok);

    // Armed before exec(), which does not return until the callback has clicked the button
    // connected to accept().
    testing::when_shown<QDialog>([](QDialog* shown) {
        testing::type_text(testing::find_member<QLineEdit>(shown, "_name_input"), QStringLiteral("İğneada Şube"));
        testing::click(testing::find_named<QPushButton>(shown, "primaryButton"));
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(edit->text(), "İğneada Şube");
}

TEST(QtPromptTest, TheRealBoxShowsPlainTextWithTheGivenTitleButtonsAndDefault) {
    Qt::TextFormat format = Qt::AutoText;
    QString title, text;
    QAbstractButton* default_button = nullptr;
    QMessageBox::StandardButton default_kind = QMessageBox::NoButton;
    testing::when_shown<QMessageBox>([&](QMessageBox* box) {
        format = box->textFormat();
        title = box->windowTitle();
        text = box->text();
        default_button = box->defaultButton();
        // Read while the box is open, so that the check after the call needs no pointer into it.
        default_kind = box->standardButton(default_button);
        // Yes is pressed although No is the default, so the answer can only come from the click.
        testing::click(box->button(QMessageBox::Yes));
    });
    const auto answer = prompts::question(nullptr, QStringLiteral("Onay"), QStringLiteral("<b>Ali</b> silinsin mi?"));
    EXPECT_EQ(answer, QMessageBox::Yes);
    // With Qt's automatic format the "<b>" in a name would be taken as markup and vanish from the
    // question.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(title, "Onay");
    EXPECT_EQ(text, "<b>Ali</b> silinsin mi?");
    EXPECT_EQ(default_kind, QMessageBox::No);
}

}  // namespace
}  // namespace varnolek
