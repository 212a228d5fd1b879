// A workstation reduced to its upload, run as a child process by the kill test:
//   upload_child <folder> <back-office url> fill <orders>   creates the database with a backlog of closed orders
//   upload_child <folder> <back-office url> upload          uploads until nothing is left; exit 0 when all went

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "base/start_values.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "db/schema_setup.h"
#include "db/tdm_base.h"
#include "fakes/silent.h"
#include "platform/settings_store.h"
#include "platform/system_services.h"

#include <QCoreApplication>
#include <cstdio>

using namespace velmora;

namespace {

using NoPrompts = velmora::testing::SilentPrompts;
using NoServices = velmora::testing::QuietServices;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString folder = args.at(1);
    SystemClock clock;
    SettingsStore settings(folder + QStringLiteral("/settings"));
    DiagnosticLog log;
    NoPrompts prompts;
    NoServices services;
    StartValues start;
    start.base_url_prefix = args.at(2);
    TDM_BASE base(settings, log, prompts, clock);
    settings.set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
    base.set_location(folder, QStringLiteral("velmora_DB"));
    if (!base.try_connect(base.stored_fields()))
        return 3;
    db::Connection &c = *base.dbConnect();

    if (args.at(3) == u"fill") {
        const int orders = args.value(4).toInt();
        if (!db::create_schema(c) || !base.begin_transaction(&c))
            return 4;
        c.query(
            QStringLiteral("INSERT INTO d_changes (id,dtopen,dtclosed,closed,employeeid,idautomated_point,idworkplace) "
                           "VALUES (1,'2026-03-04 08:00:00','2026-03-04 23:00:00',1,5,1,1)"));
        for (int id = 1; id <= orders; ++id) {
            c.query(QStringLiteral(
                        "INSERT INTO d_order (id,idout,parentid,creationdt,changeid,employeeid,emp_pay,paymentid,"
                        "printed,closed,totalsum,idautomated_point,wpid) VALUES "
                        "(?,?,0,'2026-03-04 12:00:00',1,5,5,1,1,1,100,1,1)"),
                    {id, id});
            c.query(QStringLiteral("INSERT INTO t_order (id,orderid,parentid,itemid,quantity,price,sum,dt) VALUES "
                                   "(?,?,0,101,1,100,100,'2026-03-04 12:01:00')"),
                    {id, id});
        }
        return base.commit_transaction(&c) ? 0 : 5;
    }

    TDM_HTTP http(start, settings, log, base, services, clock);
    TDM_SYNC sync(base, http, log, clock);
    QString response;
    if (!http.tryLogin(c, QStringLiteral("kassa1.demo"), &response, true, QStringLiteral("demo2026")))
        return 6;
    std::puts("uploading");
    std::fflush(stdout);
    for (int round = 0; round < 10; ++round) {
        sync.reverseSync(c, nullptr);
        if (c.query(QStringLiteral("SELECT count(*) FROM d_order WHERE idlink IS NULL")).first_text() == u"0")
            return 0;
    }
    return 1;
}
