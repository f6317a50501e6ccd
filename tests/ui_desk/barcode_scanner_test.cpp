/*
 * Drives the two code-entry widgets, BarcodeScannerWidget and QuickScanWidget, with simulated
 * typing and clicks, and checks what they give back: signals, field text, status label and its
 * colour. Child widgets are fetched by name, so the names given to member() must match those the
 * widgets set. A signal spy records only what is emitted after it is built, so it has to exist
 * before the code is submitted. Each test makes its own widget and shares no state with the
 * others; those about the status reset wait in real time.
 */
#include "varnolek/ui/widgets/widgets.h"

#include "varnolek/ui/member_tag.h"

#include "tests/support/printers.h"
#include "tests/support/widget_lookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace varnolek::ui::widgets {
namespace {

// Compared with the label's style sheet as whole strings, so even a changed space in the widget's
// style fails these tests. Green goes with an accepted code, red with a refused one, grey with the
// idle status.
const QString GREEN = QStringLiteral("color: #27ae60; font-weight: bold;");
const QString RED = QStringLiteral("color: #e74c3c; font-weight: bold;");
const QString GREY = QStringLiteral("color: #7f8c8d; font-weight: bold;");

// ASSERT macros need a function returning void, so the check is an EXPECT: a missing child is
// reported by its name, and the null pointer still goes back to the caller.
template <class T>
T* member(QObject* root, const char* name) {
    T* found = testing::find_member<T>(root, name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// One typed input with its expected outcome. In each row just one of `scanned` and `error` is set,
// and `scanned` picks the branch of the test; `status` is checked in both.
struct Submission {
    const char* typed;
    const char* scanned;  // nullptr: refused
    const char* error;
    const char* status;
};
// GoogleTest finds this overload by argument lookup and uses it to name the failing row; without
// it the struct would be printed as raw bytes.
void PrintTo(const Submission& c, std::ostream* os) { *os << "typed \"" << c.typed << '"'; }

class ScannerSubmission : public ::testing::TestWithParam<Submission> {};

TEST_P(ScannerSubmission, NormalisesOrRefusesWithItsStatus) {
    const Submission& c = GetParam();
    BarcodeScannerWidget scanner;
    QSignalSpy scanned(&scanner, &BarcodeScannerWidget::barcode_scanned);
    QSignalSpy errors(&scanner, &BarcodeScannerWidget::scan_error);
    auto* input = member<QLineEdit>(&scanner, "_barcode_input");
    QTest::keyClicks(input, QString::fromUtf8(c.typed));
    QTest::keyClick(input, Qt::Key_Return);

    auto* status = member<QLabel>(&scanner, "_status_label");
    EXPECT_EQ(status->text(), QString::fromUtf8(c.status));
    // The label repeats what was typed. With QLabel's default automatic format a code such as
    // "<b>x</b>" could be taken for markup and lose its tags on screen.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    if (c.scanned) {
        // A fatal check, because at(0) on an empty spy would read past the end of its list.
        ASSERT_EQ(scanned.count(), 1);
        EXPECT_EQ(scanned.at(0).at(0).toString(), QString::fromUtf8(c.scanned));
        EXPECT_EQ(errors.count(), 0);
        EXPECT_EQ(status->styleSheet(), GREEN);
    } else {
        EXPECT_EQ(scanned.count(), 0);
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), QString::fromUtf8(c.error));
        EXPECT_EQ(status->styleSheet(), RED);
        EXPECT_EQ(input->text(), QString::fromUtf8(c.typed)) << "a refused code stays in the field";
    }
}

