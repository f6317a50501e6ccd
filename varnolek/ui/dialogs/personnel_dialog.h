// The modal form in which one person is added, edited or viewed, with the photo picked from disk.
#pragma once

#include "varnolek/db/models/personnel.h"
#include "varnolek/db/models/user.h"
#include "varnolek/ui/dialogs/record_dialog.h"

#include <QString>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::ui::dialogs {

// Without an id (or with 0) the dialog adds a person; with one it edits, or only shows when
// `readonly`. A person that cannot be found is reported while the dialog is built, and exec()
// then returns Rejected without showing anything. exec() is Accepted only after a committed save.
// A newly picked photo (only a file that decodes as a picture) is copied into the data folder's
// photos folder on save and that copy's path stored; removing the photo clears the path and leaves
// the file. A stored path is shown as this data folder finds it (services::resolve_photo_path); an
// older path elsewhere still shows.
class PersonnelDialog : public RecordDialog {
    Q_OBJECT

public:
    PersonnelDialog(db::DatabaseSession& db_session, const db::models::User& current_user,
                    std::optional<std::int64_t> personnel_id = std::nullopt, bool readonly = false,
                    QWidget* parent = nullptr);

private:
    void _setup_dialog();
    void _create_widgets();
    void _create_layout();
    void _connect_signals();
    void _load_personnel();
    void _on_select_photo();
    void _on_clear_photo();
    void _update_photo_preview();
    bool _validate();
    void _on_save();

    std::optional<std::int64_t> _personnel_id;
    bool _readonly;
    std::optional<QString> _photo_path;
    bool _photo_changed = false;  // picked or removed since the load
    std::optional<db::models::Personnel> _personnel;

    QLabel* _photo_label = nullptr;
    QPushButton* _photo_btn = nullptr;
    QPushButton* _photo_clear_btn = nullptr;
    QLineEdit* _sicil_input = nullptr;
    QLineEdit* _ad_input = nullptr;
    QLineEdit* _soyad_input = nullptr;
    QLineEdit* _rutbe_input = nullptr;
    QLineEdit* _birim_input = nullptr;
    QLineEdit* _telefon_input = nullptr;
    QLineEdit* _email_input = nullptr;
    QPushButton* _save_btn = nullptr;
    QPushButton* _cancel_btn = nullptr;
};

}  // namespace varnolek::ui::dialogs
