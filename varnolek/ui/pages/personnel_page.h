// The personnel page: every person, active and passive, with search, add, view, edit and deactivation.
#pragma once

#include "varnolek/db/models/personnel.h"
#include "varnolek/db/models/user.h"
#include "varnolek/ui/pages/list_page.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace varnolek::services {
class PersonnelService;
}

namespace varnolek::ui::pages {

class PersonnelPage : public ListPage {
    Q_OBJECT

public:
    // Loads the list before it returns; a failed first load leaves the constructor.
    PersonnelPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent = nullptr);

    // Rebuilds the table from every person and writes the counts line. Reports nothing: a failure
    // leaves the table emptied, the counts line as it was and sorting off, and is thrown on.
    void refresh_data() override;

private:
    void _setup_ui();
    void _connect_signals();
    // Empties the table, then fills it in one unit of work with the people `read` returns and
    // writes `counts` of them on the counts line.
    void _show_people(const std::function<std::vector<db::models::Personnel>(services::PersonnelService&)>& read,
                      const std::function<QString(const std::vector<db::models::Personnel>&)>& counts);
    // Fills row `row` (already counted in the table) with one person.
    void _add_table_row(int row, const db::models::Personnel& person);
    void _on_selection_changed();
    void _on_add_clicked();
    void _on_view_clicked();
    void _on_edit_clicked();
    void _on_delete_clicked();
    void _on_search();
};

}  // namespace varnolek::ui::pages
