// The client list's search as the operator types, among 20 000 clients in folders, each search next to its bare
// cost: the same statement with the same bound values run straight on the connection, rows read and dropped.
// - by name: each keystroke of "Смирнова" (1 to 8 letters, upper-cased, LIKE %text% on the search copy);
// - by card: a whole card code (the scanner types it at once), exact;
// - by phone: each keystroke of "70155512" (SQLite: every typed digit in order).
// SQLite in a temporary folder, the workstation's embedded default.

#include "base/clock.h"
#include "bench_support.h"
#include "clients/client_directory.h"
#include "db/connection.h"
#include "db/schema_setup.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

constexpr int clients = 20000;
const QString name_typed = QStringLiteral("Смирнова");
const QString phone_typed = QStringLiteral("70155512");

struct Venue
{
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<ClientDirectory> directory;
    bool ready = false;

    Venue()
    {
        ContextParts parts;
        parts.clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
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
        const QStringList surnames = {QStringLiteral("Смирнова"), QStringLiteral("Кузнецов"),
                                      QStringLiteral("Попов"),    QStringLiteral("Васильева"),
                                      QStringLiteral("Соколова"), QStringLiteral("Морозов"),
                                      QStringLiteral("Новиков"),  QStringLiteral("Ахметова"),
                                      QStringLiteral("Нурланов"), QStringLiteral("Ким")};
        const QStringList first = {QStringLiteral("Ольга"),  QStringLiteral("Игорь"), QStringLiteral("Динара"),
                                   QStringLiteral("Андрей"), QStringLiteral("Елена"), QStringLiteral("Ерлан"),
                                   QStringLiteral("Мария")};
        base.begin_transaction();
        for (int folder = 1; folder <= 20; ++folder)
            c.query(QStringLiteral("INSERT INTO s_clients (id, parentid, isgroup, name, mark_deleted) VALUES "
                                   "(?, 0, 1, ?, 0)"),
                    {folder, QStringLiteral("Папка %1").arg(folder)});
        for (int i = 0; i < clients; ++i) {
            const QString name =
                surnames[i % surnames.size()] + u' ' + first[(i / 10) % first.size()] + u' ' + QString::number(i);
            const QString phone = QStringLiteral("+7 7%1 %2 %3 %4")
                                      .arg(i % 100, 2, 10, QLatin1Char('0'))
                                      .arg((i * 7) % 1000, 3, 10, QLatin1Char('0'))
                                      .arg((i * 13) % 100, 2, 10, QLatin1Char('0'))
                                      .arg(i % 97, 2, 10, QLatin1Char('0'));
            c.query(QStringLiteral("INSERT INTO s_clients (id, parentid, isgroup, name, phone, shtrih, mark_deleted, "
                                   "search_client_name, search_client_phone) VALUES (?, ?, 0, ?, ?, ?, 0, ?, ?)"),
                    {100 + i, 1 + i % 20, name, phone, QString::number(2000000000000LL + i), name.toUpper(), phone});
        }
        base.commit_transaction();
        directory = std::make_unique<ClientDirectory>(base, false, 0);
        ready = true;
    }
};

Venue &venue()
{
    static Venue v;
    return v;
}

const QString bare_sql =
    QStringLiteral("SELECT cl.name as sort_f, cl.birthday as birthday, cl.id as client_id, cl.isgroup as isgroup, "
                   "cl.parentid as parent_id, cl.address as address, cl.phone as phone, cl.name as client_name FROM "
                   "s_clients as cl WHERE %1 and (cl.mark_deleted=0 or cl.mark_deleted IS NULL) and NOT cl.name IS "
                   "NULL ORDER BY cl.isgroup DESC, sort_f");

// One pass types the text key by key; the time per keystroke is the time per pass over its length.
void typing(benchmark::State &state, ClientFilter filter, const QString &text, bool ours)
{
    Venue &v = venue();
    if (!v.ready) {
        state.SkipWithError("no database");
        return;
    }
    db::Connection &c = *v.context->base().dbConnect();
    const QString condition = filter == ClientFilter::fio    ? QStringLiteral("cl.search_client_name LIKE ?")
                              : filter == ClientFilter::card ? QStringLiteral("cl.shtrih=?")
                                                             : QStringLiteral("cl.search_client_phone LIKE ?");
    const int keys = filter == ClientFilter::card ? 1 : int(text.size());
    std::size_t found = 0;
    for (auto _ : state) {
        for (int k = 1; k <= keys; ++k) {
            const QString typed = filter == ClientFilter::card ? text : text.left(k);
            if (ours) {
                found += v.directory->fill_clients_grid(0, filter, 0, typed)->size();
            } else {
                const QString value = filter == ClientFilter::fio    ? name_search_pattern(typed)
                                      : filter == ClientFilter::card ? typed
                                                                     : sqlite_phone_pattern(typed);
                found += c.query(bare_sql.arg(condition), {value}).rows.size();
            }
        }
    }
    benchmark::DoNotOptimize(found);
    // items_per_second: keystrokes answered per second.
    state.SetItemsProcessed(state.iterations() * keys);
    state.counters["keys"] = keys;
}

void BM_ClientByName_Ours(benchmark::State &s)
{
    typing(s, ClientFilter::fio, name_typed, true);
}
void BM_ClientByName_Bare(benchmark::State &s)
{
    typing(s, ClientFilter::fio, name_typed, false);
}
void BM_ClientByCard_Ours(benchmark::State &s)
{
    typing(s, ClientFilter::card, QStringLiteral("2000000012345"), true);
}
void BM_ClientByCard_Bare(benchmark::State &s)
{
    typing(s, ClientFilter::card, QStringLiteral("2000000012345"), false);
}
void BM_ClientByPhone_Ours(benchmark::State &s)
{
    typing(s, ClientFilter::tel, phone_typed, true);
}
void BM_ClientByPhone_Bare(benchmark::State &s)
{
    typing(s, ClientFilter::tel, phone_typed, false);
}

} // namespace

BENCHMARK(BM_ClientByName_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientByName_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientByCard_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientByCard_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientByPhone_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientByPhone_Bare)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
