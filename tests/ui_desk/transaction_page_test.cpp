/*
 * Drives the transaction desk through its own widgets and compares three results: what the page
 * shows, which message boxes it raises and which rows end up in the database. A test first writes
 * persons, items and earlier transactions straight into the database, then builds the page, lines
 * up the answers for the dialogs to come, and scans codes or clicks buttons. The order matters,
 * because a scan or click opens its dialog before it returns, so an answer lined up afterwards
 * would come too late. The tests on the plain fixture work the page directly; those on the focus
 * fixture show and activate the window first, since their keys go wherever the focus is.
 */
#include "varnolek/ui/pages/transaction_page.h"

#include "varnolek/config.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/ui/dialogs/receipt_dialog.h"
#include "varnolek/ui/keyboard_layout.h"
#include "varnolek/ui/main_window.h"
#include "varnolek/ui/widgets/scanner_keys.h"

#include "tests/support/database_damage.h"
#include "tests/support/log_capture.h"
#include "tests/ui_desk/desk_fixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QApplication>
#include <QKeySequence>

namespace varnolek::ui::pages {
namespace {

using db::models::Equipment;
using db::models::Personnel;
using prompts::Kind;
using testing::DeskTest;
using utils::LocalDateTime;

// The two transaction types as they are stored in the type column: CIKIS takes an item out to a
// person, GIRIS brings it back.
const QString CIKIS = QStringLiteral("CIKIS");
const QString GIRIS = QStringLiteral("GIRIS");

// Gives the tests two kinds of helper: some put rows into the database without going through the
// page, the others read the page's widgets by their member names. A renamed widget member
// therefore breaks the tests at run time and not when they are built.
class DeskPage : public DeskTest {
protected:
    // Stores a person and hands back what the database helper returns. Tests take the id from that
    // returned copy, not from the local object filled in here. Rank and unit are optional, and a
    // person is active unless the last argument says otherwise.
    Personnel person(const QString& sicil, const QString& ad, const QString& soyad,
                     const std::optional<QString>& rutbe = std::nullopt,
                     const std::optional<QString>& birim = std::nullopt, bool active = true) {
        Personnel p;
        p.sicil_no = sicil;
        p.ad = ad;
        p.soyad = soyad;
        p.rutbe = rutbe;
        p.birim = birim;
        p.is_active = active;
        return database.add(p);
    }
    // The owner given here is the person registered for the item, not its present holder. Whether
    // an item is out follows from its transactions, so an item with an owner still counts as being
    // in the depot until an issue is stored for it.
    Equipment item(const QString& barcode, const std::optional<QString>& marka = std::nullopt,
                   std::optional<std::int64_t> owner = std::nullopt,
                   const QString& durum = QStringLiteral("aktif")) {
        Equipment e;
        e.barcode = barcode;
        e.category_id = category.id;
        e.marka = marka;
        e.durum = durum;
        e.assigned_personnel_id = owner;
        return database.add(e);
    }
    // Writes an issue as if it had been made elsewhere: neither the page nor its checks take part.
    // That lets a test put out an item whose status would refuse it at the desk, or change an item
    // behind a page that already has it pending.
    void issue_at(const Equipment& e, const Personnel& p, const LocalDateTime& when) {
        database.add_transaction(e.id, p.id, CIKIS, when, operator_user.id);
    }
    // The tests' day is 5 March 2025, the same day a new page shows in its date filter. Seconds
    // and microseconds can be given, so that a test can stand exactly on the edge of the day.
    LocalDateTime today(int h, int m, int s = 0, int us = 0) { return LocalDateTime(2025, 3, 5, h, m, s, us); }