// The rows mark the limits after trimming: "abc" is the shortest code accepted, while " ab " comes
// down to two characters and is refused as too short. Blank input has a message of its own,
// whether nothing or only spaces were typed. The error signal and the label word the same refusal
// differently, so each text is listed.
INSTANTIATE_TEST_SUITE_P(
    Codes, ScannerSubmission,
    ::testing::Values(Submission{"  tab-001 ", "TAB-001", nullptr, "Taranan: TAB-001"},
                      // The locale-independent mapping: a small i becomes I, never İ.
                      Submission{"silah-i", "SILAH-I", nullptr, "Taranan: SILAH-I"},
                      Submission{"abc", "ABC", nullptr, "Taranan: ABC"},
                      Submission{"<b>x</b>", "<B>X</B>", nullptr, "Taranan: <B>X</B>"},
                      Submission{"", nullptr, "Barkod boş olamaz.", "Hata: Boş barkod"},
                      Submission{"    ", nullptr, "Barkod boş olamaz.", "Hata: Boş barkod"},
                      Submission{" ab ", nullptr, "Barkod çok kısa.", "Hata: Kısa barkod"},
                      Submission{"x", nullptr, "Barkod çok kısa.", "Hata: Kısa barkod"}));

TEST(BarcodeScanner, TaraButtonSubmitsLikeEnter) {
    BarcodeScannerWidget scanner;
    QSignalSpy scanned(&scanner, &BarcodeScannerWidget::barcode_scanned);
    member<QLineEdit>(&scanner, "_barcode_input")->setText(QStringLiteral("tab-9"));
    testing::click(member<QPushButton>(&scanner, "_scan_btn"));
    ASSERT_EQ(scanned.count(), 1);
    EXPECT_EQ(scanned.at(0).at(0).toString(), "TAB-9");
}

