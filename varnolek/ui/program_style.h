// The program's widget style: Fusion, on which the style sheet is drawn and checked, with table
// headers that shorten a text too long for its section with "…" and show it whole in a tool tip
// over the section, in every table of the program.
//
// Qt itself clips a header's text: the header's own elide mode does not reach the drawing of its
// label (Qt 6.4 copies the header's option into one without it on the way). The text is
// therefore shortened here, where the label is drawn. A style sheet that gives the sections a
// font (QHeaderView::section { font-weight: … }) has its sections' labels drawn past this style,
// unshortened: the sheet gives a header's font to the header itself (QHeaderView { … }).
#pragma once

class QHeaderView;
class QString;
class QStyle;

namespace varnolek::ui {

// A new instance of the program's style, for QApplication::setStyle.
QStyle* make_program_style();

// True for a style made by make_program_style.
bool is_program_style(const QStyle* style);

// The text the section `section` of `header` showed when it was last drawn: its whole text, or
// the text shortened to the section's room, ending in "…".
QString shown_header_text(const QHeaderView* header, int section);

// The least width of the section `section` that shows its text whole, unsorted (without the
// room of a sort arrow), in the header's own font (bold where the header highlights the columns
// of a chosen cell) and its margins as its style draws them.
int whole_header_width(const QHeaderView* header, int section);

}  // namespace varnolek::ui
