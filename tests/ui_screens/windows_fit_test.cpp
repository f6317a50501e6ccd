// Every page and dialog of the program on the laptops' scaled screens (1366 × 768 at Windows'
// 125 %, 1920 × 1080 at 150 %), on the smallest one (1024 × 768) and on 1366 × 768 and 1920 × 1080
// at 100 %: each window, frame included,
// lies in the free area above a 40 pixel taskbar; its content fits a Windows frame uncrushed;
// a dialog opens at its size hint where the screen has room; every button is in view, the
// action buttons (the backup tab's among them) without any scrolling.
#include "tests/support/other_screen.h"
#include "tests/ui_screens/program_windows.h"

#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/screen_fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QWindow>

#include <string>

namespace varnolek::testing {
namespace {

// The buttons that end or act on what a window shows: never scrolled away.
bool is_action_button(const QAbstractButton* button) {
    static const QStringList members = {"_save_btn",      "_cancel_btn",    "_close_btn",      "_prev_page_btn",
                                        "_next_page_btn", "_view_btn",      "_edit_btn",       "_barcode_btn",
                                        "_delete_btn",    "_print_btn",     "_save_pdf_btn",   "_save_png_btn",
                                        "_save_excel_btn", "_save_docx_btn"};
    // The backup tab's: for the list's selected archive, and its housekeeping.
    static const QStringList backup_tab = {"_create_backup_btn", "_open_backup_dir_btn", "_restore_btn", "_restore_file_btn",
                                           "_delete_backup_btn",  "_refresh_btn",         "_cleanup_btn"};
    const QString member = button->property(ui::MEMBER_PROPERTY).toString();
    bool on_settings_page = false;
    for (const QWidget* w = button->parentWidget(); w && !on_settings_page; w = w->parentWidget())
        on_settings_page = w->inherits("varnolek::ui::pages::SettingsPage");
    return members.contains(member) || (on_settings_page && backup_tab.contains(member)) ||
           member.endsWith(QLatin1String("_generate_btn")) || member.endsWith(QLatin1String("_excel_btn")) ||
           member.endsWith(QLatin1String("_pdf_btn")) || button->objectName() == QLatin1String("logoutButton");
}

bool inside(const QWidget* widget, const QWidget* top, const char* class_name) {
    for (const QWidget* w = widget->parentWidget(); w && w != top; w = w->parentWidget())
        if (w->inherits(class_name)) return true;
    return false;
}

// True when the whole of `widget` is shown: no ancestor up to its window cuts it off.
bool shown_whole(const QWidget* widget) {
    const QWidget* top = widget->window();
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        const QRect in_ancestor(widget->mapTo(w, QPoint(0, 0)), widget->size());
        if (!w->rect().contains(in_ancestor)) return false;
        if (w == top) break;
    }
    return true;
}

// The height a layout gives `w` at the least, as Qt's layouts work it out: its own minimum where
// one is set, else its size hint (or its minimum size hint, for a widget that may shrink).
int least_height(const QWidget* w) {
    if (w->minimumHeight() > 0) return w->minimumHeight();
    const bool shrinks = w->sizePolicy().verticalPolicy() & QSizePolicy::ShrinkFlag;
    const int least = shrinks ? w->minimumSizeHint().height()
                              : std::max(w->sizeHint().height(), w->minimumSizeHint().height());
    return std::min(least, w->maximumHeight());
}

QString describe(const QWidget* w) {
    const QString member = w->property(ui::MEMBER_PROPERTY).toString();
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), member, text);
}

// Whether a window of `size` in a Windows frame fits `free`.
bool fits_with_windows_frame(const QSize& size, const QRect& free) {
    return ui::fitted_size(size, free, ui::TYPICAL_FRAME) == size;
}

