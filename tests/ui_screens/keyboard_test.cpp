// The program from the keyboard alone: Tab reaches every control of every page and dialog in the
// order they are seen, buttons last, and leaves every table at the next press; a dialog opens
// with the cursor in its first field; Enter in a form saves or shows the form's own error and
// never cancels; Enter on a list row opens it; date fields open their calendar with Alt+Down and
// F4; the focus is marked so that it shows on every ground.
#include "tests/support/other_screen.h"
#include "tests/ui_screens/program_windows.h"

#include "varnolek/ui/dialogs/category_dialog.h"
#include "varnolek/ui/dialogs/equipment_dialog.h"
#include "varnolek/ui/dialogs/personnel_dialog.h"
#include "varnolek/ui/dialogs/user_dialog.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/equipment_page.h"
#include "varnolek/ui/pages/personnel_page.h"
#include "varnolek/ui/pages/report_page.h"
#include "varnolek/ui/pages/transaction_page.h"
#include "varnolek/ui/widgets/dynamic_form.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "tests/support/printers.h"

#include <algorithm>
#include <map>

namespace varnolek::testing {
namespace {

QString describe(const QWidget* w) {
    QString name = w->property(ui::MEMBER_PROPERTY).toString();
    if (name.isEmpty()) name = w->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) name += QStringLiteral(" \"%1\"").arg(button->text());
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + name;
}

QRect on_screen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The controls of `root` that Tab stops at: shown, enabled and taking the focus by Tab (a field
// that hands its focus to an inner one counts once, as that one).
std::vector<QWidget*> tab_stops(const QWidget* root) {
    std::vector<QWidget*> stops;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->window() != root->window() || !w->isVisible() || !w->isEnabled()) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
        stops.push_back(w);
    }
    return stops;
}

// A date field's day, month and year (and hour and minute) take a Tab press each before the field
// passes it on.
int presses_kept(const QWidget* w) {
    const auto* date = qobject_cast<const QDateTimeEdit*>(w);
    return date ? date->sectionCount() : 1;
}

// The widgets the focus goes through from the one that has it, one Tab press at a time (each key
// sent to the widget with the focus), until it is back where it started or `limit` presses. A
// widget that keeps the focus for several presses is listed for each.
std::vector<QWidget*> walk_by_tab(int limit) {
    QWidget* start = QApplication::focusWidget();
    std::vector<QWidget*> walk{start};
    for (int i = 0; i < limit && start; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == start && (walk.back() != start || static_cast<int>(walk.size()) >= presses_kept(start))) return walk;
        walk.push_back(now);
    }
    ADD_FAILURE() << "Tab did not come back to " << (start ? describe(start).toStdString() : "nothing") << " within "
                  << limit << " presses";
    return walk;
}

// True when the focus goes from `a` up to `b`: to a control above it that is not in a column of
// its own to the right.
bool goes_up(const QWidget* a, const QWidget* b) {
    const QRect from = on_screen(a);
    const QRect to = on_screen(b);
    return to.center().y() < from.top() && to.left() < from.right();
}

class FromTheKeyboard : public ProgramWindows {
protected:
    // Tabs round everything the user sees in `root`'s window: every control reached, each once,
    // in the order seen (down the screen, and on to the next column to the right), going back up
    // only once, from `last` when given (a dialog's buttons come last).
    void check_walk(const QWidget* root, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        const std::vector<QWidget*> stops = tab_stops(root);
        std::vector<QWidget*> walk = walk_by_tab(static_cast<int>(4 * stops.size() + 5));
        for (QWidget* stop : stops) {
            EXPECT_NE(std::find(walk.begin(), walk.end(), stop), walk.end()) << describe(stop).toStdString() << " not reached";
        }
        // A table (and any other control but a date field) is left at the next press.
        for (std::size_t i = 0; i < walk.size();) {
            std::size_t same = 1;
            while (i + same < walk.size() && walk[i + same] == walk[i]) ++same;
            EXPECT_LE(same, static_cast<std::size_t>(presses_kept(walk[i]))) << describe(walk[i]).toStdString() << " keeps Tab";
            i += same;
        }
        walk.erase(std::unique(walk.begin(), walk.end()), walk.end());
        for (QWidget* a : walk) {
            EXPECT_EQ(std::count(walk.begin(), walk.end(), a), 1) << describe(a).toStdString() << " reached twice";
        }
        std::vector<QString> up_moves;
        for (std::size_t i = 0; i < walk.size(); ++i) {
            const QWidget* a = walk[i];
            const QWidget* b = walk[(i + 1) % walk.size()];
            if (goes_up(a, b)) up_moves.push_back(describe(a) + QStringLiteral(" → ") + describe(b));
        }
        EXPECT_LE(up_moves.size(), 1u) << QStringList(up_moves.begin(), up_moves.end()).join(QStringLiteral("; ")).toStdString();
        if (qobject_cast<const QDialog*>(root) && up_moves.size() == 1) {
            EXPECT_TRUE(up_moves.front().startsWith(QStringLiteral("QPushButton")))
                << "the way back up starts after the buttons: " << up_moves.front().toStdString();
        }
    }
};

