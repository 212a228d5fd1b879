// A full first download of a large venue (50 000 items, 20 000 clients) from the back-office emulator over
// loopback into a fresh SQLite file through the workstation's download, against the same rows inserted with the
// bare SQLite API on an equally configured file (WAL, synchronous=FULL, 500 rows per transaction) in the same run.
// Both report rows per second; ours includes the HTTP exchange, the parsing and the checks.

#include "cloud/download_format.h"
#include "cloud_station.h"
#include "db/schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

using namespace velmora;

namespace {

// One large venue served for the whole run.
struct Venue : bench::DemoBackOffice
{
    std::vector<std::pair<QString, QString>> answers; // table -> its full answer, for the bare insert

    // VELMORA_BENCH_SCALE shrinks the venue for profiling runs (10 = a tenth).
    Venue()
        : DemoBackOffice([](backoffice::BackOfficeStore &store) {
              const int scale = std::max(1, qEnvironmentVariableIntValue("VELMORA_BENCH_SCALE"));
              backoffice::generate_large_venue(store, 50000 / scale, 20000 / scale);
          })
    {
    }
};

Venue &venue()
{
    static Venue v;
    return v;
}

struct Workstation : bench::CloudStation
{
    qint64 rows()
    {
        qint64 total = 0;
        for (const QString &table : download::download_tables())
            total += base.dbConnect()->query(QStringLiteral("SELECT count(*) FROM ") + table).first_text().toLongLong();
        return total;
    }
};

void BM_FirstDownloadThroughTheWorkstation(benchmark::State &state)
{
    venue();
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = std::make_unique<Workstation>();
        if (!ws->open(venue().server->base_url())) {
            state.SkipWithError("cannot log in to the emulator");
            return;
        }
        state.ResumeTiming();
        ws->sync.sync(*ws->base.dbConnect());
        state.PauseTiming();
        rows = ws->rows();
        // The bare insert below needs the same answers; take them once from this workstation's view of the venue.
        if (venue().answers.empty()) {
            for (const QString &table : download::download_tables()) {
                const QString answer =
                    ws->http.postQuery(cloud_paths::get_data, {{QStringLiteral("type"), table},
                                                               {QStringLiteral("syncDt"), QStringLiteral("0")}});
                if (answer.section(u'\n', 0, 0).trimmed() != u"empty")
                    venue().answers.emplace_back(table, answer);
            }
        }
        ws.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(rows * state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
}

void exec(sqlite3 *db, const char *sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

void BM_SameRowsWithTheBareSqliteApi(benchmark::State &state)
{
    if (venue().answers.empty()) {
        state.SkipWithError("run after the workstation's download, which collects the answers");
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3 *db = nullptr;
        sqlite3_open(dir.filePath(QStringLiteral("bare")).toUtf8().constData(), &db);
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db, "PRAGMA synchronous=FULL");
        state.ResumeTiming();
        // A first download builds the tables too.
        for (const schema::Table &table : schema::tables())
            if (!table.logs_database)
                exec(db, table.sqlite_ddl.toUtf8().constData());
        rows = 0;
        for (const auto &[table, answer] : venue().answers) {
            const QStringList lines = answer.split(u'\n');
            QString header = lines.first().trimmed();
            header.chop(1);
            const QStringList columns = header.split(u';');
            QString marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks += i ? QStringLiteral(",?") : QStringLiteral("?");
            const QByteArray sql = (QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (") +
                                    columns.join(u',') + QStringLiteral(") VALUES (") + marks + u')')
                                       .toUtf8();
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
            int in_batch = 0;
            exec(db, "BEGIN IMMEDIATE");
            for (qsizetype l = 1; l < lines.size(); ++l) {
                QString line = lines.at(l);
                if (line.endsWith(u'\r'))
                    line.chop(1);
                if (line.isEmpty())
                    continue;
                const QStringList values = line.split(u';');
                for (qsizetype c = 0; c < columns.size() && c < values.size(); ++c) {
                    if (values.at(c).isEmpty()) {
                        sqlite3_bind_null(stmt, static_cast<int>(c + 1));
                    } else {
                        const QByteArray v = values.at(c).toUtf8();
                        sqlite3_bind_text(stmt, static_cast<int>(c + 1), v.constData(), static_cast<int>(v.size()),
                                          SQLITE_TRANSIENT);
                    }
                }
                sqlite3_step(stmt);
                sqlite3_reset(stmt);
                ++rows;
                if (++in_batch == 500) {
                    exec(db, "COMMIT");
                    exec(db, "BEGIN IMMEDIATE");
                    in_batch = 0;
                }
            }
            exec(db, "COMMIT");
            sqlite3_finalize(stmt);
        }
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(rows * state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
}

} // namespace

// Wall-clock rates: the download waits for the network and the disk, and that is what a venue waits for too.
BENCHMARK(BM_FirstDownloadThroughTheWorkstation)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SameRowsWithTheBareSqliteApi)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
