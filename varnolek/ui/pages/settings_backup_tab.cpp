// The settings page's backup tab: the archive list, deleting, cleaning up and the automatic backup on exit.
#include "varnolek/ui/pages/settings_page.h"

#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/launcher.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/settings_parts.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/widgets/tab_order.h"
#include "varnolek/ui/widgets/table_keys.h"
#include "varnolek/utils/logger.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTime>
#include <QVBoxLayout>

namespace varnolek::ui::pages {

using settings_parts::toned_button;

namespace {

// Loading and storing share this key. The value is the text "true" or "false", and only "true"
// counts as switched on.
const QString AUTO_BACKUP_KEY = QStringLiteral("auto_backup_on_exit");
// This text and the two below are handed to enable_with_reason together with a disabled control,
// to tell why it cannot be used.
const QString ADMIN_ONLY = QStringLiteral("Yedekleri yalnızca yönetici değiştirebilir.");
const QString PICK_A_BACKUP = QStringLiteral("Önce listeden bir yedek seçin.");
// Pruning judges every archive: while the list is read, it would wait for the same work.
const QString LIST_BEING_READ = QStringLiteral("Yedek listesi okunurken kullanılamaz.");

// A recorded creation time read as ISO 8601 ("2024-05-01", "2024-05-01T14:03", seconds, a
// fraction and a UTC offset optional); the date and the wall-clock hour and minute, or no value.
std::optional<QDateTime> parse_iso_datetime(const QString& text) {
    // Groups 1 to 3 are the date and 4 to 6 the time; the fraction and the offset are matched but
    // not used. The anchors refuse any text before or after, and an offset is accepted only behind
    // a time. Being static, the pattern is built once and not for each row.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})"
        "(?:[T ](\\d{2})(?::(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,6}))?)?)?"
        "(?:Z|[+-]\\d{2}(?::?\\d{2}(?::?\\d{2}(?:\\.\\d{1,6})?)?)?)?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks only the digits, so "2024-02-30" gets this far and is refused here.
    if (!date.isValid()) return std::nullopt;
    // Parts left out count as zero: "2024-05-01" gives 00:00 and "2024-05-01T14" gives 14:00.
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Two digits can say up to 99, so the ranges are checked here. The seconds are checked
    // although the result drops them: "14:03:75" makes the whole text unreadable.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // The offset is not applied: "2024-05-01T14:03+03:00" stays 14:03, the hour as it was
    // recorded.
    return QDateTime(date, QTime(hour, minute));
}

// "2024-05-01T14:03:22" becomes "01.05.2024 14:03", and a missing or empty time becomes "-".
// _add_backup_row tests for that "-" before it sets a tooltip, so the two must stay alike.
QString backup_date_text(const std::optional<QString>& created_at) {
    if (!created_at || created_at->isEmpty()) return QStringLiteral("-");
    if (const auto parsed = parse_iso_datetime(*created_at))
        return parsed->toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    // A text that cannot be read as a time is shown as recorded, cut to 16 characters, the length
    // of "2024-05-01T14:03".
    return created_at->left(16);
}

// The columns of the archive list. Archive names differ only in their date and time at the end:
// the name is never cut, and the description takes what room is left.
void shape_backup_table(QTableWidget* table) {
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({QStringLiteral("Dosya Adı"), QStringLiteral("Tarih"), QStringLiteral("Boyut"),
                                      QStringLiteral("Açıklama"), QStringLiteral("Durum")});
    // Selecting whole rows, one at a time, is what lets _get_selected_backup_path take the row of
    // the first selected cell as the chosen archive.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::Interactive);
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->setSectionResizeMode(4, QHeaderView::Interactive);
    table->setColumnWidth(1, 140);
    table->setColumnWidth(2, 80);
    table->setColumnWidth(4, 80);
    widgets::pass_tab_on(table);
}

}  // namespace

// ---- the tab -------------------------------------------------------------------------------------

QWidget* SettingsPage::_create_backup_tab() {
    // The tab does not scroll, so that the list's buttons stay in view on a laptop's scaled screen:
    // making and keeping backups stand side by side at the top, and the archive list below takes
    // the rest of the height, giving way and scrolling inside itself.
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);
    // All three groups are built before the tab chain below, which uses the controls they create.
    // The order of building differs from the order on screen, which the layouts decide.
    QGroupBox* create_group = _create_backup_create_group();
    QGroupBox* list_group = _create_backup_list_group();
    QGroupBox* auto_group = _create_auto_backup_group();
    auto* top_row = new QHBoxLayout();
    top_row->setSpacing(15);
    // The stretch factors 3 and 2 divide the spare width of the row between the two groups.
    top_row->addWidget(create_group, 3);
    top_row->addWidget(auto_group, 2);
    layout->addLayout(top_row);
    // The list is the only entry with a stretch factor, so extra height goes to it and not to the
    // top row.
    layout->addWidget(list_group, 1);
    // Tab goes as the groups are seen: across the top, then down to the list.
    widgets::tab_chain({_backup_desc, _create_backup_btn, _open_backup_dir_btn, _auto_backup_check, _keep_backups_spin,
                        _cleanup_btn, _backup_table, _restore_btn, _restore_file_btn, _delete_backup_btn, _refresh_btn});
    return tab;
}

