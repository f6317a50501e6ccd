/*
 * The helpers here build and run modal forms that edit one record. A dialog derived from
 * RecordDialog sets its window up, fills it from the make_ functions, and applies view mode or a
 * key lock where needed. When loading fails during construction, a flag makes the later exec()
 * return at once. Saving passes through save_in_unit(), which layers an error guard over the
 * translation of unique-constraint errors, and that over the unit of work.
 */
#include "varnolek/ui/dialogs/record_dialog.h"

#include "varnolek/db/session.h"
#include "varnolek/services/refusal.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/screen_fit.h"
#include "varnolek/ui/slot_guard.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QAbstractSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace varnolek::ui::dialogs {

// The session is kept as a pointer, so it must outlive the dialog, while the user is copied.
RecordDialog::RecordDialog(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent)
    : QDialog(parent), _db_session(&db_session), _current_user(current_user) {}

int RecordDialog::exec() {
    // QDialog::exec() would show the dialog even after an earlier reject(), so the flag has to be
    // tested first.
    if (_ended_before_shown) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void RecordDialog::_set_up_window(const QString& title, int min_width, int min_height) {
    setWindowTitle(title);
    fit_dialog(this, QSize(min_width, min_height));
    setModal(true);
}

// Returns normally to its caller, so a constructor that calls this must itself stop building.
void RecordDialog::_end_not_found(const QString& text) {
    prompts::warning(this, QStringLiteral("Hata"), text);
    _ended_before_shown = true;
    reject();
}

QString record_title(bool has_record, bool readonly, const QString& new_title, const QString& view_title,
                     const QString& edit_title) {
    // Without a record, `readonly` has no influence on the title.
    if (!has_record) return new_title;
    return readonly ? view_title : edit_title;
}

QVBoxLayout* make_dialog_layout(QDialog* dialog) {
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);
    return layout;
}

QLineEdit* make_input(const char* member, const QString& placeholder, int max_length, QWidget* parent) {
    auto* edit = tag_member(new QLineEdit(parent), member);
    edit->setPlaceholderText(placeholder);
    if (max_length > 0) edit->setMaxLength(max_length);
    return edit;
}

std::optional<QString> optional_text(const QLineEdit* input) {
    const QString text = input->text().trimmed();
    // Text of spaces alone counts as empty: "  " gives no value, " A1 " gives "A1".
    if (text.isEmpty()) return std::nullopt;
    return text;
}

DialogButtons make_dialog_buttons(QDialog* dialog) {
    DialogButtons buttons{};
    buttons.save = tag_member(new QPushButton(QStringLiteral("Kaydet"), dialog), "_save_btn");
    // Created without a parent: it gets one when the row holding it joins the dialog's layout.
    buttons.cancel = tag_member(new QPushButton(QStringLiteral("İptal")), "_cancel_btn");
    for (QPushButton* button : {buttons.save, buttons.cancel}) {
        button->setMinimumHeight(40);
        button->setMinimumWidth(100);
    }
    // Coloured by the style sheet's tone, which also greys it out while it is disabled.
    buttons.cancel->setProperty("tone", QStringLiteral("muted"));
    buttons.save->setDefault(true);
    return buttons;
}

void apply_view_mode(QPushButton* cancel, std::initializer_list<QLineEdit*> edits,
                     std::initializer_list<QWidget*> locked, std::initializer_list<QWidget*> hidden) {
    for (QLineEdit* edit : edits) {
        // Read-only instead of disabled, so the text can still be selected and copied.
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
    }
    for (QWidget* widget : locked) widget->setEnabled(false);
    for (QWidget* widget : hidden) widget->hide();
    cancel->setText(QStringLiteral("Kapat"));
}

void lock_stored_key(QLineEdit* input) {
    input->setReadOnly(true);
    input->setFocusPolicy(Qt::ClickFocus);
    input->setStyleSheet(QStringLiteral("background-color: #ecf0f1;"));
}

QLabel* make_required_note() {
    auto* note = tag_member(new QLabel(QStringLiteral("* Zorunlu alanlar")), "note");
    note->setStyleSheet(QStringLiteral("color: #7f8c8d; font-size: 9pt;"));
    return note;
}

void focus_first_field(std::initializer_list<QWidget*> fields, QWidget* otherwise) {
    const auto takes_typing = [](const QWidget* field) {
        // isHidden() and not !isVisible(): before the dialog is shown, its children are all
        // invisible, but only the hidden ones count here. A ClickFocus field (value 2) has no
        // TabFocus bit (value 1), so 2 & 1 = 0 skips it.
        if (!field || field->isHidden() || !field->isEnabled() || !(field->focusPolicy() & Qt::TabFocus)) return false;
        if (const auto* edit = qobject_cast<const QLineEdit*>(field)) return !edit->isReadOnly();
        if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(field)) return !spin->isReadOnly();
        if (const auto* text = qobject_cast<const QTextEdit*>(field)) return !text->isReadOnly();
        return true;
    };
    for (QWidget* field : fields) {
        if (takes_typing(field)) {
            field->setFocus();
            return;
        }
    }
    if (otherwise) otherwise->setFocus();
}

QHBoxLayout* make_button_row(QPushButton* cancel, QPushButton* save, bool readonly) {
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(cancel);
    // Leaving save out of the row does not hide it: as a child of the dialog it would still
    // appear, so view mode must also hide it.
    if (!readonly) row->addWidget(save);
    return row;
}

bool refuse_at(QWidget* dialog, const QString& message, QWidget* field) {
    prompts::warning(dialog, QStringLiteral("Uyarı"), message);
    field->setFocus();
    return false;
}

void refuse_unique_as(const QString& taken, const std::function<void()>& body) {
    try {
        body();
    } catch (const SQLite::Exception& e) {
        // Only the extended code tells a unique constraint from the other constraint failures; a
        // primary key violation has its own code and is rethrown unchanged.
        if (!taken.isEmpty() && e.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE) throw services::Refusal(taken);
        throw;
    }
}

bool save_in_unit(QWidget* dialog, db::DatabaseSession& db_session, const std::function<void(db::Session&)>& body,
                  const QString& taken) {
    // The translation encloses the whole get_session() call, so it also sees an error raised after
    // `body` has returned. The guard is outermost and therefore receives the Refusal instead of
    // the SQLite exception.
    return guard_slot(dialog, QStringLiteral("Kayıt başarısız:"),
                      [&] { refuse_unique_as(taken, [&] { db_session.get_session(body); }); });
}

}  // namespace varnolek::ui::dialogs
