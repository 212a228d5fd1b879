// The hall's hot paths, each next to the bare cost of the same work in the same run:
// - charging a 12-hour game minute by minute under a tariff with day, evening and happy-hour windows (720 minutes),
//   against one read of the same tariff rows and a plain loop that adds a known rate 720 times;
// - redrawing a map of 200 tables, each with an order of the signed-in waiter in its caption (the orders read
//   again, the buttons kept), and opening the map afresh (the screen built, 200 tables drawn), against creating
//   200 bare buttons with the same captions at the same places.
// SQLite in a temporary folder; VELMORA_HALL_MYSQL=mysql://user:password@host:port/database runs the charge on
// MariaDB as well (the database is made when missing and emptied first).

#include "base/clock.h"
#include "bench_venue.h"
#include "db/connection.h"
#include "db/schema_setup.h"
#include "hall/games.h"
#include "hall/ui/object_design_screen.h"
#include "orders/object_links.h"
#include "orders/tdm_work_base.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

constexpr int tables = 200;

struct Venue
{
    bench::BenchVenue venue;
    AppContext *context = nullptr;
    bool ready = false;

    explicit Venue(db::Kind kind)
    {
        if (!venue.open(kind, QDateTime(QDate(2026, 12, 14), QTime(10, 0)), "VELMORA_HALL_MYSQL"))
            return;
        context = venue.context.get();
        TDM_BASE &base = context->base();
        db::Connection &c = *base.dbConnect();
        base.begin_transaction();
        c.query(QStringLiteral("INSERT INTO s_employee (id, name, isuser) VALUES (1, 'Официант', 1)"));
        c.query(QStringLiteral("INSERT INTO d_changes (id, closed, idautomated_point) VALUES (1, 0, 1)"));
        c.query(
            QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, price) VALUES (90, 0, 0, 'Бильярд', 0)"));
        c.query(QStringLiteral("INSERT INTO s_tarifs (id, itemid, dtstart, interval_default, price_default) VALUES "
                               "(1, 90, '2026-01-01 00:00:00', 60, 1200)"));
        c.query(QStringLiteral("INSERT INTO t_tarifs (id, tarifid, timeStart_tar, timeEnd_tar, `interval`, price, mon, "
                               "tue, wed, thu, fri, sat, sun) VALUES (1, 1, '13:00:00', '15:00:00', 60, 600, 1, 1, 1, "
                               "1, 1, 0, 0), (2, 1, '10:00:00', '18:00:00', 60, 960, 1, 1, 1, 1, 1, 0, 0), "
                               "(3, 1, '18:00:00', '02:00:00', 60, 1440, 1, 1, 1, 1, 1, 1, 1)"));
        for (int i = 1; i <= tables; ++i) {
            c.query(QStringLiteral("INSERT INTO s_objects (id, name, locationid, pos_port) VALUES (?, ?, 0, -1)"),
                    {i, QStringLiteral("Стол %1").arg(i)});
            c.query(QStringLiteral("INSERT INTO t_object_tarif (idobject, tarifid) VALUES (?, 1)"), {i});
            c.query(QStringLiteral("INSERT INTO d_order (id, idout, changeid, closed, printed, employeeid, totalsum, "
                                   "objectid) VALUES (?, ?, 1, 0, 0, 1, 500, ?)"),
                    {i, i, i});
            c.query(QStringLiteral("INSERT INTO t_object_design_link (orderid, objectid) VALUES (?, ?)"), {i, i});
        }
        base.commit_transaction();
        base.set_idap(1);
        base.set_employee(1);
        ready = true;
    }
};

Venue &venue(db::Kind kind)
{
    static Venue sqlite(db::Kind::sqlite);
    if (kind == db::Kind::sqlite)
        return sqlite;
    static Venue mysql(db::Kind::mysql);
    return mysql;
}