QGroupBox* SettingsPage::_create_backup_create_group() {
    auto* group = new QGroupBox(QStringLiteral("Yedek Oluştur"));
    auto* create_layout = new QVBoxLayout(group);
    auto* info_label = new QLabel(QStringLiteral(
        "Veritabanı ve personel fotoğraflarının yedeğini oluşturun. Her yedek, veritabanı dosyasını ve "
        "fotoğrafları içeren bir ZIP arşivi olarak yedek klasörüne kaydedilir."));
    info_label->setWordWrap(true);
    info_label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    create_layout->addWidget(info_label);

    auto* desc_layout = new QHBoxLayout();
    desc_layout->addWidget(new QLabel(QStringLiteral("Açıklama:")));
    _backup_desc = tag_member(new QLineEdit(), "_backup_desc");
    _backup_desc->setPlaceholderText(QStringLiteral("Opsiyonel yedek açıklaması..."));
    // The field itself stops input at 200 characters; _on_create_backup only trims the text and
    // does not check its length.
    _backup_desc->setMaxLength(200);
    desc_layout->addWidget(_backup_desc);
    create_layout->addLayout(desc_layout);

    auto* btn_layout = new QHBoxLayout();
    _create_backup_btn = tag_member(toned_button(QStringLiteral("Yedek Oluştur"), 40, "success"), "_create_backup_btn");
    _open_backup_dir_btn =
        tag_member(toned_button(QStringLiteral("Yedek Klasörünü Aç"), 40, "info"), "_open_backup_dir_btn");
    btn_layout->addWidget(_create_backup_btn);
    btn_layout->addWidget(_open_backup_dir_btn);
    btn_layout->addStretch();
    create_layout->addLayout(btn_layout);
    return group;
}