    // Finds a card's number by the 24pt in its style sheet, the same mark by which the page's own
    // card update picks its label. A card with no such label gives an empty string, which matches
    // none of the expected figures.
    QString card_value(TransactionPage& page, const char* card) {
        for (QLabel* l : member<QFrame>(&page, card)->findChildren<QLabel*>())
            if (l->styleSheet().contains(QLatin1String("24pt"))) return l->text();
        return {};
    }
    // The counters once they are read.
    QStringList cards(TransactionPage& page) {
        // The figures arrive from another thread, so the wait has to come before the labels are
        // read. Without it the cards could still hold their "…" placeholder. The result is ordered
        // as out now, issued today, returned today, total.
        page.wait_for_counters();
        return {card_value(page, "_stat_out"), card_value(page, "_stat_today_out"), card_value(page, "_stat_today_in"),
                card_value(page, "_stat_total")};
    }
    QPushButton* process_btn(TransactionPage& page) { return member<QPushButton>(&page, "_process_btn"); }
    QTableWidget* recent(TransactionPage& page) { return member<QTableWidget>(&page, "_transactions_table"); }
    // Reads the texts in the order the rows have on screen, so a sort or a filter shows up in the
    // result. Each cell in the column must hold an item, as the pointer is used without a check.
    QStringList recent_column(TransactionPage& page, int column) {
        QStringList texts;
        QTableWidget* t = recent(page);
        for (int r = 0; r < t->rowCount(); ++r) texts << t->item(r, column)->text();
        return texts;
    }
    // The stored transactions as "type equipment_id personnel_id operator time" lines, oldest first.
    QStringList stored() {
        return database.session().get_session([](db::Session& s) {
            QStringList lines;
            // The order by id is the order of writing, not of time. The rows of one batch carry
            // the same time stamp, so the id is what gives them a fixed order that a test can
            // compare with the order of the scans.
            for (const auto& t : s.select<db::models::Transaction>(QStringLiteral("ORDER BY id")))
                lines << QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(t.type)
                             .arg(t.equipment_id)
                             .arg(t.personnel_id ? QString::number(*t.personnel_id) : QStringLiteral("-"))
                             .arg(t.operator_user_id)
                             .arg(t.timestamp->to_storage_string());
            return lines;
        });
    }
};

TEST_F(DeskPage, FreshPageOnAnEmptyDatabase) {
    TransactionPage page(database.session(), operator_user);
    EXPECT_EQ(cards(page), QStringList({"0", "0", "0", "0"}));
    EXPECT_EQ(recent(page)->rowCount(), 0);
    EXPECT_FALSE(member<QPushButton>(&page, "_list_receipt_btn")->isEnabled());
    // This caption is seen only until the list is first changed or cleared. After that an empty
    // list reads "ÇIKIŞ YAP (0 ekipman)" or "GİRİŞ YAP (0 ekipman)", so the two captions tell an
    // untouched list from an emptied one.
    EXPECT_EQ(process_btn(page)->text(), "İŞLEMİ TAMAMLA");
    EXPECT_FALSE(process_btn(page)->isEnabled());
    EXPECT_EQ(member<QLabel>(&page, "_pending_count_label")->text(), "0 ekipman");
    EXPECT_TRUE(member<QPushButton>(&page, "_checkout_btn")->isChecked());
    EXPECT_FALSE(member<QPushButton>(&page, "_checkin_btn")->isChecked());
    EXPECT_EQ(member<QDateEdit>(&page, "_filter_date")->date(), QDate(2025, 3, 5));
    EXPECT_EQ(member<QComboBox>(&page, "_filter_type")->currentText(), "Tümü");
    // The card titles stay under their numbers.
    QStringList titles;
    // The title is the second label of a card and the number the first, so index 1 depends on the
    // order in which the labels were created.
    for (const char* card : {"_stat_out", "_stat_today_out", "_stat_today_in", "_stat_total"})
        titles << member<QFrame>(&page, card)->findChildren<QLabel*>().at(1)->text();
    EXPECT_EQ(titles, QStringList({"Dışarıda", "Bugün Çıkış", "Bugün Giriş", "Toplam İşlem"}));
}

// Follows one issue batch from the scans to the stored rows: three items for two persons, with the
// holder chosen separately for each item. It also pins down the order of effects, namely that
// scans fill the pending list alone and that the click does the writing and the reloading.
TEST_F(DeskPage, IssueBatchThroughThePickerIsStoredAndReported) {
    const Personnel ali = person("S100", "Ali", "Yılmaz", QStringLiteral("Çvş."), QStringLiteral("1. Bölük"));
    const Personnel veli = person("S200", "Veli", "Demir");
    const Equipment a = item("TAB-001", QStringLiteral("Glock"));
    const Equipment b = item("TAB-002");
    const Equipment c = item("TAB-003");
    TransactionPage page(database.session(), operator_user);

    // The choice of person is lined up before the scan, since the picker opens and closes within
    // it. The codes are typed in small letters and once with leading blanks, and still have to
    // find TAB-001 and TAB-002.
    pick_next("S100");
    scan(page, "tab-001");
    pick_next("S200");
    scan(page, "  tab-002");
    pick_next("S100", "bölük");
    scan(page, "TAB-003");

    EXPECT_EQ(pending_column(page, 0), QStringList({"TAB-001", "TAB-002", "TAB-003"}));
    // An item without a brand is listed under its barcode, so only the first row shows "Glock".
    EXPECT_EQ(pending_column(page, 1), QStringList({"Glock", "TAB-002", "TAB-003"}));
    // Rank and unit are joined on with a bar when they are present and left out when they are not,
    // which is why Veli's entry ends after the name.
    EXPECT_EQ(pending_column(page, 2),
              QStringList({"S100 - Ali Yılmaz | Çvş. | 1. Bölük", "S200 - Veli Demir", "S100 - Ali Yılmaz | Çvş. | 1. Bölük"}));
    EXPECT_EQ(pending_column(page, 3), QStringList({"Tabanca", "Tabanca", "Tabanca"}));
    EXPECT_EQ(member<QLabel>(&page, "_pending_count_label")->text(), "3 ekipman");
    EXPECT_EQ(process_btn(page)->text(), "📤 ÇIKIŞ YAP (3 ekipman)");
    EXPECT_TRUE(process_btn(page)->isEnabled());
    EXPECT_TRUE(prompts.boxes().empty());
    EXPECT_EQ(stored_transactions(), 0) << "scanning writes nothing";
    EXPECT_EQ(recent(page)->rowCount(), 0) << "a scan reloads nothing";

    testing::click(process_btn(page));

    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Başarılı|3 adet ekipman zimmetlendi."}));
    // The batch is stamped with the fixture's clock, which stands still, so the full time down to
    // the microsecond can be compared and is the same in all three rows.
    const QString at = QStringLiteral("2025-03-05 14:07:09.250000");
    EXPECT_EQ(stored(), QStringList({QStringLiteral("CIKIS %1 %2 %3 %4").arg(a.id).arg(ali.id).arg(operator_user.id).arg(at),
                                     QStringLiteral("CIKIS %1 %2 %3 %4").arg(b.id).arg(veli.id).arg(operator_user.id).arg(at),
                                     QStringLiteral("CIKIS %1 %2 %3 %4").arg(c.id).arg(ali.id).arg(operator_user.id).arg(at)}));
    // One audit row goes with each stored transaction, three for this batch.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log WHERE table_name = 'transactions'"), 3);
    EXPECT_EQ(member<QTableWidget>(&page, "_pending_table")->rowCount(), 0);
    EXPECT_EQ(member<QLabel>(&page, "_pending_count_label")->text(), "0 ekipman");
    EXPECT_EQ(process_btn(page)->text(), "📤 ÇIKIŞ YAP (0 ekipman)");
    EXPECT_FALSE(process_btn(page)->isEnabled());
    EXPECT_EQ(recent(page)->rowCount(), 3);
    // This list shows rank and name without the service number. The three rows have the same time,
    // so the check counts Ali's entries, which holds whatever order equal times are shown in.
    EXPECT_EQ(recent_column(page, 4).count("Çvş. Ali Yılmaz"), 2);
    EXPECT_EQ(recent_column(page, 5), QStringList({"Kemal Tunç", "Kemal Tunç", "Kemal Tunç"}));
    EXPECT_EQ(cards(page), QStringList({"3", "3", "0", "3"}));
    EXPECT_TRUE(member<QPushButton>(&page, "_checkout_btn")->isChecked()) << "the mode stays";
}

// The success box must only ever report a batch that is already durable.
TEST_F(DeskPage, SuccessIsReportedOnlyAfterTheBatchIsCommitted) {
    person("S100", "Ali", "Yılmaz");
    item("TAB-001");
    TransactionPage page(database.session(), operator_user);
    testing::ScriptedPrompts script(prompts);
    // Starts at -1 so that a success box that never appears is told apart from one that appears
    // too early: the first leaves -1, the second would leave 0.
    std::int64_t committed_when_reported = -1;
    // Runs at the moment the box is raised, while the page is still inside its click handler.
    // Uncommitted rows are invisible to a second SQLite connection, so a count of 1 here proves
    // that the commit came first.
    script.on_message = [&](const prompts::Prompt& p) {
        if (p.title == "Başarılı") committed_when_reported = stored_transactions();  // another connection
    };
    pick_next("S100");
    scan(page, "TAB-001");
    testing::click(process_btn(page));
    EXPECT_EQ(committed_when_reported, 1);
}

// An item with a registered owner brings up a confirmation instead of the picker. The cases go
// through each way out of that dialog: accept the owner, choose somebody else, or leave without
// adding the item.
TEST_F(DeskPage, RegisteredOwnerIsOfferedFirst) {
    const Personnel owner = person("S300", "Ayşe", "Kaya", QStringLiteral("Ütğm."), QStringLiteral("Karargâh"));
    const Personnel passive = person("S400", "Can", "Er", std::nullopt, std::nullopt, false);
    struct Case {
        const char* name;
        std::int64_t owner_id;
        // Receives the confirmation once it is visible and has to close it, directly or through
        // the picker it leads to, or the scan would not come back.
        std::function<void(QDialog*)> answer;
        QString shown;  // empty: nothing added
    };
    const Case cases[] = {
        {"confirm", owner.id,
         [](QDialog* d) {
             // Confirming adds the item as "S300 - Ayşe Kaya", without rank and unit, though the
             // owner has both. The same person chosen through the picker is listed as "S300 - Ayşe
             // Kaya | Ütğm. | Karargâh".
             EXPECT_EQ(d->windowTitle(), "Zimmet Onayı — Tanımlı Personel");
             EXPECT_EQ(testing::find_member<QLabel>(d, "person_label")->text(),
                       "👤 Bu ekipmanın tanımlı sahibi:\n\n  Ad Soyad: Ayşe Kaya\n  Sicil No: S300\n  Rütbe: Ütğm.\n  "
                       "Birim: Karargâh");
             // Names and brands come from the database. As plain text they are shown as they
             // stand, whereas a QLabel left to guess the format could take a "<" in them for
             // markup.
             EXPECT_EQ(testing::find_member<QLabel>(d, "person_label")->textFormat(), Qt::PlainText);
             EXPECT_EQ(testing::find_member<QLabel>(d, "equip_label")->textFormat(), Qt::PlainText);
             auto* confirm = testing::find_member<QPushButton>(d, "confirm_btn");
             EXPECT_EQ(confirm->text(), "✓ Ayşe Kaya'a Zimmetle");
             testing::click(confirm);
         },
         "S300 - Ayşe Kaya"},
        {"passive owner", passive.id,
         [](QDialog* d) {
             // A passive person is still offered as the registered owner, although the picker
             // would not list them. Rank and unit that are not set appear as a dash.
             EXPECT_TRUE(testing::find_member<QLabel>(d, "person_label")->text().endsWith("Rütbe: -\n  Birim: -"));
             testing::click(testing::find_member<QPushButton>(d, "confirm_btn"));
         },
         "S400 - Can Er"},
        {"other person", owner.id,
         [this](QDialog* d) {
             // Lined up before the click, because the button opens the picker while the click is
             // still being handled.
             pick_next("S300");
             testing::click(testing::find_member<QPushButton>(d, "other_btn"));
         },
         "S300 - Ayşe Kaya | Ütğm. | Karargâh"},
        {"other then cancel", owner.id,
         [this](QDialog* d) {
             // The empty choice leaves the picker without a person. Cancelling there cancels the
             // whole scan: it does not fall back to the registered owner.
             pick_next(QString());
             testing::click(testing::find_member<QPushButton>(d, "other_btn"));
         },
         ""},
        {"cancel", owner.id, [](QDialog* d) { testing::click(testing::find_member<QPushButton>(d, "cancel_btn")); }, ""},
        {"escape", owner.id, [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own item, OWN-1, OWN-2 and so on, because the database lives on
        // through the loop while the page is built anew.
        const QString code = QStringLiteral("OWN-%1").arg(++n);
        item(code, std::nullopt, c.owner_id);
        TransactionPage page(database.session(), operator_user);
        testing::when_shown<QDialog>(c.answer);
        scan(page, code);
        QTest::qWait(30);  // lets a chained picker answer run out
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(page.pending_equipment().empty());
            // The caption is still the one of a fresh page, so a cancelled scan has not even
            // touched the list.
            EXPECT_EQ(process_btn(page)->text(), "İŞLEMİ TAMAMLA");
        } else {
            ASSERT_EQ(page.pending_equipment().size(), 1u);
            EXPECT_EQ(pending_column(page, 2), QStringList({c.shown}));
        }
        EXPECT_TRUE(prompts.boxes().empty());
    }
}

// Covers scans that end in a box and leave the list empty. What counts as a refusal depends on the
// mode: an item that is out cannot be issued, and one in the depot cannot be returned.
TEST_F(DeskPage, ScanRefusals) {
    const Personnel holder = person("S500", "Mert", "Aydın", QStringLiteral("Kd. Çvş."));
    const Equipment out = item("OUT-1", QStringLiteral("Beretta"));
    issue_at(out, holder, today(9, 0));
    item("DEPO-1");
    // Stored in small letters on purpose. The desk turns a scan into capitals and compares
    // exactly, so "pend-2" is looked for as PEND-2 and this row is not found.
    item("pend-2");
    struct Case {
        const char* name;
        bool return_mode;
        const char* code;
        QString box;
    };
    const Case cases[] = {
        {"unknown code", false, "NONE-1", "Hata|Barkod bulunamadı: NONE-1"},
        {"a stored code in small letters is never matched", false, "pend-2", "Hata|Barkod bulunamadı: PEND-2"},
        {"issue of an item out", false, "OUT-1",
         QStringLiteral("Cihaz Zimmetli|⚠\uFE0F Bu cihaz teslim alınmamış!\n\nEkipman: Beretta\nBarkod: OUT-1\n\nŞu an "
                        "zimmetli olduğu kişi:\n👤 Kd. Çvş. Mert Aydın (S500)\n\nÖnce iade (giriş) işlemi yapılmalıdır.")},
        {"return of an item in the depot", true, "DEPO-1", "Hata|Bu ekipman zaten depoda."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of boxes runs on through the loop, so it is emptied here for the exact
        // comparison below to see this case's box alone.
        prompts.clear();
        TransactionPage page(database.session(), operator_user);
        // The list is still empty, so the change of mode asks nothing and adds no box of its own
        // to the record.
        if (c.return_mode) testing::click(member<QPushButton>(&page, "_checkin_btn"));
        scan(page, c.code);
        EXPECT_EQ(prompts.boxes(), std::vector<QString>({c.box}));
        EXPECT_TRUE(page.pending_equipment().empty());
    }
}

// An item whose status keeps it in the depot is refused at the scan with the batch's own sentence,
// before anyone is chosen to receive it; it is still taken back when it is out.
TEST_F(DeskPage, AnItemThatCannotGoOutIsRefusedAtTheScan) {
    const Personnel owner = person("S100", "Ali", "Yılmaz");
    for (const char* status : {"hurda", "arizali", "kayip"}) {
        SCOPED_TRACE(status);
        prompts.clear();
        // The code has to be in capitals, since a scan is turned into capitals before the lookup:
        // "hurda" gives ST-HURDA.
        const QString code = QStringLiteral("ST-") + QString::fromLatin1(status).toUpper();
        const Equipment e = item(code, std::nullopt, std::nullopt, QString::fromLatin1(status));
        // The second item has a registered owner and the first has none, because the two would
        // open different dialogs. The refusal has to come before either of them.
        const Equipment owned = item(code + QStringLiteral("-O"), std::nullopt, owner.id, QString::fromLatin1(status));
        TransactionPage page(database.session(), operator_user);
        int dialogs = 0;
        QTimer watch;
        watch.setInterval(10);
        // Polls for a dialog that ought not to appear. The timer also fires inside a modal
        // dialog's event loop, so a dialog opened by mistake is counted and rejected, and the test
        // fails on the count instead of hanging in the scan.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* d = testing::visible_top_level<QDialog>()) {
                ++dialogs;
                d->reject();
            }
        });
        watch.start();
        scan(page, e.barcode);  // the picker would open
        scan(page, owned.barcode);  // the owner's confirmation would open
        // Gives the 10 ms timer time for a few more ticks, so a dialog that opens late is counted
        // too.
        QTest::qWait(30);
        EXPECT_EQ(dialogs, 0) << "no holder dialog";
        const QString refusal = QStringLiteral("Hata|Bu ekipman çıkış için uygun değil. Durum: ") + QString::fromLatin1(status);
        EXPECT_EQ(prompts.boxes(), std::vector<QString>({refusal, refusal}));
        EXPECT_TRUE(page.pending_equipment().empty());

        // Out with somebody, it comes back as any item does.
        issue_at(e, owner, today(9, 0));
        testing::click(member<QPushButton>(&page, "_checkin_btn"));
        prompts.clear();
        scan(page, e.barcode);
        EXPECT_TRUE(prompts.boxes().empty());
        EXPECT_EQ(pending_column(page, 0), QStringList({e.barcode}));
    }
}

// The check for a code already listed applies in both modes. In issue mode the second scan needs
// no person lined up, as it is refused before a picker would open.
TEST_F(DeskPage, CodeAlreadyPendingIsRefusedInBothModes) {
    const Personnel holder = person("S100", "Ali", "Yılmaz");
    const Equipment e = item("TAB-001");
    TransactionPage page(database.session(), operator_user);
    pick_next("S100");
    scan(page, "TAB-001");
    scan(page, "TAB-001");
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|TAB-001 zaten listede."}));
    EXPECT_EQ(page.pending_equipment().size(), 1u);

    // The item has to be out before return mode accepts it. It is still only pending in the page
    // at this point, so the issue is written straight to the database.
    issue_at(e, holder, today(8, 0));
    prompts.next_button(QMessageBox::Yes);  // empty the list for the change of mode
    testing::click(member<QPushButton>(&page, "_checkin_btn"));
    // Drops both the first warning and the question about the mode from the record, leaving the
    // second pair of scans to account for whatever comes next.
    prompts.clear();
    scan(page, "TAB-001");
    scan(page, "TAB-001");
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|TAB-001 zaten listede."}));
    EXPECT_EQ(page.pending_equipment().size(), 1u);
}

// An item can change between its scan and the batch, so the batch checks its items again when it
// is processed. One refusal stops the whole batch, and the box lists the refused items together
// instead of ending at the first.
TEST_F(DeskPage, IssueBatchNamesEveryRefusedItemByItsBarcodeAndStoresNothing) {
    person("S100", "Ali", "Yılmaz");
    item("TAB-001");
    const Equipment broken = item("TAB-002");
    const Equipment third = item("TAB-003");
    TransactionPage page(database.session(), operator_user);
    for (const char* code : {"TAB-001", "TAB-002", "TAB-003"}) {
        pick_next("S100");
        scan(page, code);
    }
    ASSERT_EQ(page.pending_equipment().size(), 3u);
    // Meanwhile the second item is found faulty, and the third goes out by another way.
    database.session().get_session([&](db::Session& s) {
        // Changes the row behind the page's back. TAB-002 was fit to go out when it was scanned
        // and is not any more when the button is clicked.
        SQLite::Statement update(s.db(), "UPDATE equipment SET durum = 'arizali' WHERE id = ?");
        db::bind_all(update, broken.id);
        update.exec();
    });
    issue_at(third, person("S900", "Zeki", "Öz"), today(14, 0));

    testing::click(process_btn(page));
    // There is one line for each refused item, in list order, with its id, barcode and reason.
    // TAB-001 has nothing wrong with it and is not named, yet it is not stored either.
    EXPECT_EQ(prompts.boxes(),
              std::vector<QString>({QStringLiteral("Hata|Ekipman %1 (TAB-002): Bu ekipman çıkış için uygun değil. Durum: "
                                                   "arizali\nEkipman %2 (TAB-003): Bu ekipman şu anda zimmetli: Zeki Öz")
                                        .arg(broken.id)
                                        .arg(third.id)}));
    EXPECT_EQ(stored_transactions(), 1) << "only the transaction made outside the batch";
    // A refused batch leaves no audit row behind. The rows the test wrote itself leave none
    // either, so the expected count is zero and not one.
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM audit_log"), 0);
    // The refused batch keeps its list, accepted item included, so the operator can take out the
    // faulty entries and try again without scanning everything anew.
    EXPECT_EQ(pending_column(page, 0), QStringList({"TAB-001", "TAB-002", "TAB-003"}));
    EXPECT_TRUE(process_btn(page)->isEnabled());
    EXPECT_EQ(process_btn(page)->text(), "📤 ÇIKIŞ YAP (3 ekipman)");
}

// In return mode nobody is picked: the holder comes from the item's latest issue and is stored
// with the return. The first half shows a batch refused as a whole, the second the same three
// items returned after two of them went out again.
TEST_F(DeskPage, ReturnBatchCarriesTheHoldersAndStoresAllOrNothing) {
    const Personnel ali = person("S100", "Ali", "Yılmaz", QStringLiteral("Er"));
    const Personnel veli = person("S200", "Veli", "Demir");
    const Equipment a = item("TAB-001");
    const Equipment b = item("TAB-002");
    const Equipment c = item("TAB-003");
    issue_at(a, ali, LocalDateTime(2025, 3, 1, 9, 0));
    issue_at(b, veli, today(8, 0));
    issue_at(c, ali, today(8, 30));

    {  // two of three come back by another way before the batch: both are named, nothing is stored
        TransactionPage page(database.session(), operator_user);
        testing::click(member<QPushButton>(&page, "_checkin_btn"));
        for (const char* code : {"TAB-001", "TAB-002", "TAB-003"}) scan(page, code);
        // The holder is shown with rank and name but without the service number, unlike a person
        // chosen in the picker, who is listed as "S200 - Veli Demir".
        EXPECT_EQ(pending_column(page, 2), QStringList({"Er Ali Yılmaz", "Veli Demir", "Er Ali Yılmaz"}));
        EXPECT_EQ(process_btn(page)->text(), "📥 GİRİŞ YAP (3 ekipman)");
        database.add_transaction(a.id, ali.id, GIRIS, today(9, 0), operator_user.id);
        database.add_transaction(c.id, ali.id, GIRIS, today(9, 0), operator_user.id);
        // Five rows at this point: three issues and the two returns just written. The count after
        // the refused batch has to be five again, although TAB-002 could have been returned.
        const std::int64_t before = stored_transactions();
        testing::click(process_btn(page));
        EXPECT_EQ(prompts.boxes(), std::vector<QString>({QStringLiteral("Hata|Ekipman %1 (TAB-001): Bu ekipman zaten depoda.\n"
                                                                        "Ekipman %2 (TAB-003): Bu ekipman zaten depoda.")
                                                             .arg(a.id)
                                                             .arg(c.id)}));
        EXPECT_EQ(stored_transactions(), before) << "not even the accepted item's return";
        EXPECT_EQ(page.pending_equipment().size(), 3u);
    }

    // TAB-001 and TAB-003 go out again, this time to Veli. The return must name him and not Ali,
    // who held them earlier, so a holder taken from an older issue would show up in the stored
    // lines.
    issue_at(a, veli, today(10, 0));
    issue_at(c, veli, today(10, 0));
    prompts.clear();
    TransactionPage page(database.session(), operator_user);
    testing::click(member<QPushButton>(&page, "_checkin_btn"));
    for (const char* code : {"TAB-001", "TAB-002", "TAB-003"}) scan(page, code);
    const std::int64_t before = stored_transactions();
    testing::click(process_btn(page));
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Başarılı|3 adet ekipman iade alındı."}));
    // Skips the seven rows written before the batch, five from the first half and the two new
    // issues, which leaves the three returns to compare.
    const QStringList lines = stored().mid(static_cast<int>(before));
    const QString at = QStringLiteral("2025-03-05 14:07:09.250000");
    EXPECT_EQ(lines, QStringList({QStringLiteral("GIRIS %1 %2 %3 %4").arg(a.id).arg(veli.id).arg(operator_user.id).arg(at),
                                  QStringLiteral("GIRIS %1 %2 %3 %4").arg(b.id).arg(veli.id).arg(operator_user.id).arg(at),
                                  QStringLiteral("GIRIS %1 %2 %3 %4").arg(c.id).arg(veli.id).arg(operator_user.id).arg(at)}));
    EXPECT_EQ(process_btn(page)->text(), "📥 GİRİŞ YAP (0 ekipman)");
    EXPECT_FALSE(process_btn(page)->isEnabled());
    EXPECT_EQ(cards(page)[0], "0");
}

// Walks through the ways the pending list shrinks: the clear button, a row's own remove button and
// a change of mode. The caption and the state of the process button have to follow the list at
// each turn.
TEST_F(DeskPage, RemoveButtonsModesAndClearing) {
    const Personnel ali = person("S100", "Ali", "Yılmaz");
    for (const char* code : {"TAB-001", "TAB-002", "TAB-003"}) item(code);
    TransactionPage page(database.session(), operator_user);

    // Clearing a list that is already empty still rewrites the caption, from the one of a fresh
    // page to the one with a count of zero.
    testing::click(member<QPushButton>(&page, "_clear_pending_btn"));
    EXPECT_EQ(process_btn(page)->text(), "📤 ÇIKIŞ YAP (0 ekipman)");
    EXPECT_FALSE(process_btn(page)->isEnabled());

    for (const char* code : {"TAB-001", "TAB-002", "TAB-003"}) {
        pick_next("S100");
        scan(page, code);
    }
    auto* table = member<QTableWidget>(&page, "_pending_table");
    // Column 4 holds a button and no text, so it is fetched as a cell widget. Row 1 is TAB-002.
    auto* remove = qobject_cast<QPushButton*>(table->cellWidget(1, 4));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QString::fromUcs4(U"\U0001F5D1"));
    EXPECT_EQ(remove->toolTip(), "Listeden kaldır");
    testing::click(remove);
    EXPECT_EQ(pending_column(page, 0), QStringList({"TAB-001", "TAB-003"}));
    EXPECT_EQ(member<QLabel>(&page, "_pending_count_label")->text(), "2 ekipman");
    EXPECT_EQ(process_btn(page)->text(), "📤 ÇIKIŞ YAP (2 ekipman)");
    // The buttons are fetched from the table again, since the rows have moved: row 1 is now
    // TAB-003. Removing it after an earlier removal also shows that a button acts on the row it
    // stands in now and not on the one it was created for.
    testing::click(qobject_cast<QPushButton*>(table->cellWidget(1, 4)));
    testing::click(qobject_cast<QPushButton*>(table->cellWidget(0, 4)));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(process_btn(page)->isEnabled());
    EXPECT_EQ(process_btn(page)->text(), "📤 ÇIKIŞ YAP (0 ekipman)");

