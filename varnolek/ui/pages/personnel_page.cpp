#include "varnolek/ui/pages/personnel_page.h"

#include "varnolek/ui/pages/page_title.h"
#include "varnolek/db/session.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/services/transaction_service.h"
#include "varnolek/ui/dialogs/personnel_dialog.h"
#include "varnolek/ui/feedback.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace varnolek::ui::pages {

namespace {

using db::models::Personnel;

QString or_dash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

QTableWidgetItem* centred(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

PersonnelPage::PersonnelPage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent)
    : QWidget(parent), _db_session(&db_session), _current_user(current_user) {
    _setup_ui();
    _connect_signals();
    refresh_data();
}

void PersonnelPage::_setup_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);

    auto* header = new QHBoxLayout();
    auto* title = make_page_title(QStringLiteral("Personel Yönetimi"));
    header->addWidget(title);
    header->addStretch();
    _add_btn = tag_member(new QPushButton(QStringLiteral("+ Yeni Personel")), "_add_btn");
    _add_btn->setObjectName(QStringLiteral("primaryButton"));
    _add_btn->setMinimumHeight(40);
    _add_btn->setMinimumWidth(140);
    header->addWidget(_add_btn);
    layout->addLayout(header);

    auto* search = new QHBoxLayout();
    _search_input = tag_member(new QLineEdit(), "_search_input");
    _search_input->setPlaceholderText(QStringLiteral("Ara: Ad, soyad, sicil no, birim..."));
    _search_input->setMinimumHeight(40);
    _search_input->setClearButtonEnabled(true);
    search->addWidget(_search_input);
    _search_btn = tag_member(new QPushButton(QStringLiteral("Ara")), "_search_btn");
    _search_btn->setMinimumHeight(40);
    _search_btn->setMinimumWidth(80);
    search->addWidget(_search_btn);
    _refresh_btn = tag_member(new QPushButton(QStringLiteral("Yenile")), "_refresh_btn");
    _refresh_btn->setMinimumHeight(40);
    _refresh_btn->setMinimumWidth(80);
    _refresh_btn->setStyleSheet(QStringLiteral("background-color: #7f8c8d;"));
    search->addWidget(_refresh_btn);
    layout->addLayout(search);

    _table = tag_member(new QTableWidget(), "_table");
    _table->setObjectName(QStringLiteral("dataTable"));
    _table->setColumnCount(7);
    _table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Sicil No"), QStringLiteral("Ad Soyad"),
                                       QStringLiteral("Rütbe"), QStringLiteral("Birim"), QStringLiteral("Telefon"),
                                       QStringLiteral("Durum")});
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setAlternatingRowColors(true);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSortingEnabled(true);
    _table->verticalHeader()->setVisible(false);
    QHeaderView* columns = _table->horizontalHeader();
    const QHeaderView::ResizeMode modes[] = {QHeaderView::Interactive, QHeaderView::Interactive, QHeaderView::Stretch,
                                             QHeaderView::Interactive, QHeaderView::Stretch,     QHeaderView::Interactive,
                                             QHeaderView::Interactive};
    for (int c = 0; c < 7; ++c) columns->setSectionResizeMode(c, modes[c]);
    _table->setColumnWidth(0, 50);
    _table->setColumnWidth(1, 100);
    _table->setColumnWidth(3, 120);
    _table->setColumnWidth(5, 130);
    _table->setColumnWidth(6, 80);
    _table->setColumnHidden(0, true);
    layout->addWidget(_table);

    auto* actions = new QHBoxLayout();
    _view_btn = tag_member(new QPushButton(QStringLiteral("Görüntüle")), "_view_btn");
    _edit_btn = tag_member(new QPushButton(QStringLiteral("Düzenle")), "_edit_btn");
    _delete_btn = tag_member(new QPushButton(QStringLiteral("Sil")), "_delete_btn");
    for (QPushButton* b : {_view_btn, _edit_btn, _delete_btn}) {
        b->setMinimumHeight(38);
        actions->addWidget(b);
    }
    _delete_btn->setStyleSheet(QStringLiteral("background-color: #e74c3c;"));
    actions->addStretch();
    _stats_label = tag_member(new QLabel(), "_stats_label");
    _stats_label->setTextFormat(Qt::PlainText);
    _stats_label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    actions->addWidget(_stats_label);
    layout->addLayout(actions);
    _on_selection_changed();
}

void PersonnelPage::_connect_signals() {
    // Every handler is a catch boundary; the failures the page itself does not report (a load,
    // a search, a dialog that cannot be built) still end in a box rather than in Qt.
    const auto guarded = [this](const QString& prefix, void (PersonnelPage::*handler)()) {
        return [this, prefix, handler] { guard_slot(this, prefix, [&] { (this->*handler)(); }); };
    };
    const QString failed = QStringLiteral("İşlem başarısız:");
    connect(_add_btn, &QPushButton::clicked, this, guarded(failed, &PersonnelPage::_on_add_clicked));
    connect(_search_btn, &QPushButton::clicked, this, guarded(QStringLiteral("Arama başarısız:"), &PersonnelPage::_on_search));
    connect(_search_input, &QLineEdit::returnPressed, this,
            guarded(QStringLiteral("Arama başarısız:"), &PersonnelPage::_on_search));
    connect(_refresh_btn, &QPushButton::clicked, this,
            guarded(QStringLiteral("Personel listesi yüklenemedi:"), &PersonnelPage::refresh_data));
    connect(_table, &QTableWidget::itemSelectionChanged, this, &PersonnelPage::_on_selection_changed);
    connect(_table, &QTableWidget::doubleClicked, this, guarded(failed, &PersonnelPage::_on_view_clicked));
    connect(_view_btn, &QPushButton::clicked, this, guarded(failed, &PersonnelPage::_on_view_clicked));
    connect(_edit_btn, &QPushButton::clicked, this, guarded(failed, &PersonnelPage::_on_edit_clicked));
    connect(_delete_btn, &QPushButton::clicked, this, guarded(failed, &PersonnelPage::_on_delete_clicked));
}

