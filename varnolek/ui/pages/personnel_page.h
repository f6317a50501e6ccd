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
    // Reads nothing: the list is read when the page is first shown.
    PersonnelPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent = nullptr);

    // Reads every person on a worker and writes the counts line. Reports nothing itself: a failed
    // read says so when it ends.
    void refresh_data() override;

private:
    void _setup_ui();
    void _connect_signals();
    // Reads on a worker, in a unit of work of its own, the people `read` returns, and writes
    // `counts` of them on the counts line.
    void _show_people(std::function<std::vector<db::models::Personnel>(services::PersonnelService&)> read,
                      std::function<QString(const std::vector<db::models::Personnel>&)> counts);
    // The list's row of one person.
    static widgets::ListRow _list_row(const db::models::Personnel& person);
    void _on_selection_changed() override;
    void _on_add_clicked();
    void _on_view_clicked();
    void _on_edit_clicked();
    void _on_delete_clicked();
    void _on_search();
};

}  // namespace varnolek::ui::pages