    // A change of mode with items pending asks first (Enter answers "no"); the mode already
    // chosen keeps the list.
    struct Step {
        const char* button;
        std::optional<QMessageBox::StandardButton> answer;  // no value: no question
        bool emptied;
        bool issue_mode;
        const char* caption;
    };
    // The mode runs issue, issue, return, return, issue. The first and fourth steps press the
    // button already chosen, so they ask nothing and keep the list. The second answers "no" and
    // keeps it, the third and fifth answer "yes" and empty it.
    const Step steps[] = {{"_checkout_btn", std::nullopt, false, true, "📤 ÇIKIŞ YAP (1 ekipman)"},
                          {"_checkin_btn", QMessageBox::No, false, true, "📤 ÇIKIŞ YAP (1 ekipman)"},
                          {"_checkin_btn", QMessageBox::Yes, true, false, "📥 GİRİŞ YAP (0 ekipman)"},
                          {"_checkin_btn", std::nullopt, false, false, "📥 GİRİŞ YAP (1 ekipman)"},
                          {"_checkout_btn", QMessageBox::Yes, true, true, "📤 ÇIKIŞ YAP (0 ekipman)"}};
    // Return mode can only list an item that is out, so this one is issued now to fill the list in
    // the later steps.
    issue_at(database.add_item("OUT-1", category.id), ali, today(8, 0));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        // Puts one item back after a step that emptied the list. How depends on the mode: an issue
        // needs a person lined up for the picker, while a return takes its holder from the issue.
        if (page.pending_equipment().empty()) {
            if (member<QPushButton>(&page, "_checkout_btn")->isChecked()) {
                pick_next("S100");
                scan(page, "TAB-001");
            } else {
                scan(page, "OUT-1");
            }
        }
        ASSERT_EQ(page.pending_equipment().size(), 1u);
        // Comes after the scan and before the click, so that what is recorded from here on belongs
        // to the change of mode.
        prompts.clear();
        if (s.answer) prompts.next_button(*s.answer);
        testing::click(member<QPushButton>(&page, s.button));
        if (s.answer) {
            ASSERT_EQ(prompts.asked().size(), 1u);
            EXPECT_EQ(prompts.last().kind, Kind::Question);
            EXPECT_EQ(prompts.last().title, "Onay");
            EXPECT_EQ(prompts.last().text,
                      "İşlem listesinde 1 ekipman var. İşlem tipi değişirse liste boşaltılacak.\n\nDevam edilsin mi?");
            // With "no" as the default, a stray Enter keeps the list.
            EXPECT_EQ(prompts.last().default_button, QMessageBox::No);
        } else {
            EXPECT_TRUE(prompts.asked().empty());
        }
        EXPECT_EQ(page.pending_equipment().empty(), s.emptied);
        EXPECT_EQ(member<QPushButton>(&page, "_checkout_btn")->isChecked(), s.issue_mode);
        // The click itself would check the pressed button. After a "no" the page has to put the
        // buttons back, or they would show a mode the desk is not in.
        EXPECT_EQ(member<QPushButton>(&page, "_checkin_btn")->isChecked(), !s.issue_mode);
        EXPECT_EQ(process_btn(page)->text(), s.caption);
    }
}

