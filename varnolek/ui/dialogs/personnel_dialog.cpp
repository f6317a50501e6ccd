/*
 * Builds the form for one person and carries the values between its fields and the personnel
 * service. The constructor creates the widgets, lays them out and connects them, and only then
 * loads a stored person, because loading writes into the fields. The photo is tracked apart from
 * the text: one member holds the path of the picture, another whether the user picked or removed
 * one, and saving weighs both against the loaded record to copy, clear or keep it. Nothing is
 * written before the save, so cancelling has nothing to undo.
 */
#include "varnolek/ui/dialogs/personnel_dialog.h"

#include "varnolek/ui/dialogs/record_dialog.h"

#include "varnolek/db/session.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/ui/file_saving.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/sharp_picture.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/scroll_body.h"
#include "varnolek/utils/identifiers.h"
#include "varnolek/utils/logger.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnolek::ui::dialogs {

namespace {

// The line break belongs to the text: the photo label is only 100 pixels wide.
const QString NO_PHOTO_TEXT = QStringLiteral("Fotoğraf\nYok");
const QString UNREADABLE_PHOTO_TEXT = QStringLiteral("Fotoğraf\nokunamadı");
// The room inside the photo label's border: 100 × 120 less 2 pixels on each side gives 96 × 116. A
// change of the label's size or border has to be repeated here.
const QSize PREVIEW_SIZE(96, 116);

// Whether two paths name one file (a photo picked again from where it is already stored).
bool same_file(const QString& a, const QString& b) {
    // The canonical path has symbolic links and ".." resolved, so two spellings of one file
    // compare equal.
    const QString real_a = QFileInfo(a).canonicalFilePath();
    // A file that does not exist has an empty canonical path. Without the first test two missing
    // files would count as the same one.
    return !real_a.isEmpty() && real_a == QFileInfo(b).canonicalFilePath();
}

}  // namespace

// An id of 0 is stored as no id, so the other methods need only ask whether _personnel_id holds a
// value.
PersonnelDialog::PersonnelDialog(db::DatabaseSession& db_session, const db::models::User& current_user,
                                 std::optional<std::int64_t> personnel_id, bool readonly, QWidget* parent)
    : RecordDialog(db_session, current_user, parent),
      _personnel_id(personnel_id && *personnel_id != 0 ? personnel_id : std::nullopt),
      _readonly(readonly) {
    _setup_dialog();
    _create_widgets();
    _create_layout();
    _connect_signals();
    if (_personnel_id) _load_personnel();
    // Comes after the load, which may lock the service number; the first name is therefore passed
    // as the next candidate.
    focus_first_field({_sicil_input, _ad_input}, _cancel_btn);
}

void PersonnelDialog::_setup_dialog() {
    _set_up_window(record_title(_personnel_id.has_value(), _readonly, QStringLiteral("Yeni Personel"),
                                QStringLiteral("Personel Detayları"), QStringLiteral("Personel Düzenle")),
                   500, 550);
}

