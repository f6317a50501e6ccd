// A sign-in beside the bare Argon2 verification of the same stored hash, which is its floor.
// The CPU column counts every thread of the process (Argon2 runs its lanes on threads of its
// own), which stays steady on a loaded machine where the wall time does not.
#include "varnolek/core/auth.h"
#include "varnolek/core/crypto.h"
#include "varnolek/db/engine.h"
#include "varnolek/db/models/user.h"
#include "varnolek/db/session.h"

#include <argon2.h>
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

using namespace varnolek;

const QString PASSWORD = QStringLiteral("Güçlü-Parola-2025");

struct Accounts {
    QTemporaryDir dir;
    std::shared_ptr<db::Engine> engine = db::create_db_engine(dir.filePath(QStringLiteral("varnolek.db")));
    db::DatabaseSession session{engine};
    QString hash = core::hash_password(PASSWORD);

    Accounts() {
        session.create_all();
        session.get_session([&](db::Session& s) {
            db::models::User user;
            user.username = QStringLiteral("admin");
            user.full_name = QStringLiteral("Sistem Yöneticisi");
            user.role = QString::fromLatin1(db::models::UserRole::ADMIN);
            user.password_hash = hash;
            s.add(user);
        });
    }
};

Accounts& accounts() {
    static Accounts a;
    return a;
}

// The whole unit of work of a successful sign-in: look-up, verification, counters, audit entry, commit.
void BM_Authenticate(benchmark::State& state) {
    auto& a = accounts();
    for (auto _ : state) {
        auto user = a.session.get_session(
            [&](db::Session& s) { return core::AuthService(s).authenticate(QStringLiteral("admin"), PASSWORD); });
        benchmark::DoNotOptimize(user.id);
    }
}
BENCHMARK(BM_Authenticate)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->Repetitions(3);

void BM_BareArgon2Verify(benchmark::State& state) {
    auto& a = accounts();
    const QByteArray encoded = a.hash.toLatin1();
    const QByteArray pwd = PASSWORD.toUtf8();
    for (auto _ : state) {
        const int rc = argon2_verify(encoded.constData(), pwd.constData(), std::size_t(pwd.size()), Argon2_id);
        if (rc != ARGON2_OK) state.SkipWithError("verification failed");
    }
}
BENCHMARK(BM_BareArgon2Verify)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