TEST_F(DeskPage, PickerSearchFieldTakesNoMoreThanTheSearchReads) {
    item("TAB-001");
    TransactionPage page(database.session(), operator_user);
    // Filled in while the dialog is open and checked after the scan returns. It stays at -1 if the
    // picker never opened, which would otherwise look like an empty field.
    int kept = -1;
    testing::when_shown<QDialog>([&](QDialog* d) {
        auto* search = testing::find_member<QLineEdit>(d, "search_input");
        // Types 120 letters, of which the field keeps 100. Cancelling the picker afterwards also
        // leaves the item out of the list.
        QTest::keyClicks(search, QString(120, QLatin1Char('a')));
        kept = int(search->text().size());
        testing::click(testing::find_member<QPushButton>(d, "cancel_btn"));
    });
    scan(page, "TAB-001");
    EXPECT_EQ(kept, 100);
    EXPECT_TRUE(page.pending_equipment().empty());
}

TEST_F(DeskPage, PickerListsSearchesAndResets) {
    // 32 active persons (surnames A00..A31, given in reverse), one passive, one found by rank and unit only.
    for (int i = 31; i >= 0; --i) person(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), "Ad", QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')));
    person("X1", "Pasif", "Kişi", std::nullopt, std::nullopt, false);
    // "Zor" sorts after all the A surnames and so falls outside the 30 entries of the opened list.
    // A search by rank or unit has to go back to the database to find this person.
    person("R1", "Rana", "Zor", QStringLiteral("Yüzbaşı"), QStringLiteral("Muhabere"));
    const Equipment e = item("TAB-001");
    TransactionPage page(database.session(), operator_user);

    struct Check {
        QString query;
        QStringList first_entries;
        int count;  // entries after the placeholder
    };
    // Collects what the list held after each step, for comparison once the scan has returned and
    // the dialog is gone.
    QList<Check> seen;
    testing::when_shown<QDialog>([&](QDialog* d) {
        auto* combo = testing::find_member<QComboBox>(d, "combo");
        auto* search = testing::find_member<QLineEdit>(d, "search_input");
        auto* card = testing::find_member<QLabel>(d, "info_card");
        auto* confirm = testing::find_member<QPushButton>(d, "confirm_btn");
        EXPECT_EQ(testing::find_member<QLabel>(d, "equip_info")->text(), "📦 TAB-001\nBarkod: TAB-001 | Kategori: Tabanca");
        // The placeholder is always the first entry, so it is taken off the count. At most three
        // texts are kept, fewer when the list is shorter.
        const auto look = [&](const QString& query) {
            QStringList first;
            for (int i = 0; i < std::min(combo->count(), 3); ++i) first << combo->itemText(i);
            seen.push_back({query, first, combo->count() - 1});
        };
        look(QString());
        EXPECT_FALSE(confirm->isEnabled());
        EXPECT_TRUE(card->isHidden());

        // Choosing a person enables the confirm button and shows the card, and going back to the
        // placeholder undoes both. The placeholder can thus never be confirmed as a holder.
        combo->setCurrentIndex(1);
        EXPECT_TRUE(confirm->isEnabled());
        EXPECT_FALSE(card->isHidden());
        EXPECT_EQ(card->text(), "👤 Ad A00\nSicil: P00\nRütbe: -\nBirim: -");
        combo->setCurrentIndex(0);
        EXPECT_FALSE(confirm->isEnabled());
        EXPECT_TRUE(card->isHidden());

        // A search chooses its first match (so that Enter can confirm it); no match and the whole
        // list choose nobody.
        for (const QString& q : {QStringLiteral("yüzba"), QStringLiteral("muha"), QStringLiteral("pasif"),
                                 QStringLiteral("nobody"), QStringLiteral("   ")}) {
            // Moves the choice away from 0 and 1 before the search, so the position found
            // afterwards is the search's doing and not a leftover.
            combo->setCurrentIndex(2);
            testing::type_by_hand(search, q);
            // One query goes through the search button and the rest through Enter, and both ways
            // have to give the same kind of result.
            if (q == "muha")
                testing::click(testing::find_member<QPushButton>(d, "search_btn"));
            else
                testing::press_enter(search);
            // "yüzba" matches the rank and "muha" the unit of the same person. "pasif" is the
            // first name of somebody who exists but is not active, and so counts as no match.
            const bool matches = q == "yüzba" || q == "muha";
            EXPECT_EQ(combo->currentIndex(), matches ? 1 : 0) << q.toStdString();
            EXPECT_EQ(confirm->isEnabled(), matches);
            EXPECT_EQ(card->isHidden(), !matches);
            look(q);
        }
        testing::type_by_hand(search, QStringLiteral("zor"));
        testing::press_enter(search);
        combo->setCurrentIndex(1);
        testing::click(confirm);
    });
    scan(page, "TAB-001");

    const QString placeholder = QStringLiteral("-- Personel Seçin --");
    // Entry 0 is the list as it opened, and entries 1 to 5 follow the five queries in their order.
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[0].count, 30) << "the first 30 by surname";
    EXPECT_EQ(seen[0].first_entries, QStringList({placeholder, "P00 - Ad A00", "P01 - Ad A01"}));
    EXPECT_EQ(seen[1].first_entries, QStringList({placeholder, "R1 - Rana Zor | Yüzbaşı | Muhabere"}));
    EXPECT_EQ(seen[2].first_entries, QStringList({placeholder, "R1 - Rana Zor | Yüzbaşı | Muhabere"}));
    EXPECT_EQ(seen[3].count, 0) << "passive persons never appear";
    EXPECT_EQ(seen[4].first_entries, QStringList({placeholder}));
    EXPECT_EQ(seen[5].count, 30) << "a blank search lists everyone";
    ASSERT_EQ(page.pending_equipment().size(), 1u);
    EXPECT_EQ(page.pending_equipment()[0].personnel_display, "R1 - Rana Zor | Yüzbaşı | Muhabere");
}

TEST_F(DeskPage, RecentListFollowsTypeAndDay) {
    const Personnel ali = person("S100", "Ali", "Yılmaz", QStringLiteral("Er"));
    const Equipment e = item("TAB-001", QStringLiteral("Glock"));
    // The four times stand on the edges of the day: the first and the last microsecond of 5 March,
    // the first of the 6th and the last of the 4th. A bound that is off by one microsecond would
    // lose a row or let one in.
    database.add_transaction(e.id, ali.id, CIKIS, today(0, 0, 0, 0), operator_user.id);
    database.add_transaction(e.id, std::nullopt, GIRIS, today(23, 59, 59, 999999), operator_user.id);
    database.add_transaction(e.id, ali.id, CIKIS, LocalDateTime(2025, 3, 6, 0, 0), operator_user.id);
    database.add_transaction(e.id, ali.id, CIKIS, LocalDateTime(2025, 3, 4, 23, 59, 59, 999999), operator_user.id);
    TransactionPage page(database.session(), operator_user);

    EXPECT_EQ(recent_column(page, 0), QStringList({"05.03.2025 23:59", "05.03.2025 00:00"}));
    EXPECT_EQ(recent_column(page, 1), QStringList({"Giriş", "Çıkış"}));
    EXPECT_EQ(recent(page)->item(0, 1)->foreground().color(), QColor(Qt::darkGreen));
    EXPECT_EQ(recent(page)->item(1, 1)->foreground().color(), QColor(Qt::red));
    // The return was stored without a person and shows a dash.
    EXPECT_EQ(recent_column(page, 4), QStringList({"-", "Er Ali Yılmaz"}));
    EXPECT_EQ(recent_column(page, 3), QStringList({"Glock", "Glock"}));

    auto* type = member<QComboBox>(&page, "_filter_type");
    // The entries are 0 for both types, 1 for issues and 2 for returns.
    type->setCurrentIndex(1);  // reloads at once
    EXPECT_EQ(recent_column(page, 1), QStringList({"Çıkış"}));
    type->setCurrentIndex(2);
    EXPECT_EQ(recent_column(page, 1), QStringList({"Giriş"}));

    type->setCurrentIndex(0);
    member<QDateEdit>(&page, "_filter_date")->setDate(QDate(2025, 3, 6));
    // Still the two rows of 5 March, though the field already says the 6th. Changing the type
    // reloads the list, but changing the day does not: it takes effect with the filter or the
    // refresh button.
    EXPECT_EQ(recent(page)->rowCount(), 2) << "a new day waits for a reload";
    testing::click(member<QPushButton>(&page, "_filter_btn"));
    EXPECT_EQ(recent_column(page, 0), QStringList({"06.03.2025 00:00"}));
    member<QDateEdit>(&page, "_filter_date")->setDate(QDate(2025, 3, 4));
    testing::click(member<QPushButton>(&page, "_refresh_btn"));
    EXPECT_EQ(recent_column(page, 0), QStringList({"04.03.2025 23:59"}));
}