void PersonnelDialog::_create_widgets() {
    _photo_label = tag_member(new QLabel(), "_photo_label");
    // A fixed size keeps the form from shifting when a picture replaces the text.
    _photo_label->setFixedSize(100, 120);
    _photo_label->setAlignment(Qt::AlignCenter);
    _photo_label->setStyleSheet(
        QStringLiteral("border: 2px dashed #bdc3c7; border-radius: 4px; background: #f5f6fa;"));
    _photo_label->setTextFormat(Qt::PlainText);
    _photo_label->setText(NO_PHOTO_TEXT);

    _photo_btn = tag_member(new QPushButton(QStringLiteral("Fotoğraf Seç")), "_photo_btn");
    _photo_btn->setMinimumWidth(100);
    _photo_clear_btn = tag_member(new QPushButton(QStringLiteral("Kaldır")), "_photo_clear_btn");
    _photo_clear_btn->setMinimumWidth(60);
    // Coloured by the style sheet's tone, which also greys it out while it is disabled.
    _photo_clear_btn->setProperty("tone", QStringLiteral("danger"));

    _sicil_input = make_input("_sicil_input", QStringLiteral("Örn: A12345"), 50);
    _ad_input = make_input("_ad_input", QStringLiteral("Personel adı"), 50);
    _soyad_input = make_input("_soyad_input", QStringLiteral("Personel soyadı"), 50);
    _rutbe_input = make_input("_rutbe_input", QStringLiteral("Örn: Yüzbaşı, Komiser, vb."), 50);
    _birim_input = make_input("_birim_input", QStringLiteral("Görev yeri / birimi"), 100);
    _telefon_input = make_input("_telefon_input", QStringLiteral("05XX XXX XX XX"), 20);
    _email_input = make_input("_email_input", QStringLiteral("ornek@kurum.gov.tr"), 100);

    const DialogButtons buttons = make_dialog_buttons(this);
    _save_btn = buttons.save;
    _cancel_btn = buttons.cancel;

    // Applied once all controls exist, as the lists take the pointers' present values. A new input
    // or editing button has to be added here too, or view mode passes it by.
    if (_readonly)
        apply_view_mode(_cancel_btn,
                        {_sicil_input, _ad_input, _soyad_input, _rutbe_input, _birim_input, _telefon_input, _email_input},
                        {}, {_photo_btn, _photo_clear_btn, _save_btn});
}

void PersonnelDialog::_create_layout() {
    auto* layout = make_dialog_layout(this);
    // On a short screen the photo and the fields scroll; the buttons below them stay in view.
    auto* body = new QWidget();
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    // The scrolled part repeats the outer layout's spacing, so the groups stand as far apart as
    // they would without the scroll body.
    body_layout->setSpacing(layout->spacing());

    auto* photo_group = new QGroupBox(QStringLiteral("Fotoğraf"));
    auto* photo_layout = new QVBoxLayout(photo_group);
    auto* photo_row = new QHBoxLayout();
    photo_row->addWidget(_photo_label);
    auto* photo_btn_layout = new QVBoxLayout();
    photo_btn_layout->addWidget(_photo_btn);
    photo_btn_layout->addWidget(_photo_clear_btn);
    // This stretch holds the two photo buttons at the top, the one after it holds picture and
    // buttons at the left.
    photo_btn_layout->addStretch();
    photo_row->addLayout(photo_btn_layout);
    photo_row->addStretch();
    photo_layout->addLayout(photo_row);
    body_layout->addWidget(photo_group);

    auto* form_group = new QGroupBox(QStringLiteral("Personel Bilgileri"));
    auto* form_layout = new QFormLayout(form_group);
    form_layout->setSpacing(12);
    // The three labels with an asterisk are the fields that _validate insists on; the two places
    // have to be changed together.
    form_layout->addRow(QStringLiteral("Sicil No *:"), _sicil_input);
    form_layout->addRow(QStringLiteral("Ad *:"), _ad_input);
    form_layout->addRow(QStringLiteral("Soyad *:"), _soyad_input);
    form_layout->addRow(QStringLiteral("Rütbe:"), _rutbe_input);
    form_layout->addRow(QStringLiteral("Birim:"), _birim_input);
    form_layout->addRow(QStringLiteral("Telefon:"), _telefon_input);
    form_layout->addRow(QStringLiteral("E-posta:"), _email_input);
    body_layout->addWidget(form_group);

    // A viewer cannot fill in anything, so the note on required fields is left out.
    if (!_readonly) body_layout->addWidget(make_required_note());
    body_layout->addStretch();
    layout->addWidget(new widgets::ScrollBody(body), 1);
    layout->addLayout(make_button_row(_cancel_btn, _save_btn, _readonly));
}