TEST_F(FromTheKeyboard, TabWalksEveryPageAndDialogInTheOrderSeen) {
    if (!runs_on(SCREEN_1366)) return;
    ASSERT_NO_FATAL_FAILURE(open_main_window());
    for_each_page([&](const PageView& view) {
        // The walk starts in the page, as after a click into it.
        const std::vector<QWidget*> stops = tab_stops(view.tab ? view.tab : view.page);
        ASSERT_FALSE(stops.empty()) << view.name.toStdString();
        stops.front()->setFocus(Qt::TabFocusReason);
        check_walk(window.get(), view.name);
    });

    // The first field of each dialog, where the cursor is when it opens.
    const std::map<QString, QString> first_field = {
        {"equipment new", "_barcode_input"},   {"equipment edit", "_category_combo"},
        {"equipment view", "_cancel_btn"},     {"personnel new", "_sicil_input"},
        {"personnel edit", "_ad_input"},       {"personnel view", "_cancel_btn"},
        {"user new", "_username_input"},       {"user edit", "_fullname_input"},
        // The category editor opens with no category current, its inputs waiting for one.
        {"categories", "_close_btn"},          {"labels", "_template_combo"},
        {"barcode", "_type_combo"},            {"holder picker", "search_input"},
        {"sign-in", "_username_input"},
    };
    for (const DialogCase& dialog : dialogs()) {
        if (QString::fromLatin1(dialog.name) == QLatin1String("splash")) continue;
        dialog.open([&](QWidget* top) {
            const QString name = QString::fromLatin1(dialog.name);
            if (const auto field = first_field.find(name); field != first_field.end()) {
                ASSERT_NE(QApplication::focusWidget(), nullptr) << dialog.name;
                EXPECT_EQ(QApplication::focusWidget()->property(ui::MEMBER_PROPERTY).toString(), field->second)
                    << dialog.name << ": the focus is on " << describe(QApplication::focusWidget()).toStdString();
            }
            auto* tabs = find_member<QTabWidget>(top, "_tabs");
            for (int i = 0; i < (tabs ? tabs->count() : 1); ++i) {
                if (tabs) {
                    // From the tab bar, as a keyboard user changes tabs.
                    tabs->findChild<QTabBar*>()->setFocus(Qt::TabFocusReason);
                    tabs->setCurrentIndex(i);
                    settle();
                }
                check_walk(top, tabs ? QStringLiteral("%1, tab %2").arg(name).arg(i) : name);
            }
        });
    }
}

// ---- Enter in a form ----

struct FormCase {
    const char* name;
    // Makes the dialog over `parent`.
    std::function<std::unique_ptr<QDialog>(QWidget*)> make;
    // The box that the empty form (or, for the categories, an empty name) gives on Enter.
    const char* error;
    // Fills the form as a user would, leaving the cursor in a field.
    std::function<void(QDialog&)> fill;
};