// The list is cut to a hundred rows, and each row carries its transaction id so that the receipt
// finds the right one. This checks that the id stays with its row when the list is filled again
// while sorted by another column.
TEST_F(DeskPage, RecentListShowsTheHundredNewestAndKeepsIdsThroughSorting) {
    std::vector<Personnel> people;
    // The service number is built from the first name, Cem giving S-Cem, so that the name in a row
    // can be checked later against the person stored for its id.
    for (const char* s : {"Cem", "Ata", "Bora"}) people.push_back(person(QStringLiteral("S-") + s, s, "Kara"));
    const Equipment e = item("TAB-001");
    // The times are one microsecond apart, so "newest" is well defined for 105 rows. The persons
    // take turns, which mixes the names and gives a sort by person real work to do.
    for (int i = 0; i < 105; ++i)
        database.add_transaction(e.id, people[static_cast<std::size_t>(i % 3)].id, CIKIS, today(10, 0, 0, i),
                                 operator_user.id);
    TransactionPage page(database.session(), operator_user);
    QTableWidget* table = recent(page);
    ASSERT_EQ(table->rowCount(), 100);

    // The sort order stays on through the refresh. A QTableWidget with sorting on moves a row as
    // soon as its sorted cell is set, so a careless refill would spread one transaction's cells
    // over several rows.
    table->sortByColumn(4, Qt::AscendingOrder);  // a click on "Personel"
    testing::click(member<QPushButton>(&page, "_refresh_btn"));
    ASSERT_EQ(table->rowCount(), 100);
    EXPECT_EQ(table->item(0, 4)->text(), "Ata Kara");
    EXPECT_EQ(table->item(99, 4)->text(), "Cem Kara");
    for (int r = 0; r < table->rowCount(); ++r) {
        // The id is kept as user data in the first column. With 105 rows and a limit of 100, ids 1
        // to 5 must be absent.
        const std::int64_t id = table->item(r, 0)->data(Qt::UserRole).toLongLong();
        EXPECT_GT(id, 5) << "the five oldest are not listed";
        const std::int64_t person_id =
            database.raw_int("SELECT personnel_id FROM transactions WHERE id = ?", id);
        const QString name = table->item(r, 4)->text();
        // Follows the row's id to its person in the database and compares the service number with
        // the name on screen, "Ata Kara" having to lead to S-Ata.
        EXPECT_EQ(QStringLiteral("S-") + name.section(' ', 0, 0),
                  *database.raw_text("SELECT sicil_no FROM personnel WHERE id = ?", person_id));
    }
}

// The counters are read off the GUI thread: "…" until they are in, then the figures of the
// service's statistics as the desk always showed them (the day's, and those without bounds), and
// the same after every batch.
TEST_F(DeskPage, TheCountersAreTheStatisticsFiguresBeforeAndAfterBatches) {
    const Personnel ali = person("S100", "Ali", "Yılmaz");
    const Personnel veli = person("S200", "Veli", "Demir");
    std::vector<Equipment> items;
    for (int i = 1; i <= 6; ++i) items.push_back(item(QString("TAB-%1").arg(i, 3, 10, QLatin1Char('0'))));
    // This issue counts as out and in the total, but not among today's.
    issue_at(items[0], ali, LocalDateTime(2025, 3, 4, 23, 59, 59, 999999));  // yesterday's last microsecond
    issue_at(items[1], ali, today(0, 0, 0, 0));                             // today's first
    database.add_transaction(items[1].id, ali.id, GIRIS, today(9, 0), operator_user.id);
    issue_at(items[2], veli, today(10, 0));
    // Stamped before the issue by a clock set back, but written after it: the item is back.
    database.add_transaction(items[2].id, veli.id, GIRIS, today(9, 30), operator_user.id);
    issue_at(items[3], veli, LocalDateTime(2025, 2, 1, 8, 0));
    // Asks the service directly, in a session of its own, for the figures the cards should show.
    // Items out and the total come from the query without bounds, today's issues and returns from
    // the one limited to the day, both ends included.
    const auto statistics = [&] {
        return database.session().get_session([&](db::Session& s) {
            services::TransactionService service(s, operator_user);
            const auto day = service.get_statistics(today(0, 0, 0, 0), today(23, 59, 59, 999999));
            const auto all = service.get_statistics();
            return QStringList{QString::number(all.equipment_out), QString::number(day.checkouts),
                               QString::number(day.checkins), QString::number(all.total_transactions)};
        });
    };

    TransactionPage page(database.session(), operator_user);
    // Read straight after the page is built and before any wait. The placeholder has to be there
    // already, since the constructor does not stay for the figures.
    for (const char* card : {"_stat_out", "_stat_today_out", "_stat_today_in", "_stat_total"})
        EXPECT_EQ(card_value(page, card), "…") << card;
    // Six rows are stored. TAB-001 and TAB-004 are out, TAB-002 and TAB-003 were issued and
    // returned today, so the cards read 2, 2, 2 and 6. Judged by time stamps alone, TAB-003 would
    // seem to be out still and the first figure would be 3.
    EXPECT_EQ(cards(page), QStringList({"2", "2", "2", "6"}));
    EXPECT_EQ(cards(page), statistics());

    testing::click(member<QPushButton>(&page, "_checkin_btn"));
    for (const Equipment& e : {items[0], items[3]}) scan(page, e.barcode);
    testing::click(process_btn(page));
    // The two returns take the items out from 2 to 0, today's returns from 2 to 4 and the total
    // from 6 to 8. Today's issues stay at 2.
    EXPECT_EQ(cards(page), QStringList({"0", "2", "4", "8"}));
    EXPECT_EQ(cards(page), statistics());

    // The batch has emptied the list, so this change of mode brings no question that would need an
    // answer.
    testing::click(member<QPushButton>(&page, "_checkout_btn"));
    for (const Equipment& e : {items[4], items[5]}) {
        pick_next("S100");
        scan(page, e.barcode);
    }
    testing::click(process_btn(page));
    EXPECT_EQ(prompts.boxes().back(), "Başarılı|2 adet ekipman zimmetlendi.");
    // Two new issues raise the items out to 2, today's issues to 4 and the total to 10.
    EXPECT_EQ(cards(page), QStringList({"2", "4", "4", "10"}));
    EXPECT_EQ(cards(page), statistics());
}

// The day of the counters and the day of the list are two different things: the counters take the
// clock's day at each refresh, the list the day in the filter field.
TEST_F(DeskPage, CountersUseTodayOfTheRefreshNotTheListedDay) {
    const Personnel ali = person("S100", "Ali", "Yılmaz");
    const Equipment earlier = item("TAB-001");
    const Equipment same_day = item("TAB-002");
    issue_at(earlier, ali, LocalDateTime(2025, 3, 1, 9, 0));
    issue_at(same_day, ali, today(9, 0));
    database.add_transaction(same_day.id, ali.id, GIRIS, today(11, 0), operator_user.id);
    TransactionPage page(database.session(), operator_user);
    EXPECT_EQ(cards(page), QStringList({"1", "1", "1", "3"}));

    // Past midnight the list keeps the day the page was built on; the day's counters move on.
    clock.set(LocalDateTime(2025, 3, 6, 0, 0, 1));
    testing::click(member<QPushButton>(&page, "_refresh_btn"));
    EXPECT_EQ(member<QDateEdit>(&page, "_filter_date")->date(), QDate(2025, 3, 5));
    EXPECT_EQ(recent(page)->rowCount(), 2);
    // One item is still out and three transactions are stored, but none of them belongs to 6
    // March.
    EXPECT_EQ(cards(page), QStringList({"1", "0", "0", "3"}));

    member<QDateEdit>(&page, "_filter_date")->setDate(QDate(2025, 3, 1));
    testing::click(member<QPushButton>(&page, "_filter_btn"));
    EXPECT_EQ(recent(page)->rowCount(), 1);
    // Listing 1 March must not count that day's issue as today's, so the second figure stays 0.
    EXPECT_EQ(cards(page), QStringList({"1", "0", "0", "3"}));
}

TEST_F(DeskPage, StatCardUpdateWritesOnlyTheFirstLargeLabel) {
    QFrame card;
    auto* layout = new QVBoxLayout(&card);
    // Created without a parent. Adding them to the card's layout makes the card their parent,
    // which is how the update finds them and what deletes them with the card.
    QLabel* labels[3] = {new QLabel("a"), new QLabel("b"), new QLabel("c")};
    labels[0]->setStyleSheet("font-size: 10pt;");
    labels[1]->setStyleSheet("font-size: 24pt;");
    labels[2]->setStyleSheet("font-size: 24pt; color: red;");
    for (QLabel* l : labels) layout->addWidget(l);
    // Writes to the first label with 24pt in its style and stops there, so "b" becomes "42" while
    // "c", which is just as large, keeps its text.
    TransactionPage::_update_stat_card(&card, "42");
    EXPECT_EQ(labels[0]->text(), "a");
    EXPECT_EQ(labels[1]->text(), "42");
    EXPECT_EQ(labels[2]->text(), "c");
    // A card without a large label is left as it is, with no crash and no text written to the
    // wrong label.
    QFrame plain;
    new QLabel("x", &plain);
    TransactionPage::_update_stat_card(&plain, "42");
    EXPECT_EQ(plain.findChild<QLabel*>()->text(), "x");
}

