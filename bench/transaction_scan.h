// The floor the report and counter benchmarks are measured against: one plain pass over the
// transactions, reading the columns of the current-holder rule into memory.
#pragma once

#include "varnolek/db/session.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnolek::bench {

// Reads every transaction's id, item, time, type and person; returns how many rows were read.
inline std::size_t scan_transactions(db::Session& s) {
    struct Row {
        std::int64_t id = 0;
        std::int64_t equipment_id = 0;
        std::string timestamp;
        std::string type;
        std::optional<std::int64_t> personnel_id;
    };
    sqlite3* handle = s.db().getHandle();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(handle, "SELECT id, equipment_id, timestamp, type, personnel_id FROM transactions", -1, &q,
                       nullptr);
    std::vector<Row> rows;
    while (sqlite3_step(q) == SQLITE_ROW) {
        Row r;
        r.id = sqlite3_column_int64(q, 0);
        r.equipment_id = sqlite3_column_int64(q, 1);
        r.timestamp.assign(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)), sqlite3_column_bytes(q, 2));
        r.type.assign(reinterpret_cast<const char*>(sqlite3_column_text(q, 3)), sqlite3_column_bytes(q, 3));
        if (sqlite3_column_type(q, 4) != SQLITE_NULL) r.personnel_id = sqlite3_column_int64(q, 4);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(q);
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

}  // namespace varnolek::bench
