// A scanned barcode to an order line among 50 000 items and 80 000 extra barcodes (SQLite; MariaDB as well with
// VELMORA_BARCODE_MYSQL=mysql://user:password@host:port/database, made when missing and emptied first):
// - ours: the sales screen's item_bar_code with a main barcode, an extra barcode and a weight label, the line added
//   and the order re-totalled;
// - bare: one indexed lookup of the main barcode on the same connection.

#include "base/barcode.h"
#include "base/clock.h"
#include "bench_venue.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/schema_setup.h"
#include "orders/sales_model.h"
#include "orders/tdm_work_base.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

constexpr int items = 50000;
constexpr int extra_barcodes = 80000;

QString ean13(qint64 twelve)
{
    const QString digits = QStringLiteral("%1").arg(twelve, 12, 10, QChar(u'0'));
    return digits + QString::number(ean13_check_digit(digits));
}

QString main_barcode(int item)
{
    return ean13(460000000000LL + item);
}

QString extra_barcode(int n)
{
    return ean13(470000000000LL + n);
}

struct Shop
{
    bench::BenchVenue venue;
    AppContext *context = nullptr;
    PointConfig point;
    std::unique_ptr<SalesModel> sales;
    bool ready = false;

    explicit Shop(db::Kind kind)
    {
        if (!venue.open(kind, QDateTime(QDate(2026, 12, 14), QTime(10, 0)), "VELMORA_BARCODE_MYSQL"))
            return;
        context = venue.context.get();
        TDM_BASE &base = context->base();
        db::Connection &c = *base.dbConnect();
        base.begin_transaction();
        for (int i = 1; i <= items; ++i) {
            c.query(QStringLiteral("INSERT INTO s_items (id, idout, parentid, isgroup, name, price, weight, isservice, "
                                   "i_useInMenu, mark_deleted, mainShtrih, plu) VALUES (?, ?, 0, 0, ?, ?, ?, 0, 1, 0, "
                                   "?, ?)"),
                    {i, i, QStringLiteral("Товар %1").arg(i), 10 + i % 500, i % 10 == 0 ? 1 : 0, main_barcode(i),
                     i % 10 == 0 ? i / 10 : 0});
        }
        for (int n = 1; n <= extra_barcodes; ++n)
            c.query(QStringLiteral("INSERT INTO s_shtrih (id, itemid, shtrih) VALUES (?, ?, ?)"),
                    {n, 1 + n % items, extra_barcode(n)});
        base.commit_transaction();
        base.set_idap(1);
        point.no_menu = true;
        sales = std::make_unique<SalesModel>(base, context->work_base(), point, context->prompts(), context->clock());
        context->work_base().set_point_config(&point);
        context->work_base().set_interface_type(InterfaceType::fast_sales);
        sales->init_order();
        ready = true;
    }
};

Shop &shop(db::Kind kind)
{
    static Shop sqlite(db::Kind::sqlite);
    if (kind == db::Kind::sqlite)
        return sqlite;
    static Shop mysql(db::Kind::mysql);
    return mysql;
}

void scan_ours(benchmark::State &state, db::Kind kind)
{
    Shop &s = shop(kind);
    if (!s.ready) {
        state.SkipWithError("no database (VELMORA_BARCODE_MYSQL for MariaDB)");
        return;
    }
    // A main barcode, an extra barcode and a weight label of item 12340 (1.234 kg), in turn.
    const QString scans[] = {main_barcode(31337), extra_barcode(61234),
                             encode_scale_barcode({ScaleBarcode::Kind::weight, 12340, 1.234}, QStringLiteral("22"))};
    int n = 0;
    for (auto _ : state) {
        if (!s.sales->item_bar_code(scans[n++ % 3], QStringLiteral("barcode")))
            state.SkipWithError("a barcode was not found");
        if (s.sales->order_table.size() > 50)
            s.sales->init_order();
    }
}

void scan_bare(benchmark::State &state, db::Kind kind)
{
    Shop &s = shop(kind);
    if (!s.ready) {
        state.SkipWithError("no database (VELMORA_BARCODE_MYSQL for MariaDB)");
        return;
    }
    db::Connection &c = *s.context->base().dbConnect();
    const QString code = main_barcode(31337);
    for (auto _ : state) {
        const auto r = c.query(QStringLiteral("SELECT id, name, price FROM s_items WHERE mainShtrih=?"), {code});
        if (r.rows.size() != 1)
            state.SkipWithError("the barcode was not found");
        benchmark::DoNotOptimize(r);
    }
}

void BM_Scan_Ours_SQLite(benchmark::State &state)
{
    scan_ours(state, db::Kind::sqlite);
}
void BM_Scan_Bare_SQLite(benchmark::State &state)
{
    scan_bare(state, db::Kind::sqlite);
}
void BM_Scan_Ours_MariaDB(benchmark::State &state)
{
    scan_ours(state, db::Kind::mysql);
}
void BM_Scan_Bare_MariaDB(benchmark::State &state)
{
    scan_bare(state, db::Kind::mysql);
}

} // namespace

BENCHMARK(BM_Scan_Ours_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Bare_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Ours_MariaDB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Bare_MariaDB)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