// The receipt is built from the database when it is asked for, by the id kept in the selected row.
// The test changes a person, sorts the list and finally deletes the transactions to show that the
// receipt relies on neither the listed texts nor the row's position.
TEST_F(DeskPage, ReceiptOfTheSelectedRowIsReadFromTheDatabaseNow) {
    Personnel p = person("S100", "Ali", "Yılmaz", QStringLiteral("Çvş."), QStringLiteral("1. Bölük"));
    Equipment e = item("TAB-001", QStringLiteral("Glock"));
    // The receipt gives the number of accessories, "3 adet", so the three names only need to be
    // different.
    for (const char* name : {"Şarjör", "Kılıf", "Temizlik seti"}) database.add_accessory(e.id, name);
    const Equipment bare = item("TAB-002");
    // The receipt number below is made from this time down to the second, giving
    // TUT-20250305140709. The microseconds do not appear in it.
    issue_at(e, p, today(14, 7, 9, 123456));
    database.add_transaction(bare.id, std::nullopt, GIRIS, today(13, 0), operator_user.id);
    TransactionPage page(database.session(), operator_user);
    auto* receipt_btn = member<QPushButton>(&page, "_list_receipt_btn");

    // Called directly, because the button is disabled while no row is selected and a click on it
    // would do nothing.
    page._on_print_selected_receipt();
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|Listeden bir işlem seçin."}));

    // The person's unit changes after the issue: the receipt shows the unit as it is now.
    database.session().get_session([&](db::Session& s) {
        // The page is already built and its list loaded when the unit changes, so "2. Bölük" on
        // the receipt can only come from a new read.
        p.birim = QStringLiteral("2. Bölük");
        s.update(p);
    });
    QTableWidget* table = recent(page);
    // By time TAB-001 comes first, as 14:07 is later than 13:00. The sort turns that round, so a
    // receipt looked up by the loading order would show the wrong item.
    table->sortByColumn(2, Qt::DescendingOrder);  // TAB-002 first, TAB-001 second
    table->selectRow(1);
    EXPECT_TRUE(receipt_btn->isEnabled());
    QString shown;
    // Lined up before the click, since the receipt dialog is modal and the click returns only once
    // it is closed.
    testing::when_shown<dialogs::ReceiptDialog>([&](dialogs::ReceiptDialog* d) {
        shown = d->receipt_html().value_or(QString());
        d->reject();
    });
    testing::click(receipt_btn);
    for (const char* part : {"<h2>SİLAH TESLİM TUTANAĞI</h2>", "<td>TUT-20250305140709</td>",
                             "<td class=\"info-label\" nowrap>Teslim Alan:</td><td>Çvş. Ali Yılmaz</td>",
                             "<td class=\"info-label\" nowrap>Sicil No:</td><td>S100</td>",
                             "<td class=\"info-label\" nowrap>Birim:</td><td>2. Bölük</td>",
                             "<td class=\"info-label\" nowrap>İşlemi Yapan:</td><td>Kemal Tunç</td>",
                             "<td nowrap>TAB-001</td>", "<td>Tabanca</td>", "<td>Glock</td>",
                             "<td style=\"text-align: center;\" nowrap>3 adet</td>"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(part))) << part;
    // One row of six columns is still selected, so the receipt can be opened again without
    // choosing the row anew.
    EXPECT_EQ(table->selectedItems().size(), 6) << "the selection stays";

    table->clearSelection();
    EXPECT_FALSE(receipt_btn->isEnabled());
    // This row is the return stored without a person, so the receipt has the title for returns and
    // a dash for the person handing the item in.
    table->selectRow(0);
    testing::when_shown<dialogs::ReceiptDialog>([&](dialogs::ReceiptDialog* d) {
        shown = d->receipt_html().value_or(QString());
        d->accept();
    });
    testing::click(receipt_btn);
    EXPECT_TRUE(shown.contains("<h2>SİLAH İADE TUTANAĞI</h2>"));
    EXPECT_TRUE(shown.contains("<td class=\"info-label\" nowrap>Teslim Eden:</td><td>-</td>")) << shown.toStdString();

    // The transaction disappears (a restore replaced the database): no dialog.
    prompts.clear();
    database.session().get_session([](db::Session& s) { s.db().exec("DELETE FROM transactions"); });
    testing::click(receipt_btn);
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Uyarı|İşlem bulunamadı."}));
}

// An exception from the database has to end in one critical box and leave the page as it was
// before the scan, ready for the next one.
TEST_F(DeskPage, DatabaseFailureDuringAScanIsReportedAndThePageStaysUsable) {
    person("S100", "Ali", "Yılmaz");
    item("TAB-001");
    TransactionPage page(database.session(), operator_user);
    // Renaming the table makes the lookup fail with a genuine SQLite error, and renaming it back
    // restores the data untouched.
    database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE equipment RENAME TO gone"); });
    scan(page, "TAB-001");
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Critical);
    EXPECT_TRUE(prompts.last().text.startsWith("İşlem başarısız:\n"));
    EXPECT_TRUE(page.pending_equipment().empty());

    database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE gone RENAME TO equipment"); });
    // The person is lined up only now, as the failed scan never got as far as opening the picker.
    pick_next("S100");
    scan(page, "TAB-001");
    EXPECT_EQ(page.pending_equipment().size(), 1u);
}

TEST_F(DeskPage, PickerSurvivesAFailedSearch) {
    person("S100", "Ali", "Yılmaz");
    item("TAB-001");
    TransactionPage page(database.session(), operator_user);
    testing::when_shown<QDialog>([&](QDialog* d) {
        // Done while the dialog is open and its first list already loaded, so it is the search
        // that fails and not the opening.
        database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE personnel RENAME TO gone"); });
        auto* search = testing::find_member<QLineEdit>(d, "search_input");
        testing::type_by_hand(search, QStringLiteral("ali"));
        testing::press_enter(search);
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
        auto* combo = testing::find_member<QComboBox>(d, "combo");
        // The list is emptied and the placeholder put in before the query runs. After the failure
        // nobody can be chosen by mistake from the earlier list.
        EXPECT_EQ(combo->count(), 1) << "only the placeholder was added before the failure";
        database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE gone RENAME TO personnel"); });
        // No person is chosen after the failure, so this Enter searches again with the same text
        // instead of confirming.
        testing::press_enter(search);
        combo->setCurrentIndex(1);
        testing::click(testing::find_member<QPushButton>(d, "confirm_btn"));
    });
    scan(page, "TAB-001");
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Critical);
    EXPECT_TRUE(prompts.last().text.startsWith("İşlem başarısız:\n"));
    EXPECT_EQ(pending_column(page, 2), QStringList({"S100 - Ali Yılmaz"}));
}

// A batch that SQLite cannot write names the cause in Turkish; the pending list stays for another try.
TEST_F(DeskPage, ABatchOnAReadOnlyDatabaseSaysSoInTurkishAndKeepsTheList) {
    person("S100", "Ali", "Yılmaz");
    item("TAB-001");
    TransactionPage page(database.session(), operator_user);
    // The scan comes before the files are locked, so the failure belongs to the batch and not to
    // the lookup.
    pick_next("S100");
    scan(page, "TAB-001");
    std::vector<std::unique_ptr<testing::ReadOnlyFile>> read_only;
    // In its write-ahead mode SQLite keeps a -wal and a -shm file next to the database and writes
    // go there first, so locking the main file alone would not be enough. Files that do not exist
    // are passed over.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (!QFileInfo::exists(database.path() + suffix)) continue;
        read_only.push_back(std::make_unique<testing::ReadOnlyFile>(database.path() + suffix));
        if (!read_only.back()->ok()) GTEST_SKIP() << "no way to make a file read-only here";
    }
    // Has to exist before the click, since it can collect only what is logged during its lifetime.
    const testing::LogCapture log(QStringLiteral("ERROR"));
    testing::click(process_btn(page));
    // Lets go of the files before the checks, which count the stored rows through the database
    // again.
    read_only.clear();
    EXPECT_EQ(prompts.boxes(), std::vector<QString>({"Hata|İşlem başarısız:\nVeritabanı dosyası salt okunur; değişiklik kaydedilemedi."}));
    EXPECT_TRUE(log.contains(QStringLiteral("disk I/O error"))) << "SQLite's own words go to the log";
    EXPECT_EQ(pending_column(page, 0), QStringList({"TAB-001"}));
    EXPECT_EQ(stored_transactions(), 0);
}

// Stored work is reported as stored, whatever happens to the list's reload afterwards.
TEST_F(DeskPage, StoredBatchWhoseReloadFailsIsReportedAsStoredThenWarned) {
    person("S100", "Ali", "Yılmaz");
    item("TAB-001");
    TransactionPage page(database.session(), operator_user);
    pick_next("S100");
    scan(page, "TAB-001");
    // The recent list reads the operator's name; storing an issue does not.
    database.session().get_session([](db::Session& s) { s.db().exec("ALTER TABLE users RENAME COLUMN full_name TO gone"); });
    testing::click(process_btn(page));
    const std::vector<QString> boxes = prompts.boxes();
    // Two boxes in this order: the success first, then a warning about the list. A single error
    // box would make the operator believe the batch was lost and issue the items again.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Başarılı|1 adet ekipman zimmetlendi.");
    EXPECT_TRUE(boxes[1].startsWith("Uyarı|Liste yenilenemedi: ")) << boxes[1].toStdString();
    EXPECT_EQ(stored_transactions(), 1);
    EXPECT_TRUE(page.pending_equipment().empty()) << "a stored batch leaves the list";
}

// The desk is shown as the operator sees it: keys go to the focus widget of the active window.
class DeskFocus : public DeskPage {
protected:
    // Waits until the window system has made the window active, because keys and focus are
    // unreliable before that. It returns nothing because the ASSERT macros can be used only in
    // functions returning void.
    void show(TransactionPage& page) {
        page.resize(1280, 760);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    QWidget* focused(TransactionPage& page) { return focused_in(&page); }
    // This name hides the fixture's own wedge, so the call has to be qualified to reach the one
    // that takes a pointer.
    void wedge(TransactionPage& page, const QString& code) { DeskTest::wedge(&page, code); }
    QLineEdit* field(TransactionPage& page) { return member<QLineEdit>(&page, "_barcode_input"); }
};

// Goes through the steps that take the focus away, such as dialogs, buttons and a change of mode,
// and expects it back after each. Otherwise the next code would go to a button, where its closing
// Enter could press it.
TEST_F(DeskFocus, EveryStepHandsTheFocusBackToTheScannerField) {
    const Personnel ali = person("S100", "Ali", "Yılmaz");
    item("TAB-001");
    item("TAB-002");
    const Equipment out = item("OUT-1");
    issue_at(out, ali, today(8, 0));
    TransactionPage page(database.session(), operator_user);
    show(page);
    EXPECT_EQ(focused(page), field(page)) << "on opening";

    pick_next("S100");
    wedge(page, "TAB-001");  // the picker opens and closes
    EXPECT_EQ(focused(page), field(page)) << "after the holder dialog";
    pick_next("S100");
    wedge(page, "TAB-002");
    EXPECT_EQ(pending_column(page, 0), QStringList({"TAB-001", "TAB-002"}));

    testing::click(process_btn(page));  // the click takes the focus to the button
    EXPECT_EQ(focused(page), field(page)) << "after a batch";

    testing::click(member<QPushButton>(&page, "_checkin_btn"));
    EXPECT_EQ(focused(page), field(page)) << "after a mode change";
    wedge(page, "OUT-1");
    EXPECT_EQ(pending_column(page, 0), QStringList({"OUT-1"}));

    recent(page)->selectRow(0);
    testing::when_shown<dialogs::ReceiptDialog>([](dialogs::ReceiptDialog* d) { d->accept(); });
    testing::click(member<QPushButton>(&page, "_list_receipt_btn"));
    EXPECT_EQ(focused(page), field(page)) << "after the receipt dialog";
    // Works only because the first batch stored TAB-001 as issued. It therefore also shows that
    // the return scan reads the item's state at that moment.
    wedge(page, "TAB-001");  // issued in the batch above: back in return mode it joins the list
    EXPECT_EQ(pending_column(page, 0), QStringList({"OUT-1", "TAB-001"}));
}

// Return mode opens no picker, so two scans can follow each other this closely. The second must
// neither be lost nor be joined to the first as one long code.
TEST_F(DeskFocus, TwoScansFortyMillisecondsApartAreBothTaken) {
    const Personnel ali = person("S100", "Ali", "Yılmaz");
    issue_at(item("TBC00026"), ali, today(8, 0));
    issue_at(item("TBC00055"), ali, today(8, 0));
    TransactionPage page(database.session(), operator_user);
    show(page);
    testing::click(member<QPushButton>(&page, "_checkin_btn"));
    wedge(page, "TBC00026");
    QTest::qWait(40);
    wedge(page, "TBC00055");
    EXPECT_TRUE(prompts.boxes().empty());
    EXPECT_EQ(pending_column(page, 0), QStringList({"TBC00026", "TBC00055"}));
}

// The date filter keeps what the operator types into it, and gives the focus back with Enter; a
// code scanned while it holds the focus still reaches the scanner field.
TEST_F(DeskFocus, TheDateFilterKeepsItsTypingButNoScannedCode) {
    const Personnel ali = person("S100", "Ali", "Yılmaz");
    issue_at(item("OUT-1"), ali, today(8, 0));
    issue_at(item("OUT-2"), ali, today(8, 0));
    TransactionPage page(database.session(), operator_user);
    show(page);
    testing::click(member<QPushButton>(&page, "_checkin_btn"));
    auto* date = member<QDateEdit>(&page, "_filter_date");
    // The position near the left edge puts the cursor in the day, the first part of the date, so
    // the digits typed next change the day and not the month or year.
    QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, QPoint(8, date->height() / 2));  // on the day
    ASSERT_EQ(focused(page), date);
    for (const QChar c : QStringLiteral("06")) {
        testing::type_key(date, c);
        // The page tells a scanner from a person by the time between keys. Three times the
        // scanner's gap puts these digits clearly on the person's side, so they stay in the date.
        QTest::qWait(3 * widgets::SCANNER_KEY_GAP_MS);  // a person's pace
    }
    EXPECT_EQ(date->date(), QDate(2025, 3, 6));
    wedge(page, "OUT-1");  // the date still has the focus
    EXPECT_EQ(pending_column(page, 0), QStringList({"OUT-1"}));
    // The code contains a digit, so a key that slipped through would have changed the day.
    EXPECT_EQ(date->date(), QDate(2025, 3, 6)) << "the code changed no digit of the date";

