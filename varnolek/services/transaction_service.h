// Issue and return of items, the current-holder rule, and the queries over the transactions.
//
// The current holder of an item is the person of its latest transaction when that transaction is
// an issue ("CIKIS"); the latest is the one written last, the highest id, whatever the clock said
// when it was stamped. The holder, the items out to a person and the statistics all use this one
// rule, so the desk, the dashboard and the reports agree.
//
// An issue or a return takes the database's write lock before it looks at the holder, so that two
// programs, or two connections, never both issue or both return one item: the second waits, then
// sees the first's transaction and is refused as the desk refuses it.
#pragma once

#include "varnolek/services/service_base.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace varnolek::services {

// One transaction with the records it names, read in the same statement.
struct TransactionRow {
    db::models::Transaction transaction;
    db::models::Equipment equipment;
    std::optional<db::models::Personnel> personnel;  // no value when the transaction names no person
    std::optional<QString> operator_name;           // the recording user's full_name
};

// The filters of TransactionService::get_all, by name; each applies only when given and not empty
// or 0. Both bounds are inclusive.
//   service.get_all({.transaction_type = QStringLiteral("CIKIS"), .start_date = from, .end_date = to});
struct TransactionFilter {
    std::optional<QString> transaction_type{};
    std::optional<std::int64_t> equipment_id{};
    std::optional<std::int64_t> personnel_id{};
    std::optional<utils::LocalDateTime> start_date{};
    std::optional<utils::LocalDateTime> end_date{};
    int limit = 100;
};

struct TransactionStatistics {
    std::int64_t total_transactions = 0;  // in the bounds
    std::int64_t checkouts = 0;           // in the bounds, "CIKIS"
    std::int64_t checkins = 0;            // in the bounds, "GIRIS"
    std::int64_t equipment_out = 0;       // items out now, whatever the bounds
};

class TransactionService : public ServiceBase {
public:
    // The signed-in user is required: it is the operator of every transaction recorded here.
    TransactionService(db::Session& session, const db::models::User& current_user)
        : ServiceBase(session, current_user) {}

    // Newest first (time stamp, then id), at most `limit`.
    std::vector<TransactionRow> get_all(const TransactionFilter& filter = {});
    std::optional<TransactionRow> get_by_id(std::int64_t transaction_id);
    std::vector<TransactionRow> get_recent(int limit = 50);
    std::vector<TransactionRow> get_recent_transactions(int limit = 50) { return get_recent(limit); }
    // Every transaction of the item / the person, newest first.
    std::vector<TransactionRow> get_equipment_history(std::int64_t equipment_id);
    std::vector<TransactionRow> get_personnel_history(std::int64_t personnel_id);

    // No value when the item is in the depot (or the id names no item). The status is not looked at.
    std::optional<db::models::Personnel> get_current_holder(std::int64_t equipment_id);
    bool is_equipment_available(std::int64_t equipment_id) { return !get_current_holder(equipment_id); }
    // The items whose latest transaction is an issue to this person, by barcode; neither their
    // status nor the person's active flag is looked at.
    std::vector<db::models::Equipment> get_equipment_out_to_personnel(std::int64_t personnel_id);

    // The sentence with which an issue of `item` is refused for its status ("Bu ekipman çıkış için
    // uygun değil. Durum: " + status), or no value when its status lets it go out.
    static std::optional<QString> status_refusal(const db::models::Equipment& item);

    // Refuses with db::DATABASE_LOCKED_MESSAGE when another writer holds the database past the busy
    // timeout; then, in this order: "Ekipman bulunamadı.", "Bu ekipman çıkış için uygun değil. Durum: " +
    // status, "Bu ekipman şu anda zimmetli: " + holder, "Personel bulunamadı.", "Bu personel aktif
    // değil.". A refused call adds nothing.
    TransactionRow checkout(std::int64_t equipment_id, std::int64_t personnel_id,
                               const std::optional<QString>& note = std::nullopt,
                               const std::optional<QString>& location = std::nullopt);
    // Returns the item from its current holder; refuses "Ekipman bulunamadı." or
    // "Bu ekipman zaten depoda.".
    TransactionRow checkin(std::int64_t equipment_id, const std::optional<QString>& note = std::nullopt,
                              const std::optional<QString>& location = std::nullopt);
    // Tries every id in order; when any is refused, refuses once with the lines
    // "Ekipman <id>: <sentence>" joined by "\n". What succeeded stays in the unit of work for the
    // caller's rollback to remove, so a refused batch stores nothing.
    std::vector<TransactionRow> bulk_checkout(const std::vector<std::int64_t>& equipment_ids, std::int64_t personnel_id,
                                                 const std::optional<QString>& note = std::nullopt,
                                                 const std::optional<QString>& location = std::nullopt);
    std::vector<TransactionRow> bulk_checkin(const std::vector<std::int64_t>& equipment_ids,
                                                const std::optional<QString>& note = std::nullopt,
                                                const std::optional<QString>& location = std::nullopt);

    // Any of the item's barcode and the person's ad, soyad, sicil_no contains the query (A–Z case
    // folded, "%" and "_" wild cards); newest first, at most `limit`.
    std::vector<TransactionRow> search(const QString& query, int limit = 50);
    // Bounds inclusive, each applied only when given.
    TransactionStatistics get_statistics(const std::optional<utils::LocalDateTime>& start_date = std::nullopt,
                                         const std::optional<utils::LocalDateTime>& end_date = std::nullopt);

private:
    std::vector<TransactionRow> query(const QString& conditions, const std::vector<detail::SqlValue>& values,
                                         std::optional<int> limit);
    // Takes the write lock for the check and the write that follow (db::Session::begin_immediate).
    void _lock_for_decision();
    // `previous`: the time stamp of the item's latest transaction, if any.
    TransactionRow record(const QString& type, const db::models::Equipment& item,
                             const std::optional<db::models::Personnel>& person,
                             const std::optional<utils::LocalDateTime>& previous, const std::optional<QString>& note,
                             const std::optional<QString>& location);
    template <class Single>
    std::vector<TransactionRow> batch(const std::vector<std::int64_t>& equipment_ids, Single single);

    // A clock that went back is logged once per unit of work, not once per item of a batch.
    bool _clock_back_logged = false;
};

}  // namespace varnolek::services
