#pragma once

// Sales work that more than one benchmark measures: a menu search keystroke through the bare SQLite API, and paying
// a 20-line fast-sales order through the workstation on the emulated register.

#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "orders/sales_model.h"
#include "shell/app_context.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace velmora::bench {

// The menu query of the sales screen's search, bare. state.range(0): 0..2 the first letters of a word (many
// matches), 3 a whole rare name (one match, the whole catalogue read).
inline void bare_menu_search(benchmark::State &state, const QString &database)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, name, price FROM s_items WHERE i_useInMenu=1 AND mark_deleted=0 AND "
                       "(instr(search_item_name, ?1)>0 OR instr(articul, ?1)>0) ORDER BY isgroup DESC, name LIMIT 60",
                       -1, &stmt, nullptr);
    const char *keystrokes[] = {"К", "КО", "КОФ", "КОФЕ №4999"};
    const char *typed = keystrokes[state.range(0)];
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, typed, -1, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++rows;
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Each iteration pays a new order of 20 coffee lines (the lines are added untimed): stored, closed, registered on the
// emulated Shtrih-M of drivers (unless use_register is false) and committed. The context must be signed in with an
// open shift and the payment type 1.
inline void pay_twenty_lines(benchmark::State &state, AppContext &c, emulated::EmulatedDriverFactory &drivers,
                             bool use_register = true)
{
    PointConfig &point = c.point_config();
    point.use_FR = use_register ? 1 : 0;
    point.which_fr_use = fiscal_shtrih;
    QString error;
    point.fiscal_driver = drivers.create_fiscal_driver(fiscal_shtrih, &error);
    c.work_base().set_interface_type(InterfaceType::fast_sales);
    FiscalRegisters registers(c.base(), point, drivers);
    SalesModel model(c.base(), c.work_base(), point, c.prompts(), c.clock());
    model.set_payment_parts(&registers, nullptr);
    model.show_pay_form = [](order_header_struct &header, const QString &) {
        header.payment_id = 1;
        header.sum_from_client = header.total_sum;
        return true;
    };
    model.init_order();
    model.menu_sql(0, QStringLiteral("кофе"));
    for (auto _ : state) {
        state.PauseTiming();
        model.init_order();
        for (int i = 0; i < 20; ++i)
            model.add_to_order_table(i % 10, 1, {}, 150, 0, 0, {});
        state.ResumeTiming();
        if (model.btn_payClick() == 0)
            state.SkipWithError("the payment failed");
    }
    point.use_FR = 0;
}

} // namespace velmora::bench
