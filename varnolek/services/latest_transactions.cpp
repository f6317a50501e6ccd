#include "varnolek/services/latest_transactions.h"

#include "varnolek/db/models/transaction.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <memory>

namespace varnolek::services {

LatestTransactions LatestTransactions::read(SQLite::Database& db, const RowVisitor& each_row) {
    LatestTransactions result;
    auto& latest = result.latest_;
    // The raw interface: a SQLite::Column per value costs a shared-pointer copy, which adds up over
    // every row of the table.
    sqlite3* handle = db.getHandle();
    sqlite3_stmt* raw = nullptr;
    const char* sql = "SELECT equipment_id, id, timestamp, type, personnel_id FROM transactions";
    if (sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw SQLite::Exception(handle, sqlite3_errcode(handle));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    const auto text = [raw](int column) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
        return std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, column)));
    };
    int step;
    while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
        const std::string_view timestamp = text(2);
        const std::string_view type = text(3);
        if (each_row) each_row(timestamp, type);
        const std::int64_t id = sqlite3_column_int64(raw, 1);
        auto [it, added] = latest.try_emplace(sqlite3_column_int64(raw, 0));
        LatestTransaction& l = it->second;
        if (added || timestamp > l.timestamp || (timestamp == l.timestamp && id > l.id)) {
            l.id = id;
            l.timestamp.assign(timestamp);  // reuses the buffer of the item's earlier latest
            l.issue = type == db::models::TransactionType::CIKIS;
            if (sqlite3_column_type(raw, 4) == SQLITE_NULL)
                l.personnel_id.reset();
            else
                l.personnel_id = sqlite3_column_int64(raw, 4);
        }
    }
    if (step != SQLITE_DONE) throw SQLite::Exception(handle, step);
    return result;
}

}  // namespace varnolek::services
