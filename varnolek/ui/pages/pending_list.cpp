#include "varnolek/ui/pages/pending_list.h"

#include "varnolek/services/refusal.h"
#include "varnolek/services/transaction_service.h"

#include <QStringList>

namespace varnolek::ui::pages {

std::size_t record_pending(db::Session& session, const db::models::User& user, const std::vector<PendingItem>& items,
                           bool is_checkout) {
    services::TransactionService service(session, user);
    std::size_t count = 0;
    QStringList refusals;
    for (const PendingItem& item : items) {
        if (is_checkout && !item.personnel_id) continue;
        try {
            count += is_checkout ? service.bulk_checkout({item.id}, *item.personnel_id).size()
                                 : service.bulk_checkin({item.id}).size();
        } catch (const services::Refusal& refusal) {
            // The service names the item by its id; the operator knows it by its barcode.
            const QString by_id = QStringLiteral("Ekipman %1: ").arg(item.id);
            if (!refusal.message().startsWith(by_id)) throw;  // not about this item (the right to write)
            refusals << QStringLiteral("Ekipman %1 (%2): ").arg(item.id).arg(item.barcode) +
                            refusal.message().mid(by_id.size());
        }
    }
    if (!refusals.isEmpty()) throw services::Refusal(refusals.join(QLatin1Char('\n')));
    return count;
}

}  // namespace varnolek::ui::pages
