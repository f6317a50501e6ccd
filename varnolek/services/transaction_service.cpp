#include "varnolek/services/transaction_service.h"

#include "varnolek/services/latest_transactions.h"

#include <QStringList>

#include <string>
#include <string_view>

namespace varnolek::services {

namespace models = db::models;
using detail::SqlValue;

namespace {

const QString TRANSACTION_TABLE = QStringLiteral("transactions");

// The latest transaction of the item of `t`: no other transaction of that item has a greater time
// stamp, nor the same time stamp and a higher id.
const QString IS_LATEST = QStringLiteral(
    "NOT EXISTS (SELECT 1 FROM transactions later WHERE later.equipment_id = t.equipment_id AND "
    "(later.timestamp > t.timestamp OR (later.timestamp = t.timestamp AND later.id > t.id)))");

QString action(const char* name) { return QString::fromLatin1(name); }

}  // namespace

std::vector<TransactionRow> TransactionService::query(const QString& conditions, const std::vector<SqlValue>& values,
                                                         std::optional<int> limit) {
    const int nt = db::column_count<models::Transaction>();
    const int ne = db::column_count<models::Equipment>();
    const int np = db::column_count<models::Personnel>();
    QString sql = QStringLiteral("SELECT %1, %2, %3, u.full_name FROM transactions t "
                                 "JOIN equipment e ON e.id = t.equipment_id "
                                 "LEFT JOIN personnel p ON p.id = t.personnel_id "
                                 "LEFT JOIN users u ON u.id = t.operator_user_id")
                      .arg(detail::columns_of<models::Transaction>(QStringLiteral("t")),
                           detail::columns_of<models::Equipment>(QStringLiteral("e")),
                           detail::columns_of<models::Personnel>(QStringLiteral("p")));
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions;
    sql += QStringLiteral(" ORDER BY t.timestamp DESC, t.id DESC");
    std::vector<SqlValue> bound = values;
    if (limit) {
        sql += QStringLiteral(" LIMIT ?");
        bound.emplace_back(std::int64_t{*limit});
    }
    SQLite::Statement q(_session.db(), sql.toStdString());
    detail::bind_values(q, bound);
    std::vector<TransactionRow> out;
    while (q.executeStep()) {
        TransactionRow r;
        r.transaction = db::read_row<models::Transaction>(q, 0);
        r.equipment = db::read_row<models::Equipment>(q, nt);
        r.personnel = detail::read_optional_row<models::Personnel>(q, nt + ne);
        r.operator_name = db::read_optional_text(q.getColumn(nt + ne + np));
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<TransactionRow> TransactionService::get_all(const TransactionFilter& filter) {
    QStringList where;
    std::vector<SqlValue> values;
    if (filter.transaction_type && !filter.transaction_type->isEmpty()) {
        where << QStringLiteral("t.type = ?");
        values.emplace_back(*filter.transaction_type);
    }
    if (filter.equipment_id && *filter.equipment_id != 0) {
        where << QStringLiteral("t.equipment_id = ?");
        values.emplace_back(*filter.equipment_id);
    }
    if (filter.personnel_id && *filter.personnel_id != 0) {
        where << QStringLiteral("t.personnel_id = ?");
        values.emplace_back(*filter.personnel_id);
    }
    if (filter.start_date) {
        where << QStringLiteral("t.timestamp >= ?");
        values.emplace_back(*filter.start_date);
    }
    if (filter.end_date) {
        where << QStringLiteral("t.timestamp <= ?");
        values.emplace_back(*filter.end_date);
    }
    return query(where.join(QStringLiteral(" AND ")), values, filter.limit);
}

std::optional<TransactionRow> TransactionService::get_by_id(std::int64_t transaction_id) {
    auto rows = query(QStringLiteral("t.id = ?"), {transaction_id}, std::nullopt);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::vector<TransactionRow> TransactionService::get_recent(int limit) { return query(QString(), {}, limit); }

std::vector<TransactionRow> TransactionService::get_equipment_history(std::int64_t equipment_id) {
    return query(QStringLiteral("t.equipment_id = ?"), {equipment_id}, std::nullopt);
}

std::vector<TransactionRow> TransactionService::get_personnel_history(std::int64_t personnel_id) {
    return query(QStringLiteral("t.personnel_id = ?"), {personnel_id}, std::nullopt);
}

std::vector<TransactionRow> TransactionService::search(const QString& query_text, int limit) {
    const QString pattern = like_pattern(query_text);
    return query(QStringLiteral("(search_fold(e.barcode) LIKE search_fold(?) OR search_fold(p.ad) LIKE search_fold(?) OR "
                                "search_fold(p.soyad) LIKE search_fold(?) OR search_fold(p.sicil_no) LIKE search_fold(?))"),
                 {pattern, pattern, pattern, pattern}, limit);
}

std::optional<models::Personnel> TransactionService::get_current_holder(std::int64_t equipment_id) {
    const QString sql = QStringLiteral("SELECT t.type, %1 FROM transactions t "
                                       "LEFT JOIN personnel p ON p.id = t.personnel_id "
                                       "WHERE t.equipment_id = ? ORDER BY t.timestamp DESC, t.id DESC LIMIT 1")
                            .arg(detail::columns_of<models::Personnel>(QStringLiteral("p")));
    SQLite::Statement q(_session.db(), sql.toStdString());
    db::bind_all(q, equipment_id);
    if (!q.executeStep()) return std::nullopt;
    if (db::read_text(q.getColumn(0)) != QLatin1String(models::TransactionType::CIKIS)) return std::nullopt;
    return detail::read_optional_row<models::Personnel>(q, 1);
}

std::vector<models::Equipment> TransactionService::get_equipment_out_to_personnel(std::int64_t personnel_id) {
    const QString sql = QStringLiteral("SELECT %1 FROM transactions t JOIN equipment e ON e.id = t.equipment_id "
                                       "WHERE t.personnel_id = ? AND t.type = ? AND ") +
                        IS_LATEST + QStringLiteral(" ORDER BY e.barcode");
    SQLite::Statement q(_session.db(),
                        sql.arg(detail::columns_of<models::Equipment>(QStringLiteral("e"))).toStdString());
    db::bind_all(q, personnel_id, models::TransactionType::CIKIS);
    std::vector<models::Equipment> out;
    while (q.executeStep()) out.push_back(db::read_row<models::Equipment>(q, 0));
    return out;
}

TransactionRow TransactionService::record(const QString& type, const models::Equipment& item,
                                             const std::optional<models::Personnel>& person,
                                             const std::optional<QString>& note, const std::optional<QString>& location) {
    models::Transaction t;
    t.equipment_id = item.id;
    if (person) t.personnel_id = person->id;
    t.type = type;
    t.timestamp = utils::now();
    t.operator_user_id = _current_user->id;
    t.note = note;
    t.location = location;
    _session.add(t);

    const bool issue = type == QLatin1String(models::TransactionType::CIKIS);
    const QString name = person ? person->full_name() : QString();
    _log_action(action(models::AuditAction::CREATE), TRANSACTION_TABLE, t.id, std::nullopt,
                Json{{"type", type.toStdString()},
                     {"equipment_id", item.id},
                     {"equipment_barcode", item.barcode.toStdString()},
                     {"personnel_id", person ? Json(person->id) : Json(nullptr)},
                     {"personnel_name", person ? Json(name.toStdString()) : Json(nullptr)}},
                issue ? QStringLiteral("Equipment checkout: %1 -> %2").arg(item.barcode, name)
                      : QStringLiteral("Equipment check-in: %1 <- %2").arg(item.barcode, name));
    return TransactionRow{t, item, person, _current_user->full_name};
}

TransactionRow TransactionService::checkout(std::int64_t equipment_id, std::int64_t personnel_id,
                                               const std::optional<QString>& note,
                                               const std::optional<QString>& location) {
    _require_write();
    const auto item = _session.get<models::Equipment>(equipment_id);
    if (!item) throw Refusal(QStringLiteral("Ekipman bulunamadı."));
    if (item->durum != QLatin1String(models::EquipmentStatus::AKTIF))
        throw Refusal(QStringLiteral("Bu ekipman çıkış için uygun değil. Durum: ") + item->durum);
    if (const auto holder = get_current_holder(equipment_id))
        throw Refusal(QStringLiteral("Bu ekipman şu anda zimmetli: ") + holder->display_name());
    const auto person = _session.get<models::Personnel>(personnel_id);
    if (!person) throw Refusal(QStringLiteral("Personel bulunamadı."));
    if (!person->is_active) throw Refusal(QStringLiteral("Bu personel aktif değil."));
    return record(QString::fromLatin1(models::TransactionType::CIKIS), *item, person, note, location);
}

TransactionRow TransactionService::checkin(std::int64_t equipment_id, const std::optional<QString>& note,
                                              const std::optional<QString>& location) {
    _require_write();
    const auto item = _session.get<models::Equipment>(equipment_id);
    if (!item) throw Refusal(QStringLiteral("Ekipman bulunamadı."));
    const auto holder = get_current_holder(equipment_id);
    if (!holder) throw Refusal(QStringLiteral("Bu ekipman zaten depoda."));
    return record(QString::fromLatin1(models::TransactionType::GIRIS), *item, holder, note, location);
}

template <class Single>
std::vector<TransactionRow> TransactionService::batch(const std::vector<std::int64_t>& equipment_ids, Single single) {
    // The right is checked once for the whole batch, so a reader gets one plain sentence.
    _require_write();
    std::vector<TransactionRow> done;
    QStringList errors;
    for (const std::int64_t id : equipment_ids) {
        try {
            done.push_back(single(id));
        } catch (const Refusal& refusal) {
            errors << QStringLiteral("Ekipman %1: ").arg(id) + refusal.message();
        }
    }
    if (!errors.isEmpty()) throw Refusal(errors.join(QLatin1Char('\n')));
    return done;
}

std::vector<TransactionRow> TransactionService::bulk_checkout(const std::vector<std::int64_t>& equipment_ids,
                                                                 std::int64_t personnel_id,
                                                                 const std::optional<QString>& note,
                                                                 const std::optional<QString>& location) {
    return batch(equipment_ids, [&](std::int64_t id) { return checkout(id, personnel_id, note, location); });
}

std::vector<TransactionRow> TransactionService::bulk_checkin(const std::vector<std::int64_t>& equipment_ids,
                                                                const std::optional<QString>& note,
                                                                const std::optional<QString>& location) {
    return batch(equipment_ids, [&](std::int64_t id) { return checkin(id, note, location); });
}

TransactionStatistics TransactionService::get_statistics(const std::optional<utils::LocalDateTime>& start_date,
                                                         const std::optional<utils::LocalDateTime>& end_date) {
    // The pass that finds the latest transaction of every item also takes the counts in the
    // bounds. Time stamps compare as stored text, exactly as the database compares them.
    const std::string from = start_date ? start_date->to_storage_string().toStdString() : std::string();
    const std::string to = end_date ? end_date->to_storage_string().toStdString() : std::string();
    TransactionStatistics stats;
    const LatestTransactions latest =
        LatestTransactions::read(_session.db(), [&](std::string_view timestamp, std::string_view type) {
            if ((start_date && timestamp < from) || (end_date && timestamp > to)) return;
            ++stats.total_transactions;
            if (type == models::TransactionType::CIKIS) ++stats.checkouts;
            if (type == models::TransactionType::GIRIS) ++stats.checkins;
        });
    for (const auto& [equipment_id, l] : latest.all()) stats.equipment_out += l.holder() ? 1 : 0;
    return stats;
}

}  // namespace varnolek::services
