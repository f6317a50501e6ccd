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
class QTimer;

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
// chosen person's card. The list follows the typed text after a short pause; Up and Down in the
// search field move through it, Enter confirms the highlighted person (on a text not searched yet
// it searches first), Escape cancels. A code scanned meanwhile (a burst of keys at scanner speed,
// or a search text that is an item's barcode) is no name: it is dropped with a notice, and the
// operator scans it again once the picker is closed.
class PersonPicker : public QDialog {
public:
    // `parent` is the desk: its errors are reported on it.
    PersonPicker(db::DatabaseSession& db_session, const db::models::User& current_user,
                 const db::models::Equipment& equipment, const QString& category_name, QWidget* parent);

    // Loads the whole list (a failure passes out to the caller), runs modally, and returns the
    // person chosen, or nobody.
    HolderChoice choose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_equipment_info(const db::models::Equipment& equipment, const QString& category_name);
    void _build_search();
    void _build_list();
    void _build_buttons();
    void _connect_signals();
    // Fills the list with the first matches of `query` (everyone when empty).
    void _load_personnel(const QString& query);
    void _on_search();
    void _on_paused();
    void _on_selected();
    void _confirm_if_chosen();
    // True, with the notice shown, when `text` is a scanned code rather than a name.
    bool _drop_if_code(const QString& text);
    void _drop_code();
    void _show_notice(const QString& text);
    bool _guarded(const std::function<void()>& body);

    db::DatabaseSession* _db_session;
    db::models::User _current_user;
    std::optional<QString> _searched;  // the query of the list shown

    QLineEdit* _search_input = nullptr;
    QPushButton* _search_btn = nullptr;
    QComboBox* _combo = nullptr;
    QLabel* _more_label = nullptr;
    QLabel* _notice_label = nullptr;
    QTimer* _pause = nullptr;
    QLabel* _info_card = nullptr;
    QPushButton* _cancel_btn = nullptr;
    QPushButton* _confirm_btn = nullptr;
};

}  // namespace varnolek::ui::pages
