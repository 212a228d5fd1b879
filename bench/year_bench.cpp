// The workstation on a database that has grown for a year (emulators/year), each figure next to the bare cost of
// the same work in the same run:
// - start-up to the sign-in screen: this program started again as a child that runs the workstation's start
//   sequence (settings, the database, its indexes, the point, the session) and draws the sign-in screen, against a
//   child that draws a minimal window of one screen (a code field and a keypad); and the start sequence alone inside
//   a running program, after a clean close and after an unclean end (the database read in full);
// - the cashier screen's refresh on the busy open shift (all its orders, and the unpaid ones: the open orders),
//   against the bare query of the same orders into a bare table widget;
// - a menu search keystroke over the year's catalogue, against the same query through the bare SQLite API;
// - the total report of the busy shift (prepared, not printed), against the bare sums of its lines and payments;
// - closing the busy shift (checks, closing, journal, the total report printed), against the bare checks, writes and
//   sums;
// - paying a 20-line order on the emulated register, against a bare SQLite transaction of the same rows with its
//   flush and one more flushed note (bare_payment.h).
// The database: VELMORA_YEAR_DB names one made by year_generator (the full year), else one is generated in a
// temporary folder at VELMORA_YEAR_SCALE (default 0.1) of the year. VELMORA_YEAR_MYSQL=mysql://user:password@host:
// port/database measures the workstation's side on a year year_generator wrote into MariaDB.
// With --memory the program instead starts the workstation, opens the cashier and sales screens and prepares the
// total report, and prints its peak resident memory; --memory-bare does the same for the minimal window.

#include "bare_payment.h"
#include "base/clock.h"
#include "bench_support.h"
#include "cash/cash_model.h"
#include "cash/ui/cash_screen.h"
#include "cloud/http_transport.h"
#include "cloud_station.h"
#include "db/schema_setup.h"
#include "db/tdm_base.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "orders/sales_model.h"
#include "orders/ui/sales_screen.h"
#include "reports/tdm_reports.h"
#include "sales_flows.h"
#include "shell/app_context.h"
#include "shell/ui/main_window.h"
#include "year_data.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sqlite3.h>

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

const QString db_name = u"velmora_DB"_s;

// The program folder: the year's database (or a copy of the one given) and the report templates. Its clock stands
// at the end of the open shift's day, as the workstation of the venue would be after the year's last order; every
// context, the register and the generator read it.
struct YearFolder
{
    QTemporaryDir dir;
    bench::YearScale scale;
    int point = bench::year_point_id;
    ManualClock clock{QDateTime()};
    // VELMORA_YEAR_MYSQL=mysql://user:password@host:port/database: the workstation's side on a year that
    // year_generator wrote into MariaDB (the bare sides are SQLite's and are skipped).
    std::optional<ConnectFields> mysql;

    YearFolder()
    {
        const QString given = qEnvironmentVariable("VELMORA_YEAR_DB");
        const QUrl server(qEnvironmentVariable("VELMORA_YEAR_MYSQL"));
        const QString path = dir.filePath(db_name);
        QString error;
        if (server.isValid() && server.scheme() == u"mysql") {
            mysql = ConnectFields{u"mysql"_s,        server.path().mid(1), server.userName(),
                                  server.password(), server.host(),        QString::number(server.port(3306))};
            db::ConnectionSpec spec;
            spec.kind = db::Kind::mysql;
            spec.host = mysql->server;
            spec.port = server.port(3306);
            spec.user = mysql->user_name;
            spec.password = mysql->user_pass;
            spec.database = mysql->base_name;
            read_open_shift(spec);
        } else if (!given.isEmpty()) {
            // A copy: the payments measured add orders, and the next run should find the year as it was made.
            QFile::copy(given, path);
            QFile::copy(given + u"log"_s, path + u"log"_s);
            db::ConnectionSpec spec;
            spec.sqlite_file = path;
            read_open_shift(spec);
        } else {
            bool ok = false;
            double factor = qEnvironmentVariable("VELMORA_YEAR_SCALE").toDouble(&ok);
            if (!ok)
                factor = 0.1;
            scale = bench::YearScale::scaled(factor);
            const SystemClock today;
            clock.set(QDateTime(today.now().date(), QTime(23, 59)));
            db::ConnectionSpec spec;
            spec.sqlite_file = path;
            spec.flush_every_commit = false;
            db::ConnectionSpec logs = spec;
            logs.sqlite_file = path + u"log"_s;
            auto main_db = db::open_connection(spec, clock);
            auto logs_db = db::open_connection(logs, clock);
            bench::YearOptions options;
            options.scale = scale;
            std::fprintf(stderr, "generating %lld lines...\n", static_cast<long long>(scale.lines));
            if (!main_db || !logs_db || !bench::generate_year(*main_db, logs_db.get(), options, clock, nullptr, &error))
                std::fprintf(stderr, "the year was not generated: %s\n", qPrintable(error));
        }
        QDir().mkpath(dir.filePath(u"reports"_s));
        const QDir templates(QStringLiteral(VELMORA_TEMPLATES_DIR));
        for (const QString &file : templates.entryList({u"*.xml"_s}, QDir::Files))
            QFile::copy(templates.filePath(file), dir.filePath(u"reports/"_s + file));
    }