void PersonnelPage::refresh_data() {
    _table->setSortingEnabled(false);
    _table->setRowCount(0);
    _db_session->get_session([&](db::Session& s) {
        services::PersonnelService service(s, _current_user);
        const std::vector<Personnel> people = service.get_all(/*include_inactive=*/true);
        const auto active = std::count_if(people.begin(), people.end(), [](const Personnel& p) { return p.is_active; });
        for (const Personnel& person : people) _add_table_row(person);
        _stats_label->setText(QStringLiteral("Toplam: %1 | Aktif: %2").arg(people.size()).arg(active));
    });
    _table->setSortingEnabled(true);
}

void PersonnelPage::_add_table_row(const Personnel& person) {
    const int row = _table->rowCount();
    _table->insertRow(row);
    _table->setItem(row, 0, new QTableWidgetItem(QString::number(person.id)));
    _table->setItem(row, 1, centred(person.sicil_no));
    _table->setItem(row, 2, new QTableWidgetItem(person.full_name()));
    _table->setItem(row, 3, centred(or_dash(person.rutbe)));
    _table->setItem(row, 4, new QTableWidgetItem(or_dash(person.birim)));
    _table->setItem(row, 5, centred(or_dash(person.telefon)));
    auto* status = centred(person.is_active ? QStringLiteral("Aktif") : QStringLiteral("Pasif"));
    status->setForeground(person.is_active ? Qt::darkGreen : Qt::red);
    _table->setItem(row, 6, status);
}

void PersonnelPage::_on_selection_changed() {
    const bool has_selection = !_table->selectedItems().isEmpty();
    const QString pick = QStringLiteral("Önce listeden bir personel seçin.");
    const QString why_not = _current_user.can_write() ? pick : QStringLiteral("Bu işlem için yetkiniz yok.");
    enable_with_reason(_view_btn, has_selection, pick);
    enable_with_reason(_edit_btn, has_selection && _current_user.can_write(), why_not);
    enable_with_reason(_delete_btn, has_selection && _current_user.can_write(), why_not);
}

std::optional<std::int64_t> PersonnelPage::_get_selected_id() const {
    const QList<QTableWidgetItem*> selected = _table->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const QTableWidgetItem* id_item = _table->item(selected.first()->row(), 0);
    if (!id_item) return std::nullopt;
    bool ok = false;
    const std::int64_t id = id_item->text().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

void PersonnelPage::_on_add_clicked() {
    dialogs::PersonnelDialog dialog(*_db_session, _current_user, std::nullopt, false, this);
    if (dialog.exec() == QDialog::Accepted) reload_after_commit(this, [this] { refresh_data(); });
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
    if (dialog.exec() == QDialog::Accepted) reload_after_commit(this, [this] { refresh_data(); });
}

void PersonnelPage::_on_delete_clicked() {
    const auto id = _get_selected_id();
    if (!id) return;
    // Items stay with a passive holder: the user decides knowing how many.
    const std::size_t held = _db_session->get_session([&](db::Session& s) {
        return services::TransactionService(s, _current_user).get_equipment_out_to_personnel(*id).size();
    });
    QString question = QStringLiteral("Bu personeli silmek (pasif yapmak) istediğinizden emin misiniz?");
    if (held > 0)
        question = QStringLiteral("Bu personelin üzerinde %1 zimmetli ekipman var; pasif yapılsa da ekipmanlar "
                                  "zimmetinde kalır.\n\n")
                       .arg(held) +
                   question;
    if (prompts::question(this, QStringLiteral("Personel Sil"), question, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No) != QMessageBox::Yes)
        return;
    guard_slot(this, QStringLiteral("Personel silinemedi:"), [&] {
        _db_session->get_session([&](db::Session& s) {
            services::PersonnelService service(s, _current_user);
            if (auto person = service.get_by_id(*id)) service.deactivate(*person);
        });
        report_committed(this, QStringLiteral("Personel pasif yapıldı."), [this] { refresh_data(); });
    });
}

void PersonnelPage::_on_search() {
    const QString query = _search_input->text().trimmed();
    _table->setSortingEnabled(false);
    _table->setRowCount(0);
    _db_session->get_session([&](db::Session& s) {
        services::PersonnelService service(s, _current_user);
        const std::vector<Personnel> people =
            query.isEmpty() ? service.get_all(/*include_inactive=*/true) : service.search(query, /*include_inactive=*/true);
        for (const Personnel& person : people) _add_table_row(person);
        _stats_label->setText(QStringLiteral("Sonuç: %1").arg(people.size()));
    });
    _table->setSortingEnabled(true);
}

}  // namespace varnolek::ui::pages
