/*
 * Shows personnel in a table and lets the user search, add, view, edit and deactivate them. Both
 * the full list and a search go through _show_people, which takes one function that reads the
 * people and another that words the counts line, and hands them to the list page's loader. The row
 * handlers start from the selected id and do nothing without one. Adding, editing and deactivating
 * pass a reload callback along, while viewing does not. The widgets must exist before the signals
 * are connected, so the constructor keeps that order.
 */
#include "varnolek/ui/pages/personnel_page.h"

#include "varnolek/ui/pages/list_page.h"
#include "varnolek/db/session.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/ui/dialogs/personnel_dialog.h"
#include "varnolek/ui/prompts.h"

#include <QColor>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varnolek::ui::pages {

using db::models::Personnel;

PersonnelPage::PersonnelPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent)
    : ListPage(db_session, current_user, parent) {
    // Set before _connect_signals, which passes this text to the guard around the refresh button's
    // handler.
    _load_failure_prefix = QStringLiteral("Personel listesi yüklenemedi:");
    _setup_ui();
    _connect_signals();
}

void PersonnelPage::_setup_ui() {
    auto* layout = make_page_layout(this);
    _add_btn = make_tall_button(QStringLiteral("+ Yeni Personel"), "_add_btn", 140);
    _add_btn->setObjectName(QStringLiteral("primaryButton"));
    layout->addLayout(make_page_header(QStringLiteral("Personel Yönetimi"), {_add_btn}));

    _add_search_row(layout, QStringLiteral("Ara: Ad, soyad, sicil no, birim..."));

    using Mode = QHeaderView::ResizeMode;
    _model = new widgets::ListModel({{QStringLiteral("Sicil No"), true},
                                     {QStringLiteral("Ad Soyad")},
                                     {QStringLiteral("Rütbe"), true},
                                     {QStringLiteral("Birim")},
                                     {QStringLiteral("Telefon"), true},
                                     {QStringLiteral("Durum"), true}},
                                    6, this);
    // The modes and widths count one column more than the six captions given to the model: seven
    // modes, and width indexes up to 6. A new column therefore needs its caption, its mode and its
    // text in _list_row added together, and the later width indexes moved.
    _table = make_list_table(_model,
                             {Mode::Interactive, Mode::Interactive, Mode::Stretch, Mode::Interactive, Mode::Stretch,
                              Mode::Interactive, Mode::Interactive},
                             {{0, 50}, {1, 100}, {3, 120}, {5, 130}, {6, 80}});
    layout->addWidget(_table);

    _view_btn = make_action_button(QStringLiteral("Görüntüle"), "_view_btn");
    _edit_btn = make_action_button(QStringLiteral("Düzenle"), "_edit_btn");
    _delete_btn = make_action_button(QStringLiteral("Sil"), "_delete_btn");
    // Coloured by the style sheet's tone, which also greys it out while it is disabled.
    _delete_btn->setProperty("tone", QStringLiteral("danger"));
    _stats_label = make_stats_label();
    layout->addLayout(make_action_row({_view_btn, _edit_btn, _delete_btn}, _stats_label));
    // Nothing is connected yet, so the buttons get their starting state from this direct call
    // rather than from a selection signal.
    _on_selection_changed();
}

void PersonnelPage::_connect_signals() {
    // Every handler is a catch boundary; the failures the page itself does not report (a load,
    // a search, a dialog that cannot be built) still end in a box rather than in Qt.
    using Page = PersonnelPage;
    const QString failed = QStringLiteral("İşlem başarısız:");
    const QString search_failed = QStringLiteral("Arama başarısız:");
    connect(_add_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_add_clicked));
    connect(_search_btn, &QPushButton::clicked, this, guarded(this, search_failed, &Page::_on_search));
    connect(_search_input, &QLineEdit::returnPressed, this, guarded(this, search_failed, &Page::_on_search));
    connect(_refresh_btn, &QPushButton::clicked, this, guarded(this, _load_failure_prefix, &Page::refresh_data));
    // The selection model belongs to the model set on the table. Setting another model later would
    // replace it and leave this connection behind, so the table has to be complete by now.
    connect(_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Page::_on_selection_changed);
    connect(_table, &QTableView::doubleClicked, this, guarded(this, failed, &Page::_on_view_clicked));
    connect(_view_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_view_clicked));
    connect(_edit_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_edit_clicked));
    connect(_delete_btn, &QPushButton::clicked, this, guarded(this, failed, &Page::_on_delete_clicked));
}

// Ignores the text in the search field, so a refresh after a search lists everyone again. With 12
// people of whom 9 are active, the line reads "Toplam: 12 | Aktif: 9".
void PersonnelPage::refresh_data() {
    _show_people([](services::PersonnelService& service) { return service.get_all(/*include_inactive=*/true); },
                 [](const std::vector<Personnel>& people) {
                     const auto active =
                         std::count_if(people.begin(), people.end(), [](const Personnel& p) { return p.is_active; });
                     return QStringLiteral("Toplam: %1 | Aktif: %2").arg(people.size()).arg(active);
                 });
}