TEST_F(FromTheKeyboard, EnterInAFormSavesOrShowsTheFormsOwnError) {
    using namespace ui::dialogs;
    const auto typed = [](QDialog& d, const char* member, const QString& text) {
        auto* edit = find_member<QLineEdit>(&d, member);
        edit->setFocus();
        type_text(edit, text);
    };
    const FormCase cases[] = {
        {"equipment",
         [this](QWidget* parent) -> std::unique_ptr<QDialog> {
             return std::make_unique<EquipmentDialog>(database.session(), admin, std::nullopt, false, parent);
         },
         "Uyarı|Barkod zorunludur.",
         [&](QDialog& d) {
             auto* category = find_member<QComboBox>(&d, "_category_combo");
             category->setCurrentIndex(category->findText(QStringLiteral("Tüfek")));
             typed(d, "_barcode_input", QStringLiteral("VRN260305099"));
         }},
        {"personnel",
         [this](QWidget* parent) -> std::unique_ptr<QDialog> {
             return std::make_unique<PersonnelDialog>(database.session(), admin, std::nullopt, false, parent);
         },
         "Uyarı|Sicil no zorunludur.",
         [&](QDialog& d) {
             typed(d, "_sicil_input", QStringLiteral("Y500"));
             typed(d, "_ad_input", QStringLiteral("Gülşen"));
             typed(d, "_soyad_input", QStringLiteral("Işık"));
         }},
        {"user",
         [this](QWidget* parent) -> std::unique_ptr<QDialog> {
             return std::make_unique<UserDialog>(parent, nullptr, &admin);
         },
         "Hata|Kullanıcı adı gereklidir.",
         [&](QDialog& d) {
             typed(d, "_username_input", QStringLiteral("nobetci"));
             typed(d, "_fullname_input", QStringLiteral("Nöbetçi Astsubay"));
             find_member<QComboBox>(&d, "_role_combo")->setCurrentIndex(1);
             typed(d, "_password_input", QStringLiteral("Gizli.Sifre42"));
             typed(d, "_confirm_input", QStringLiteral("Gizli.Sifre42"));
         }},
        {"categories",
         [this](QWidget* parent) -> std::unique_ptr<QDialog> {
             auto d = std::make_unique<CategoryManagementDialog>(database.session(), admin, parent);
             auto* list = find_member<QListWidget>(d.get(), "_category_list");
             list->setCurrentItem(list->findItems(QStringLiteral("Tüfek"), Qt::MatchExactly).value(0));
             find_member<QLineEdit>(d.get(), "_name_input")->clear();
             return d;
         },
         "Uyarı|Kategori adı zorunludur.", [&](QDialog& d) { typed(d, "_name_input", QStringLiteral("Uzun Namlulu Tüfek")); }},
    };
    ASSERT_NO_FATAL_FAILURE(open_main_window());
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make(window.get());
        dialog->show();
        ASSERT_TRUE(activate(dialog.get()));
        if (QString::fromLatin1(c.name) == QLatin1String("categories"))
            find_member<QLineEdit>(dialog.get(), "_name_input")->setFocus();
        prompts.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(prompts.boxes(), std::vector<QString>({QString::fromUtf8(c.error)}));
        EXPECT_TRUE(dialog->isVisible()) << "Enter closed the form";

        prompts.clear();
        c.fill(*dialog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (QString::fromLatin1(c.name) == QLatin1String("categories")) {
            // The category dialog stays open after a save; the box says it is done.
            EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment_categories WHERE name = ?",
                                       std::string("Uzun Namlulu Tüfek")),
                      1);
        } else {
            EXPECT_EQ(dialog->result(), QDialog::Accepted) << QStringList(prompts.boxes().begin(), prompts.boxes().end())
                                                                  .join(QLatin1Char(' '))
                                                                  .toStdString();
        }
    }
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM equipment WHERE barcode = 'VRN260305099'"), 1);
    EXPECT_EQ(database.raw_int("SELECT COUNT(*) FROM personnel WHERE sicil_no = 'Y500'"), 1);
}

// ---- Enter on a list row ----

