// The frame the record dialogs share: add, edit or view mode, the view mode's read-only fields,
// the refusal that puts the cursor in the field at fault, and the save inside one unit of work.
#pragma once

#include "varnolek/db/models/user.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace varnolek::db {
class DatabaseSession;
class Session;
}  // namespace varnolek::db

namespace varnolek::ui::dialogs {

// A modal dialog on one record. A record that cannot be found, or a list that cannot be read,
// while the dialog is built ends it at once: exec() then returns Rejected without showing it.
class RecordDialog : public QDialog {
public:
    int exec() override;

protected:
    RecordDialog(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent);

    // The title, the smallest size (less where the screen is smaller; the dialog then opens at its
    // size hint where the screen has room for it) and modality.
    void _set_up_window(const QString& title, int min_width, int min_height);
    // Warns "Hata" with `text` and ends the dialog before it is shown.
    void _end_not_found(const QString& text);

    db::DatabaseSession* _db_session;
    db::models::User _current_user;
    bool _ended_before_shown = false;
};

// The title of the mode: `new_title` without a record, `view_title` or `edit_title` with one.
QString record_title(bool has_record, bool readonly, const QString& new_title, const QString& view_title,
                     const QString& edit_title);

// The dialog's own layout, with the margins and spacing every record dialog has.
QVBoxLayout* make_dialog_layout(QDialog* dialog);

// A one-line input tagged as `member`; `max_length` 0 leaves Qt's limit.
QLineEdit* make_input(const char* member, const QString& placeholder, int max_length, QWidget* parent = nullptr);

// The trimmed text, or no value for an empty one.
std::optional<QString> optional_text(const QLineEdit* input);

// "Kaydet" (parented to the dialog: in view mode it never joins the layout that would otherwise
// adopt it) and a grey "İptal", both 40 pixels high. "Kaydet" is the default button: Enter in a
// field saves (after the form's checks), never cancels.
struct DialogButtons {
    QPushButton* save;
    QPushButton* cancel;
};
DialogButtons make_dialog_buttons(QDialog* dialog);

// View mode: `edits` read-only (and no Tab stops), `locked` disabled, `hidden` hidden, and the
// cancel button says "Kapat".
void apply_view_mode(QPushButton* cancel, std::initializer_list<QLineEdit*> edits,
                     std::initializer_list<QWidget*> locked, std::initializer_list<QWidget*> hidden);

// A stored key that is fixed once saved: read-only, on a grey ground, no Tab stop.
void lock_stored_key(QLineEdit* input);

// The small grey note "* Zorunlu alanlar".
QLabel* make_required_note();

// Gives the keyboard focus to the first of `fields` that takes typing (not hidden, enabled, not
// read-only), else to `otherwise`: the dialog opens with the cursor in its first field.
void focus_first_field(std::initializer_list<QWidget*> fields, QWidget* otherwise);

// The bottom row: a stretch, cancel, and save unless in view mode.
QHBoxLayout* make_button_row(QPushButton* cancel, QPushButton* save, bool readonly);

// Warns "Uyarı" with `message`, puts the cursor into `field` and returns false (for validations).
bool refuse_at(QWidget* dialog, const QString& message, QWidget* field);

// Runs `body`; a unique constraint that another window broke between a service's check and the
// write comes out as the refusal `taken` (when given), so that the user reads why.
void refuse_unique_as(const QString& taken, const std::function<void()>& body);

// Runs `body` in one unit of work as the catch boundary "Kayıt başarısız:" (a unique constraint
// as `taken`, see above); true when it committed.
bool save_in_unit(QWidget* dialog, db::DatabaseSession& db_session, const std::function<void(db::Session&)>& body,
                  const QString& taken = QString());

}  // namespace varnolek::ui::dialogs