QGroupBox* SettingsPage::_create_backup_list_group() {
    auto* group = new QGroupBox(QStringLiteral("Mevcut Yedekler"));
    auto* list_layout = new QVBoxLayout(group);
    _backup_table = tag_member(new QTableWidget(), "_backup_table");
    shape_backup_table(_backup_table);
    list_layout->addWidget(_backup_table);
    // The busy line of a listing stands beside the buttons, taking no height of the list's own;
    // its room stays when it is hidden, so that nothing moves.
    _backup_list_status = tag_member(new QLabel(), "_backup_list_status");
    _backup_list_status->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    // sizePolicy returns a copy, so the changed policy has to be set again for it to take effect.
    QSizePolicy keep_room = _backup_list_status->sizePolicy();
    keep_room.setRetainSizeWhenHidden(true);
    _backup_list_status->setSizePolicy(keep_room);
    // The line stays hidden until _load_backups shows it, and is hidden again when the current
    // listing ends.
    _backup_list_status->hide();

    auto* action_layout = new QHBoxLayout();
    _restore_btn = tag_member(toned_button(QStringLiteral("Geri Yükle"), 38, "warning", false), "_restore_btn");
    _restore_file_btn =
        tag_member(toned_button(QStringLiteral("Dosyadan Geri Yükle..."), 38, "accent"), "_restore_file_btn");
    _delete_backup_btn = tag_member(toned_button(QStringLiteral("Sil"), 38, "danger", false), "_delete_backup_btn");
    _refresh_btn = tag_member(toned_button(QStringLiteral("Yenile"), 38, "neutral"), "_refresh_btn");
    for (QPushButton* b : {_restore_btn, _restore_file_btn, _delete_backup_btn, _refresh_btn}) action_layout->addWidget(b);
    action_layout->addStretch();
    action_layout->addWidget(_backup_list_status);
    list_layout->addLayout(action_layout);
    // This sets the first state of the restore and delete buttons, with the reason why they are
    // disabled. It reads the table and both buttons, so it has to come after all three are
    // created.
    _on_backup_selected();
    return group;
}

QGroupBox* SettingsPage::_create_auto_backup_group() {
    auto* group = new QGroupBox(QStringLiteral("Otomatik Yedekleme"));
    auto* auto_layout = new QFormLayout(group);
    _auto_backup_check = tag_member(new QCheckBox(QStringLiteral("Uygulama kapanırken otomatik yedekle")),
                                    "_auto_backup_check");
    // The connection is made before the stored value is loaded, so the loading must block the
    // box's signals; otherwise showing a stored "true" would write it back at once.
    connect(_auto_backup_check, &QCheckBox::stateChanged, this, [this](int state) { _on_auto_backup_changed(state); });
    _load_auto_backup_setting();
    auto_layout->addRow(_auto_backup_check);
    _keep_backups_spin = tag_member(new QSpinBox(), "_keep_backups_spin");
    // The lower bound of 1 means that a cleanup started from here asks for at least one archive to
    // be kept.
    _keep_backups_spin->setRange(1, 30);
    // The number is neither loaded nor stored in this code: it starts at 5 each time the tab is
    // built.
    _keep_backups_spin->setValue(5);
    _keep_backups_spin->setSuffix(QStringLiteral(" adet"));
    auto_layout->addRow(QStringLiteral("Saklanacak yedek sayısı:"), _keep_backups_spin);
    _cleanup_btn = tag_member(new QPushButton(QStringLiteral("Eski Yedekleri Temizle")), "_cleanup_btn");
    _cleanup_btn->setMaximumWidth(200);
    auto_layout->addRow(QString(), _cleanup_btn);
    return group;
}

// The restore and delete buttons are not in this list because _on_backup_selected sets them, with
// the same reason, at each change of selection. Refreshing and opening the folder stay open to
// everyone. The handlers that change something check for an administrator themselves as well.
void SettingsPage::_limit_backups_to_admin() {
    for (QWidget* w : std::initializer_list<QWidget*>{_backup_desc, _create_backup_btn, _restore_file_btn, _cleanup_btn,
                                                      _keep_backups_spin, _auto_backup_check})
        enable_with_reason(w, false, ADMIN_ONLY);
}

QString SettingsPage::_format_size(std::int64_t size) { return core::BackupService::_format_size(size); }