TEST_F(FromTheKeyboard, EnterOnAListRowOpensItAsADoubleClickDoes) {
    struct ListCase {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        const char* row_text;   // the text of the second row's first shown cell
        const char* title;      // the dialog that opens
    };
    const ListCase cases[] = {
        {"equipment", [this] { return std::make_unique<ui::pages::EquipmentPage>(database.session(), admin); },
         "VRN260305002", "Ekipman Detayları"},
        {"personnel", [this] { return std::make_unique<ui::pages::PersonnelPage>(database.session(), admin); }, nullptr,
         "Personel Detayları"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> page = c.make();
        page->show();
        ASSERT_TRUE(activate(page.get()));
        QTableView* table = list_table(*page);
        table->sortByColumn(1, Qt::AscendingOrder);
        // Into the list by Tab from the search line, then down one row.
        find_member<QLineEdit>(page.get(), "_search_input")->setFocus();
        while (QApplication::focusWidget() != table) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(table, Qt::Key_Down);
        const int row = table->currentIndex().row();
        ASSERT_GE(row, 0);
        const QString barcode_or_sicil = cell_text(table, row, 1);
        if (c.row_text) {
            EXPECT_EQ(barcode_or_sicil, QString::fromLatin1(c.row_text));
        }
        QString opened_title;
        QString opened_key;
        when_shown<QDialog>([&](QDialog* d) {
            opened_title = d->windowTitle();
            for (const char* member : {"_barcode_input", "_sicil_input"})
                if (auto* key = find_member<QLineEdit>(d, member)) opened_key = key->text();
            d->reject();
        });
        QTest::keyClick(table, Qt::Key_Return);
        ASSERT_TRUE(activate(page.get()));
        EXPECT_EQ(opened_title, QString::fromUtf8(c.title));
        EXPECT_EQ(opened_key, barcode_or_sicil);
        // The row is the selected one, so its actions are there: Tab goes on to them.
        EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), row);
        QTest::keyClick(table, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), find_member<QWidget>(page.get(), "_view_btn"));
    }
}

// ---- Date fields ----

TEST_F(FromTheKeyboard, DateFieldsOpenTheirCalendarWithAltDownAndF4) {
    ASSERT_NO_FATAL_FAILURE(open_main_window());
    auto* desk = window->findChild<ui::pages::TransactionPage*>();
    auto* reports = window->findChild<ui::pages::ReportPage*>();
    ui::dialogs::EquipmentDialog item(database.session(), admin, first_item.id, false, window.get());
    item.show();
    auto* form = find_member<ui::widgets::DynamicFormWidget>(&item, "_dynamic_form");
    ASSERT_NE(form, nullptr);
    struct DateCase {
        const char* name;
        QDateTimeEdit* edit;
        const char* page;  // shown in the main window first, or none: in the item's dialog
    };
    const DateCase cases[] = {
        {"the desk's filter", find_member<QDateTimeEdit>(desk, "_filter_date"), "transactions"},
        {"a report's start", find_member<QDateTimeEdit>(reports, "_trans_start_date"), "reports"},
        {"a report's end", find_member<QDateTimeEdit>(reports, "_trans_end_date"), "reports"},
        {"a date field of the item", qobject_cast<QDateTimeEdit*>(form->field_widget(QStringLiteral("muayene"))), nullptr},
        {"a date and time field of the item", qobject_cast<QDateTimeEdit*>(form->field_widget(QStringLiteral("teslim"))),
         nullptr},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.edit, nullptr);
        if (c.page) {
            window->_navigate_to(QString::fromLatin1(c.page));
            ASSERT_TRUE(activate(window.get()));
            if (QString::fromLatin1(c.page) == QLatin1String("reports"))
                find_member<QTabWidget>(reports, "_tabs")->setCurrentIndex(2);
        } else {
            find_member<QTabWidget>(&item, "_tabs")->setCurrentIndex(1);
            ASSERT_TRUE(activate(&item));
        }
        settle();
        const QDateTime before = c.edit->dateTime();
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Down, Qt::AltModifier}, std::pair{Qt::Key_F4, Qt::NoModifier}}) {
            // Active again, as the window manager makes it when the calendar closes.
            ASSERT_TRUE(activate(c.edit->window()));
            c.edit->setFocus(Qt::TabFocusReason);
            settle();
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            // The desk's field holds a key a moment to tell a person from a scanner.
            EXPECT_TRUE(QTest::qWaitFor([&] { return c.edit->calendarWidget()->isVisible(); }, 2000));
            EXPECT_EQ(c.edit->dateTime(), before) << "the key changed the value";
            // The calendar has the keys: Escape closes it and the field keeps its value.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !c.edit->calendarWidget()->isVisible(); }, 2000));
            EXPECT_EQ(c.edit->dateTime(), before);
        }
    }
    item.close();
}

}  // namespace
}  // namespace varnolek::testing
