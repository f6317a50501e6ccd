/*
 * Builds the data, the windows and the list of dialogs that screen tests share, and leaves the
 * checks to the callback each test passes in. The constructor fills the test database,
 * open_main_window() then puts the real main window on the screen, and for_each_page() and
 * dialogs() bring up one view at a time and hand it to the callback. Windows that return from
 * show() go through shown(), while those that wait in a loop of their own go through in_modal().
 * Most dialogs take the main window as parent, and some look inside it, so it must be open before
 * they are.
 */
#include "tests/ui_screens/program_windows.h"

#include "varnolek/config.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/ui/dialogs/barcode_dialog.h"
#include "varnolek/ui/dialogs/category_dialog.h"
#include "varnolek/ui/dialogs/equipment_dialog.h"
#include "varnolek/ui/dialogs/label_print_dialog.h"
#include "varnolek/ui/dialogs/personnel_dialog.h"
#include "varnolek/ui/dialogs/receipt_dialog.h"
#include "varnolek/ui/dialogs/user_dialog.h"
#include "varnolek/ui/login_dialog.h"
#include "varnolek/ui/pages/person_picker.h"
#include "varnolek/ui/pages/transaction_page.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/ui/setup_wizard.h"
#include "varnolek/ui/splash.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <cmath>

namespace varnolek::testing {

namespace {

using Json = nlohmann::ordered_json;
using utils::LocalDateTime;

// Names as long as the armoury's longest.
const QString LONG_MODEL = QStringLiteral("Kılınç 2000 Light Uzun Namlulu Eğitim Modeli");

// Qt gives the geometry in logical pixels, so the size in the name shrinks as scaling grows: a
// 1920 × 1080 screen at 150 % gives 1280x720@150.
QString screen_name() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return QStringLiteral("%1x%2@%3")
        .arg(screen->geometry().width())
        .arg(screen->geometry().height())
        .arg(std::lround(screen->devicePixelRatio() * 100));
}

// A camera picture: larger than the preview, in colour gradients that show any softening.
QString write_photo(const QString& path) {
    QImage photo(900, 1200, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 900, 1200);
    gradient.setColorAt(0, QColor(0x2c, 0x3e, 0x50));
    gradient.setColorAt(1, QColor(0xe6, 0x7e, 0x22));
    painter.fillRect(photo.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    // Each line falls 300 pixels across the width; those starting below 900 run out at the bottom
    // edge and are clipped.
    for (int y = 0; y < 1200; y += 40) painter.drawLine(0, y, 900, y + 300);
    // The painter lets go of the image before it is saved.
    painter.end();
    photo.save(path, "PNG");
    return path;
}

// Matches the whole text, mnemonic ampersand included, and takes the first action found at any
// depth. A miss is recorded as a test failure and gives null.
QAction* action_named(const QWidget& window, const QString& text) {
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == text) return a;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// Activation is only a request to the window system, so events are run until Qt reports the window
// as active, for 5 seconds at most; false means it never became so.
bool become_active(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000);
}

// Runs `open` (which shows a modal window of type T and waits in it), calling `look` on that
// window once it is shown and rejecting it afterwards.
template <class T>
void in_modal(const std::function<void()>& open, const std::function<void(QWidget*)>& look) {
    bool seen = false;
    // The hook must be in place before open() is called, because open() does not return while the
    // modal window is up.
    when_shown<T>([&](T* shown_window) {
        seen = true;
        // An expectation and not an assertion: a window that fails to become active must still
        // reach reject() below, or open() would go on waiting. A fatal failure inside look()
        // likewise leaves only look().
        EXPECT_TRUE(become_active(shown_window));
        QTest::qWait(20);
        look(shown_window);
        shown_window->reject();
    });
    open();
    // Still false when open() came back without a window of type T, in which case look() never
    // ran.
    EXPECT_TRUE(seen) << T::staticMetaObject.className();
}

}  // namespace