// This only starts a listing and returns; the rows arrive later, one signal for each archive. It
// can be called again at any moment, also while an earlier listing is still running.
void SettingsPage::_load_backups() {
    _backups_listed = true;
    _backup_table->setRowCount(0);
    // This is the row at which the next valid archive goes in, so it must return to zero together
    // with the table's rows.
    _valid_rows = 0;
    // The new number makes every earlier listing out of date: signals of its worker that are still
    // on their way find another number and are dropped.
    ++_listing;
    _backup_list_status->setText(QStringLiteral("Yedekler okunuyor..."));
    _backup_list_status->show();
    // For anyone but an administrator the button is disabled already, and the reason shown there
    // must not be replaced by this one.
    if (_is_admin()) enable_with_reason(_cleanup_btn, false, LIST_BEING_READ);
    // A listing still running ends after the archive in hand; the new one starts once it has.
    if (_list_worker && _list_worker->isRunning()) {
        // stop is only a request, and the thread is not waited for, so the window does not freeze.
        // Three refreshes during one listing set the same flag three times and lead to a single
        // new run when the worker's finished signal arrives.
        _list_worker->stop();
        _relist = true;
        return;
    }
    _start_listing();
}

void SettingsPage::_start_listing() {
    if (_list_worker) {
        // A QThread must not be destroyed while it runs, so the wait comes before the object is
        // given up.
        _list_worker->wait();  // it has ended its run; its thread may still be on its way out
        // This method can be running in a slot called by that worker's own finished signal, so the
        // object is left to the event loop instead of being deleted on the spot. Releasing it
        // first keeps the unique_ptr from deleting it a second time.
        _list_worker.release()->deleteLater();
    }
    // The request is met by the run started below; left set, it would start another listing at the
    // end of each run.
    _relist = false;
    _list_worker = std::make_unique<BackupListWorker>(_backup_service);
    BackupListWorker* worker = _list_worker.get();
    // The number is copied into the slots, so each worker's signals keep the number they started
    // with while _listing moves on.
    const int listing = _listing;
    connect(worker, &BackupListWorker::listed, this, [this, listing](const core::BackupInfo& backup, int done, int count) {
        // If listing 4 still delivers a row after a refresh has made _listing 5, the row is
        // dropped; otherwise the emptied table would mix archives of both runs.
        if (listing != _listing) return;
        _add_backup_row(backup);
        _backup_list_status->setText(QStringLiteral("Yedekler okunuyor... (%1/%2)").arg(done).arg(count));
    });
    // Success and failure end in the same way: the busy line goes and an administrator gets the
    // cleanup button back. After a failure the rows received so far stay in the table.
    const auto listed_all = [this, listing] {
        if (listing != _listing) return;
        _backup_list_status->hide();
        if (_is_admin()) enable_with_reason(_cleanup_btn, true, QString());
    };
    connect(worker, &BackupListWorker::listing_done, this, listed_all);
    connect(worker, &BackupListWorker::listing_failed, this, [listed_all](const QString& reason) {
        LOG_ERROR(QStringLiteral("Backup list failed: ") + reason);
        listed_all();
    });
    // finished comes when the thread's run is over, however the listing ended, so a postponed
    // refresh is not lost when the old listing was stopped or failed.
    connect(worker, &QThread::finished, this, [this] {
        if (_relist) _start_listing();
    });
    worker->start();
}

