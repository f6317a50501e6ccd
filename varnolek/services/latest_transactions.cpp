#include "varnolek/services/latest_transactions.h"

#include "varnolek/db/models/transaction.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace varnolek::services {

namespace {

// Every transaction names an existing item (the foreign key, and an item with transactions is
// never deleted), so the items drive the look-up: one step into the item index for the highest id.
const char* const LATEST_OF_EACH_ITEM =
    " FROM equipment e JOIN transactions t ON t.id = (SELECT MAX(id) FROM transactions WHERE equipment_id = e.id)";

}  // namespace

LatestTransactions LatestTransactions::read(SQLite::Database& db) {
    LatestTransactions result;
    auto& latest = result.latest_;
    // The raw interface: a SQLite::Column per value costs a shared-pointer copy, which adds up over
    // the items of a large armoury.
    sqlite3* handle = db.getHandle();
    sqlite3_stmt* raw = nullptr;
    const std::string sql = std::string("SELECT t.equipment_id, t.id, t.timestamp, t.type, t.personnel_id") + LATEST_OF_EACH_ITEM;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw SQLite::Exception(handle, sqlite3_errcode(handle));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    const auto text = [raw](int column) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
        return std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, column)));
    };
    int step;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        LatestTransaction& l = latest[sqlite3_column_int64(raw, 0)];
        l.id = sqlite3_column_int64(raw, 1);
        l.timestamp.assign(text(2));
        l.issue = text(3) == db::models::TransactionType::CIKIS;
        if (sqlite3_column_type(raw, 4) != SQLITE_NULL) l.personnel_id = sqlite3_column_int64(raw, 4);
    }
    if (step != SQLITE_DONE) throw SQLite::Exception(handle, step);
    return result;
}

std::int64_t LatestTransactions::count_out(SQLite::Database& db, Out which) {
    SQLite::Statement q(db, std::string("SELECT COUNT(*)") + LATEST_OF_EACH_ITEM + " WHERE t.type = ?" +
                                (which == Out::Held ? " AND t.personnel_id IS NOT NULL" : ""));
    q.bind(1, db::models::TransactionType::CIKIS);
    q.executeStep();
    return q.getColumn(0).getInt64();
}

}  // namespace varnolek::services
