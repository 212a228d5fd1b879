// A 20-line write transaction (an order's lines) through our layer, against the same rows written with the bare
// SQLite API on an equally configured file, in the same run: WAL, synchronous=FULL, BEGIN IMMEDIATE.

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "bench_support.h"
#include "db/schema.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace velmora;
using velmora::bench::QuietServices;
using velmora::bench::SilentPrompts;

namespace {

constexpr int lines_per_order = 20;

const char *insert_line = "INSERT INTO t_order (orderid,parentid,itemid,quantity,price,sum,printerid,note,dt) "
                          "VALUES (?,?,?,?,?,?,?,?,?)";

void BM_OrderLinesThroughOurLayer(benchmark::State &state)
{
    QTemporaryDir dir;
    SystemClock clock;
    SettingsStore settings(dir.filePath(QStringLiteral("settings")));
    settings.set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    DiagnosticLog log;
    SilentPrompts prompts;
    TDM_BASE base(settings, log, prompts, clock);
    base.set_location(dir.path(), QStringLiteral("bench_ours"));
    if (!base.try_connect(base.stored_fields())) {
        state.SkipWithError("cannot open the database");
        return;
    }
    base.dbConnect()->query(schema::find_table(QStringLiteral("t_order"))->sqlite_ddl);
    const QString sql = QString::fromLatin1(insert_line);
    const QString when = QStringLiteral("2026-03-14 09:26:53");
    const QString note = QStringLiteral("без лука");
    qint64 order = 0;
    for (auto _ : state) {
        ++order;
        db::Transaction tx(base);
        for (int i = 0; i < lines_per_order; ++i)
            base.dbConnect()->query(sql, {order, 0, i + 1, 1.5, 250.0, 375.0, 2, note, when});
        benchmark::DoNotOptimize(tx.commit());
    }
    state.SetItemsProcessed(state.iterations() * lines_per_order);
}

void BM_OrderLinesThroughBareSqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    sqlite3_open(dir.filePath(QStringLiteral("bench_bare")).toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, schema::find_table(QStringLiteral("t_order"))->sqlite_ddl.toUtf8().constData(), nullptr, nullptr,
                 nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, insert_line, -1, &stmt, nullptr);
    const QByteArray when("2026-03-14 09:26:53");
    const QByteArray note = QStringLiteral("без лука").toUtf8();
    sqlite3_int64 order = 0;
    for (auto _ : state) {
        ++order;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < lines_per_order; ++i) {
            sqlite3_bind_int64(stmt, 1, order);
            sqlite3_bind_int64(stmt, 2, 0);
            sqlite3_bind_int64(stmt, 3, i + 1);
            sqlite3_bind_double(stmt, 4, 1.5);
            sqlite3_bind_double(stmt, 5, 250.0);
            sqlite3_bind_double(stmt, 6, 375.0);
            sqlite3_bind_int64(stmt, 7, 2);
            sqlite3_bind_text(stmt, 8, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 9, when.constData(), int(when.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        benchmark::DoNotOptimize(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * lines_per_order);
}

BENCHMARK(BM_OrderLinesThroughBareSqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderLinesThroughOurLayer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