    date->setFocus();
    // Enter in the date field hands the focus back, so the next code goes straight to the scanner
    // field.
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(focused(page), field(page)) << "Enter ends the edit";
    wedge(page, "OUT-2");
    EXPECT_EQ(pending_column(page, 0), QStringList({"OUT-1", "OUT-2"}));
}

// A clerk scans on before reading: a code scanned while a box of the desk is really open closes
// the box as its default button would, and is the next scan. A person's keys reach the box.
TEST_F(DeskFocus, ACodeScannedWhileABoxIsOpenClosesItAndIsTheNextScan) {
    const Personnel ali = person("S100", "Ali", "Yılmaz");
    for (const char* code : {"OUT-1", "OUT-2"}) issue_at(item(code), ali, today(8, 0));
    const QString listed_already = QStringLiteral("Uyarı|OUT-1 zaten listede.");
    const QString not_found = QStringLiteral("Hata|Barkod bulunamadı: NONE-1");
    const QString question = QStringLiteral(
        "Onay|İşlem listesinde 1 ekipman var. İşlem tipi değişirse liste boşaltılacak.\n\nDevam edilsin mi?");
    // The action that brings up the box: a code already listed, an unknown code, a change of mode,
    // or a finished batch.
    enum class Opens { Pending, Unknown, ModeQuestion, Batch };
    struct Case {
        const char* name;
        Opens opens;
        QString typed;      // over the box
        bool by_scanner;    // else a person's key at a person's pace
        // The boxes expected in order, the first being the one typed over. A second one means that
        // the scanned code was refused in its turn.
        std::vector<QString> boxes;
        QStringList listed;
        bool return_mode_after;
    };
    // The batch case has to stay last. It returns OUT-1 for good, and the database is shared by
    // the cases, so a later one could not list OUT-1 in return mode any more.
    const Case cases[] = {
        {"a code over \"zaten listede\"", Opens::Pending, QStringLiteral("OUT-2"), true, {listed_already},
         {"OUT-1", "OUT-2"}, true},
        {"a code over \"Barkod bulunamadı\"", Opens::Unknown, QStringLiteral("OUT-2"), true, {not_found},
         {"OUT-1", "OUT-2"}, true},
        {"a code in small letters", Opens::Unknown, QStringLiteral("out-2"), true, {not_found}, {"OUT-1", "OUT-2"}, true},
        {"a code refused with its own box", Opens::Pending, QStringLiteral("NONE-2"), true,
         {listed_already, QStringLiteral("Hata|Barkod bulunamadı: NONE-2")}, {"OUT-1"}, true},
        {"a code over the question: its default, no", Opens::ModeQuestion, QStringLiteral("OUT-2"), true, {question},
         {"OUT-1", "OUT-2"}, true},
        {"a person's Y over the question: yes", Opens::ModeQuestion, QStringLiteral("y"), false, {question}, {}, false},
        {"a code over the success box", Opens::Batch, QStringLiteral("OUT-2"), true,
         {QStringLiteral("Başarılı|1 adet ekipman iade alındı.")}, {"OUT-2"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionPage page(database.session(), operator_user);
        show(page);
        testing::click(member<QPushButton>(&page, "_checkin_btn"));
        wedge(page, "OUT-1");
        ASSERT_EQ(pending_column(page, 0), QStringList({"OUT-1"}));

        // Set up once OUT-1 is listed, so the boxes it holds are those of the action below and of
        // the code typed over them.
        testing::ShownPrompts shown;
        bool closed = false;
        testing::when_shown<QMessageBox>([&](QMessageBox* box) {
            focused_in(box);
            if (c.by_scanner) {
                testing::scanner_types(c.typed);
            } else {
                // The pause sets the key apart from the clicks and scans before it, so that it
                // counts as a person's. The "y" then answers the question with "yes", where a
                // scanned code gets the default "no".
                QTest::qWait(3 * widgets::SCANNER_KEY_GAP_MS);
                testing::type_key(QApplication::focusWidget(), c.typed.at(0));
            }
            closed = QTest::qWaitFor([box] { return !box->isVisible(); }, 5000);
            // A box still open after five seconds is closed by hand. The action below would
            // otherwise never return, and the test would hang instead of failing.
            if (!closed) box->reject();
            // A box that the code brings is answered by a person's Enter.
            if (c.boxes.size() > 1)
                testing::when_shown<QMessageBox>([&](QMessageBox* next) {
                    focused_in(next);
                    QTest::qWait(3 * widgets::SCANNER_KEY_GAP_MS);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                });
        });
        // Each of these actions returns only when its box is closed, so the handler above has to
        // be in place first.
        if (c.opens == Opens::ModeQuestion)
            testing::click(member<QPushButton>(&page, "_checkout_btn"));
        else if (c.opens == Opens::Batch)
            testing::click(process_btn(page));
        else
            scan(page, c.opens == Opens::Pending ? QStringLiteral("OUT-1") : QStringLiteral("NONE-1"));
        EXPECT_TRUE(closed) << "the box closed";
        (void)QTest::qWaitFor([&] { return shown.boxes.size() >= c.boxes.size() && pending_column(page, 0) == c.listed; }, 5000);
        // A further pause gives a surplus box or a second listing the chance to show up before the
        // comparison.
        QTest::qWait(3 * widgets::SCANNER_KEY_GAP_MS);
        EXPECT_EQ(shown.boxes, c.boxes);
        EXPECT_EQ(pending_column(page, 0), c.listed);
        EXPECT_EQ(member<QPushButton>(&page, "_checkin_btn")->isChecked(), c.return_mode_after);
        // No part of the code may be left in the field, or it would be put in front of the next
        // scan.
        EXPECT_EQ(member<QLineEdit>(&page, "_barcode_input")->text(), "");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(DeskPage, PickerServesTheKeyboardAndSaysWhenTheListIsCut) {
    // With Zeynep there are 33 active persons. The list takes 30 and the note speaks of the
    // remaining 3.
    for (int i = 0; i < 32; ++i) person(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), "Ad", QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')));
    person("Z1", "Zeynep", "Kaya");
    item("TAB-001");
    TransactionPage page(database.session(), operator_user);
    QString cut_note, after_search;
    testing::when_shown<QDialog>([&](QDialog* d) {
        auto* more = testing::find_member<QLabel>(d, "more_label");
        cut_note = more->isVisible() ? more->text() : QString();
        auto* search = testing::find_member<QLineEdit>(d, "search_input");
        // First name and surname are stored in separate columns, so a search that compared them
        // one at a time would not find this text.
        testing::type_by_hand(search, QStringLiteral("zeynep kaya"));  // the full name as one text
        testing::press_enter(search);  // searches and chooses the only match
        // Recorded as "hidden" instead of an empty string, so that a handler that never ran cannot
        // pass for a hidden note.
        after_search = more->isVisible() ? more->text() : QStringLiteral("hidden");
        testing::press_enter(search);  // confirms it
    });
    scan(page, "TAB-001");
    EXPECT_EQ(cut_note, "… ve 3 kişi daha: aramayı daraltın");
    EXPECT_EQ(after_search, "hidden");
    EXPECT_EQ(pending_column(page, 2), QStringList({"Z1 - Zeynep Kaya"}));
}

TEST_F(DeskPage, AmpersandInANameIsShownAndMakesNoShortcut) {
    const Personnel owner = person("S700", "Ahmet & Mehmet", "Kaya");
    item("OWN-1", std::nullopt, owner.id);
    TransactionPage page(database.session(), operator_user);
    QString caption;
    // Starts as a shortcut that is not empty, so an empty one at the end shows that the handler
    // ran and that the caption has no mnemonic.
    QKeySequence shortcut(QStringLiteral("x"));
    testing::when_shown<QDialog>([&](QDialog* d) {
        auto* confirm = testing::find_member<QPushButton>(d, "confirm_btn");
        // Qt reads a single "&" in a button's text as the mark of a shortcut and hides it.
        // Doubling it shows one "&" and makes no shortcut, while the pending list, which has no
        // such rule, keeps the name as it is.
        caption = confirm->text();
        shortcut = QKeySequence::mnemonic(caption);
        QTest::keyClick(d, Qt::Key_Return);  // Enter confirms the owner
    });
    scan(page, "OWN-1");
    EXPECT_EQ(caption, "✓ Ahmet && Mehmet Kaya'a Zimmetle") << "shown as \"Ahmet & Mehmet\"";
    EXPECT_TRUE(shortcut.isEmpty());
    EXPECT_EQ(pending_column(page, 2), QStringList({"S700 - Ahmet & Mehmet Kaya"}));
}

// A scanner left at the US keyboard layout on a Turkish-Q PC types other characters for the
// keys of "-", "/", "." and the like; the desk reads the keys back as the scanner meant them.
TEST_F(DeskPage, ACodeGarbledByTheScannersKeyboardLayoutFindsItsItem) {
    const Personnel ali = person("S100", "Ali", "Yılmaz");
    // The three codes contain the characters whose keys differ between the two layouts. They are
    // issued so that return mode can list them without a picker.
    for (const char* code : {"ABC-123", "VRN/26.1", "K,L;M"}) issue_at(item(code), ali, today(8, 0));
    const testing::LogCapture log(QStringLiteral("WARNING"));
    TransactionPage page(database.session(), operator_user);
    testing::click(member<QPushButton>(&page, "_checkin_btn"));
    auto* field = member<QLineEdit>(&page, "_barcode_input");
    struct Case {
        QString typed;
        QString box;  // empty: listed without a box
    };
    // "vrn.26ç1" is turned into capitals and read key by key: "." stands for "/" and "Ç" for ".",
    // giving VRN/26.1. "KöLşM" gives K,L;M in the same way. XYZ*999 finds nothing in either
    // reading, and its box shows the code as it was typed.
    const Case cases[] = {
        {QStringLiteral("ABC*123"), QString()},
        {QStringLiteral("vrn.26ç1"), QString()},
        {QStringLiteral("KöLşM"), QString()},
        {QStringLiteral("abc*123"), QStringLiteral("Uyarı|ABC-123 zaten listede.")},
        {QStringLiteral("XYZ*999"), QStringLiteral("Hata|Barkod bulunamadı: XYZ*999")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompts.clear();
        testing::type_text(field, c.typed);
        testing::press_enter(field);
        EXPECT_EQ(prompts.boxes(), c.box.isEmpty() ? std::vector<QString>() : std::vector<QString>({c.box}));
    }
    EXPECT_EQ(pending_column(page, 0), QStringList({"ABC-123", "VRN/26.1", "K,L;M"}));
    const QStringList hints = log.messages().filter(QStringLiteral("keyboard layout"));
    // Four of the scans were understood only through the other layout, yet the log has one hint,
    // about the first of them.
    ASSERT_EQ(hints.size(), 1) << "said once";
    EXPECT_TRUE(hints[0].contains("ABC*123")) << hints[0].toStdString();
    EXPECT_TRUE(hints[0].contains("Turkish")) << hints[0].toStdString();
}

// The translation works character by character and does not know whether a code was garbled. A
// correct "TAB-001" becomes "TAB=001", so its result can serve as a second reading but not replace
// the code as typed. Digits, blanks and most letters pass unchanged, and an empty text stays
// empty.
TEST(TurkishQKeyboard, ReadsTheKeysOfAScannerAtTheUsLayout) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABC*123", "ABC-123"},  {"VRN.26", "VRN/26"},  {"A.BçC", "A/B.C"}, {"AöBşC", "A,B;C"},
        {"ÇÖŞ", ".,;"},          {"TAB-001", "TAB=001"}, {"ı", "i"},         {"İ", "\""},
        {"abc 123", "abc 123"},  {"", ""},
    };
    for (const auto& [typed, meant] : cases)
        EXPECT_EQ(us_keys_on_turkish_q(QString::fromUtf8(typed)), QString::fromUtf8(meant)) << typed;
}

// The picker at the keyboard: the list follows the text after a pause, the arrows move through it
// from the search field, Enter confirms the highlighted person, Escape cancels.
TEST_F(DeskPage, PickerFollowsTheTypedTextAndTheArrows) {
    person("S100", "Ali", "Yılmaz");
    person("S200", "Veli", "Demir");
    person("S300", "Ayşe", "Kaya");
    item("TAB-001");
    item("TAB-002");
    TransactionPage page(database.session(), operator_user);
    QStringList seen;
    testing::when_shown<QDialog>([&](QDialog* d) {
        auto* search = testing::find_member<QLineEdit>(d, "search_input");
        auto* combo = testing::find_member<QComboBox>(d, "combo");
        auto* notice = testing::find_member<QLabel>(d, "notice_label");
        testing::type_text(search, QStringLiteral("zzz"));
        // Longer than the picker's own pause, after which it searches without Enter.
        QTest::qWait(500);  // a pause: the list follows
        seen << QString::number(combo->count() - 1) << (notice->isVisible() ? notice->text() : QStringLiteral("no notice"));
        testing::type_text(search, QStringLiteral("a"));
        QTest::qWait(500);
        // "a" finds Ali Yılmaz and Ayşe Kaya but not Veli Demir. By surname Kaya comes before
        // Yılmaz, so S300 is the one highlighted.
        seen << QString::number(combo->count() - 1) << combo->currentText();
        // Down goes to S100, Up back to S300 and Down to S100 again. Two persons and three keys
        // are enough to show both directions.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) QTest::keyClick(search, key);
        seen << combo->currentText();
        // The arrows must move the list without taking the focus from the search field, so that
        // typing can go on. The second half lets the check pass where the window system has not
        // made the dialog active.
        EXPECT_EQ(QApplication::focusWidget() == search || !search->window()->isActiveWindow(), true);
        testing::press_enter(search);
    });
    scan(page, "TAB-001");
    EXPECT_EQ(seen, QStringList({"0", "Bu aramaya uyan personel bulunamadı.", "2", "S300 - Ayşe Kaya", "S100 - Ali Yılmaz"}));
    EXPECT_EQ(pending_column(page, 2), QStringList({"S100 - Ali Yılmaz"}));

    testing::when_shown<QDialog>([](QDialog* d) { QTest::keyClick(testing::find_member<QLineEdit>(d, "search_input"), Qt::Key_Escape); });
    scan(page, "TAB-002");
    EXPECT_EQ(pending_column(page, 0), QStringList({"TAB-001"})) << "Escape cancels";
}

// A code scanned while the picker is open is no name: it confirms nobody, whatever holds the
// focus, and is dropped with a notice; the operator scans it again once the picker is closed.
TEST_F(DeskPage, PickerDropsACodeScannedWhileItIsOpen) {
    person("S100", "Ali", "Yılmaz");
    person("S200", "Veli", "Demir");
    item("TAB-001");
    item("TAB-002");
    struct Case {
        const char* name;
        const char* focus;  // the member that holds the focus when the code arrives
        QString code;
        bool by_hand;  // typed slowly, then Enter: known as a code by the item it names
    };
    // Two things give a code away. A burst is known by its speed, even when it names no item, as
    // XYZ-999 shows. Slow typing is known by matching an item, also in small letters or in the
    // garbled form TAB*002.
    const Case cases[] = {
        {"a burst into the search field", "search_input", QStringLiteral("TAB-002"), false},
        {"a burst of a code that names no item here", "search_input", QStringLiteral("XYZ-999"), false},
        {"a burst while the list has the focus", "combo", QStringLiteral("TAB-002"), false},
        {"a burst while the confirm button has the focus", "confirm_btn", QStringLiteral("TAB-002"), false},
        {"an item's code typed slowly", "search_input", QStringLiteral("tab-002"), true},
        {"an item's code garbled by the layout", "search_input", QStringLiteral("TAB*002"), true},
        {"an item's code, left to the pause", "search_input", QStringLiteral("TAB-002"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        TransactionPage page(database.session(), operator_user);
        bool still_open = false;
        QString notice_text, search_text;
        testing::when_shown<QDialog>([&](QDialog* d) {
            auto* combo = testing::find_member<QComboBox>(d, "combo");
            // Veli is chosen before the code arrives. If the code's Enter were taken as a
            // confirmation, the item would be listed for S200, and the check for S100 at the end
            // would fail.
            combo->setCurrentIndex(combo->findText(QStringLiteral("S200 - "), Qt::MatchStartsWith));
            QWidget* target = testing::find_member<QWidget>(d, c.focus);
            target->setFocus();
            focused_in(d);
            auto* search = testing::find_member<QLineEdit>(d, "search_input");
            if (c.by_hand) {
                testing::type_by_hand(search, c.code);
                // This case sends no Enter, so it is the search after the pause that has to
                // recognise the code.
                if (c.name == std::string("an item's code, left to the pause"))
                    QTest::qWait(500);
                else
                    testing::press_enter(search);
            } else {
                // Looks up the focus widget again for each key, as a scanner's keys go wherever
                // the focus is at that moment, and the picker may move it during the burst.
                for (const QChar ch : c.code) testing::type_key(QApplication::focusWidget(), ch);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
            // These three are read before the operator's own choice, because the confirmation
            // closes the dialog and its widgets go with it.
            still_open = d->isVisible();
            auto* notice = testing::find_member<QLabel>(d, "notice_label");
            notice_text = notice->isVisible() ? notice->text() : QString();
            search_text = search->text();
            // Then the operator chooses and confirms.
            combo->setCurrentIndex(combo->findText(QStringLiteral("S100 - "), Qt::MatchStartsWith));
            testing::click(testing::find_member<QPushButton>(d, "confirm_btn"));
        });
        scan(page, "TAB-001");
        EXPECT_TRUE(still_open);
        EXPECT_EQ(notice_text, "Önce bu ekipman için personel seçin; diğer ekipmanı sonra okutun.");
        // The code is wiped from the search field, so the operator can go on to search for a name
        // without deleting it first.
        EXPECT_EQ(search_text, "");
        EXPECT_EQ(pending_column(page, 0), QStringList({"TAB-001"})) << "the scanned code is not listed";
        EXPECT_EQ(pending_column(page, 2), QStringList({"S100 - Ali Yılmaz"}));
        EXPECT_TRUE(prompts.boxes().empty());
    }
}

// Here Enter confirms the owner at once, so the Return that ends a scanned code is the dangerous
// key: taken as an answer, it would issue the item without anyone having looked at the dialog.
TEST_F(DeskPage, OwnersConfirmationTakesNoScannedReturnAsAnAnswer) {
    const Personnel owner = person("S300", "Ayşe", "Kaya");
    item("OWN-1", std::nullopt, owner.id);
    item("TAB-002");
    TransactionPage page(database.session(), operator_user);
    bool still_open = false;
    QString notice_text;
    testing::when_shown<QDialog>([&](QDialog* d) {
        focused_in(d);
        for (const QChar ch : QStringLiteral("TAB-002")) testing::type_key(QApplication::focusWidget(), ch);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        still_open = d->isVisible();
        auto* notice = testing::find_member<QLabel>(d, "notice_label");
        notice_text = notice->isVisible() ? notice->text() : QString();
        // The same key as the scanner's, but alone and not at the end of a burst, so it counts as
        // the operator's and confirms.
        QTest::keyClick(d, Qt::Key_Return);  // the operator's own Enter confirms the owner
    });
    scan(page, "OWN-1");
    EXPECT_TRUE(still_open);
    EXPECT_EQ(notice_text, "Önce bu ekipman için personel seçin; diğer ekipmanı sonra okutun.");
    EXPECT_EQ(pending_column(page, 0), QStringList({"OWN-1"}));
}

TEST_F(DeskPage, MainWindowHoldsTheDeskInItsTransactionsSlot) {
    const AppConfig config = load_config();
    MainWindow window(config, &database.session(), &operator_user);
    auto* stack = window.findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    // The position in the stack is fixed, so moving or adding a page before it breaks this test.
    // The cast gives null if another kind of page stands there.
    auto* desk = qobject_cast<TransactionPage*>(stack->widget(3));
    ASSERT_NE(desk, nullptr);
    EXPECT_EQ(desk->property("pageId").toString(), "transactions");
}

}  // namespace
}  // namespace varnolek::ui::pages
