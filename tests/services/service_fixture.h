// A database with an administrator, a reader and one category, and readers of the audit log.
#pragma once

#include "tests/support/db_builder.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/printers.h"
#include "varnolek/db/json_text.h"
#include "varnolek/services/refusal.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace varnolek::services::testing {

using namespace db::models;
using Json = nlohmann::ordered_json;

class ServiceTest : public varnolek::testing::DatabaseTest {
protected:
    void SetUp() override {
        admin = database.add_user(QStringLiteral("admin"), QString::fromLatin1(UserRole::ADMIN), QStringLiteral("Ayşe Yönetici"));
        reader = database.add_user(QStringLiteral("okur"), QString::fromLatin1(UserRole::READER), QStringLiteral("Okur Kişi"));
        category = database.add_category(QStringLiteral("Tabanca"));
    }

    // Runs the block as one unit of work that commits when it returns.
    template <class F>
    auto work(F&& block) {
        return database.session().get_session(std::forward<F>(block));
    }

    // Runs the block as a unit of work and returns the sentence of the refusal that leaves it
    // (the unit of work is rolled back); an empty text when nothing was refused.
    QString refusal_of(const std::function<void(db::Session&)>& block) {
        try {
            work(block);
        } catch (const Refusal& r) {
            return r.message();
        }
        return QString();
    }

    std::vector<AuditLog> audit() {
        return work([](db::Session& s) { return s.select<AuditLog>(QStringLiteral("ORDER BY audit_log.id")); });
    }

    std::int64_t count(const char* table) {
        return database.raw_int((std::string("SELECT COUNT(*) FROM ") + table).c_str());
    }

    static Json json(const char* text) { return db::json_loads(text); }

    varnolek::testing::FixedClock clock{utils::LocalDateTime(2024, 5, 6, 9, 30, 0, 0)};
    User admin;
    User reader;
    EquipmentCategory category;
};

}  // namespace varnolek::services::testing