    // A database made by year_generator: its point and the day of its open shift set the clock.
    void read_open_shift(const db::ConnectionSpec &spec)
    {
        const SystemClock now;
        QString error;
        auto c = db::open_connection(spec, now, &error);
        if (!c) {
            std::fprintf(stderr, "the year's database does not open: %s\n", qPrintable(error));
            return;
        }
        point = c->query(u"SELECT key_value FROM c_base WHERE key_name='idap'"_s).first_text(u"1"_s).toInt();
        const QString opened = c->query(u"SELECT MAX(dtopen) FROM d_changes WHERE closed=0"_s).first_text();
        const QDate day = QDate::fromString(opened.left(10), Qt::ISODate);
        clock.set(QDateTime(day.isValid() ? day : now.now().date(), QTime(23, 59)));
    }
};

YearFolder &folder()
{
    static YearFolder f;
    return f;
}

std::unique_ptr<AppContext> make_context_in(const QString &dir, const QDateTime &now,
                                            std::unique_ptr<DriverFactory> drivers = {})
{
    ContextParts parts;
    parts.clock = std::make_unique<ManualClock>(now);
    parts.settings = std::make_unique<SettingsStore>(QDir(dir).filePath(u"settings"_s));
    parts.prompts = std::make_unique<bench::SilentPrompts>();
    parts.make_services = [](Prompts &) { return std::make_unique<bench::QuietServices>(); };
    parts.drivers = std::move(drivers);
    parts.program_dir = dir;
    auto context = std::make_unique<AppContext>(std::move(parts));
    context->settings().set_setting(u"base_type"_s, u"sqlite"_s);
    return context;
}

std::unique_ptr<AppContext> make_context(std::unique_ptr<DriverFactory> drivers = {})
{
    auto context = make_context_in(folder().dir.path(), folder().clock.now(), std::move(drivers));
    if (const auto &m = folder().mysql) {
        SettingsStore &settings = context->settings();
        settings.set_setting(u"base_type"_s, m->base_type);
        settings.set_setting(u"base_name"_s, m->base_name);
        settings.set_setting(u"base_user_name"_s, m->user_name);
        settings.set_setting(u"base_user_pass"_s, m->user_pass);
        settings.set_setting(u"server"_s, m->server);
        settings.set_setting(u"server_port"_s, m->port);
    }
    return context;
}

// The bare sides, the program's start and the upload work on the SQLite file; on MariaDB they are left out.
bool sqlite_only(benchmark::State &state)
{
    if (!folder().mysql)
        return true;
    state.SkipWithError("measured on SQLite only");
    return false;
}

// A context connected to the year's database, signed in as the cashier of the point.
struct Workstation
{
    std::unique_ptr<AppContext> context;
    qint64 shift = 0;

    explicit Workstation(std::unique_ptr<DriverFactory> drivers = {}) : context(make_context(std::move(drivers)))
    {
        TDM_BASE &base = context->base();
        base.set_location(folder().dir.path(), db_name);
        if (!base.try_connect(base.stored_fields()))
            std::fprintf(stderr, "the year's database does not open\n");
        base.set_idap(folder().point);
        base.set_employee(bench::year_cashier_id);
        shift = base.get_change_id();
        context->point_config().no_menu = true;
    }
};

Workstation &workstation()
{
    static Workstation w;
    return w;
}

