// The kitchen display's refresh with 200 open dishes (60 orders, refusals and combos among them), next to the bare
// cost of the same work in the same run:
// - the dishes read, refusals subtracted, combos named and times worked out (KitchenModel), against one plain
//   statement that reads the same 200 lines with their item and division names;
// - the display's list redrawn from them (TFM_COOK on "Новые заказы").
// SQLite in a temporary folder; VELMORA_KITCHEN_MYSQL=mysql://user:password@host:port/database runs it on MariaDB as
// well (the database is made when missing and emptied first).

#include "base/clock.h"
#include "bench_venue.h"
#include "db/connection.h"
#include "db/schema_setup.h"
#include "kitchen/kitchen_model.h"
#include "kitchen/ui/kitchen_screens.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

constexpr int dishes = 200;
constexpr int orders = 60;

struct Kitchen
{
    bench::BenchVenue venue;
    AppContext *context = nullptr;
    bool ready = false;

    explicit Kitchen(db::Kind kind)
    {
        if (!venue.open(kind, QDateTime(QDate(2026, 12, 14), QTime(13, 0)), "VELMORA_KITCHEN_MYSQL"))
            return;
        context = venue.context.get();
        TDM_BASE &base = context->base();
        db::Connection &c = *base.dbConnect();
        if (kind == db::Kind::mysql)
            c.query(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ONLY_FULL_GROUP_BY')"));
        base.begin_transaction();
        c.query(QStringLiteral("INSERT INTO s_employee (id, name, isuser) VALUES (1, 'Официант', 1)"));
        c.query(QStringLiteral("INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
                               "(1, '2026-12-14 08:00:00', 0, 1, 1)"));
        c.query(QStringLiteral("INSERT INTO s_subdivision (id, name, printerid) VALUES (1, 'Горячий цех', 1), "
                               "(2, 'Холодный цех', 1), (3, 'Бар', 2)"));
        for (int i = 1; i <= 30; ++i)
            c.query(QStringLiteral("INSERT INTO s_items (id, name, cook_time, complex) VALUES (?, ?, ?, ?)"),
                    {i, QStringLiteral("Блюдо %1").arg(i), i % 4 == 0 ? QVariant() : QVariant(5 + i), i == 30 ? 1 : 0});
        for (int o = 1; o <= orders; ++o) {
            c.query(QStringLiteral("INSERT INTO s_objects (id, name, locationid) VALUES (?, ?, 1)"),
                    {o, QStringLiteral("Стол %1").arg(o)});
            c.query(QStringLiteral("INSERT INTO d_order (id, idout, changeid, employeeid, objectid, closed, "
                                   "creationdt) VALUES (?, ?, 1, 1, ?, 0, '2026-12-14 12:00:00')"),
                    {o, o, o});
        }
        int line = 0;
        for (int d = 0; d < dishes; ++d) {
            const int id = ++line;
            const int item = d % 30 + 1;
            c.query(QStringLiteral("INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, "
                                   "printerid, printed, dt, coocked) VALUES (?, ?, 0, ?, 2, 100, 200, ?, 1, ?, 0)"),
                    {id, d % orders + 1, item, d % 3 + 1,
                     QStringLiteral("2026-12-14 12:%1:00").arg(d % 60, 2, 10, QLatin1Char('0'))});
            if (item == 30)
                for (int part : {1, 2, 3})
                    c.query(QStringLiteral("INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, "
                                           "sum, printerid, printed, dt) VALUES (?, ?, ?, ?, 1, 0, 0, 1, 1, "
                                           "'2026-12-14 12:00:00')"),
                            {++line, d % orders + 1, id, part});
            if (d % 10 == 0)
                c.query(QStringLiteral("INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, "
                                       "printerid, printed, dt, coocked) VALUES (?, ?, 0, ?, -1, 100, -100, ?, 1, "
                                       "'2026-12-14 12:30:00', ?)"),
                        {++line, d % orders + 1, item, d % 3 + 1, -id});
        }
        base.commit_transaction();
        base.set_idap(1);
        base.set_employee(1);
        ready = true;
    }
};

Kitchen &kitchen(db::Kind kind)
{
    static Kitchen sqlite(db::Kind::sqlite);
    static Kitchen mysql(db::Kind::mysql);
    return kind == db::Kind::sqlite ? sqlite : mysql;
}

void refresh_ours(benchmark::State &state, db::Kind kind)
{
    Kitchen &k = kitchen(kind);
    if (!k.ready) {
        state.SkipWithError("no database (VELMORA_KITCHEN_MYSQL for MariaDB)");
        return;
    }
    kitchen::KitchenModel model(k.context->base(), k.context->settings(), k.context->prompts(), k.context->clock());
    for (auto _ : state) {
        const auto rows = model.cook_dishes(kitchen::no_stages);
        if (!rows || rows->size() != dishes) {
            state.SkipWithError("the display did not read its 200 dishes");
            return;
        }
        benchmark::DoNotOptimize(rows->data());
    }
}

void refresh_bare(benchmark::State &state, db::Kind kind)
{
    Kitchen &k = kitchen(kind);
    if (!k.ready) {
        state.SkipWithError("no database (VELMORA_KITCHEN_MYSQL for MariaDB)");
        return;
    }
    db::Connection &c = *k.context->base().dbConnect();
    for (auto _ : state) {
        const db::Result r =
            c.query(QStringLiteral("SELECT t.id, t.orderid, t.quantity, t.dt, t.note, i.name, i.cook_time, sub.name "
                                   "FROM t_order AS t LEFT JOIN s_items AS i ON i.id=t.itemid "
                                   "LEFT JOIN s_subdivision AS sub ON sub.id=t.printerid "
                                   "WHERE t.parentid=0 AND t.quantity>0 AND t.printerid<>0 ORDER BY t.id DESC"));
        if (!r.ok || r.rows.size() != dishes) {
            state.SkipWithError("the bare read did not give 200 lines");
            return;
        }
        benchmark::DoNotOptimize(r.rows.data());
    }
}

void BM_KitchenRefresh200_Ours_SQLite(benchmark::State &state)
{
    refresh_ours(state, db::Kind::sqlite);
}
void BM_KitchenRefresh200_Bare_SQLite(benchmark::State &state)
{
    refresh_bare(state, db::Kind::sqlite);
}
void BM_KitchenRefresh200_Ours_MariaDB(benchmark::State &state)
{
    refresh_ours(state, db::Kind::mysql);
}
void BM_KitchenRefresh200_Bare_MariaDB(benchmark::State &state)
{
    refresh_bare(state, db::Kind::mysql);
}

void BM_CookScreenRedraw200_Ours(benchmark::State &state)
{
    Kitchen &k = kitchen(db::Kind::sqlite);
    if (!k.ready) {
        state.SkipWithError("no database");
        return;
    }
    kitchen::TFM_COOK screen(*k.context);
    screen.resize(1280, 800);
    screen.show();
    for (auto _ : state) {
        screen.showOrdersList(kitchen::no_stages);
        if (screen.dishes().rows().size() != dishes) {
            state.SkipWithError("the display did not show its 200 dishes");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_KitchenRefresh200_Ours_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitchenRefresh200_Bare_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitchenRefresh200_Ours_MariaDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitchenRefresh200_Bare_MariaDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CookScreenRedraw200_Ours)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