void PersonnelPage::_show_people(std::function<std::vector<Personnel>(services::PersonnelService&)> read,
                                 std::function<QString(const std::vector<Personnel>&)> counts) {
    // The closure takes its own copy of the user and owns both functions, so the read on the
    // worker touches neither the page nor this call's parameters.
    const db::models::User user = _current_user;
    _load_list([read = std::move(read), counts = std::move(counts), user](db::Session& s, const AddRow& add) {
        services::PersonnelService service(s, user);
        const std::vector<Personnel> people = read(service);
        for (const Personnel& person : people) add(_list_row(person));
        // The counts are worded inside the read as well, so a `counts` function must work from the
        // people alone and leave widgets untouched.
        return counts(people);
    });
}

widgets::ListRow PersonnelPage::_list_row(const Personnel& person) {
    // The texts follow the order of the captions in _setup_ui; swapping one here without the other
    // would put values under the wrong heading.
    return {person.id,
            {person.sicil_no, person.full_name(), or_dash(person.rutbe), or_dash(person.birim), or_dash(person.telefon),
             person.is_active ? QStringLiteral("Aktif") : QStringLiteral("Pasif")},
            QColor(person.is_active ? Qt::darkGreen : Qt::red)};
}

void PersonnelPage::_on_selection_changed() {
    // Viewing is passed apart from editing and deleting, the two actions that change a record.
    gate_row_actions(_table, _current_user, {_view_btn}, {_edit_btn, _delete_btn},
                     QStringLiteral("Önce listeden bir personel seçin."));
}

void PersonnelPage::_on_add_clicked() {
    // No id means a new person. The flag after it is true just in the view handler.
    dialogs::PersonnelDialog dialog(*_db_session, _current_user, std::nullopt, false, this);
    run_record_dialog(this, dialog, [this] { _reload_after_commit(); });
}

void PersonnelPage::_on_view_clicked() {
    const auto id = _get_selected_id();
    if (!id) return;
    dialogs::PersonnelDialog dialog(*_db_session, _current_user, *id, true, this);
    dialog.exec();
}

void PersonnelPage::_on_edit_clicked() {
    const auto id = _get_selected_id();
    if (!id) return;
    dialogs::PersonnelDialog dialog(*_db_session, _current_user, *id, false, this);
    run_record_dialog(this, dialog, [this] { _reload_after_commit(); });
}

void PersonnelPage::_on_delete_clicked() {
    const auto id = _get_selected_id();
    if (!id) return;
    // Items stay with a passive holder: the user decides knowing how many.
    const std::size_t held = _db_session->get_session([&](db::Session& s) {
        return services::TransactionService(s, _current_user).get_equipment_out_to_personnel(*id).size();
    });
    // With 3 items held, the warning naming that number comes before this question; with none, the
    // question stands alone.
    QString question = QStringLiteral("Bu personeli silmek (pasif yapmak) istediğinizden emin misiniz?");
    if (held > 0)
        question = QStringLiteral("Bu personelin üzerinde %1 zimmetli ekipman var; pasif yapılsa da ekipmanlar "
                                  "zimmetinde kalır.\n\n")
                       .arg(held) +
                   question;
    // No is the default button, so a stray Enter deactivates nobody, and any answer but Yes leaves
    // the record as it is.
    if (prompts::question(this, QStringLiteral("Personel Sil"), question, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No) != QMessageBox::Yes)
        return;
    commit_and_report(
        this, QStringLiteral("Personel silinemedi:"),
        [&] {
            _db_session->get_session([&](db::Session& s) {
                services::PersonnelService service(s, _current_user);
                // The person is read again by id in the session that deactivates them, since the
                // earlier session served just to count the held items.
                if (auto person = service.get_by_id(*id)) service.deactivate(*person);
            });
        },
        QStringLiteral("Personel pasif yapıldı."), [this] { _reload_after_commit(); });
}

void PersonnelPage::_on_search() {
    // Spaces around the text are dropped, so " ada " searches for "ada" and a field of blanks
    // lists everyone. The closure below copies the query, because the read runs after this
    // handler's locals may be gone.
    const QString query = _search_input->text().trimmed();
    _show_people(
        [query](services::PersonnelService& service) {
            return query.isEmpty() ? service.get_all(/*include_inactive=*/true)
                                   : service.search(query, /*include_inactive=*/true);
        },
        [](const std::vector<Personnel>& people) { return QStringLiteral("Sonuç: %1").arg(people.size()); });
}

}  // namespace varnolek::ui::pages