sqlite3 *open_bare(int flags = SQLITE_OPEN_READONLY)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(folder().dir.filePath(db_name).toUtf8().constData(), &db, flags, nullptr);
    return db;
}

// -- start-up to the sign-in screen

// The minimal window of one screen: a code field and the keypad of the sign-in.
struct MinimalWindow : QWidget
{
    MinimalWindow()
    {
        auto *grid = new QGridLayout(this);
        auto *code = new QLineEdit(this);
        code->setEchoMode(QLineEdit::Password);
        grid->addWidget(new QLabel(u"Введите код"_s, this), 0, 0, 1, 3);
        grid->addWidget(code, 1, 0, 1, 3);
        for (int key = 0; key < 12; ++key)
            grid->addWidget(new QPushButton(QString::number(key), this), 2 + key / 3, key % 3);
        resize(1280, 800);
    }
};

void BM_StartToSignIn_Bare(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    for (auto _ : state) {
        auto window = std::make_unique<MinimalWindow>();
        window->show();
        QApplication::processEvents();
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// One start of the workstation up to the sign-in screen drawn, and its stop.
bool start_and_stop(benchmark::State *state)
{
    auto context = make_context();
    auto screen = std::make_unique<TFM_MAIN>(*context);
    screen->set_cloud_login_step([] { return true; });
    screen->prepare();
    const bool started = screen->run_start_sequence();
    screen->show();
    QApplication::processEvents();
    if (state)
        state->PauseTiming();
    context->base().stop_watchdog();
    screen.reset();
    context.reset();
    QApplication::processEvents();
    if (state)
        state->ResumeTiming();
    return started;
}

// -- the program's start, as a person sees it: a new process until its first screen is drawn

// The child: the workstation's start sequence in the program folder given, up to the sign-in screen drawn; then
// "ready" on its output and a clean stop.
int child_start(const QString &dir, const QString &day)
{
    auto context = make_context_in(dir, QDateTime(QDate::fromString(day, Qt::ISODate), QTime(23, 59)));
    auto screen = std::make_unique<TFM_MAIN>(*context);
    screen->set_cloud_login_step([] { return true; });
    screen->prepare();
    const bool started = screen->run_start_sequence();
    screen->show();
    QApplication::processEvents();
    std::printf("ready\n");
    std::fflush(stdout);
    context->base().stop_watchdog();
    screen.reset();
    context.reset();
    return started ? 0 : 1;
}

// The bare child: the minimal window of one screen drawn.
int child_start_bare()
{
    MinimalWindow window;
    window.show();
    QApplication::processEvents();
    std::printf("ready\n");
    std::fflush(stdout);
    return 0;
}

// Milliseconds from starting this program again in a child mode until it says it is ready; negative on failure.
double child_ready_ms(const QStringList &arguments)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForStarted(30000) || !child.waitForReadyRead(60000))
        return -1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(60000);
    return child.exitCode() == 0 ? ms : -1;
}

void run_children(benchmark::State &state, const QStringList &arguments)
{
    if (child_ready_ms(arguments) < 0) { // the first start after the copy reads the file in full; not counted
        state.SkipWithError("the child did not start");
        return;
    }
    for (auto _ : state) {
        const double ms = child_ready_ms(arguments);
        if (ms < 0) {
            state.SkipWithError("the child did not start");
            return;
        }
        state.SetIterationTime(ms / 1000);
    }
}

void BM_ProgramStart_Bare(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    run_children(state, {u"--start-child-bare"_s});
}

void BM_ProgramStart_Ours(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    run_children(state, {u"--start-child"_s, folder().dir.path(), folder().clock.now().date().toString(Qt::ISODate)});
}

// -- the start sequence alone, inside a running program

// The everyday start: the previous session closed the database cleanly.
void BM_StartToSignIn_Ours(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    folder();
    start_and_stop(nullptr);
    for (auto _ : state)
        if (!start_and_stop(&state))
            state.SkipWithError("the start sequence failed");
}

// The start after a crash, a power cut or a file written by another program: the database is read in full.
void BM_StartToSignIn_AfterUncleanEnd(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    folder();
    const QString note = folder().dir.filePath(db_name + u"-clean"_s);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(note);
        QFile::remove(folder().dir.filePath(db_name + u"log-clean"_s));
        state.ResumeTiming();
        if (!start_and_stop(&state))
            state.SkipWithError("the start sequence failed");
    }
}

