// Every window of the program, for the tests that look at all of them on the PC screens it is
// used on: an armoury with a category of extra fields (text, date, date and time, long text, a choice),
// thirty items with long names, ten people (one with a photo), today's issues and returns and a
// signed-in administrator, in the program's own look.
//
// Set VARNOLEK_SCREENSHOT_DIR to keep a picture of every page and dialog on each screen.
#pragma once

#include "varnolek/ui/main_window.h"

#include "tests/support/program_look.h"
#include "tests/support/screen_fixture.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace varnolek::testing {

class ProgramWindows : public ScreenTest {
protected:
    ProgramWindows();

    // The main window as the program opens it (maximised), then as Windows shows a maximised
    // window above a 40 pixel taskbar: the client area that a Windows frame leaves of the free
    // area (the offscreen platform's own frame is thinner).
    void open_main_window();

    // One view of a page: the page shown in the main window, with one of its tabs chosen.
    struct PageView {
        QString name;           // "equipment", "settings 2" (its third tab) ...
        QWidget* page;          // the page in the main window's stack
        QWidget* tab = nullptr; // the tab shown, on a page with tabs
    };
    // Shows each page of the main window in turn, and each tab of a page with tabs, and calls
    // `look` with it shown.
    void for_each_page(const std::function<void(const PageView&)>& look);

    // One dialog of the program: its name, whether it is a form (Enter saves) and how it opens.
    struct DialogCase {
        const char* name;
        // Opens the dialog over the main window, calls `look` with it shown and active, and closes
        // it again (also when the program runs it modally itself).
        std::function<void(const std::function<void(QWidget*)>& look)> open;
    };
    std::vector<DialogCase> dialogs();

    // Makes `window` the active one and waits until it is (a dialog counts as active while its
    // parent is, so Qt's own wait would not wait for it); false when it does not become active.
    static bool activate(QWidget* window);

    // Shows a dialog made by the test, active, calls `look` and closes it.
    static void shown(QWidget* dialog, const std::function<void(QWidget*)>& look);

    // Keeps a picture of `widget` as "<name>_<screen>.png" when VARNOLEK_SCREENSHOT_DIR is set.
    static void keep_picture(const QString& name, QWidget* widget);

    // Lets the event loop run layouts, deferred deletions and posted events.
    static void settle();

    const ProgramLook look;
    AppConfig config;
    std::unique_ptr<ui::MainWindow> window;
    db::models::EquipmentCategory pistols;
    db::models::Equipment first_item;
    db::models::Personnel photographed;
    db::models::User operator_user;
};

}  // namespace varnolek::testing
