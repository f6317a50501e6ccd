/*
 * Records the issue and return of items as rows of the transactions table and works out from those
 * rows who holds an item. The lists of transactions come from query(), which joins each row with
 * its item, person and operator. A write takes the right, then the write lock, then makes its
 * checks, and ends in record(), which adds the row and its audit entry. The rule that the highest
 * id decides stands both in IS_LATEST and in latest_move, and the two must change together.
 */
#include "varnolek/services/transaction_service.h"

#include "varnolek/services/latest_transactions.h"
#include "varnolek/utils/logger.h"

#include <SQLiteCpp/Exception.h>

#include <QStringList>

#include <string>

namespace varnolek::services {

namespace models = db::models;
using detail::SqlValue;

namespace {

const QString TRANSACTION_TABLE = QStringLiteral("transactions");

// The latest transaction of the item of `t`: no transaction of that item was written after it.
const QString IS_LATEST = QStringLiteral(
    "NOT EXISTS (SELECT 1 FROM transactions later WHERE later.equipment_id = t.equipment_id AND later.id > t.id)");

QString action(const char* name) { return QString::fromLatin1(name); }

// The item's latest transaction: its type, its person and its time stamp.
struct LatestMove {
    bool issue = false;
    std::optional<models::Personnel> person;
    std::optional<utils::LocalDateTime> timestamp;
};

// Gives no value for an item without transactions. The order is by id, not by time stamp: with an
// issue in row 7 stamped 10:00 and a return in row 8 stamped 09:55, row 8 is read and the item
// counts as returned.
std::optional<LatestMove> latest_move(db::Session& session, std::int64_t equipment_id) {
    // The item's index holds its transactions in id order: the last entry is the one read.
    const QString sql = QStringLiteral("SELECT t.type, t.timestamp, %1 FROM transactions t "
                                       "LEFT JOIN personnel p ON p.id = t.personnel_id "
                                       "WHERE t.equipment_id = ? ORDER BY t.id DESC LIMIT 1")
                            .arg(detail::columns_of<models::Personnel>(QStringLiteral("p")));
    SQLite::Statement q(session.db(), sql.toStdString());
    db::bind_all(q, equipment_id);
    if (!q.executeStep()) return std::nullopt;
    LatestMove move;
    move.issue = db::read_text(q.getColumn(0)) == QLatin1String(models::TransactionType::CIKIS);
    move.timestamp = db::read_datetime(q.getColumn(1));
    // The person's columns start at index 2, after type and timestamp; a column put before them in
    // the SELECT moves this number.
    move.person = detail::read_optional_row<models::Personnel>(q, 2);
    return move;
}

std::optional<models::Personnel> holder_of(const std::optional<LatestMove>& latest) {
    if (!latest || !latest->issue) return std::nullopt;
    return latest->person;
}

}  // namespace

// Builds the one SELECT behind the transaction lists. `conditions` goes into the statement as
// text, so callers put only `?` there and pass the values beside it, in the order of the
// placeholders.
std::vector<TransactionRow> TransactionService::query(const QString& conditions, const std::vector<SqlValue>& values,
                                                         std::optional<int> limit) {
    // The counts are offsets into the joined row: with 8, 10 and 6 columns the item would start at
    // 8, the person at 18, and the operator's name would stand at 24. They hold only while the
    // SELECT keeps this order.
    const int nt = db::column_count<models::Transaction>();
    const int ne = db::column_count<models::Equipment>();
    const int np = db::column_count<models::Personnel>();
    // The item is joined strictly, so a transaction whose item row is missing is left out; the
    // LEFT JOINs keep those without a person or operator.
    QString sql = QStringLiteral("SELECT %1, %2, %3, u.full_name FROM transactions t "
                                 "JOIN equipment e ON e.id = t.equipment_id "
                                 "LEFT JOIN personnel p ON p.id = t.personnel_id "
                                 "LEFT JOIN users u ON u.id = t.operator_user_id")
                      .arg(detail::columns_of<models::Transaction>(QStringLiteral("t")),
                           detail::columns_of<models::Equipment>(QStringLiteral("e")),
                           detail::columns_of<models::Personnel>(QStringLiteral("p")));
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions;
    // The id settles equal time stamps. This order follows the clock, so after the clock went back
    // the first row need not be the one that decides the holder.
    sql += QStringLiteral(" ORDER BY t.timestamp DESC, t.id DESC");
    std::vector<SqlValue> bound = values;
    if (limit) {
        sql += QStringLiteral(" LIMIT ?");
        // LIMIT is the last placeholder, so its value goes last. SQLite reads a negative limit as
        // no limit, and 0 gives no rows.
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
    // Each filter adds its condition and its value together, which keeps the n-th placeholder
    // matched with the n-th value. Without filters the joined text is empty and query() writes no
    // WHERE.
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
    // One pattern is bound four times, once for each column. search_fold is not built into SQLite,
    // so it has to be registered on the connection before this statement is prepared.
    const QString pattern = like_pattern(query_text);
    return query(QStringLiteral("(search_fold(e.barcode) LIKE search_fold(?) OR search_fold(p.ad) LIKE search_fold(?) OR "
                                "search_fold(p.soyad) LIKE search_fold(?) OR search_fold(p.sicil_no) LIKE search_fold(?))"),
                 {pattern, pattern, pattern, pattern}, limit);
}

std::optional<models::Personnel> TransactionService::get_current_holder(std::int64_t equipment_id) {
    // Read without taking the write lock, so the answer can be outdated by the time it is used;
    // checkout and checkin look again under the lock.
    return holder_of(latest_move(_session, equipment_id));
}

std::vector<models::Equipment> TransactionService::get_equipment_out_to_personnel(std::int64_t personnel_id) {
    // If an item went to person 5 in row 10 and came back in row 11, row 10 fails IS_LATEST and
    // row 11 fails the type test, so the item is not listed.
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

// A batch calls this once for itself and again through checkout or checkin for each item, so
// begin_immediate must accept a session that already holds the lock.
void TransactionService::_lock_for_decision() {
    try {
        _session.begin_immediate();
    } catch (const SQLite::Exception& e) {
        if (!db::is_database_locked(e)) throw;
        LOG_WARNING(QStringLiteral("Issue or return refused, the database is locked: ") + QString::fromUtf8(e.what()));
        throw Refusal(db::DATABASE_LOCKED_MESSAGE);
    }
}

// Makes no checks of its own: the caller must hold the lock and have decided that the move is
// allowed.
TransactionRow TransactionService::record(const QString& type, const models::Equipment& item,
                                             const std::optional<models::Personnel>& person,
                                             const std::optional<utils::LocalDateTime>& previous,
                                             const std::optional<QString>& note, const std::optional<QString>& location) {
    models::Transaction t;
    t.equipment_id = item.id;
    if (person) t.personnel_id = person->id;
    t.type = type;
    t.timestamp = utils::now();
    // The time stamp stays the clock's; the order of writing keeps the holder right.
    if (previous && *t.timestamp < *previous && !_clock_back_logged) {
        // With a previous stamp of 10:00 and a clock at 09:55 the row keeps 09:55 and this is
        // logged; equal stamps do not count as going back.
        _clock_back_logged = true;
        LOG_WARNING(QStringLiteral("The clock went back: a transaction of item %1 is stamped %2, before the item's "
                                   "previous one at %3; the order of recording decides the holder")
                        .arg(item.id)
                        .arg(t.timestamp->to_storage_string(), previous->to_storage_string()));
    }
    t.operator_user_id = _current_user->id;
    t.note = note;
    t.location = location;
    // Must come before the audit entry, which names the row by t.id.
    _session.add(t);

    const bool issue = type == QLatin1String(models::TransactionType::CIKIS);
    const QString name = person ? person->full_name() : QString();
    // Barcode and name are stored as text beside the ids, so the entry keeps them as they were at
    // this moment.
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

std::optional<QString> TransactionService::status_refusal(const models::Equipment& item) {
    if (item.durum == QLatin1String(models::EquipmentStatus::AKTIF)) return std::nullopt;
    return QStringLiteral("Bu ekipman çıkış için uygun değil. Durum: ") + item.durum;
}

TransactionRow TransactionService::checkout(std::int64_t equipment_id, std::int64_t personnel_id,
                                               const std::optional<QString>& note,
                                               const std::optional<QString>& location) {
    _require_write();
    _lock_for_decision();
    const auto item = _session.get<models::Equipment>(equipment_id);
    if (!item) throw Refusal(QStringLiteral("Ekipman bulunamadı."));
    if (const auto refusal = status_refusal(*item)) throw Refusal(*refusal);
    const auto latest = latest_move(_session, equipment_id);
    if (const auto holder = holder_of(latest))
        throw Refusal(QStringLiteral("Bu ekipman şu anda zimmetli: ") + holder->display_name());
    const auto person = _session.get<models::Personnel>(personnel_id);
    if (!person) throw Refusal(QStringLiteral("Personel bulunamadı."));
    if (!person->is_active) throw Refusal(QStringLiteral("Bu personel aktif değil."));
    return record(QString::fromLatin1(models::TransactionType::CIKIS), *item, person,
                  latest ? latest->timestamp : std::nullopt, note, location);
}

TransactionRow TransactionService::checkin(std::int64_t equipment_id, const std::optional<QString>& note,
                                              const std::optional<QString>& location) {
    _require_write();
    _lock_for_decision();
    // Neither the item's status nor the person's active flag is tested here, so an item can come
    // back after either has changed.
    const auto item = _session.get<models::Equipment>(equipment_id);
    if (!item) throw Refusal(QStringLiteral("Ekipman bulunamadı."));
    const auto latest = latest_move(_session, equipment_id);
    const auto holder = holder_of(latest);
    if (!holder) throw Refusal(QStringLiteral("Bu ekipman zaten depoda."));
    // A holder exists only if `latest` has a value, so its time stamp can be read without a
    // further test. The return is recorded against that holder.
    return record(QString::fromLatin1(models::TransactionType::GIRIS), *item, holder, latest->timestamp, note, location);
}

// For the ids 4, 9, 5 with 9 unknown, 4 and 5 are recorded, one line for 9 is collected, and the
// call ends in a refusal without returning the two rows. An id listed twice for issue is refused
// the second time, as it is held by then.
template <class Single>
std::vector<TransactionRow> TransactionService::batch(const std::vector<std::int64_t>& equipment_ids, Single single) {
    // The right and the lock are taken once for the whole batch, so that their refusal is one plain
    // sentence and every item is decided under the same lock.
    _require_write();
    _lock_for_decision();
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
    TransactionStatistics stats;
    QStringList where;
    // The two types come first because their placeholders stand in the SELECT list, ahead of those
    // in WHERE. With only a start date the values are CIKIS, GIRIS, start.
    std::vector<SqlValue> values{QString::fromLatin1(models::TransactionType::CIKIS),
                                 QString::fromLatin1(models::TransactionType::GIRIS)};
    if (start_date) {
        where << QStringLiteral("timestamp >= ?");
        values.emplace_back(*start_date);
    }
    if (end_date) {
        where << QStringLiteral("timestamp <= ?");
        values.emplace_back(*end_date);
    }
    // In SQLite a comparison yields 1 or 0, so SUM counts the matches: rows CIKIS, CIKIS, GIRIS
    // give 3, 2, 1. SUM over no rows is NULL, which COALESCE turns into 0.
    QString sql = QStringLiteral("SELECT COUNT(*), COALESCE(SUM(type = ?), 0), COALESCE(SUM(type = ?), 0) "
                                 "FROM transactions");
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    SQLite::Statement q(_session.db(), sql.toStdString());
    detail::bind_values(q, values);
    // An aggregate without GROUP BY gives one row even for an empty table, so the result of the
    // step is not tested.
    q.executeStep();
    stats.total_transactions = q.getColumn(0).getInt64();
    stats.checkouts = q.getColumn(1).getInt64();
    stats.checkins = q.getColumn(2).getInt64();
    stats.equipment_out = LatestTransactions::count_out(_session.db(), LatestTransactions::Out::Held);
    return stats;
}

}  // namespace varnolek::services