// -- the cashier screen's refresh on the busy shift

void BM_CashRefresh_Ours(benchmark::State &state)
{
    Workstation &w = workstation();
    TFM_CASH screen(*w.context, true);
    screen.tmr_refresh()->stop();
    screen.show();
    const int filter = int(state.range(0));
    screen.show_orders(filter);
    QApplication::processEvents();
    for (auto _ : state) {
        screen.show_orders(filter);
        QApplication::processEvents();
    }
    state.counters["rows"] = double(screen.model().rows().size());
}

void BM_CashRefresh_Bare(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    Workstation &w = workstation();
    sqlite3 *db = open_bare();
    sqlite3_stmt *stmt = nullptr;
    const char *sql =
        state.range(0) == cash_filter::unpaid
            ? "SELECT id, idout, closed, printed, totalsum FROM d_order WHERE changeid=?1 AND closed=0 "
              "ORDER BY id DESC"
            : "SELECT id, idout, closed, printed, totalsum FROM d_order WHERE changeid=?1 ORDER BY id DESC";
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    QTableWidget grid(0, 5);
    grid.resize(1280, 600);
    grid.show();
    int rows = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(stmt, 1, w.shift);
        rows = 0;
        grid.setRowCount(0);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            grid.insertRow(rows);
            for (int col = 0; col < 5; ++col)
                grid.setItem(rows, col,
                             new QTableWidgetItem(
                                 QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, col)))));
            ++rows;
        }
        sqlite3_reset(stmt);
        QApplication::processEvents();
    }
    state.counters["rows"] = rows;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// -- a menu search keystroke over the year's catalogue

void BM_MenuSearch_Ours(benchmark::State &state)
{
    Workstation &w = workstation();
    AppContext &c = *w.context;
    SalesModel model(c.base(), c.work_base(), c.point_config(), c.prompts(), c.clock());
    model.init_order();
    const QString keystrokes[] = {u"к"_s, u"ко"_s, u"коф"_s, u"кофе №4999"_s};
    const QString &typed = keystrokes[state.range(0)];
    for (auto _ : state) {
        model.menu_sql(0, typed);
        benchmark::DoNotOptimize(model.menu_store.size());
    }
}

void BM_MenuSearch_Bare(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    workstation();
    bench::bare_menu_search(state, folder().dir.filePath(db_name));
}

// -- the total report of the busy shift

void BM_TotalReport_Ours(benchmark::State &state)
{
    Workstation &w = workstation();
    // Prepared as for the screen, without the preview window (it waits for a person).
    w.context->reports().show_preview = nullptr;
    for (auto _ : state) {
        const QString result = w.context->reports().do_total_report(false, w.shift);
        if (result != u"ok")
            state.SkipWithError(qPrintable(result));
    }
}

void BM_TotalReport_Bare(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    Workstation &w = workstation();
    sqlite3 *db = open_bare();
    const char *sql[] = {
        "SELECT t.printerid, SUM(t.quantity), SUM(t.salesum) FROM t_order t JOIN d_order d ON d.id=t.orderid "
        "WHERE d.changeid=?1 GROUP BY t.printerid",
        "SELECT d.paymentid, SUM(d.totalsum) FROM d_order d WHERE d.changeid=?1 GROUP BY d.paymentid",
        "SELECT p.pricetypeid, SUM(p.sum) FROM t_order_price_type p JOIN d_order d ON d.id=p.orderid "
        "WHERE d.changeid=?1 GROUP BY p.pricetypeid",
        "SELECT d.employeeid, COUNT(*), SUM(d.totalsum) FROM d_order d WHERE d.changeid=?1 GROUP BY d.employeeid",
        "SELECT d.clientid, COUNT(*), SUM(d.totalsum) FROM d_order d WHERE d.changeid=?1 GROUP BY d.clientid"};
    std::vector<sqlite3_stmt *> stmts;
    for (const char *text : sql) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, text, -1, &stmt, nullptr);
        stmts.push_back(stmt);
    }
    for (auto _ : state) {
        double total = 0;
        for (sqlite3_stmt *stmt : stmts) {
            sqlite3_bind_int64(stmt, 1, w.shift);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                total += sqlite3_column_double(stmt, 1);
            sqlite3_reset(stmt);
        }
        benchmark::DoNotOptimize(total);
    }
    for (sqlite3_stmt *stmt : stmts)
        sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// -- closing the busy shift: its checks, the closing, the journal, the manager's message and the total report
