// The order screens' hot paths, each next to the bare cost of the same work in the same run:
// - the order arithmetic on a 200-line order with combos and a fixed-sum discount, against a plain loop that
//   multiplies and sums the same lines;
// - a menu search keystroke over 50 000 items (SQLite, upper-cased search column, LIMIT 60), against the same
//   query through the bare SQLite API;
// - adding an item to a 100-line order and refreshing the grid on the offscreen platform, against filling a bare
//   table widget with the same rows;
// - paying a 20-line fast-sales order (stored, closed, registered on the emulated register, committed), against a
//   bare SQLite transaction of the same rows (the header, 20 lines, the closing update) with its fsync.

#include "bare_payment.h"
#include "base/clock.h"
#include "base/number_text.h"
#include "bench_support.h"
#include "db/schema_setup.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "orders/order_math.h"
#include "orders/pay_form_model.h"
#include "orders/ui/sales_screen.h"
#include "sales_flows.h"
#include "shell/app_context.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace velmora;

namespace {

constexpr int menu_items = 50000;

order_table_type big_order()
{
    order_table_type lines;
    for (int i = 0; i < 200; ++i) {
        order_table_struct line;
        line.item_id = i + 1;
        line.count = 1 + i % 3;
        line.price = 99.99 + i;
        line.sum = line.count * line.price;
        if (i % 10 == 0) {
            line.complex = 1;
            for (int c = 0; c < 4; ++c) {
                complex_array component;
                component.item_id = 1000 + c;
                component.count = 1;
                component.price = line.price / 4;
                component.sum = component.price;
                line.complex_array.push_back(component);
            }
        }
        lines.push_back(line);
    }
    return lines;
}

void BM_OrderSums_Ours(benchmark::State &state)
{
    const order_table_type source = big_order();
    order_header_struct header;
    header.use_sum_discount = 1;
    header.sum_value = 1500;
    header.service_percent = 10;
    for (auto _ : state) {
        order_table_type lines = source;
        calc_order_sums(header, lines, {});
        benchmark::DoNotOptimize(header.total_sum);
    }
}

void BM_OrderSums_Bare(benchmark::State &state)
{
    const order_table_type source = big_order();
    for (auto _ : state) {
        order_table_type lines = source;
        double total = 0;
        for (order_table_struct &line : lines) {
            line.sum = line.count * line.price;
            line.sale_sum = line.sum;
            total += line.sale_sum;
        }
        benchmark::DoNotOptimize(total);
    }
}

// One program folder with a 50 000-item catalogue, shared by the search and the screen benchmarks.
struct Venue
{
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;

    Venue()
    {
        ContextParts parts;
        parts.settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings")));
        parts.prompts = std::make_unique<bench::SilentPrompts>();
        parts.make_services = [](Prompts &) { return std::make_unique<bench::QuietServices>(); };
        parts.program_dir = dir.path();
        context = std::make_unique<AppContext>(std::move(parts));
        context->settings().set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
        TDM_BASE &base = context->base();
        base.set_location(dir.path(), QStringLiteral("bench_DB"));
        if (!base.try_connect(base.stored_fields()) || !db::create_schema(*base.dbConnect()))
            return;
        db::Connection &c = *base.dbConnect();
        base.begin_transaction();
        static const char *words[] = {"Кофе", "Чай", "Суп", "Салат", "Торт", "Пицца", "Сок", "Пиво", "Хлеб", "Сыр"};
        for (int i = 1; i <= menu_items; ++i) {
            const QString name = QString::fromUtf8(words[i % 10]) + QStringLiteral(" №%1").arg(i);
            c.query(QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, "
                                   "i_useInMenu, mark_deleted, articul) VALUES (?, ?, 0, ?, ?, ?, 1, 0, ?)"),
                    {i, i <= 60 ? 0 : 1 + i % 500, name, name.toUpper(), 100 + i % 900, QStringLiteral("A-%1").arg(i)});
        }
        c.query(QStringLiteral("INSERT INTO s_employee (id, name, isuser) VALUES (1, 'Кассир', 1)"));
        c.query(QStringLiteral("INSERT INTO d_changes (id, closed, idautomated_point) VALUES (1, 0, 1)"));
        base.commit_transaction();
        base.set_idap(1);
        base.set_employee(1);
        context->point_config().no_menu = true;
        context->work_base().set_interface_type(InterfaceType::fast_sales);
    }
};

