// The program's own look in a screen test: its style, style sheet and font, as the program sets
// them at start-up, for the lifetime of the object (the style stays). Pictures and fits are
// judged in this look.
#pragma once

#include "varnolek/app.h"
#include "varnolek/ui/program_style.h"

#include <QApplication>
#include <QFont>
#include <QString>

namespace varnolek::testing {

class ProgramLook {
public:
    ProgramLook() : previous_sheet_(qApp->styleSheet()), previous_font_(QApplication::font()) {
        QApplication::setFont(app::_program_font());
        QApplication::setStyle(ui::make_program_style());
        qApp->setStyleSheet(app::_load_stylesheet());
    }
    ~ProgramLook() {
        qApp->setStyleSheet(previous_sheet_);
        QApplication::setFont(previous_font_);
    }
    ProgramLook(const ProgramLook&) = delete;
    ProgramLook& operator=(const ProgramLook&) = delete;

private:
    QString previous_sheet_;
    QFont previous_font_;
};

}  // namespace varnolek::testing