//    printed. The register's own Z report is the device's time; with the register in use it comes before this.

void BM_CloseShift_Ours(benchmark::State &state)
{
    Workstation &w = workstation();
    AppContext &c = *w.context;
    c.reports().show_preview = nullptr;
    PointConfig &point = c.point_config();
    point.use_FR = 0;
    const QString paper = u"text:closing.txt"_s; // in the program's spool folder
    point.default_printer = paper;
    point.default_printer_final = paper;
    db::Connection &db = *c.base().dbConnect();
    const auto reopen = [&] { db.query(u"UPDATE d_changes SET closed=0, dtclosed=NULL WHERE id=?"_s, {w.shift}); };
    for (auto _ : state) {
        state.PauseTiming();
        reopen();
        state.ResumeTiming();
        if (!c.shift().close_change())
            state.SkipWithError("the shift did not close");
    }
    reopen();
    if (!QFileInfo::exists(folder().dir.filePath(u"spool/closing.txt"_s)))
        state.SkipWithError("the total report was not printed");
}

// The bare closing: the same checks and writes through the SQLite API, and the report's five sums.
void BM_CloseShift_Bare(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    Workstation &w = workstation();
    sqlite3 *db = open_bare(SQLITE_OPEN_READWRITE);
    sqlite3 *logs = nullptr;
    sqlite3_open_v2(folder().dir.filePath(db_name + u"log"_s).toUtf8().constData(), &logs, SQLITE_OPEN_READWRITE,
                    nullptr);
    for (sqlite3 *d : {db, logs})
        sqlite3_exec(d, "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000", nullptr, nullptr, nullptr);
    const char *sql[] = {
        "SELECT COUNT(*) FROM d_order WHERE changeid=?1 AND employeeid=0",
        "UPDATE d_changes SET dtclosed='2026-12-14 23:59:00', closed=1 WHERE id=?1",
        "SELECT SUM(t.quantity) FROM d_order d CROSS JOIN t_order t ON t.orderid=d.id WHERE d.changeid=?1",
        "SELECT d.paymentid, SUM(d.totalsum) FROM d_order d WHERE d.changeid=?1 GROUP BY d.paymentid",
        "SELECT p.pricetypeid, SUM(p.sum) FROM d_order d CROSS JOIN t_order_price_type p ON p.orderid=d.id "
        "WHERE d.changeid=?1 GROUP BY p.pricetypeid",
        "SELECT d.employeeid, COUNT(*), SUM(d.totalsum) FROM d_order d WHERE d.changeid=?1 GROUP BY d.employeeid",
        "SELECT d.clientid, COUNT(*), SUM(d.totalsum) FROM d_order d WHERE d.changeid=?1 GROUP BY d.clientid",
        "UPDATE d_changes SET closed=0, dtclosed=NULL WHERE id=?1"};
    std::vector<sqlite3_stmt *> stmts;
    for (const char *text : sql) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, text, -1, &stmt, nullptr);
        stmts.push_back(stmt);
    }
    sqlite3_stmt *journal = nullptr;
    sqlite3_prepare_v2(logs,
                       "INSERT INTO z_logs (dt,front_descr,userid,type) VALUES ('2026-12-14 23:59:00',"
                       "'Закрытие смены',1,14)",
                       -1, &journal, nullptr);
    for (auto _ : state) {
        double total = 0;
        for (std::size_t i = 0; i + 1 < stmts.size(); ++i) {
            sqlite3_bind_int64(stmts[i], 1, w.shift);
            while (sqlite3_step(stmts[i]) == SQLITE_ROW)
                total += sqlite3_column_double(stmts[i], 1);
            sqlite3_reset(stmts[i]);
        }
        sqlite3_step(journal);
        sqlite3_reset(journal);
        benchmark::DoNotOptimize(total);
        state.PauseTiming();
        sqlite3_bind_int64(stmts.back(), 1, w.shift);
        sqlite3_step(stmts.back());
        sqlite3_reset(stmts.back());
        state.ResumeTiming();
    }
    for (sqlite3_stmt *stmt : stmts)
        sqlite3_finalize(stmt);
    sqlite3_finalize(journal);
    sqlite3_close(logs);
    sqlite3_close(db);
}