Venue &venue()
{
    static Venue v;
    return v;
}

void BM_MenuSearch_Ours(benchmark::State &state)
{
    Venue &v = venue();
    SalesModel model(v.context->base(), v.context->work_base(), v.context->point_config(), v.context->prompts(),
                     v.context->clock());
    model.init_order();
    const QString keystrokes[] = {QStringLiteral("к"), QStringLiteral("ко"), QStringLiteral("коф"),
                                  QStringLiteral("кофе №4999")};
    const QString &typed = keystrokes[state.range(0)];
    for (auto _ : state) {
        model.menu_sql(0, typed);
        benchmark::DoNotOptimize(model.menu_store.size());
    }
}

void BM_MenuSearch_Bare(benchmark::State &state)
{
    bench::bare_menu_search(state, venue().context->base().db_path());
}

void BM_AddItemAndRefreshGrid_Ours(benchmark::State &state)
{
    Venue &v = venue();
    TFM_SALES form(*v.context, InterfaceType::fast_sales);
    form.init_form(true);
    form.resize(1280, 800);
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        form.model().init_order();
        for (int i = 0; i < 100; ++i)
            form.model().add_to_order_table(i % 60, 1, {}, 150, 0, 0, {});
        form.fill_order_grid();
        QApplication::processEvents();
        state.ResumeTiming();
        form.menuClick(7);
        QApplication::processEvents();
    }
}

void BM_AddItemAndRefreshGrid_Bare(benchmark::State &state)
{
    QTableWidget grid(0, 7);
    grid.resize(540, 300);
    grid.show();
    QApplication::processEvents();
    for (auto _ : state) {
        grid.setRowCount(101);
        for (int row = 0; row < 101; ++row) {
            grid.setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
            grid.setItem(row, 1, new QTableWidgetItem(QStringLiteral("Кофе №%1").arg(row)));
            grid.setItem(row, 2, new QTableWidgetItem(QStringLiteral("1")));
            grid.setItem(row, 3, new QTableWidgetItem(QStringLiteral("150.00")));
            grid.setItem(row, 4, new QTableWidgetItem(QStringLiteral("150.00")));
            grid.setItem(row, 5, new QTableWidgetItem(QStringLiteral("*")));
            grid.setItem(row, 6, new QTableWidgetItem(QStringLiteral("0% : 0.00\n0% : 0.00")));
        }
        grid.selectRow(100);
        QApplication::processEvents();
    }
}

void BM_PayTwentyLines_Ours(benchmark::State &state)
{
    Venue &v = venue();
    AppContext &c = *v.context;
    emulated::EmulatedDriverFactory drivers(v.dir.filePath(QStringLiteral("fiscal")), c.clock());
    c.base().dbConnect()->query(QStringLiteral("INSERT INTO s_types_of_payment (id, name) VALUES (1, 'Наличные')"));
    bench::pay_twenty_lines(state, c, drivers, !qEnvironmentVariableIsSet("BENCH_NO_FR"));
}

void BM_PayTwentyLines_Bare(benchmark::State &state)
{
    Venue &v = venue();
    bench::BarePayment bare(v.context->base().db_path(), v.dir.filePath(QStringLiteral("bare_pending.txt")), 1, 1,
                            v.context->clock().now());
    for (auto _ : state)
        if (!bare.pay())
            state.SkipWithError("the bare payment failed");
}

} // namespace

BENCHMARK(BM_PayTwentyLines_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayTwentyLines_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderSums_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrderSums_Ours)->Unit(benchmark::kMicrosecond);
// 0..2: the first letters of a word (many matches); 3: a whole name (one match, the whole catalogue read).
BENCHMARK(BM_MenuSearch_Bare)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuSearch_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddItemAndRefreshGrid_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddItemAndRefreshGrid_Ours)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