// Pins the order inside one submission: the field is emptied, the signal goes out, and the status
// changes only once the handlers have returned. That is why the handler still sees "Hazır" while
// the label reads "Taranan: TAB-1" afterwards.
TEST(BarcodeScanner, FieldIsEmptiedBeforeTheHandlerAndTheStatusFollowsIt) {
    BarcodeScannerWidget scanner;
    auto* input = member<QLineEdit>(&scanner, "_barcode_input");
    auto* status = member<QLabel>(&scanner, "_status_label");
    QString status_seen, field_seen;
    // The connection is direct, so keyClick returns only after this lambda has finished and both
    // strings are filled. They are read after the wait, so a change made by a queued event would
    // show in them too.
    QObject::connect(&scanner, &BarcodeScannerWidget::barcode_scanned, &scanner, [&] {
        QTest::qWait(20);  // a handler that runs an event loop, as a modal dialog does
        status_seen = status->text();
        field_seen = input->text();
    });
    input->setText(QStringLiteral("tab-1"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(field_seen, "") << "the next code must not run into this one";
    EXPECT_EQ(status_seen, "Hazır");
    EXPECT_EQ(status->text(), "Taranan: TAB-1");
    EXPECT_EQ(status->styleSheet(), GREEN);
}

// A wedge scanner sends its next code a fraction of a second after the Enter of this one.
TEST(BarcodeScanner, TwoCodesFortyMillisecondsApartAreBothTaken) {
    BarcodeScannerWidget scanner;
    scanner.show();
    QSignalSpy scanned(&scanner, &BarcodeScannerWidget::barcode_scanned);
    auto* input = member<QLineEdit>(&scanner, "_barcode_input");
    QTest::keyClicks(input, QStringLiteral("TBC00026"));
    QTest::keyClick(input, Qt::Key_Return);
    // Runs the event loop between the codes. If the field were cleared by a timer later than this,
    // the clearing would fall among the keys of the second code and cut it.
    QTest::qWait(40);
    QTest::keyClicks(input, QStringLiteral("TBC00055"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_EQ(scanned.count(), 2);
    EXPECT_EQ(scanned.at(0).at(0).toString(), "TBC00026");
    EXPECT_EQ(scanned.at(1).at(0).toString(), "TBC00055");
    EXPECT_EQ(input->text(), "");
}

// The verdict is given from inside the signal handler, so it is known before the widget writes its
// status: NONE-1 then shows as "Reddedildi" instead of "Taranan".
TEST(BarcodeScanner, CodeTheOwnerRefusesShowsAsRefused) {
    BarcodeScannerWidget scanner;
    auto* input = member<QLineEdit>(&scanner, "_barcode_input");
    auto* status = member<QLabel>(&scanner, "_status_label");
    // The handler stays connected for both codes; turning the flag off shows that the second one
    // does not inherit the first one's refusal.
    bool refuse = true;
    QObject::connect(&scanner, &BarcodeScannerWidget::barcode_scanned, &scanner, [&] {
        if (refuse) scanner.mark_refused();
    });
    input->setText(QStringLiteral("none-1"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(status->text(), "Reddedildi: NONE-1");
    EXPECT_EQ(status->styleSheet(), RED);
    refuse = false;
    input->setText(QStringLiteral("tab-1"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(status->text(), "Taranan: TAB-1") << "the verdict belongs to one code";
    EXPECT_EQ(status->styleSheet(), GREEN);
}

TEST(BarcodeScanner, StatusResetsAfterThreeSeconds) {
    BarcodeScannerWidget scanner;
    scanner.show();
    auto* input = member<QLineEdit>(&scanner, "_barcode_input");
    auto* status = member<QLabel>(&scanner, "_status_label");
    QTest::keyClicks(input, QStringLiteral("tab-1"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(input->text(), "");
    EXPECT_EQ(status->text(), "Taranan: TAB-1");
    // Ends 500 ms short of the reset, so a slightly late check still sees the message. The wait
    // after it polls and returns as soon as the text changes; its 10 seconds are only a ceiling
    // for a slow machine.
    QTest::qWait(2500);
    EXPECT_EQ(status->text(), "Taranan: TAB-1") << "not before three seconds";
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == "Hazır"; }, 10000));
    EXPECT_EQ(status->styleSheet(), GREY);
}

// A later message does not restart the countdown of an earlier one. "ab" is refused at 0 ms and
// "abc" accepted at about 2000; at about 3400 the first countdown has run out at 3000 and cleared
// the second message, only 1400 ms old.
TEST(BarcodeScanner, EarlierMessageResetsALaterOneEarly) {
    BarcodeScannerWidget scanner(QStringLiteral("x"), false);
    auto* input = member<QLineEdit>(&scanner, "_barcode_input");
    auto* status = member<QLabel>(&scanner, "_status_label");
    input->setText(QStringLiteral("ab"));
    QTest::keyClick(input, Qt::Key_Return);
    QTest::qWait(2000);
    input->setText(QStringLiteral("abc"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(status->text(), "Taranan: ABC");
    QTest::qWait(1400);
    EXPECT_EQ(status->text(), "Hazır") << "the first message's reset falls due 3000 ms after it";
}

// With the second constructor argument false an accepted code is left in the field, and sending it
// again is not filtered as a duplicate. The 50 ms pause gives a delayed clearing the time to show
// itself.
TEST(BarcodeScanner, WithoutAutoClearTheCodeStaysAndCanBeSentAgain) {
    BarcodeScannerWidget scanner(QStringLiteral("x"), false);
    QSignalSpy scanned(&scanner, &BarcodeScannerWidget::barcode_scanned);
    auto* input = member<QLineEdit>(&scanner, "_barcode_input");
    input->setText(QStringLiteral("tab-1"));
    QTest::keyClick(input, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(input->text(), "tab-1");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(scanned.count(), 2);
}

TEST(BarcodeScanner, OwnerOperations) {
    BarcodeScannerWidget scanner;
    scanner.show();
    QSignalSpy scanned(&scanner, &BarcodeScannerWidget::barcode_scanned);
    auto* input = member<QLineEdit>(&scanner, "_barcode_input");
    auto* status = member<QLabel>(&scanner, "_status_label");

    // Filling the field from code keeps the raw text and submits nothing; trimming and capitals
    // are applied when get_barcode() reads it.
    scanner.set_barcode(QStringLiteral("  tab-7 "));
    EXPECT_EQ(input->text(), "  tab-7 ");
    EXPECT_EQ(scanner.get_barcode(), "TAB-7");
    EXPECT_EQ(scanned.count(), 0);
    EXPECT_EQ(status->text(), "Hazır");

    testing::click(member<QPushButton>(&scanner, "_clear_btn"));
    EXPECT_EQ(input->text(), "");
    // focusWidget() called on a widget gives the child that last received setFocus, so this holds
    // even if the window is not the active one.
    EXPECT_EQ(scanner.focusWidget(), input);
    EXPECT_EQ(status->text(), "Hazır");

    scanner.setEnabled(false);
    // The casts give the braced list a single element type, which the range loop needs to deduce
    // it.
    for (QWidget* w : {static_cast<QWidget*>(&scanner), static_cast<QWidget*>(input),
                       static_cast<QWidget*>(member<QPushButton>(&scanner, "_scan_btn")),
                       static_cast<QWidget*>(member<QPushButton>(&scanner, "_clear_btn"))})
        EXPECT_FALSE(w->isEnabled());
    scanner.setEnabled(true);
    EXPECT_TRUE(input->isEnabled());
    EXPECT_TRUE(member<QPushButton>(&scanner, "_scan_btn")->isEnabled());
}

// Unlike the full scanner, this widget has no minimum length: "x" goes out as "X". Blank input
// emits nothing and stays in the field.
TEST(QuickScan, EmitsAnyNonBlankCodeAndEmptiesTheField) {
    struct Case {
        const char* typed;
        const char* emitted;  // nullptr: nothing
        const char* left;
    };
    const Case cases[] = {{" tab-1i ", "TAB-1I", ""}, {"x", "X", ""}, {"   ", nullptr, "   "}};
    for (const Case& c : cases) {
        // A new widget for each case, so the spy counts from zero and the field starts empty.
        QuickScanWidget quick;
        QSignalSpy scanned(&quick, &QuickScanWidget::barcode_scanned);
        auto* input = member<QLineEdit>(&quick, "_input");
        QTest::keyClicks(input, QString::fromUtf8(c.typed));
        QTest::keyClick(input, Qt::Key_Return);
        if (c.emitted) {
            ASSERT_EQ(scanned.count(), 1) << c.typed;
            EXPECT_EQ(scanned.at(0).at(0).toString(), QString::fromUtf8(c.emitted));
        } else {
            EXPECT_EQ(scanned.count(), 0) << c.typed;
        }
        EXPECT_EQ(input->text(), QString::fromUtf8(c.left));
    }
}

TEST(QuickScan, CaptionArrowAndFocus) {
    QuickScanWidget with_label;
    ASSERT_EQ(with_label.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(with_label.findChild<QLabel*>()->text(), "Barkod:");
    EXPECT_EQ(member<QPushButton>(&with_label, "_btn")->text(), "→");

    // Braces are needed: with QString() in their place this line would declare a function. An
    // empty caption creates no label at all.
    QuickScanWidget bare(QString{});
    EXPECT_TRUE(bare.findChildren<QLabel*>().isEmpty());
    bare.show();
    auto* input = member<QLineEdit>(&bare, "_input");
    QSignalSpy scanned(&bare, &QuickScanWidget::barcode_scanned);
    input->setText(QStringLiteral("ab"));
    testing::click(member<QPushButton>(&bare, "_btn"));
    EXPECT_EQ(scanned.count(), 1);
    bare.setFocus();
    EXPECT_EQ(bare.focusWidget(), input);
    input->setText(QStringLiteral("zz"));
    // Moves the focus off the field first; otherwise the last check could not tell a clear() that
    // takes the focus from one that leaves it.
    member<QPushButton>(&bare, "_btn")->setFocus();
    bare.clear();
    EXPECT_EQ(input->text(), "");
    EXPECT_EQ(bare.focusWidget(), member<QPushButton>(&bare, "_btn")) << "clear leaves the focus where it is";
}

}  // namespace
}  // namespace varnolek::ui::widgets