void SettingsPage::_add_backup_row(const core::BackupInfo& backup) {
    // Valid archives come newest first (those whose time cannot be trusted arrive after the others);
    // damaged ones follow them all.
    const int row = backup.is_valid ? _valid_rows++ : _backup_table->rowCount();
    // With two valid rows and one damaged below them, the next valid archive goes in at row 2,
    // above the damaged one, and the next damaged one at the end, row 4. The cells are set by this
    // row number, so the table must not sort itself while it is being filled.
    _backup_table->insertRow(row);

    auto* name = new QTableWidgetItem(backup.filename.isEmpty() ? QStringLiteral("-") : backup.filename);
    // The path travels unseen with the cell in the first column, which is where
    // _get_selected_backup_path looks for it; the text shown is only the file name.
    name->setData(Qt::UserRole, backup.path);
    _backup_table->setItem(row, 0, name);

    // A damaged archive gets "-" whatever creation time it carries, because only a valid one
    // passes its time on.
    auto* date = new QTableWidgetItem(backup_date_text(backup.is_valid ? backup.created_at : std::nullopt));
    if (backup.is_valid && backup.time_mark) {
        // A time that cannot be trusted is not shown as one; the archive's name still tells when it was made.
        if (date->text() != QLatin1String("-")) date->setToolTip(date->text());
        date->setText(*backup.time_mark);
    }
    _backup_table->setItem(row, 1, date);

    // The size comes from a different field for each kind: backup_size for a valid archive, size
    // for a damaged one.
    auto* size = new QTableWidgetItem(_format_size(backup.is_valid ? backup.backup_size : backup.size));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _backup_table->setItem(row, 2, size);

    const bool has_description = backup.is_valid && backup.description && !backup.description->isEmpty();
    _backup_table->setItem(row, 3, new QTableWidgetItem(has_description ? *backup.description : QStringLiteral("-")));

    auto* status = new QTableWidgetItem(backup.is_valid ? QStringLiteral("✓ Geçerli") : QStringLiteral("✗ Hatalı"));
    status->setForeground(backup.is_valid ? QColor(Qt::darkGreen) : QColor(Qt::red));
    _backup_table->setItem(row, 4, status);
}

// This is for reloads that follow another operation, whose own result is what the user should hear
// about, so an error here goes only to the log. Errors while the archives are being read do not
// pass through here: they come by the listing_failed signal.
void SettingsPage::_reload_backups_quietly() {
    try {
        _load_backups();
    } catch (...) {
        LOG_ERROR(QStringLiteral("Backup list failed: ") + error_text(std::current_exception()));
    }
}

void SettingsPage::_on_backup_selected() {
    const bool selected = !_backup_table->selectedItems().isEmpty();
    // Someone without the right is told so even with nothing selected, since picking a row would
    // not help them.
    const QString why_not = _is_admin() ? PICK_A_BACKUP : ADMIN_ONLY;
    enable_with_reason(_restore_btn, selected && _is_admin(), why_not);
    enable_with_reason(_delete_backup_btn, selected && _is_admin(), why_not);
}

std::optional<QString> SettingsPage::_get_selected_backup_path() const {
    const QList<QTableWidgetItem*> selected = _backup_table->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    // The first selected cell may lie in any column, so its row is used to reach the cell in
    // column 0, which holds the path.
    const QTableWidgetItem* first = _backup_table->item(selected.first()->row(), 0);
    if (!first) return std::nullopt;
    const QVariant path = first->data(Qt::UserRole);
    // A cell on which no path was set gives an invalid value, and that counts as no selection.
    if (!path.isValid()) return std::nullopt;
    return path.toString();
}

