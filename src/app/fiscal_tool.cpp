// velmora_fiscal_tool: the fiscal registers from a terminal, through the same routines the workstation runs, on the
// emulated register of the program folder. For technicians, demos and trying a register out; messages the operator
// would see go to the terminal.
//
//   velmora_fiscal_tool [--dir PROGRAM_DIR] [--kind 0|2|3] status | x | z | in SUM | out SUM
//   velmora_fiscal_tool [...] sale cash|card|split|certificate|deposit TOTAL [PAID] | return TOTAL
//   velmora_fiscal_tool [...] control KEY=VALUE | tape
//
// A sale or return is stored first as a paid order in the folder's own order database (fiscal/orders.sqlite):
// split pays half the total in cash and the rest by card; certificate pays a tenth by certificate, the rest half
// and half.

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/point_config.h"
#include "db/schema_setup.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "platform/fiscal_drivers.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace {

using namespace velmora;

class TerminalPrompts final : public Prompts
{
public:
    bool show_message(const QString &text, const QString &, bool, int, int) override
    {
        std::fprintf(stderr, "[сообщение] %s\n", text.toUtf8().constData());
        return false;
    }
    void show_wait_notice(const QString &) override {}
    void close_wait_notice() override {}
    void show_toast(const QString &text, int, unsigned int) override
    {
        std::fprintf(stderr, "[уведомление] %s\n", text.toUtf8().constData());
    }
    std::optional<QString> ask_text(const QString &, const QString &, bool) override { return std::nullopt; }

protected:
    std::optional<QString> pad_value(const QString &, bool, const QString &, bool) override { return std::nullopt; }
    std::optional<int> pick_row(const RowChoice &) override { return std::nullopt; }
};

int usage()
{
    std::fprintf(stderr,
                 "usage: velmora_fiscal_tool [--dir PROGRAM_DIR] [--kind 0|2|3] status | x | z | in SUM | out SUM |\n"
                 "       sale cash|card|split|certificate|deposit TOTAL [PAID] | return TOTAL |\n"
                 "       control KEY=VALUE | tape\n");
    return 2;
}

