// Uploading a backlog of 5 000 closed orders of 10 lines each to the back-office emulator over loopback through
// the workstation's upload (one request per order, the reachability probe before each, the id written back).
// Reports orders per second and CPU time per order: of the uploading thread alone (the workstation's part that
// runs on the synchronisation thread), and of the whole process, which also holds the emulator's server threads.

#include "cloud_station.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

using namespace velmora;

namespace {

double cpu_seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Workstation : bench::CloudStation
{
    // The backlog: one closed shift already sent, orders of 10 lines each, half of them paid by price types.
    bool fill(int orders)
    {
        db::Connection &c = *base.dbConnect();
        c.query(
            QStringLiteral("INSERT INTO d_changes (id,dtopen,dtclosed,closed,employeeid,idautomated_point,idworkplace,"
                           "idlink) VALUES (1,'2026-03-04 08:00:00','2026-03-04 23:00:00',1,5,1,1,'900')"));
        if (!base.begin_transaction(&c))
            return false;
        qint64 line = 1;
        for (int id = 1; id <= orders; ++id) {
            c.query(
                QStringLiteral("INSERT INTO d_order (id,idout,parentid,creationdt,changeid,employeeid,emp_pay,clientid,"
                               "objectid,discountid,discountpercent,discountsum,servicepercent,servicesum,totalsum,"
                               "sumfromclient,paymentid,guestcount,printed,closed,dtclose,idautomated_point,wpid) "
                               "VALUES (?,?,0,'2026-03-04 12:00:00',1,5,5,0,0,0,0,0,0,0,1000,1000,?,1,1,1,"
                               "'2026-03-04 12:30:00',1,1)"),
                {id, id, id % 2});
            for (int l = 0; l < 10; ++l, ++line)
                c.query(
                    QStringLiteral("INSERT INTO t_order (id,orderid,parentid,itemid,quantity,price,sum,discountsum,"
                                   "servicesum,salesum,printerid,printed,complex,note,dt,measure_id,coocked) VALUES "
                                   "(?,?,0,101,1,100,100,0,0,100,1,1,0,'','2026-03-04 12:01:00',1,0)"),
                    {line, id});
            c.query(QStringLiteral("INSERT INTO t_order_price_type (orderid,pricetypeid,sum,sum_client,isgroup) "
                                   "VALUES (?,1,1000,1000,0)"),
                    {id});
        }
        return base.commit_transaction(&c);
    }
};

void BM_UploadBacklog(benchmark::State &state)
{
    static bench::DemoBackOffice back_office;
    const int orders = int(state.range(0));
    double thread_cpu = 0;
    double process_cpu = 0;
    qint64 sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = std::make_unique<Workstation>();
        if (!ws->open(back_office.server->base_url(), true) || !ws->fill(orders)) {
            state.SkipWithError("cannot prepare the workstation");
            return;
        }
        const double thread_before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        const double process_before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
        state.ResumeTiming();
        ws->sync.reverseSync(*ws->base.dbConnect(), nullptr);
        state.PauseTiming();
        thread_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread_before;
        process_cpu += cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_before;
        const qint64 done = ws->base.dbConnect()
                                ->query(QStringLiteral("SELECT count(*) FROM d_order WHERE idlink IS NOT NULL"))
                                .first_text()
                                .toLongLong();
        if (done != orders) {
            state.SkipWithError("not every order was acknowledged");
            return;
        }
        sent += done;
        ws.reset();
        state.ResumeTiming();
    }
    state.counters["orders_per_s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
    state.counters["thread_cpu_ms_per_order"] = sent ? thread_cpu * 1000 / double(sent) : 0;
    state.counters["process_cpu_ms_per_order"] = sent ? process_cpu * 1000 / double(sent) : 0;
}

} // namespace

BENCHMARK(BM_UploadBacklog)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