// -- paying a 20-line order in the year's open shift

void BM_PayTwentyLines_Ours(benchmark::State &state)
{
    folder();
    auto factory =
        std::make_unique<emulated::EmulatedDriverFactory>(folder().dir.filePath(u"fiscal"_s), folder().clock);
    emulated::EmulatedDriverFactory &drivers = *factory;
    Workstation w(std::move(factory));
    bench::pay_twenty_lines(state, *w.context, drivers);
}

void BM_PayTwentyLines_Bare(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    Workstation &w = workstation();
    bench::BarePayment bare(folder().dir.filePath(db_name), folder().dir.filePath(u"bare_pending.txt"_s), w.shift,
                            folder().point, folder().clock.now());
    for (auto _ : state)
        if (!bare.pay())
            state.SkipWithError("the bare payment failed");
}

// -- the upload of the open day's documents to the back-office emulator over loopback

bench::DemoBackOffice &back_office()
{
    static bench::DemoBackOffice b;
    return b;
}

// The synchronisation's own connection to the year's database, signed in to the emulator as the demo workplace.
struct Uploader : bench::CloudStation
{
    qint64 shift = 0;

    Uploader() : CloudStation(folder().dir.path(), db_name, &folder().clock, u"upload_settings"_s) {}

    bool open()
    {
        if (!CloudStation::open(back_office().server->base_url()))
            return false;
        shift = base.dbConnect()->query(u"SELECT MAX(id) FROM d_changes WHERE closed=0"_s).first_text().toLongLong();
        return shift > 0;
    }

    // The open day's documents become unsent again, as they are at the end of a day without a link.
    bool make_the_day_unsent()
    {
        db::Connection &c = *base.dbConnect();
        const QString day = folder().clock.now().date().toString(Qt::ISODate);
        return c.query(u"UPDATE d_changes SET idlink=NULL WHERE id=?"_s, {shift}).ok &&
               c.query(u"UPDATE d_order SET idlink=NULL, idlink_online=NULL WHERE changeid=?"_s, {shift}).ok &&
               c.query(u"UPDATE z_strange_actions SET idlink=NULL WHERE change_id=?"_s, {shift}).ok &&
               base.dbLogs()->query(u"UPDATE z_logs SET idlink=NULL WHERE dt>=?"_s, {day}).ok;
    }
};

// Where the last measured upload's requests begin in the emulator's record, and how many it made.
qint64 g_last_upload_after = -1;
qsizetype g_last_upload_requests = 0;

qint64 last_request_id()
{
    const QJsonArray all = back_office().store->requests(0, {});
    return all.isEmpty() ? 0 : all.last().toObject().value(u"id"_s).toInteger();
}

void BM_UploadDay_Ours(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    Uploader up;
    if (!up.open()) {
        state.SkipWithError("cannot sign in to the emulator");
        return;
    }
    qint64 requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!up.make_the_day_unsent()) {
            state.SkipWithError("cannot mark the day unsent");
            return;
        }
        const qint64 before = last_request_id();
        state.ResumeTiming();
        up.sync.reverseSync(*up.base.dbConnect(), up.base.dbLogs());
        state.PauseTiming();
        requests = back_office().store->requests(before, {}).size();
        g_last_upload_after = before;
        g_last_upload_requests = requests;
        const qint64 left =
            up.base.dbConnect()
                ->query(u"SELECT COUNT(*) FROM d_order WHERE changeid=? AND closed=1 AND idlink IS NULL"_s, {up.shift})
                .first_text()
                .toLongLong();
        if (left != 0) {
            state.SkipWithError("orders of the day were left unsent");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["requests"] = double(requests);
}