ProgramWindows::ProgramWindows() {
    config = load_config();
    operator_user = database.add_user(QStringLiteral("operator"), QStringLiteral("operator"), QStringLiteral("Mehmet Öztürk"));
    // One field of each of five types, so that the item form shows every one of these editors;
    // only the first is required. Tests find the date fields by the keys "muayene" and "teslim".
    const Json fields = Json::array({
        Json{{"key", "kalibre"}, {"label", "Kalibre"}, {"type", "text"}, {"required", true}, {"order", 1}},
        Json{{"key", "renk"}, {"label", "Renk"}, {"type", "select"}, {"options", {"Siyah", "Haki", "Kum"}}, {"order", 2}},
        Json{{"key", "muayene"}, {"label", "Son Muayene"}, {"type", "date"}, {"order", 3}},
        Json{{"key", "teslim"}, {"label", "Teslim Zamanı"}, {"type", "datetime"}, {"order", 4}},
        Json{{"key", "notlar"}, {"label", "Notlar"}, {"type", "textarea"}, {"order", 5}},
    });
    pistols = database.add_category(QStringLiteral("Tabanca"), Json{{"fields", fields}});
    database.add_category(QStringLiteral("Tüfek"));
    // Ten people, S101 to S110, who share one long name and rank, so only the number tells them
    // apart.
    for (int i = 1; i <= 10; ++i)
        database.add_personnel(QStringLiteral("S%1").arg(100 + i), QStringLiteral("Muhammed Emin"),
                               QStringLiteral("Karaosmanoğlu"), QStringLiteral("Astsubay Kıdemli Başçavuş"));
    db::models::Personnel person;
    person.sicil_no = QStringLiteral("F200");
    person.ad = QStringLiteral("Şükrü");
    person.soyad = QStringLiteral("Öğütçü");
    person.rutbe = QStringLiteral("Komiser");
    person.photo_path = write_photo(database.data_dir().file(QStringLiteral("foto.png")));
    // The stored record is kept because the transactions below and the personnel dialogs need its
    // id.
    photographed = database.add(person);
    for (int i = 1; i <= 30; ++i) {
        // The number is padded to two digits, so barcodes run from VRN260305001 to VRN260305030
        // and sort as text in the order they were added.
        const auto item = database.add_item(QStringLiteral("VRN2603050%1").arg(i, 2, 10, QLatin1Char('0')), pistols.id,
                                            QStringLiteral("aktif"), QStringLiteral("Sarsılmaz"), LONG_MODEL);
        if (i == 1) first_item = item;
        // The first six items get one transaction each, at 09:01 to 09:06, all with the
        // photographed person: odd ones CIKIS, even ones GIRIS.
        if (i <= 6)
            database.add_transaction(item.id, photographed.id, i % 2 ? QStringLiteral("CIKIS") : QStringLiteral("GIRIS"),
                                     LocalDateTime(2026, 3, 5, 9, i), admin.id);
    }
    database.add_accessory(first_item.id, QStringLiteral("Şarjör"));
    database.add_accessory(first_item.id, QStringLiteral("Kılıf"));
}

void ProgramWindows::settle() {
    // Objects given to deleteLater() are destroyed here and now, so that a later search or focus
    // check does not meet widgets on their way out; the short wait then lets layout and painting
    // catch up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
}

// A failed assertion returns from this method only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop as well.
void ProgramWindows::open_main_window() {
    window = std::make_unique<ui::MainWindow>(config, &database.session(), &admin);
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect free = ui::free_area(*window->screen());
    // Leaves the maximized state, so that the size and place set below take effect.
    window->showNormal();
    // Fitted as the program fits it, but for a Windows frame instead of the platform's own.
    window->setMinimumSize(ui::fitted_size(QSize(1024, 768), free, ui::TYPICAL_FRAME));
    // setGeometry() places the area inside the frame, so the frame's margins are taken off first
    // and the window with its frame fills the free area.
    window->setGeometry(free.marginsRemoved(ui::TYPICAL_FRAME));
    ASSERT_TRUE(activate(window.get()));
    settle();
}

// Calls look() once for a page without tabs, and once per tab for the others, named by page id and
// tab index, such as "reports 2". The view's pointers belong to the main window.
void ProgramWindows::for_each_page(const std::function<void(const PageView&)>& look) {
    auto* stack = window->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    for (const char* id : ui::MainWindow::PAGE_IDS) {
        window->_navigate_to(QString::fromLatin1(id));
        settle();
        QWidget* page = stack->currentWidget();
        auto* tabs = find_member<QTabWidget>(page, "_tabs");
        if (!tabs) {
            look({QString::fromLatin1(id), page});
            continue;
        }
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            settle();
            look({QStringLiteral("%1 %2").arg(QString::fromLatin1(id)).arg(i), page, tabs->widget(i)});
        }
        // The pages live on in the stack, so the first tab is put back for whoever visits next.
        tabs->setCurrentIndex(0);
    }
    window->_navigate_to(QStringLiteral("home"));
}

bool ProgramWindows::activate(QWidget* window) { return become_active(window); }

// For windows that do not block: the caller owns the dialog, usually on its stack, and look() runs
// while it is shown, active and settled. If it is not exposed or activated, the assertion returns
// before look() and close().
void ProgramWindows::shown(QWidget* dialog, const std::function<void(QWidget*)>& look) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ASSERT_TRUE(activate(dialog));
    settle();
    look(dialog);
    dialog->close();
}