void SettingsPage::_on_delete_backup() {
    if (!_is_admin()) return;
    // The path is read once, before the question, and that same value is named there and deleted
    // afterwards, even if rows arrive or the selection changes meanwhile.
    const std::optional<QString> path = _get_selected_backup_path();
    if (!path) return;
    if (prompts::question(this, QStringLiteral("Yedek Sil"),
                          QStringLiteral("Bu yedeği silmek istediğinizden emin misiniz?\n\n") + QFileInfo(*path).fileName(),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        // A BackupError brings a message that is shown as it is; anything else goes through
        // report_exception under a general heading.
        _backup_service.delete_backup(*path);
    } catch (const core::BackupError& e) {
        prompts::critical(this, QStringLiteral("Hata"), e.message());
        return;
    } catch (...) {
        report_exception(this, QStringLiteral("Yedek silme başarısız:"), std::current_exception());
        return;
    }
    // The reload has a try block of its own, so that an error in it is not reported as a failed
    // deletion: the archive is gone by now.
    try {
        _load_backups();
    } catch (...) {
        LOG_ERROR(QStringLiteral("Backup list failed: ") + error_text(std::current_exception()));
        return;
    }
    prompts::information(this, QStringLiteral("Başarılı"), QStringLiteral("Yedek silindi."));
}

void SettingsPage::_on_open_backup_dir() {
    const QString folder = _backup_service.get_backup_dir();
    // Without an existing folder there is nothing to open, and the click ends without a message.
    if (!QFileInfo(folder).isDir()) return;
    if (!launcher::show_folder(QDir::toNativeSeparators(folder)))
        LOG_WARNING(QStringLiteral("Could not show the backup folder: ") + folder);
}

void SettingsPage::_on_cleanup_backups() {
    if (!_is_admin()) return;
    // The number is read before the question, so the count the user confirms is the count that is
    // used.
    const int keep = _keep_backups_spin->value();
    if (prompts::question(this, QStringLiteral("Yedekleri Temizle"),
                          QStringLiteral("En son %1 yedek tutulacak, diğerleri silinecek.\n\nDevam edilsin mi?").arg(keep),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    int deleted = 0;
    try {
        deleted = _backup_service.cleanup_old_backups(keep);
    } catch (...) {
        const QString reason = error_text(std::current_exception());
        LOG_ERROR(QStringLiteral("Backup cleanup failed: ") + reason);
        prompts::warning(this, QStringLiteral("Uyarı"), QStringLiteral("Eski yedekler temizlenemedi:\n") + reason);
        // Some archives may have been deleted before the error, so the list is read again here
        // too.
        _reload_backups_quietly();
        return;
    }
    // The reload also disables the cleanup button again until the new listing has ended.
    _reload_backups_quietly();
    prompts::information(this, QStringLiteral("Temizlik Tamamlandı"),
                         QString::number(deleted) + QStringLiteral(" adet eski yedek silindi."));
}

// ---- automatic backup on exit --------------------------------------------------------------------

void SettingsPage::_load_auto_backup_setting() {
    try {
        _db_session->get_session([&](db::Session& s) {
            const std::optional<db::models::Setting> row = s.get_setting(AUTO_BACKUP_KEY);
            // Without the blocker, ticking the box here would call _on_auto_backup_changed and
            // store the value just read.
            const QSignalBlocker blocker(_auto_backup_check);
            // A missing row, an absent value and any text other than exactly "true" all leave the
            // box unticked. If the read fails, the empty catch below leaves the box as it was,
            // which is unticked when it has just been created.
            _auto_backup_check->setChecked(row && row->value == std::optional<QString>(QStringLiteral("true")));
        });
    } catch (...) {
    }
}

void SettingsPage::_on_auto_backup_changed(int state) {
    if (!_is_admin()) return;
    // Qt passes 0 for an unticked box and 2 for a ticked one, so anything but 0 is stored as
    // "true".
    const QString value = state != 0 ? QStringLiteral("true") : QStringLiteral("false");
    try {
        _db_session->get_session([&](db::Session& s) { s.set_setting(AUTO_BACKUP_KEY, value); });
    } catch (...) {
        const QString reason = error_text(std::current_exception());
        LOG_ERROR(QStringLiteral("Automatic backup setting could not be stored: ") + reason);
        // The box shows what is stored, never a choice that was lost.
        {
            const QSignalBlocker blocker(_auto_backup_check);
            // The box is put back to the opposite of the refused state: after a failed tick, state
            // is 2 and the box is unticked again. The blocker keeps this from calling the handler
            // once more, and its own scope ends it before the warning opens.
            _auto_backup_check->setChecked(state == 0);
        }
        prompts::warning(this, QStringLiteral("Uyarı"),
                         QStringLiteral("Otomatik yedekleme ayarı kaydedilemedi:\n") + reason);
    }
}

}  // namespace varnolek::ui::pages