class EveryWindow : public ProgramWindows, public ::testing::WithParamInterface<ScreenSpec> {
protected:
    // The checks every window passes on its screen.
    void check_window(QWidget* top) {
        const QRect free = ui::free_area(*top->screen());
        // The frame inside the free area (at a fractional scale the platform rounds the frame
        // out to the next whole pixel).
        EXPECT_TRUE(free.adjusted(-1, -1, 1, 1).contains(top->frameGeometry()))
            << "frame " << top->frameGeometry().x() << "," << top->frameGeometry().y() << " "
            << top->frameGeometry().width() << "x" << top->frameGeometry().height();
        // Its content fits inside a Windows frame, and is not squeezed below what it needs.
        const QSize least = top->minimumSizeHint().isValid() ? top->minimumSizeHint()
                            : top->layout()                  ? top->layout()->totalMinimumSize()
                                                             : top->minimumSize();
        EXPECT_TRUE(fits_with_windows_frame(least, free)) << "needs " << least.width() << "x" << least.height();
        EXPECT_GE(top->width(), least.width());
        EXPECT_GE(top->height(), least.height());

        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->window() != top) continue;
            // Fields and buttons at their height (a cell's own widgets follow the rows).
            const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractButton*>(w);
            const bool in_a_field = inside(w, top, "QAbstractSpinBox") || inside(w, top, "QComboBox");
            if (control && !in_a_field && !inside(w, top, "QAbstractItemView")) {
                EXPECT_GE(w->height(), least_height(w)) << describe(w).toStdString();
            }
            auto* button = qobject_cast<QAbstractButton*>(w);
            if (!button || inside(w, top, "QAbstractItemView")) continue;
            const bool scrolls = inside(w, top, "QScrollArea");
            if (is_action_button(button)) {
                EXPECT_FALSE(scrolls) << describe(w).toStdString() << " scrolls";
            }
            if (scrolls) continue;
            EXPECT_TRUE(shown_whole(w)) << describe(w).toStdString() << " is cut off";
            const QRect on_screen(w->mapToGlobal(QPoint(0, 0)), w->size());
            EXPECT_TRUE(free.contains(on_screen)) << describe(w).toStdString() << " at " << on_screen.y() << ".."
                                                  << on_screen.bottom();
        }
    }
};

TEST_P(EveryWindow, FitsTheScreenWithEveryButtonInView) {
    if (!runs_on(GetParam())) return;
    ASSERT_NO_FATAL_FAILURE(open_main_window());

    for_each_page([&](const PageView& view) {
        SCOPED_TRACE(view.name.toStdString());
        check_window(window.get());
        EXPECT_GE(view.page->height(), view.page->minimumSizeHint().height()) << "the page is squeezed";
        // The sidebar's clock, user and sign-out button, and the status bar, stay on the screen.
        for (const char* name : {"sidebarClock", "userLabel", "logoutButton"}) {
            auto* part = find_named<QWidget>(window.get(), QString::fromLatin1(name));
            ASSERT_NE(part, nullptr) << name;
            EXPECT_TRUE(shown_whole(part)) << name;
        }
        EXPECT_TRUE(shown_whole(window->statusBar()));
        keep_picture(view.name, window.get());
    });

    for (const DialogCase& dialog : dialogs()) {
        SCOPED_TRACE(dialog.name);
        dialog.open([&](QWidget* top) {
            check_window(top);
            // Where the screen has room, a dialog opens at its size hint (the sign-in and first
            // run windows have one size only; a message box sizes itself).
            const bool sized_by_hint = qobject_cast<QDialog*>(top) && top->minimumSize() != top->maximumSize() &&
                                       !top->inherits("QMessageBox");
            const QRect free = ui::free_area(*top->screen());
            if (sized_by_hint && fits_with_windows_frame(top->sizeHint(), free)) {
                EXPECT_GE(top->width(), top->sizeHint().width());
                EXPECT_GE(top->height(), top->sizeHint().height());
            }
            keep_picture(QString::fromLatin1(dialog.name), top);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryWindow,
                         ::testing::Values(SCREEN_1366_AT_125, SCREEN_1920_AT_150, SCREEN_1024, SCREEN_1366, SCREEN_1920),
                         [](const auto& info) {
                             return "w" + std::to_string(info.param.width) + "at" +
                                    std::to_string(static_cast<int>(info.param.scale * 100));
                         });

}  // namespace
}  // namespace varnolek::testing
