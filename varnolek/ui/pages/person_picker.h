// The holder dialogs of an issue at the desk: confirm the item's own person, or pick one by search.
#pragma once

#include "varnolek/db/models/models.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::ui::pages {

// The person chosen in a holder dialog; no id and "" when the operator chose nobody.
struct HolderChoice {
    std::optional<std::int64_t> personnel_id;
    QString display;
};

// Tells that `equipment` is still issued, to `holder` when known: it must be returned first.
void warn_item_held(QWidget* parent, const db::models::Equipment& equipment,
                    const std::optional<db::models::Personnel>& holder);

// What the operator answered about the item's own person.
enum class OwnerAnswer { Confirm, Other, Cancel };

// Asks modally whether `equipment` goes to `person`, the person it is assigned to; Enter confirms.
OwnerAnswer ask_owner_confirmation(QWidget* parent, const db::models::Equipment& equipment,
                                   const db::models::Personnel& person);

// The picker of a receiver: a search by name or service number, the first matches in a list, the
// chosen person's card. Enter searches, and on a search already shown confirms its first match.
class PersonPicker : public QDialog {
public:
    // `parent` is the desk: its errors are reported on it.
    PersonPicker(db::DatabaseSession& db_session, const db::models::User& current_user,
                 const db::models::Equipment& equipment, const QString& category_name, QWidget* parent);

    // Loads the whole list (a failure passes out to the caller), runs modally, and returns the
    // person chosen, or nobody.
    HolderChoice choose();

private:
    void _build_equipment_info(const db::models::Equipment& equipment, const QString& category_name);
    void _build_search();
    void _build_list();
    void _build_buttons();
    void _connect_signals();
    // Fills the list with the first matches of `query` (everyone when empty).
    void _load_personnel(const QString& query);
    void _on_search();
    void _on_selected();
    void _confirm_if_chosen();
    bool _guarded(const std::function<void()>& body);

    db::DatabaseSession* _db_session;
    db::models::User _current_user;
    std::optional<QString> _searched;  // the query of the list shown

    QLineEdit* _search_input = nullptr;
    QPushButton* _search_btn = nullptr;
    QComboBox* _combo = nullptr;
    QLabel* _more_label = nullptr;
    QLabel* _info_card = nullptr;
    QPushButton* _cancel_btn = nullptr;
    QPushButton* _confirm_btn = nullptr;
};

}  // namespace varnolek::ui::pages
