#include "varnolek/services/latest_transactions.h"

#include "varnolek/db/models/transaction.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <memory>
#include <string_view>

namespace varnolek::services {

LatestTransactions LatestTransactions::read(SQLite::Database& db) {
    LatestTransactions result;
    auto& latest = result.latest_;
    // The raw interface: a SQLite::Column per value costs a shared-pointer copy, which adds up over
    // the items of a large armoury.
    sqlite3* handle = db.getHandle();
    sqlite3_stmt* raw = nullptr;
    // Every transaction names an existing item (the foreign key, and an item with transactions is
    // never deleted), so the items drive the look-up.
    const char* sql =
        "SELECT t.equipment_id, t.id, t.timestamp, t.type, t.personnel_id FROM equipment e "
        "JOIN transactions t ON t.id = (SELECT MAX(id) FROM transactions WHERE equipment_id = e.id)";
    if (sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr) != SQLITE_OK)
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

}  // namespace varnolek::services