// Nothing is built until a case's open function is called, so each dialog reads the database as it
// is then. The functions hold this fixture's pointer and must not outlive it.
std::vector<ProgramWindows::DialogCase> ProgramWindows::dialogs() {
    using namespace ui::dialogs;
    using Look = std::function<void(QWidget*)>;
    // The cases below capture this helper by copy, since it is a local that is gone once dialogs()
    // returns.
    const auto rows = [this] {
        return database.session().get_session(
            [&](db::Session& s) { return services::EquipmentService(s, admin).get_all_rows(); });
    };
    return {
        {"equipment new",
         [this](const Look& look) {
             EquipmentDialog d(database.session(), admin, std::nullopt, false, window.get());
             shown(&d, look);
         }},
        {"equipment edit",
         [this](const Look& look) {
             EquipmentDialog d(database.session(), admin, first_item.id, false, window.get());
             shown(&d, look);
         }},
        {"equipment view",
         [this](const Look& look) {
             // The same item as in the edit case; only the flag after the id differs.
             EquipmentDialog d(database.session(), admin, first_item.id, true, window.get());
             shown(&d, look);
         }},
        {"personnel new",
         [this](const Look& look) {
             PersonnelDialog d(database.session(), admin, std::nullopt, false, window.get());
             shown(&d, look);
         }},
        {"personnel edit",
         [this](const Look& look) {
             PersonnelDialog d(database.session(), admin, photographed.id, false, window.get());
             shown(&d, look);
         }},
        {"personnel view",
         [this](const Look& look) {
             PersonnelDialog d(database.session(), admin, photographed.id, true, window.get());
             shown(&d, look);
         }},
        {"user new",
         [this](const Look& look) {
             UserDialog d(window.get(), nullptr, &admin);
             shown(&d, look);
         }},
        {"user edit",
         [this](const Look& look) {
             UserDialog d(window.get(), &operator_user, &admin);
             shown(&d, look);
         }},
        {"categories",
         [this](const Look& look) {
             CategoryManagementDialog d(database.session(), admin, window.get());
             // A category with fields: its rows hold editors of their own.
             auto* list = find_member<QListWidget>(&d, "_category_list");
             // value(0) gives null, not an out-of-range access, when no category has that name.
             list->setCurrentItem(list->findItems(pistols.name, Qt::MatchExactly).value(0));
             shown(&d, look);
         }},
        {"labels",
         [this, rows](const Look& look) {
             LabelPrintDialog d(rows(), window.get());
             // Waits for the sheet's picture first, so that look() does not see the dialog without
             // it.
             d.wait_for_preview();
             shown(&d, look);
         }},
        {"barcode",
         [this, rows](const Look& look) {
             // front() needs at least one row; the constructor's thirty items provide it.
             BarcodeDialog d(rows().front(), window.get());
             shown(&d, look);
         }},
        {"receipt",
         [this](const Look& look) {
             // The records are made inside the session callback, while the session they read from
             // is open, and at most three transactions are taken.
             const ReceiptList receipt = database.session().get_session([&](db::Session& s) {
                 ReceiptList records;
                 for (const auto& row : services::TransactionService(s, admin).get_recent_transactions(3))
                     records.push_back(receipt_record(s, admin, row));
                 return records;
             });
             ReceiptDialog d(receipt, window.get());
             shown(&d, look);
         }},
        {"holder picker",
         [this](const Look& look) {
             auto* desk = window->findChild<ui::pages::TransactionPage*>();
             ui::pages::PersonPicker picker(database.session(), admin, first_item, pistols.name, desk);
             // choose() runs the picker's own dialog and returns when that closes, hence
             // in_modal() and not shown().
             in_modal<QDialog>([&] { picker.choose(); }, look);
         }},
        {"guide",
         [this](const Look& look) {
             in_modal<QDialog>([&] { action_named(*window, QStringLiteral("&Kullanım Kılavuzu"))->trigger(); }, look);
         }},
        {"about",
         [this](const Look& look) {
             in_modal<QMessageBox>([&] { action_named(*window, QStringLiteral("&Hakkında"))->trigger(); }, look);
         }},
        {"sign-in",
         [](const Look& look) {
             ui::LoginDialog d;
             shown(&d, look);
         }},
        {"first run",
         [](const Look& look) {
             ui::SetupWizard d;
             shown(&d, look);
         }},
        {"splash",
         [](const Look& look) {
             ui::SplashScreen splash;
             // Not passed to shown(), which would also insist on the splash becoming the active
             // window; being exposed is enough here.
             splash.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
             settle();
             look(&splash);
         }},
    };
}

void ProgramWindows::keep_picture(const QString& name, QWidget* widget) {
    const QString dir = qEnvironmentVariable("VARNOLEK_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QString file = name;
    file.replace(QLatin1Char(' '), QLatin1Char('_'));
    EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(file, screen_name()))));
}

}  // namespace varnolek::testing
