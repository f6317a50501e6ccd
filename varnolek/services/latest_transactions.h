// The latest transaction of every item, found in one plain pass over the transactions table.
//
// The latest transaction of an item is the one with the greatest time stamp, and among equal time
// stamps the one with the higher id. Time stamps compare as stored text, as the database compares
// them. The table has an index on the item but none over (item, time), so a correlated look-up per
// item or a grouped query walks the item index and reads the table at random, one page read per
// row; one pass in table order reads every page once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
    // Every row also passes through `each_row` (time stamp and type as stored), for the counts that
    // the statistics take in the same pass.
    using RowVisitor = std::function<void(std::string_view timestamp, std::string_view type)>;

    // Reads the whole table once. Database errors pass on as SQLite::Exception.
    static LatestTransactions read(SQLite::Database& db, const RowVisitor& each_row = {});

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
