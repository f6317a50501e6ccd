// The latest transaction of every item, found in one statement.
//
// The latest transaction of an item is the one written last: the highest id, whatever time stamp
// the clock gave it. The index on the item holds each item's transactions in id order, so the
// highest id of an item is one step into the index and its row one step into the table: the cost
// follows the number of items, not the years of transactions behind them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace SQLite {
class Database;
}

namespace varnolek::services {

struct LatestTransaction {
    std::int64_t id = 0;
    std::string timestamp;  // as stored
    bool issue = false;     // its type is "CIKIS"
    std::optional<std::int64_t> personnel_id;

    // The person who holds the item now, when this transaction is an issue that names one.
    std::optional<std::int64_t> holder() const { return issue ? personnel_id : std::nullopt; }
};

class LatestTransactions {
public:
    // Database errors pass on as SQLite::Exception.
    static LatestTransactions read(SQLite::Database& db);
    // Which items count as out: every item whose latest transaction is an issue, or only those
    // whose latest issue names a person (the holder rule).
    enum class Out { Issued, Held };
    // The number of existing items out now, counted in the database without reading the
    // transactions out.
    static std::int64_t count_out(SQLite::Database& db, Out which);

    // The item's latest transaction, or none when the item has never moved.
    const LatestTransaction* of(std::int64_t equipment_id) const {
        const auto it = latest_.find(equipment_id);
        return it == latest_.end() ? nullptr : &it->second;
    }

    // By item id, in no particular order.
    const std::unordered_map<std::int64_t, LatestTransaction>& all() const { return latest_; }

private:
    std::unordered_map<std::int64_t, LatestTransaction> latest_;
};

}  // namespace varnolek::services