void PersonnelDialog::_connect_signals() {
    // The slot reads a file of the user's choice, so it runs inside guard_slot: an exception must
    // not escape into Qt's event loop.
    connect(_photo_btn, &QPushButton::clicked, this,
            [this] { guard_slot(this, QStringLiteral("İşlem başarısız:"), [&] { _on_select_photo(); }); });
    connect(_photo_clear_btn, &QPushButton::clicked, this, &PersonnelDialog::_on_clear_photo);
    connect(_save_btn, &QPushButton::clicked, this, &PersonnelDialog::_on_save);
    connect(_cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
}

// Needs _personnel_id to hold a value, which the constructor checks. The record stays in
// _personnel after the session's callback has ended, because _on_save compares a picked photo with
// the stored one.
void PersonnelDialog::_load_personnel() {
    _db_session->get_session([&](db::Session& s) {
        services::PersonnelService service(s, _current_user);
        _personnel = service.get_by_id(*_personnel_id);
        if (!_personnel) {
            // The return leaves the fields blank and skips the photo and the key lock.
            _end_not_found(QStringLiteral("Personel bulunamadı."));
            return;
        }
        _sicil_input->setText(_personnel->sicil_no);
        _ad_input->setText(_personnel->ad);
        _soyad_input->setText(_personnel->soyad);
        // The optional columns show an absent value as an empty field.
        _rutbe_input->setText(_personnel->rutbe.value_or(QString()));
        _birim_input->setText(_personnel->birim.value_or(QString()));
        _telefon_input->setText(_personnel->telefon.value_or(QString()));
        _email_input->setText(_personnel->email.value_or(QString()));
        if (_personnel->photo_path && !_personnel->photo_path->isEmpty()) {
            // The resolved path serves the preview only. _photo_changed stays false, so a save
            // without a new pick leaves the stored path untouched.
            _photo_path = services::resolve_photo_path(*_personnel->photo_path);
            _update_photo_preview();
        }
        // An update does not write the service number, so an edit of it would be lost. In view
        // mode the field has already been dealt with.
        if (!_readonly) lock_stored_key(_sicil_input);
    });
}

// Only remembers the chosen path and shows the picture; the copy is made in _on_save.
void PersonnelDialog::_on_select_photo() {
    const QString path = prompts::open_file_name(this, QStringLiteral("Fotoğraf Seç"), start_folder(),
                                                 QStringLiteral("Resim Dosyaları (*.png *.jpg *.jpeg);;Tüm Dosyalar (*)"));
    // An empty path means that the file dialog was cancelled: the present photo stays.
    if (path.isEmpty()) return;
    try {
        // Called only for the Refusal it may throw; its result is not used. As it runs before the
        // members change, a refused file leaves the earlier photo in place.
        services::picture_extension(path);
    } catch (const services::Refusal& refusal) {
        prompts::warning(this, QStringLiteral("Uyarı"), refusal.message());
        return;
    }
    _photo_path = path;
    _photo_changed = true;
    _update_photo_preview();
}

// Without a path but marked as changed, the photo counts as removed, and _on_save clears the
// stored path of an existing person.
void PersonnelDialog::_on_clear_photo() {
    _photo_path.reset();
    _photo_changed = true;
    // The text has to come second: setting a pixmap drops the label's previous content, and the
    // other order would leave it blank.
    _photo_label->setPixmap(QPixmap());
    _photo_label->setText(NO_PHOTO_TEXT);
}

// Returning early leaves the label as it was: with no path, or with a path that is not a file, a
// person just loaded still shows the "Yok" text.
void PersonnelDialog::_update_photo_preview() {
    if (!_photo_path || _photo_path->isEmpty()) return;
    // Only a regular file is read: a folder, a device or a pipe at that path would show nothing
    // at best and block the window at worst.
    if (!QFileInfo(*_photo_path).isFile()) return;
    // Read at the preview's size: a camera's full picture can exceed what Qt allocates for one image.
    QImageReader reader(*_photo_path);
    // Turns the picture as its orientation data says; otherwise a photo taken with the camera on
    // its side would lie down.
    reader.setAutoTransform(true);
    // Made at the screen's own pixels, so that it is sharp at 125 % and 150 % display scaling.
    const qreal ratio = _photo_label->devicePixelRatioF();
    const QSize full = reader.size();
    // Has to be set before read(). At 150 % scaling the target is 144 × 174 pixels, so a 4000 ×
    // 3000 photo is decoded at 144 × 108. The fit works both ways: a 48 × 58 picture is enlarged
    // to 96 × 116 at 100 %.
    if (full.isValid()) reader.setScaledSize(full.scaled(device_size(PREVIEW_SIZE, ratio), Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    // Only the label changes here; _photo_path keeps the file. The reader's reason goes to the
    // log, the user sees the short text.
    if (picture.isNull()) {
        LOG_WARNING(QStringLiteral("Photo cannot be read as a picture: ") + reader.errorString());
        _photo_label->setPixmap(QPixmap());
        _photo_label->setText(UNREADABLE_PHOTO_TEXT);
        return;
    }
    // Scaled again only when the reader could not tell the size beforehand.
    _photo_label->setPixmap(sharp_pixmap(picture, PREVIEW_SIZE, ratio));
    _photo_label->setText(QString());
}

// Checks in the order of the form and stops at the first blank field, so one message appears at a
// time. The other inputs may stay empty.
bool PersonnelDialog::_validate() {
    if (utils::is_blank(_sicil_input->text()))
        return refuse_at(this, QStringLiteral("Sicil no zorunludur."), _sicil_input);
    if (utils::is_blank(_ad_input->text())) return refuse_at(this, QStringLiteral("Ad zorunludur."), _ad_input);
    if (utils::is_blank(_soyad_input->text()))
        return refuse_at(this, QStringLiteral("Soyad zorunludur."), _soyad_input);
    return true;
}

void PersonnelDialog::_on_save() {
    if (!_validate()) return;
    // The reads and writes of one save share the session s, the photo's included.
    const bool saved = save_in_unit(this, *_db_session, [&](db::Session& s) {
        services::PersonnelService service(s, _current_user);
        // Trimmed because _validate only rules out blank text: " Ali " passes and is stored as
        // "Ali".
        const QString ad = _ad_input->text().trimmed();
        const QString soyad = _soyad_input->text().trimmed();
        const auto rutbe = optional_text(_rutbe_input);
        const auto birim = optional_text(_birim_input);
        const auto telefon = optional_text(_telefon_input);
        const auto email = optional_text(_email_input);
        // A newly picked photo is copied into the data folder's photos folder, which the backup
        // takes along; a path kept from an older record stays as it is.
        const bool copy_photo = _photo_changed && _photo_path && !_photo_path->isEmpty() &&
                                !(_personnel && _personnel->photo_path &&
                                  same_file(*_photo_path, services::resolve_photo_path(*_personnel->photo_path)));
        // For copy_photo a fresh pick gives true. A removed photo gives false, as no path is left,
        // and so does the stored file picked again, which needs no second copy.
        if (_personnel_id) {
            // The service number is fixed once stored; a person removed meanwhile is not recreated.
            if (auto person = service.get_by_id(*_personnel_id)) {
                // Carries the listed columns by name; the photo's path joins them only when it was
                // removed. The person was fetched anew in this session, not taken from the copy
                // made at loading.
                services::FieldValues values;
                values.set("ad", ad)
                    .set("soyad", soyad)
                    .set("rutbe", rutbe)
                    .set("birim", birim)
                    .set("telefon", telefon)
                    .set("email", email);
                // A removed photo only loses its path; the file stays for the next clean-up.
                if (_photo_changed && !copy_photo && (!_photo_path || _photo_path->isEmpty()))
                    values.set("photo_path", std::optional<QString>());
                service.update(*person, values);
                if (copy_photo) service.save_photo(*person, *_photo_path);
            }
        } else {
            // The person has to be created before the photo, since save_photo takes the stored
            // person. This is also the one place where the service number is written.
            auto person = service.create({.sicil_no = _sicil_input->text().trimmed(),
                                          .ad = ad,
                                          .soyad = soyad,
                                          .rutbe = rutbe,
                                          .birim = birim,
                                          .telefon = telefon,
                                          .email = email});
            if (copy_photo) service.save_photo(person, *_photo_path);
        }
    });
    // After a failed save the dialog is not accepted here, and the entries stay in the fields for
    // another try.
    if (saved) accept();
}

}  // namespace varnolek::ui::dialogs