// The same requests the last measured upload made, sent again by a bare network manager one after another: the cost
// of the exchanges themselves, without reading the database or writing the answers.
void BM_UploadDay_Bare(benchmark::State &state)
{
    if (!sqlite_only(state))
        return;
    if (g_last_upload_after < 0) {
        state.SkipWithError("run BM_UploadDay_Ours first");
        return;
    }
    QJsonArray replay = back_office().store->requests(g_last_upload_after, {});
    while (replay.size() > g_last_upload_requests)
        replay.removeLast();
    QNetworkAccessManager manager;
    const QString base = back_office().server->base_url();
    QNetworkRequest settings_request(QUrl(base + u"/__emulator/settings"_s));
    settings_request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
    const auto wait = [](QNetworkReply *reply) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        reply->deleteLater();
    };
    wait(manager.post(settings_request, QByteArray("require_session=0")));
    qint64 sent = 0;
    for (auto _ : state) {
        sent = 0;
        for (qsizetype i = 0; i < replay.size(); ++i) {
            const QJsonObject r = replay.at(i).toObject();
            QUrl url(base + r.value(u"path"_s).toString());
            const QString query = r.value(u"query"_s).toString();
            if (!query.isEmpty())
                url.setQuery(query);
            QNetworkRequest request(url);
            if (r.value(u"method"_s).toString() == u"POST") {
                FormFields fields;
                const QJsonObject values = r.value(u"fields"_s).toObject();
                for (const QJsonValue &name : r.value(u"field_order"_s).toArray())
                    fields.append({name.toString(), values.value(name.toString()).toString()});
                request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
                wait(manager.post(request, encode_form(fields)));
            } else {
                wait(manager.get(request));
            }
            ++sent;
        }
    }
    wait(manager.post(settings_request, QByteArray("require_session=1")));
    state.counters["requests"] = double(sent);
}

// -- peak memory

long peak_kib()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLong();
    return -1;
}

int measure_memory(bool bare)
{
    if (bare) {
        MinimalWindow window;
        window.show();
        QApplication::processEvents();
    } else {
        auto context = make_context();
        TFM_MAIN screen(*context);
        screen.set_cloud_login_step([] { return true; });
        screen.prepare();
        screen.run_start_sequence();
        screen.show();
        QApplication::processEvents();
        TDM_BASE &base = context->base();
        base.set_idap(folder().point);
        base.set_employee(bench::year_cashier_id);
        context->point_config().no_menu = true;
        {
            TFM_CASH cash(*context, true);
            cash.show();
            cash.show_orders(cash_filter::all);
            QApplication::processEvents();
            // The report's preview is looked at and closed, as a cashier would.
            QTimer::singleShot(0, [] {
                if (QWidget *preview = QApplication::activeModalWidget())
                    preview->close();
            });
            context->reports().do_total_report(false, base.get_change_id());
            TFM_SALES sales(*context, InterfaceType::fast_sales);
            sales.init_form(true);
            sales.show();
            sales.model().menu_sql(0, u"ко"_s);
            QApplication::processEvents();
        }
        context->base().stop_watchdog();
    }
    std::printf("peak resident memory (%s): %.1f MiB\n", bare ? "minimal window" : "workstation", peak_kib() / 1024.0);
    return 0;
}

} // namespace

// First: the program's start needs the database closed cleanly by everyone, before the others open it for good.
BENCHMARK(BM_ProgramStart_Bare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ProgramStart_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_StartToSignIn_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToSignIn_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToSignIn_AfterUncleanEnd)->Unit(benchmark::kMillisecond)->Iterations(2);
// 0: the unpaid (open) orders; 1: every order of the shift.
BENCHMARK(BM_CashRefresh_Bare)->Arg(cash_filter::unpaid)->Arg(cash_filter::all)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CashRefresh_Ours)->Arg(cash_filter::unpaid)->Arg(cash_filter::all)->Unit(benchmark::kMillisecond);
// 0..2: the first letters of a word (many matches); 3: a whole name (one match).
BENCHMARK(BM_MenuSearch_Bare)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuSearch_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TotalReport_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TotalReport_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseShift_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseShift_Ours)->Unit(benchmark::kMillisecond);
// Ours first: the bare one replays the requests ours made. Before the payments, which add to the day.
BENCHMARK(BM_UploadDay_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UploadDay_Bare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PayTwentyLines_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayTwentyLines_Ours)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--memory") == 0)
            return measure_memory(false);
        if (std::strcmp(argv[i], "--memory-bare") == 0)
            return measure_memory(true);
        if (std::strcmp(argv[i], "--start-child") == 0 && i + 2 < argc)
            return child_start(QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2]));
        if (std::strcmp(argv[i], "--start-child-bare") == 0)
            return child_start_bare();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
