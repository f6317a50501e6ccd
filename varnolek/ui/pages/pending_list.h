// The desk's pending list: the items scanned for one batch, and how the batch is recorded.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace varnolek::db {
class Session;
}

namespace varnolek::db::models {
struct User;
}

namespace varnolek::ui::pages {

// One item waiting in the pending list: plain values, valid after the scan's unit of work.
struct PendingItem {
    std::int64_t id = 0;
    QString barcode;
    QString name;
    QString category;                              // "-" when the item has no category
    std::optional<std::int64_t> personnel_id;      // receiver (issue) or current holder (return)
    std::optional<QString> personnel_display;      // shown as "-" when there is none
};

// Issues (`is_checkout`) or takes back every item of `items` in `session`, as `user`; an issue
// item without a receiver is passed over. Returns how many were recorded. Every refused item is
// named by its number and barcode in one services::Refusal, thrown after all were tried: the
// caller's unit of work then stores nothing of the batch.
std::size_t record_pending(db::Session& session, const db::models::User& user, const std::vector<PendingItem>& items,
                           bool is_checkout);

}  // namespace varnolek::ui::pages