// Stores a paid order the way payment leaves it; its id.
qint64 store_order(db::Connection &c, const QString &how, double total, double paid)
{
    c.query(QStringLiteral("INSERT OR IGNORE INTO s_automated_point (id, name, useFR, cashid, slipid, infostring) "
                           "VALUES (1, 'Демо', 1, 1, 2, 'Спасибо за покупку!')"));
    c.query(QStringLiteral("INSERT OR IGNORE INTO s_types_of_payment (id, name) VALUES (1, 'Наличные'), (2, 'Карта'), "
                           "(3, 'Сертификат'), (4, 'Депозит')"));
    c.query(QStringLiteral("INSERT OR IGNORE INTO s_items (id, name) VALUES (1, 'Капучино'), (2, 'Чизкейк')"));
    const qint64 idout =
        c.query(QStringLiteral("SELECT COALESCE(MAX(idout), 0) + 1 FROM d_order")).first_text().toLongLong();
    const int payment = how == u"cash" || how == u"return" ? 1 : how == u"card" ? 2 : how == u"deposit" ? 4 : 0;
    const double sign = how == u"return" ? -1 : 1;
    c.query(QStringLiteral(
                "INSERT INTO d_order (idout, creationdt, totalsum, sumfromclient, paymentid, servicesum, discountsum, "
                "idautomated_point, closed) VALUES (?, datetime('now', 'localtime'), ?, ?, ?, 0, 0, 1, 1)"),
            {idout, sign * total, paid, payment});
    const qint64 id = c.last_insert_id();
    // Two lines: a coffee of a third of the total and the cake for the rest.
    const double coffee = std::floor(total / 3);
    c.query(QStringLiteral("INSERT INTO t_order (orderid, parentid, itemid, price, quantity, sum) VALUES "
                           "(?, 0, 1, ?, ?, ?), (?, 0, 2, ?, ?, ?)"),
            {id, coffee, sign, sign * coffee, id, total - coffee, sign, sign * (total - coffee)});
    const auto part = [&](int type, double sum, int group) {
        c.query(
            QStringLiteral("INSERT INTO t_order_price_type (orderid, pricetypeid, sum, isgroup) VALUES (?, ?, ?, ?)"),
            {id, type, sum, group});
    };
    if (how == u"split") {
        part(1, total / 2, 0);
        part(2, total - total / 2, 1);
    } else if (how == u"certificate") {
        const double certificate = std::floor(total / 10);
        part(1, (total - certificate) / 2, 0);
        part(2, total - certificate - (total - certificate) / 2, 1);
        part(3, certificate, -1);
    }
    return id;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString program_dir = qEnvironmentVariable("VELMORA_PROGRAM_DIR");
    if (program_dir.isEmpty())
        program_dir = QCoreApplication::applicationDirPath();
    int kind = fiscal_shtrih;
    while (args.size() >= 2 && args.first().startsWith(u"--")) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == u"--dir")
            program_dir = value;
        else if (option == u"--kind")
            kind = value.toInt();
        else
            return usage();
    }
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();

    SystemClock clock;
    SettingsStore settings(SettingsStore::default_folder(qEnvironmentVariable("VELMORA_SETTINGS_DIR")));
    DiagnosticLog log;
    TerminalPrompts prompts;
    QObject::connect(&log, &DiagnosticLog::line_added,
                     [](const QString &line) { std::fprintf(stderr, "[журнал] %s\n", line.toUtf8().constData()); });
    const QString folder = emulated::EmulatedDriverFactory::folder_in(program_dir);
    QDir().mkpath(folder);
    emulated::EmulatedDriverFactory factory(folder, clock);
    const auto model = factory.model_of(kind);
    if (!model)
        return usage();

    if (command == u"control" && args.size() == 1 && args.first().contains(u'=')) {
        const QString key = args.first().section(u'=', 0, 0);
        return model->set_control(key, args.first().section(u'=', 1)) ? 0 : 1;
    }
    if (command == u"tape") {
        QFile tape(model->tape_path());
        if (tape.open(QIODevice::ReadOnly))
            std::fwrite(tape.readAll().constData(), 1, size_t(tape.size()), stdout);
        return 0;
    }

    TDM_BASE base(settings, log, prompts, clock);
    base.set_location(folder, QStringLiteral("orders.sqlite"));
    base.set_idap(1);
    PointConfig config;
    config.use_FR = 1;
    config.which_fr_use = kind;
    config.cash_id = 1;
    config.slip_id = 2;
    QString error;
    config.fiscal_driver = factory.create_fiscal_driver(kind, &error);
    if (kind != fiscal_shtrih)
        config.atol_driver = config.fiscal_driver;
    FiscalRegisters registers(base, config, factory);

    QString result;
    if (command == u"status") {
        result = kind == fiscal_shtrih ? registers.getFRstatus()
                                       : registers.getFR_ATOLstatus(dynamic_cast<FprnM45 *>(config.atol_driver.get()));
    } else if (command == u"x" || command == u"z") {
        result = registers.fiscal_report(command + QStringLiteral("_rep"));
    } else if ((command == u"in" || command == u"out") && args.size() == 1) {
        result = registers.FR_money(command, args.first().toLongLong()) ? fiscal_ok : QStringLiteral("false");
    } else if ((command == u"sale" && (args.size() == 2 || args.size() == 3)) ||
               (command == u"return" && args.size() == 1)) {
        if (!base.connectToDB(QStringLiteral("sqlite"), {}, {}, {}, {}, {}) ||
            !db::create_schema(*base.dbConnect(), false, &error)) {
            std::fprintf(stderr, "no order database: %s\n", error.toUtf8().constData());
            return 1;
        }
        const QString how = command == u"return" ? command : args.at(0);
        const double total = parse_decimal(command == u"return" ? args.at(0) : args.at(1));
        const double paid = args.size() == 3 ? parse_decimal(args.at(2)) : total;
        db::Transaction tx(base);
        const qint64 id = store_order(*base.dbConnect(), how, total, paid);
        registers.print_fiscal_check(id, command, result);
        if (result == fiscal_ok)
            registers.commit_registered(id, tx);
    } else {
        return usage();
    }
    std::printf("%s\n", result.toUtf8().constData());
    return result == fiscal_ok || result == fiscal_status_ok ? 0 : 1;
}
