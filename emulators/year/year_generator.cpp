// year_generator: fills a local database with a year of a busy venue (see year_data.h).
//   year_generator <file.sqlite | mysql://user:password@host:port/database> [--scale F] [--point N]
//                  [--last-day YYYY-MM-DD]
// SQLite: the journal database is written beside the file (its name with "log" appended). The database must be
// new: a missing SQLite file, or a server database that does not exist yet (it is created).

#include "base/clock.h"
#include "db/connection.h"
#include "year_data.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "year_generator: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Fills a new local database with a year of a busy venue."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"database"_s, u"a new SQLite file, or mysql://user:password@host:port/database"_s);
    const QCommandLineOption scale_option(u"scale"_s, u"part of the full year, 0 < F <= 1 (default 1)"_s, u"F"_s,
                                          u"1"_s);
    const QCommandLineOption point_option(u"point"_s, u"the id of the point the year belongs to (default 1)"_s, u"N"_s,
                                          QString::number(bench::year_point_id));
    const QCommandLineOption day_option(u"last-day"_s, u"the day of the open shift (default today)"_s, u"YYYY-MM-DD"_s);
    parser.addOptions({scale_option, point_option, day_option});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    bench::YearOptions options;
    bool number = false;
    const double factor = parser.value(scale_option).toDouble(&number);
    if (!number || factor <= 0 || factor > 1)
        return fail(u"the scale is a number above 0 and at most 1"_s);
    options.scale = bench::YearScale::scaled(factor);
    options.point_id = parser.value(point_option).toInt(&number);
    if (!number || options.point_id <= 0)
        return fail(u"the point is a whole number above 0"_s);
    if (parser.isSet(day_option)) {
        options.last_day = QDate::fromString(parser.value(day_option), Qt::ISODate);
        if (!options.last_day.isValid())
            return fail(u"the last day is written YYYY-MM-DD"_s);
    }
    options.progress = [](const QString &text) {
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    };

    SystemClock clock;
    const QString target = parser.positionalArguments().constFirst();
    db::ConnectionSpec spec;
    db::ConnectionSpec logs_spec;
    bool with_logs = false;
    if (target.startsWith(u"mysql://"_s)) {
        const QUrl url(target);
        spec.kind = db::Kind::mysql;
        spec.host = url.host();
        spec.port = url.port(3306);
        spec.user = url.userName();
        spec.password = url.password();
        const QString database = url.path().mid(1);
        if (!db::is_valid_database_name(database))
            return fail(u"the database name is letters, digits and _"_s);
        QString error;
        auto server = db::open_connection(spec, clock, &error);
        if (!server)
            return fail(error);
        const auto created =
            server->query(u"CREATE DATABASE `"_s + database + u"` CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"_s);
        if (!created.ok)
            return fail(created.error);
        spec.database = database;
    } else {
        if (QFileInfo::exists(target))
            return fail(target + u" exists already"_s);
        spec.sqlite_file = target;
        // A crash while generating costs the file, not money: the commits need not wait for the disk.
        spec.flush_every_commit = false;
        logs_spec = spec;
        logs_spec.sqlite_file = target + u"log"_s;
        with_logs = true;
    }
    QString error;
    auto main_db = db::open_connection(spec, clock, &error);
    if (!main_db)
        return fail(error);
    std::unique_ptr<db::Connection> logs_db;
    if (with_logs && !(logs_db = db::open_connection(logs_spec, clock, &error)))
        return fail(error);

    QElapsedTimer timer;
    timer.start();
    bench::YearCounts counts;
    if (!bench::generate_year(*main_db, logs_db.get(), options, clock, &counts, &error))
        return fail(error);
    std::printf("items %lld, clients %lld, shifts %lld, orders %lld, lines %lld, payment parts %lld, audit %lld, "
                "journal %lld in %.1f s\n",
                counts.items, counts.clients, counts.shifts, counts.orders, counts.lines, counts.payment_parts,
                counts.audit, counts.journal, timer.elapsed() / 1000.0);
    return 0;
}
