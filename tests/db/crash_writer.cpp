// A child process for the crash test: commits one row, then starts a large write transaction, says "ready" and
// waits inside it until it is killed.
//   db_crash_writer sqlite FILE
//   db_crash_writer mysql HOST PORT USER PASSWORD DATABASE

#include "base/clock.h"
#include "db/connection.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

using namespace velmora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    db::ConnectionSpec spec;
    if (args.size() == 3 && args.at(1) == u"sqlite") {
        spec.sqlite_file = args.at(2);
    } else if (args.size() == 7 && args.at(1) == u"mysql") {
        spec.kind = db::Kind::mysql;
        spec.host = args.at(2);
        spec.port = args.at(3).toInt();
        spec.user = args.at(4);
        spec.password = args.at(5);
        spec.database = args.at(6);
    } else {
        std::fprintf(stderr, "usage: db_crash_writer sqlite FILE | mysql HOST PORT USER PASSWORD DATABASE\n");
        return 2;
    }
    SystemClock clock;
    QString error;
    auto c = db::open_connection(spec, clock, &error);
    if (!c) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString insert = QStringLiteral("INSERT INTO crash (note, payload) VALUES (?, ?)");
    const QString payload(2000, u'x');
    if (!c->begin().ok || !c->query(insert, {QStringLiteral("committed"), payload}).ok || !c->commit().ok)
        return 1;
    if (!c->begin().ok)
        return 1;
    // Enough rows that pages leave the cache and reach the file before the end of the transaction.
    for (int i = 0; i < 3000; ++i)
        if (!c->query(insert, {QStringLiteral("uncommitted"), payload}).ok)
            return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        c->query(insert, {QStringLiteral("uncommitted"), payload});
        QThread::msleep(1);
    }
}