void charge_ours(benchmark::State &state, db::Kind kind)
{
    Venue &v = venue(kind);
    if (!v.ready) {
        state.SkipWithError("no database (VELMORA_HALL_MYSQL for MariaDB)");
        return;
    }
    Games games(v.context->base(), v.context->work_base(), v.context->prompts(), v.context->clock());
    const QDateTime start(QDate(2026, 12, 14), QTime(9, 0));
    for (auto _ : state) {
        double average = 0;
        int minutes = 0;
        const double total = games.game_charge(7, average, minutes, start.addSecs(12 * 3600), start, true);
        benchmark::DoNotOptimize(total);
        if (minutes != 720)
            state.SkipWithError("the game was not charged");
    }
}

void charge_bare(benchmark::State &state, db::Kind kind)
{
    Venue &v = venue(kind);
    if (!v.ready) {
        state.SkipWithError("no database (VELMORA_HALL_MYSQL for MariaDB)");
        return;
    }
    db::Connection &c = *v.context->base().dbConnect();
    for (auto _ : state) {
        const auto r = c.query(QStringLiteral("SELECT st.id, st.price_default, st.interval_default FROM s_tarifs st "
                                              "JOIN t_object_tarif tot ON tot.tarifid = st.id WHERE tot.idobject = ?"),
                               {7});
        const long double rate = r.value(0, u"price_default").toDouble() / r.value(0, u"interval_default").toDouble();
        long double sum = 0;
        for (int i = 0; i < 720; ++i)
            sum += rate;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_GameCharge12h_Ours_SQLite(benchmark::State &state)
{
    charge_ours(state, db::Kind::sqlite);
}
void BM_GameCharge12h_Bare_SQLite(benchmark::State &state)
{
    charge_bare(state, db::Kind::sqlite);
}
void BM_GameCharge12h_Ours_MariaDB(benchmark::State &state)
{
    charge_ours(state, db::Kind::mysql);
}
void BM_GameCharge12h_Bare_MariaDB(benchmark::State &state)
{
    charge_bare(state, db::Kind::mysql);
}

void BM_MapRedraw200_Ours(benchmark::State &state)
{
    Venue &v = venue(db::Kind::sqlite);
    if (!v.ready) {
        state.SkipWithError("no database");
        return;
    }
    TFM_OBJECT_DESIGN map(*v.context, MapMode::of, 0, 0);
    map.resize(1280, 800);
    map.show();
    for (auto _ : state) {
        map.show_restaruant_map();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!map.object_button(tables) || !map.object_button(tables)->text().contains(QStringLiteral("(№ 200)")))
        state.SkipWithError("the map did not show the tables' orders");
}

// The map opened afresh: the screen built and its 200 tables drawn for the first time.
void BM_MapOpen200_Ours(benchmark::State &state)
{
    Venue &v = venue(db::Kind::sqlite);
    if (!v.ready) {
        state.SkipWithError("no database");
        return;
    }
    for (auto _ : state) {
        TFM_OBJECT_DESIGN map(*v.context, MapMode::of, 0, 0);
        benchmark::DoNotOptimize(map.object_button(tables));
    }
}

void BM_MapRedraw200_Bare(benchmark::State &state)
{
    QWidget area;
    area.resize(1280, 800);
    area.show();
    std::vector<QPushButton *> buttons;
    for (auto _ : state) {
        for (QPushButton *b : buttons)
            b->deleteLater();
        buttons.clear();
        for (int i = 1; i <= tables; ++i) {
            auto *b = new QPushButton(QStringLiteral("Стол %1\n(№ %1)").arg(i), &area);
            b->setGeometry(10 + (i - 1) % 5 * 120, 125 + (i - 1) / 5 * 120, 100, 100);
            b->show();
            buttons.push_back(b);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

BENCHMARK(BM_GameCharge12h_Ours_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameCharge12h_Bare_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameCharge12h_Ours_MariaDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameCharge12h_Bare_MariaDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapRedraw200_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapOpen200_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapRedraw200_Bare)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
