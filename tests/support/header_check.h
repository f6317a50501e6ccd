// What a table's header shows of a column's title, checked on the picture it draws.
#pragma once

class QTableView;

namespace varnolek::testing {

// The header of `column` of `table` (shown, in its look) shows the column's title without a
// letter cut at the section's edges: the whole title, or the title shortened with "…" (the very
// picture the shortened text makes drawn whole in a section of the same place and width) with
// the whole title as the section's tool tip. Fails the running test otherwise. Returns true when
// the title is shortened.
bool expect_header_shows_its_title(QTableView* table, int column);

// True when the header of `column` of `table` lies wholly in the header's view.
bool header_section_in_view(const QTableView* table, int column);

}  // namespace varnolek::testing
