// TDM_PRINT on both database kinds: kitchen tickets per kitchen printer and their marks, the pre-bill and receipt
// rules, the register's text forms, labels, the customer display and the print-server queue.

#include "db/base_fixture.h"
#include "db/point_config.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/emulated/emulated_fprnm45.h"
#include "fiscal/fiscal_registers.h"
#include "orders/order_records.h"
#include "orders/tdm_work_base.h"
#include "platform/drivers.h"
#include "print/devices.h"
#include "print/print_thread.h"
#include "print/tdm_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <functional>

using namespace velmora;
using velmora::test::BaseTest;
using namespace Qt::StringLiterals;

namespace {

// System printers of the test: a list of installed names, jobs kept in memory; our own outputs (spool:, tcp://)
// go where they say.
class FakePrinters final : public print::PrinterSystem
{
public:
    // One recorded print request: the printer name asked for, the report's name, its plain text
    // and its page count. The tests assert on these fields instead of on real printer output.
    struct Job
    {
        QString printer;
        QString document;
        QString text;
        int pages = 0;
    };

    // Only names in this list count as present. The kitchen tests rely on names outside it, such
    // as Ghost and the full network name of the bar printer, being reported as missing.
    QStringList printers() const override { return installed; }
    QString default_printer() const override { return system_default; }
    // The hook runs first, then the failure check, then the job is recorded. A name in failing
    // therefore still triggers during_print but leaves no job and returns the offline message. A
    // returned empty string means success. For names that print::is_direct_printer accepts, the
    // report is also written out under spool_folder, and that call's result is returned.
    QString print(const print::PreparedReport &report, const QString &name) override
    {
        // Lets a test act in the middle of a print, for example by saving rows on another
        // connection while the kitchen ticket is out.
        if (during_print)
            during_print(name);
        if (failing.contains(name))
            return u"Принтер \"%1\" не в сети"_s.arg(name);
        // The job is recorded before any direct output is written, so jobs_for sees spool and
        // network names as well.
        jobs.push_back(Job{name, report.name, report.plain_text(), int(report.pages.size())});
        return print::is_direct_printer(name) ? print::output_report(report, name, spool_folder) : QString();
    }

    // Filters by exact printer name and keeps the order of printing. A network-style name and its
    // bare local name are separate keys.
    std::vector<Job> jobs_for(const QString &printer) const
    {
        std::vector<Job> out;
        for (const auto &job : jobs) {
            if (job.printer == printer)
                out.push_back(job);
        }
        return out;
    }

    // Any name the tested code asks about is checked against this list. Names not in it, such as
    // Labels, still get their jobs recorded, because print() only refuses names in failing.
    QStringList installed;
    // Returned as the system default. The tests expect cash operations, document requests and the
    // "other" role to land here.
    QString system_default = u"Office"_s;
    // Set in SetUp from the temporary directory, so direct spool output never leaves the test's
    // own folder.
    QString spool_folder;
    // Names whose print() call fails with the offline message. A test clears the set to let the
    // next run succeed.
    QSet<QString> failing;
    // Cleared by the hook itself when it should fire only once, as in the test that saves lines
    // while the kitchen ticket prints.
    std::function<void(const QString &)> during_print;
    // Accumulates across calls until a test clears it. Most tests clear it between steps so that
    // jobs[0] is the document just printed.
    std::vector<Job> jobs;
};

// The fixture builds TDM_PRINT over the fake printers, an emulated ATOL register, FiscalRegisters
// and TDM_WORK_BASE. It then seeds the reference rows that every order made by add_order points
// to.
class PrintTest : public BaseTest
{
protected:
    void SetUp() override
    {
        // Derived fixtures call this first and repeat the same skip and fatal-failure check,
        // because a return here does not stop their own SetUp.
        BaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base();
        // 3 is also the id of the s_automated_point row inserted below and the idautomated_point
        // that every add_order writes.
        m_base->set_idap(3);
        // Templates are copied into the temporary reports folder so that a test can rewrite one,
        // as the template-lacks test does with fiscschet.xml, without touching the source
        // directory.
        const QDir source(QStringLiteral(VELMORA_TEMPLATES_DIR));
        QDir(m_dir.path()).mkpath(u"reports"_s);
        for (const auto &file : source.entryList({u"*.xml"_s}, QDir::Files))
            QFile::copy(source.filePath(file), m_dir.filePath(u"reports/"_s + file));

        // The pre-bill, receipt and kitchen fallback printers. The role test reads them back as
        // "pre", "final" and "sub".
        m_config.default_printer = u"PreBill"_s;
        m_config.default_printer_final = u"Final"_s;
        m_config.default_printer_sub = u"SubPrinter"_s;
        m_printers.spool_folder = print::spool_folder_in(m_dir.path());
        // Every printer a ticket should reach is installed, including the bare BarPrinter. Ghost
        // and the network form of the bar's name are deliberately absent.
        m_printers.installed = QStringList{u"Office"_s,  u"PreBill"_s,    u"Final"_s,   u"SubPrinter"_s,
                                           u"Kitchen"_s, u"BarPrinter"_s, u"Refusals"_s};
        m_print = std::make_unique<TDM_PRINT>(*m_base, m_config, m_printers);
        // This name appears in the journal entries of receipts and prepayments, after the order
        // number.
        m_print->set_workplace_name(u"Касса 1"_s);
        // The point's ATOL register (emulated), which prints the plain-printer forms.
        m_drivers = std::make_unique<emulated::EmulatedDriverFactory>(m_dir.filePath(u"fiscal"_s), m_clock);
        QString error;
        m_config.atol_driver = m_drivers->create_fiscal_driver(fiscal_atol, &error);
        // Without a driver the register-as-text tests would have nothing to print on, so SetUp
        // stops here.
        ASSERT_NE(m_config.atol_driver, nullptr) << error.toStdString();
        m_fiscal = std::make_unique<FiscalRegisters>(*m_base, m_config, *m_drivers);
        // Needed by the register-as-text paths, where tickets and bills are sent through the ATOL
        // driver instead of the fake printers.
        m_print->set_fiscal_registers(m_fiscal.get());
        // Used only by the print-server polls, which hand it to TPrintThread::poll_queue.
        m_work = std::make_unique<TDM_WORK_BASE>(*m_base, m_prompts, *m_settings);

        // Its nameForPrint becomes the first line of the bill printed on the register.
        run(u"INSERT INTO s_automated_point (id, nameForPrint, infostring, cashid, slipid) VALUES (3, ?, ?, 1, 2)"_s,
            {u"Кафе «Алтын Орда»"_s, u"г. Алматы"_s});
        // Payment type 1 is the one add_order writes. Its name is what the receipt's typepay
        // variable and the prepayment text are expected to show.
        run(u"INSERT INTO s_types_of_payment (id, name) VALUES (1, ?), (2, ?)"_s, {u"Наличные"_s, u"Карта"_s});
        // Object 7 is the table most orders use. Its name is the expected table variable, and its
        // presence decides whether "Стол:" is printed.
        run(u"INSERT INTO s_objects (id, name) VALUES (7, ?)"_s, {u"Стол 7"_s});
        run(u"INSERT INTO s_employee (id, name) VALUES (4, ?)"_s, {u"Айгерим"_s});
        run(u"INSERT INTO s_clients (id, name, address, phone) VALUES (9, ?, ?, ?)"_s,
            {u"Пётр"_s, u"ул. Абая 1"_s, u"+7 701 000"_s});
    }

    // Objects are destroyed before what they were built from. TDM_PRINT and TDM_WORK_BASE go
    // first, then the registers, then the driver held in the config, then the factory that made
    // it, and the base last.
    void TearDown() override
    {
        m_print.reset();
        m_work.reset();
        m_fiscal.reset();
        m_config.atol_driver.reset();
        m_drivers.reset();
        BaseTest::TearDown();
    }

    // An order with its header sums; table 0 means none.
    void add_order(qint64 id, qint64 table, double total, double service = 0, double discount = 0,
                   double service_percent = 0, double discount_percent = 0)
    {
        // Worked values, for example with id 1 and total 5000: idout is 501 (the number every
        // ticket and journal entry shows). Sumfromclient is total + 60, so change is always 60;
        // total 1000 gives "1060" and cash "60". The barcode is 20000000 followed by the id padded
        // to four digits, giving 200000000001. Employee 4, client 9, 3 guests, payment 1 and point
        // 3 are fixed.
        run(u"INSERT INTO d_order (id, idout, objectid, employeeid, clientid, guestcount, totalsum, servicesum, "
            "discountsum, servicepercent, discountpercent, sumfromclient, paymentid, idautomated_point, creationdt, "
            "barcode, printed, closed) VALUES (?, ?, ?, 4, 9, 3, ?, ?, ?, ?, ?, ?, 1, 3, '2026-03-14 09:20:00', ?, 0, 0)"_s,
            {id, 500 + id, table, total, service, discount, service_percent, discount_percent, total + 60,
             u"20000000%1"_s.arg(id, 4, 10, QChar(u'0'))});
    }
    void add_line(qint64 id, qint64 order, qint64 item, double quantity, double price, qint64 division, int printed = 0,
                  qint64 parent = 0, int complex = 0, const QString &note = {})
    {
        // Sum and salesum are quantity × price, so a refusal of −1 at 900 is stored as −900. The
        // division argument goes into printerid, and the kitchen tests pass s_subdivision ids
        // there. An empty note is stored as NULL.
        run(u"INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, salesum, printerid, printed, "
            "complex, note, dt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2026-03-14 09:25:00')"_s,
            {id, order, parent, item, quantity, price, quantity * price, quantity * price, division, printed, complex,
             note.isEmpty() ? QVariant() : QVariant(note)});
    }
    // Maps each line id of an order to its printed flag, which is what the kitchen tests check
    // after each run. Indexing the returned map with an id that has no line yields 0.
    std::map<qint64, int> marks(qint64 order)
    {
        std::map<qint64, int> out;
        const db::Result r = run(u"SELECT id, printed FROM t_order WHERE orderid=? ORDER BY id"_s, {order});
        for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
            out[r.value(i, u"id").toLongLong()] = r.value(i, u"printed").toInt();
        return out;
    }
    QStringList journal(int type)
    {
        // The journal lives on its own logs connection, so it is read through dbLogs() rather than
        // run(). Rows come back in insertion order.
        const db::Result r =
            m_base->dbLogs()->query(u"SELECT front_descr FROM z_logs WHERE type=? ORDER BY id"_s, {type});
        QStringList out;
        for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
            out << r.value(i, u"front_descr").toString();
        return out;
    }
    // Matches against all captured log lines joined with newlines, so an expected text may span a
    // line break.
    bool logged(const QString &text) const { return m_log.lines().join(u'\n').contains(text); }
    // Every text file of a spool folder, one after another.
    static QString spooled_text(const QString &folder)
    {
        QString all;
        // Only .txt files are read, in name order, so the result is stable however many spool jobs
        // were written.
        for (const QString &name : QDir(folder).entryList({u"*.txt"_s}, QDir::Files, QDir::Name)) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    // What the ATOL register printed: its tape, one line a line, a cut as "<cut>".
    QStringList atol_tape() const
    {
        // The emulated model writes everything the register printed to this file. A register that
        // has printed nothing has no readable tape, and the result is empty.
        QFile tape(m_drivers->model_of(fiscal_atol)->tape_path());
        if (!tape.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(tape.readAll()).split(u'\n');
        // The tape ends with a newline, which would otherwise leave an empty last element.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // Any line containing the cut marker word is replaced, so tests can count documents with
        // "<cut>".
        for (QString &line : lines)
            if (line.contains(u"отрез"_s))
                line = u"<cut>"_s;
        return lines;
    }
    // A reference dynamic_cast throws std::bad_cast if the configured driver is not the emulated
    // model.
    emulated::EmulatedFprnM45 &atol() const { return dynamic_cast<emulated::EmulatedFprnM45 &>(*m_config.atol_driver); }
    // The register stops answering (off) or answers again.
    void atol_link(bool on)
    {
        // An empty control value restores the link; "off" makes the register stop answering.
        m_drivers->model_of(fiscal_atol)->set_control(emulated::control::link, on ? QString() : u"off"_s);
    }

    PointConfig m_config;
    FakePrinters m_printers;
    std::unique_ptr<emulated::EmulatedDriverFactory> m_drivers;
    std::unique_ptr<FiscalRegisters> m_fiscal;
    std::unique_ptr<TDM_WORK_BASE> m_work;
    std::unique_ptr<TDM_PRINT> m_print;
};

// -- kitchen tickets

class KitchenTickets : public PrintTest
{
protected:
    // The order set up here mixes every routing case, so one run of print_sub_ord exercises all
    // printers at once.
    void SetUp() override
    {
        PrintTest::SetUp();
        // Same guard as in the base SetUp, which cannot stop this override by returning.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Kitchen and bar printers (the bar known by its network name), a printer that only gets refusals, a
        // printer the system does not have, and a subdivision without a printer.
        run(u"INSERT INTO s_printers (id, name, sysname) VALUES (1, ?, 'Kitchen'), (2, ?, ?), (3, ?, 'Refusals'), "
            "(4, ?, 'Ghost')"_s,
            {u"Кухня"_s, u"Бар"_s, u"\\\\SRV\\BarPrinter"_s, u"Десерты"_s, u"Гриль"_s});
        // Subdivision 1 maps to the kitchen, 2 to the bar's network name and 3 to the refusal-only
        // printer. Subdivision 4 points to printer 99, which has no s_printers row. Subdivision 5
        // points to Ghost, which the system lacks.
        run(u"INSERT INTO s_subdivision (id, name, printerid) VALUES (1, ?, 1), (2, ?, 2), (3, ?, 3), (4, ?, 99), "
            "(5, ?, 4)"_s,
            {u"Горячий цех"_s, u"Бар"_s, u"Десерты"_s, u"Пекарня"_s, u"Гриль"_s});
        // Item 12 is the combo (complex 1). Item 17 has a NULL complex flag and must still route
        // like a plain item.
        run(u"INSERT INTO s_items (id, name, complex) VALUES (10, ?, 0), (11, ?, 0), (12, ?, 1), (13, ?, 0), "
            "(14, ?, 0), (15, ?, 0), (16, ?, 0), (17, ?, NULL)"_s,
            {u"Лагман"_s, u"Чай"_s, u"Комбо Обед"_s, u"Суп"_s, u"Морс"_s, u"Торт"_s, u"Хлеб"_s, u"Стейк"_s});
        // Order 1 at table 7, printed as № 501.
        add_order(1, 7, 5000);
        add_line(1, 1, 10, 2, 1450, 1);                         // new, kitchen
        add_line(2, 1, 11, 1, 300, 2, 0, 0, 0, u"с лимоном"_s); // new, bar
        add_line(3, 1, 10, 1, 1450, 1, 1);                      // printed before
        add_line(4, 1, 12, 1, 2500, 1, 0, 0, 1);                // combo header: never to the kitchen
        add_line(5, 1, 13, 1, 0, 1, 0, 4);                      // combo component, kitchen
        add_line(6, 1, 14, 1, 0, 2, 0, 4);                      // combo component, bar
        add_line(7, 1, 15, -1, 900, 3);                         // refusal on the refusal-only printer
        add_line(8, 1, 16, 1, 100, 4);                          // subdivision without printer
        add_line(9, 1, 10, -1, 1450, 1);                        // correction of the kitchen's lagman
        add_line(10, 1, 17, 1, 4000, 5);                        // printer not installed
    }
};

// One sub run routes each new positive line to its subdivision's printer, falls back to the "sub"
// printer for names the system lacks, and marks only lines that were printed. A refuse run then
// prints the negative lines, and a third run prints nothing.
TEST_P(KitchenTickets, EachPrinterGetsItsLinesAndOnlyThoseAreMarked)
{
    // when: new items go out
    m_print->print_sub_ord(1, nullptr, u"sub"_s);

    // then: one ticket per kitchen printer with its own lines
    const auto kitchen = m_printers.jobs_for(u"Kitchen"_s);
    ASSERT_EQ(kitchen.size(), 1u);
    EXPECT_EQ(kitchen[0].document, u"subschet"_s);
    EXPECT_TRUE(kitchen[0].text.contains(u"ЗАКАЗ № 501"_s));
    EXPECT_TRUE(kitchen[0].text.contains(u"Лагман"_s));
    EXPECT_TRUE(kitchen[0].text.contains(u"2 шт"_s)) << "the printed lagman (line 3) is not counted again";
    EXPECT_TRUE(kitchen[0].text.contains(u"Суп (Комбо Обед)"_s));
    // Items of other subdivisions and the −1 correction must not appear on the kitchen's sub
    // ticket.
    for (const char *other : {"Чай", "Морс", "Торт", "Хлеб", "Стейк", "-1 шт"})
        EXPECT_FALSE(kitchen[0].text.contains(QString::fromUtf8(other))) << other;

    const auto bar = m_printers.jobs_for(u"BarPrinter"_s);
    // The full network name is not installed. The expected log lines show it failing first and the
    // bare name BarPrinter being tried next, which the fake system has.
    ASSERT_EQ(bar.size(), 1u) << "the network name \\\\SRV\\BarPrinter prints on the local BarPrinter";
    EXPECT_TRUE(bar[0].text.contains(u"Чай"_s));
    EXPECT_TRUE(bar[0].text.contains(u"(с лимоном)"_s));
    EXPECT_TRUE(bar[0].text.contains(u"Морс (Комбо Обед)"_s));
    EXPECT_TRUE(logged(u"Принтер: \"\\\\SRV\\BarPrinter\" не найден в системе!"_s));
    EXPECT_TRUE(logged(u"Попытка найти принтер:\"BarPrinter\" системе!"_s));

    // Ghost is not installed, so the grill line (10) goes to default_printer_sub instead of being
    // dropped.
    const auto fallback = m_printers.jobs_for(u"SubPrinter"_s);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_TRUE(fallback[0].text.contains(u"Стейк"_s));
    EXPECT_TRUE(logged(u"Использовался принтер по умолчанию! Не найден \"Ghost\" в системе!"_s));
    EXPECT_TRUE(m_printers.jobs_for(u"Refusals"_s).empty()) << "its only line is a refusal";
    // Three jobs: Kitchen, BarPrinter and the SubPrinter fallback. Subdivision 4, whose printer
    // row does not exist, gets no ticket at all.
    EXPECT_EQ(m_printers.jobs.size(), 3u);

    EXPECT_EQ(marks(1),
              (std::map<qint64, int>{{1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 1}, {6, 1}, {7, 0}, {8, 0}, {9, 0}, {10, 1}}));
    // A run writes one journal entry covering all printers, with lines separated by CRLF, each as
    // item X quantity; subdivision.
    const QStringList entries = journal(journal_print_kitchen);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].startsWith(u"Печать подзаказника счета №501\r\nСодержимое: \r\n"_s));
    // The journal keeps no double quotes.
    EXPECT_TRUE(entries[0].contains(u"Лагман X 2; Горячий цех\r\n"_s));
    EXPECT_TRUE(entries[0].contains(u"Чай X 1; Бар\r\n"_s));

    // when: the refusals go out
    m_printers.jobs.clear();
    m_print->print_sub_ord(1, nullptr, u"refuse"_s);
    const auto refusals = m_printers.jobs_for(u"Refusals"_s);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].document, u"unsubschet"_s);
    EXPECT_TRUE(refusals[0].text.contains(u"Торт"_s));
    ASSERT_EQ(m_printers.jobs_for(u"Kitchen"_s).size(), 1u);
    EXPECT_TRUE(m_printers.jobs_for(u"Kitchen"_s)[0].text.contains(u"-1 шт"_s));
    // Bar and grill have no negative lines, so exactly two jobs are printed.
    EXPECT_EQ(m_printers.jobs.size(), 2u);
    EXPECT_EQ(marks(1)[7], 1);
    EXPECT_EQ(marks(1)[9], 1);

    // when: nothing new is left (the combo header and the bread never reach a kitchen)
    m_printers.jobs.clear();
    // Everything printable is already marked; the combo header and the line of subdivision 4 never
    // qualify.
    m_print->print_sub_ord(1, nullptr, u"sub"_s);
    EXPECT_TRUE(m_printers.jobs.empty());
    EXPECT_EQ(journal(journal_print_kitchen).size(), 2) << "no entry for a run that printed nothing";
    // A line whose subdivision has no printer row is never marked, however many runs go by.
    EXPECT_EQ(marks(1)[8], 0);
}

TEST_P(KitchenTickets, ABackOfficePrinterNameNeverReachesAFileOrTheNetwork)
{
    // A network printer that counts the connections it gets: none may come.
    QTcpServer network;
    ASSERT_TRUE(network.listen(QHostAddress::LocalHost));
    const QString outside = m_dir.filePath(u"outside"_s);
    const QString spool = m_dir.filePath(u"spool"_s);
    // The local "sub" printer is a spool folder of the program: the tickets of such printers go there.
    m_config.default_printer_sub = u"spool:kitchen"_s;
    // The candidates are an absolute path outside the spool, a path inside it, an upper-case
    // scheme, a PDF and a PNG target, a relative path that climbs out, and the local TCP server.
    const QString names[] = {
        u"spool:"_s + outside,
        u"spool:"_s + spool + u"/from_back_office"_s,
        u"SPOOL:from_back_office"_s,
        u"pdf:"_s + outside + u"/ticket.pdf"_s,
        u"png:ticket.png"_s,
        u"text:../outside/ticket.txt"_s,
        u"tcp://127.0.0.1:%1"_s.arg(network.serverPort()),
    };
    int tickets = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        run(u"UPDATE t_order SET printed=0 WHERE id IN (1, 5, 10)"_s);
        run(u"UPDATE s_printers SET sysname=? WHERE id=1"_s, {name});
        m_printers.jobs.clear();
        m_print->print_sub_ord(1, nullptr, u"sub"_s);

        EXPECT_TRUE(m_printers.jobs_for(name).empty());
        const auto fallback = m_printers.jobs_for(u"spool:kitchen"_s);
        // Both the rejected kitchen name and Ghost fall back, giving two tickets per pass.
        ASSERT_EQ(fallback.size(), 2u) << "the kitchen's ticket and the one of the printer not installed";
        EXPECT_TRUE(fallback[0].text.contains(u"Лагман"_s) || fallback[1].text.contains(u"Лагман"_s));
        EXPECT_TRUE(logged(u"Использовался принтер по умолчанию! Не найден \""_s + name + u"\" в системе!"_s));
        EXPECT_EQ(marks(1)[1], 1);
        tickets += 2;
    }
    // Seven candidates × 2 tickets gives 14 text files, all under the kitchen spool folder.
    EXPECT_EQ(QDir(spool + u"/kitchen"_s).entryList({u"*.txt"_s}, QDir::Files).size(), tickets);
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(spool + u"/from_back_office"_s));
    EXPECT_FALSE(QFileInfo::exists(spool + u"/ticket.png"_s));
    // The server notes new connections only when events are processed, so the check runs after
    // processing them.
    QCoreApplication::processEvents();
    EXPECT_FALSE(network.hasPendingConnections());
}

TEST_P(KitchenTickets, LinesSavedWhilePrintingKeepTheirState)
{
    // given: a waiter adds a lagman and a correction on another station while the kitchen ticket prints
    std::unique_ptr<db::Connection> other = open_another();
    m_printers.during_print = [&](const QString &printer) {
        if (printer != u"Kitchen")
            return;
        m_printers.during_print = nullptr;
        // ASSERT inside a lambda returns only from the lambda; a failed insert is still recorded
        // as a test failure.
        ASSERT_TRUE(other
                        ->query(u"INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, "
                                "printerid, printed) VALUES (11, 1, 0, 10, 1, 1450, 1450, 1, 0), "
                                "(12, 1, 0, 10, -2, 1450, -2900, 1, 0)"_s)
                        .ok);
    };
    m_print->print_sub_ord(1, nullptr, u"sub"_s);

    EXPECT_EQ(marks(1)[1], 1);
    // Marking covers only the lines the ticket carried, not every unmarked line of the order at
    // the time of marking.
    EXPECT_EQ(marks(1)[11], 0) << "saved after the ticket's lines were read";
    EXPECT_EQ(marks(1)[12], 0) << "a correction line keeps its state";

    m_printers.jobs.clear();
    m_print->print_sub_ord(1, nullptr, u"sub"_s);
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"1 шт"_s));
    EXPECT_EQ(marks(1)[11], 1);
    EXPECT_EQ(marks(1)[12], 0);
}

TEST_P(KitchenTickets, APrinterThatFailsKeepsItsLinesForTheNextRun)
{
    // Only the kitchen fails; the bar and the Ghost fallback still print and get marked.
    m_printers.failing.insert(u"Kitchen"_s);
    m_print->print_sub_ord(1, nullptr, u"sub"_s);

    // The user is warned with the printer's own error text appended.
    EXPECT_TRUE(m_prompts.saw(u"Произошла ошибка при печати подзаказника\\отказника, предупредите повара! "
                              "Принтер \"Kitchen\" не в сети"_s));
    // Both kitchen lines stay unmarked, so the next run can print them.
    EXPECT_EQ(marks(1)[1], 0);
    EXPECT_EQ(marks(1)[5], 0);
    EXPECT_EQ(marks(1)[2], 1) << "the bar's ticket printed";

    m_printers.failing.clear();
    m_printers.jobs.clear();
    m_print->print_sub_ord(1, nullptr, u"sub"_s);
    // The bar and grill lines were marked in the failed run, so only the kitchen's ticket prints
    // now.
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].printer, u"Kitchen"_s);
    EXPECT_EQ(marks(1)[1], 1);
}

TEST_P(KitchenTickets, OnTheRegisterAsText)
{
    // With this set, tickets go to the ATOL register's tape as text instead of to system printers.
    m_config.useFRLikePrinter = u"1"_s;
    m_print->print_sub_ord(1, nullptr, u"sub"_s);

    EXPECT_TRUE(m_printers.jobs.empty());
    const QStringList lines = atol_tape();
    ASSERT_FALSE(lines.isEmpty());
    // Each ticket opens with four header lines: order number, time of the line, employee and
    // table.
    EXPECT_EQ(lines.mid(0, 4), (QStringList{u"Подказакник для №: 501"_s, u"Дата: 2026-03-14 09:25:00"_s,
                                            u"Сотрудник: Айгерим"_s, u"Стол: Стол 7"_s}));
    const qsizetype kitchen = lines.indexOf(u"Горячий цех"_s);
    ASSERT_GT(kitchen, 0);
    // A subdivision block is its name between dash lines, then numbered items. The lagman's
    // quantity of 2 follows on its own line.
    EXPECT_EQ(lines.mid(kitchen - 1, 6), (QStringList{u"--------------"_s, u"Горячий цех"_s, u"--------------"_s,
                                                      u"1) Лагман"_s, u"Кол-во: 2"_s, u"2) Суп (Комбо Обед)"_s}));
    // Three tickets: kitchen, bar and the Ghost fallback.
    EXPECT_EQ(lines.count(u"<cut>"_s), 3) << "one per kitchen printer";
    EXPECT_EQ(marks(1)[1], 1);
    // each ticket went through the register's status check before its lines
    const QStringList calls = atol().calls();
    // The status check runs once per ticket, and the first one comes before the first ticket's
    // caption.
    EXPECT_EQ(calls.filter(u"GetStatus() = 0"_s).size(), 3) << calls.join(u'\n').toStdString();
    EXPECT_LT(calls.indexOf(u"GetStatus() = 0"_s), calls.indexOf(u"Caption := Подказакник для №: 501"_s));
}

TEST_P(KitchenTickets, ARegisterThatDoesNotAnswerKeepsTheLinesForTheNextRun)
{
    m_config.useFRLikePrinter = u"1"_s;
    // given: the register is out of reach
    atol_link(false);
    m_print->print_sub_ord(1, nullptr, u"sub"_s);
    // then: nothing printed, nothing marked, the cook is warned
    EXPECT_TRUE(atol_tape().isEmpty());
    EXPECT_EQ(marks(1)[1], 0);
    EXPECT_EQ(marks(1)[2], 0);
    EXPECT_TRUE(m_prompts.saw(u"Произошла ошибка при печати подзаказника\\отказника, предупредите повара! "_s));
    // A run that printed nothing writes no journal entry.
    EXPECT_TRUE(journal(journal_print_kitchen).isEmpty());

    // when: it answers again, the same lines go out and are marked
    atol_link(true);
    // The same unmarked lines are picked up again once the register answers.
    m_print->print_sub_ord(1, nullptr, u"sub"_s);
    EXPECT_TRUE(atol_tape().contains(u"1) Лагман"_s));
    EXPECT_EQ(marks(1)[1], 1);
    EXPECT_EQ(marks(1)[2], 1);
}

TEST_P(KitchenTickets, TicketsNameTheClientWhenSoSet)
{
    // The client replaces the employee on the ticket, guests are counted, and the 58 mm paper
    // selects a different template.
    m_config.sub_order_emp_client = true;
    m_config.paper_58 = true;
    m_settings->set_setting(u"print_guest_count"_s, u"1"_s);
    m_print->print_sub_ord(1, nullptr, u"sub"_s);
    const auto kitchen = m_printers.jobs_for(u"Kitchen"_s);
    ASSERT_EQ(kitchen.size(), 1u);
    EXPECT_TRUE(kitchen[0].text.contains(u"Клиент:"_s));
    EXPECT_TRUE(kitchen[0].text.contains(u"Пётр"_s));
    EXPECT_FALSE(kitchen[0].text.contains(u"Айгерим"_s));
    EXPECT_TRUE(kitchen[0].text.contains(u"Гостей:"_s));
    // report() still holds the last prepared report, so its template name shows which form was
    // used.
    EXPECT_EQ(m_print->report().report_template().name, u"subschet_58"_s) << "the 58 mm form";
}

// Runs every KitchenTickets test on both database kinds.
VELMORA_ON_BOTH_KINDS(KitchenTickets);

// -- pre-bill and receipt

struct ReceiptCase
{
    // One table row: the order's table and sums, three setting switches, the template objects the
    // pre-bill and the receipt must show or hide, and receipt variables with their expected text.
    const char *what;
    qint64 table;
    double total, service, discount;
    // guests and tax set print_guest_count and print_tax; web_kassa selects the online fiscal
    // service and seeds its number and ink.
    bool guests, tax, web_kassa;
    QStringList shown_bill, hidden_bill;       // pre-bill
    QStringList shown_receipt, hidden_receipt; // payment receipt
    std::map<QString, QString> variables;      // of the receipt
};

// Uses the base fixture unchanged; each test inserts its own items and orders.
class ReceiptRules : public PrintTest
{
};

// Each case prints a pre-bill and then a receipt for a fresh order. Visibility and variables are
// read from report(), which holds the document just printed. Derived values: service 100 on 1100
// gives clearsum 1000; discount 100 on 900 gives 1000. Tax totals match total × percent / (100 +
// percent) rounded half to even, for example 42 → 4.5 → 4, 1120 → 120 and 100 → 10.71 → 11.
TEST_P(ReceiptRules, ShownAndHiddenObjectsAndValues)
{
    const ReceiptCase cases[] = {
        {"plain order at a table",
         7,
         1000,
         0,
         0,
         false,
         false,
         false,
         {u"memo19"_s, u"memo27"_s},
         {u"memo1"_s, u"memo7"_s, u"memo8"_s, u"memo9"_s, u"memo10"_s, u"memo11"_s, u"memo36"_s, u"memo20"_s},
         {u"memo19"_s, u"barcode1"_s},
         {u"memo28"_s, u"memo7"_s, u"memo8"_s, u"memo9"_s, u"memo10"_s, u"memo11"_s, u"memo22"_s, u"memo29"_s,
          u"memoOFD"_s, u"memo42"_s},
         {{u"totalsum"_s, u"1000"_s},
          {u"table"_s, u"Стол 7"_s},
          {u"typepay"_s, u"Наличные"_s},
          {u"sumfromclient"_s, u"1060"_s},
          {u"cash"_s, u"60"_s},
          {u"clearsum"_s, QString()}}},
        {"no table",
         0,
         1000,
         0,
         0,
         false,
         false,
         false,
         {},
         {u"memo19"_s, u"memo27"_s},
         {},
         {u"memo19"_s, u"memo27"_s},
         {{u"table"_s, QString()}}},
        {"service",
         7,
         1100,
         100,
         0,
         false,
         false,
         false,
         {u"memo1"_s, u"memo7"_s, u"memo8"_s, u"memo9"_s},
         {u"memo10"_s, u"memo11"_s},
         {u"memo28"_s, u"memo7"_s, u"memo8"_s, u"memo9"_s},
         {u"memo10"_s, u"memo11"_s},
         {{u"servicesum"_s, u"100"_s}, {u"servicepercent"_s, u"10"_s}, {u"clearsum"_s, u"1000"_s}}},
        {"discount and guests",
         7,
         900,
         0,
         100,
         true,
         false,
         false,
         {u"memo1"_s, u"memo7"_s, u"memo10"_s, u"memo11"_s, u"memo36"_s, u"memo37"_s},
         {u"memo8"_s, u"memo9"_s},
         {u"memo28"_s, u"memo10"_s, u"memo11"_s, u"memo36"_s, u"memo37"_s},
         {u"memo8"_s, u"memo9"_s},
         {{u"discountsum"_s, u"100"_s},
          {u"discountpercent"_s, u"10"_s},
          {u"guest_count"_s, u"3"_s},
          {u"clearsum"_s, u"1000"_s}}},
        {"tax rounds half to even",
         7,
         42,
         0,
         0,
         false,
         true,
         false,
         {},
         {},
         {u"memo22"_s, u"memo29"_s},
         {},
         {{u"tax"_s, u"4"_s}, {u"tax_percent"_s, u"12"_s}}},
        {"tax of 1120", 7, 1120, 0, 0, false, true, false, {}, {}, {u"memo22"_s}, {}, {{u"tax"_s, u"120"_s}}},
        {"tax of 100", 7, 100, 0, 0, false, true, false, {}, {}, {u"memo22"_s}, {}, {{u"tax"_s, u"11"_s}}},
        {"online fiscal service",
         7,
         500,
         0,
         0,
         false,
         false,
         true,
         {},
         {},
         {u"memoOFD"_s},
         {},
         {{u"ofd_number"_s, u"948211023"_s}, {u"ink"_s, u"34567"_s}}},
    };
    // One item serves every case; each order gets a single line priced at the order total.
    run(u"INSERT INTO s_items (id, name) VALUES (10, ?)"_s, {u"Лагман"_s});
    // Orders start at 11, so the first prints as № 511, which the journal check at the end
    // expects.
    qint64 id = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        // The percentage is 10 whenever the sum is nonzero, giving the expected "10" variables and
        // the "10%" service text.
        add_order(id, c.table, c.total, c.service, c.discount, c.service ? 10 : 0, c.discount ? 10 : 0);
        // id × 10 keeps line ids unique across cases.
        add_line(id * 10, id, 10, 1, c.total, 1);
        // Settings persist across cases, so each case sets all three again.
        m_settings->set_setting(u"print_guest_count"_s, c.guests ? u"1"_s : u"0"_s);
        m_settings->set_setting(u"print_tax"_s, c.tax ? u"1"_s : u"0"_s);
        m_settings->set_setting(u"tax_percent"_s, u"12"_s);
        // Only the web-kassa case turns the fiscal register on, so the other cases never show the
        // online fiscal block.
        m_config.use_FR = c.web_kassa ? 1 : 0;
        m_config.which_fr_use = c.web_kassa ? fiscal_web_kassa : 0;
        if (c.web_kassa) {
            // The OFD number is stored per order; the ink is a base option read when the receipt
            // is built.
            run(u"INSERT INTO d_ofd_numbers (order_id, ofd_number) VALUES (?, '948211023')"_s, {id});
            m_base->set_option(u"web_kassa_ink"_s, u"34567"_s);
        }

        // Cleared so that jobs[0] below is this case's pre-bill.
        m_printers.jobs.clear();
        m_print->print_order(id, nullptr);
        ASSERT_EQ(m_printers.jobs_for(u"PreBill"_s).size(), 1u);
        for (const auto &name : c.shown_bill)
            EXPECT_TRUE(m_print->report().is_visible(name)) << "pre-bill shows " << name.toStdString();
        for (const auto &name : c.hidden_bill)
            EXPECT_FALSE(m_print->report().is_visible(name)) << "pre-bill hides " << name.toStdString();
        const QString bill_text = m_printers.jobs[0].text;
        // Only orders with a table print the table label, and only discounted ones mention the
        // discount.
        EXPECT_EQ(bill_text.contains(u"Стол:"_s), c.table != 0);
        EXPECT_EQ(bill_text.contains(u"Скидка"_s), c.discount != 0);

        // An empty string means the receipt printed.
        ASSERT_EQ(m_print->print_ord_pay(id, nullptr), QString());
        ASSERT_EQ(m_printers.jobs_for(u"Final"_s).size(), 1u);
        for (const auto &name : c.shown_receipt)
            EXPECT_TRUE(m_print->report().is_visible(name)) << "receipt shows " << name.toStdString();
        for (const auto &name : c.hidden_receipt)
            EXPECT_FALSE(m_print->report().is_visible(name)) << "receipt hides " << name.toStdString();
        for (const auto &[name, value] : c.variables)
            EXPECT_EQ(m_print->report().variable(name), value) << name.toStdString();
        const QString receipt_text = m_printers.jobs_for(u"Final"_s)[0].text;
        EXPECT_EQ(receipt_text.contains(u"НДС 12%"_s), c.tax);
        EXPECT_EQ(receipt_text.contains(u"Обслуживание 10%"_s), c.service != 0);
        // The order's barcode, for example 200000000011 for order 11, prints as CODE128.
        EXPECT_TRUE(receipt_text.contains(u"[CODE128 20000000%1]"_s.arg(id, 4, 10, QChar(u'0'))));
    }
    // Each pre-bill and each receipt writes one journal entry.
    EXPECT_EQ(journal(journal_print_bill).size(), int(std::size(cases)));
    EXPECT_EQ(journal(journal_print_paid).size(), int(std::size(cases)));
    EXPECT_TRUE(journal(journal_print_paid)
                    .at(0)
                    .startsWith(u"Печать счета об оплате №511 - Касса 1\r\nСодержимое:\r\nЛагман X 1\r\n"_s));
}

// Quotes, brackets, an apostrophe and a newline in item names and notes reach the printed text
// unchanged. The note's newline stays a line break.
TEST_P(ReceiptRules, NamesAndNotesPrintAsTyped)
{
    add_order(1, 7, 300);
    run(u"INSERT INTO s_items (id, name) VALUES (10, ?)"_s, {u"Салат \"Весна\" [new]"_s});
    add_line(1, 1, 10, 1, 300, 1);
    run(u"UPDATE d_order SET note=? WHERE id=1"_s, {u"O'Brien: \"без\nлука\" [срочно]"_s});
    m_print->print_order(1, nullptr);
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    const QString text = m_printers.jobs[0].text;
    EXPECT_TRUE(text.contains(u"Салат \"Весна\" [new]"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Примечание: O'Brien: \"без\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"лука\" [срочно]"_s));
}

TEST_P(ReceiptRules, FailuresAndTheFastFoodException)
{
    add_order(1, 7, 300);
    add_line(1, 1, 10, 1, 300, 1);

    // A missing pre-bill printer: the message, the journal entry, and the order can print again.
    m_printers.failing.insert(u"PreBill"_s);
    // The failure is shown to the user, and the journal entry is still written.
    m_print->print_order(1, nullptr);
    EXPECT_TRUE(m_prompts.saw(u"Печать счета на оплату! Принтер \"PreBill\" не в сети"_s));
    EXPECT_EQ(journal(journal_print_bill).size(), 1);
    m_printers.failing.clear();
    // The failed print left the order printable, so it goes out now.
    m_print->print_order(1, nullptr);
    EXPECT_EQ(m_printers.jobs_for(u"PreBill"_s).size(), 1u);

    // The receipt's failure goes back to the caller.
    m_printers.failing.insert(u"Final"_s);
    // Unlike the pre-bill, the receipt's failure is returned as text rather than shown.
    EXPECT_EQ(m_print->print_ord_pay(1, nullptr), u"Принтер \"Final\" не в сети"_s);
    m_printers.failing.clear();

    // Fast food with no pre-bills: the pre-bill is skipped, the receipt prints.
    m_config.not_print_precheck_ff = true;
    m_print->set_interface_type(InterfaceType::fast_sales);
    m_printers.jobs.clear();
    m_print->print_order(1, nullptr);
    EXPECT_EQ(m_print->print_ord_pay(1, nullptr), QString());
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].printer, u"Final"_s);
}

// Renaming memo22, memo29 and memoOFD with a gone_ prefix in the copied template hides them from
// the report. The receipt must still print, with each missing part logged.
TEST_P(ReceiptRules, PartsTheTemplateLacksAreLoggedAndTheReceiptStillPrints)
{
    // given: a receipt template without the tax line and the online fiscal block
    const QString path = m_dir.filePath(u"reports/fiscschet.xml"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(file.readAll());
    file.close();
    // Only the name attributes change, so the template keeps the same layout.
    for (const char *name : {"memo22", "memo29", "memoOFD"})
        xml.replace(u"name=\""_s + QString::fromUtf8(name) + u'"', u"name=\"gone_"_s + QString::fromUtf8(name) + u'"');
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
    file.close();
    add_order(1, 7, 1120);
    run(u"INSERT INTO s_items (id, name) VALUES (10, ?)"_s, {u"Лагман"_s});
    add_line(1, 1, 10, 1, 1120, 1);
    m_settings->set_setting(u"print_tax"_s, u"1"_s);
    m_settings->set_setting(u"tax_percent"_s, u"12"_s);
    // The online fiscal service and tax printing are on, so both missing blocks are looked up.
    m_config.use_FR = 1;
    m_config.which_fr_use = fiscal_web_kassa;

    EXPECT_EQ(m_print->print_ord_pay(1, nullptr), QString());
    EXPECT_EQ(m_printers.jobs_for(u"Final"_s).size(), 1u);
    EXPECT_TRUE(logged(u"Произошла ошибка при печати НДС! "_s));
    EXPECT_TRUE(logged(u"Ошибка при попытке напечатать информаци об ОФД Web Kassa!\r\n"_s));

    // without the online fiscal service nothing is missing from that block
    m_log.clear();
    m_config.use_FR = 0;
    m_settings->set_setting(u"print_tax"_s, u"0"_s);
    EXPECT_EQ(m_print->print_ord_pay(1, nullptr), QString());
    EXPECT_FALSE(logged(u"Ошибка при попытке"_s));
    EXPECT_FALSE(logged(u"НДС"_s));
}

TEST_P(ReceiptRules, OnTheAtolRegisterAsText)
{
    add_order(1, 7, 300);
    run(u"INSERT INTO s_items (id, name) VALUES (10, ?)"_s, {u"Лагман"_s});
    add_line(1, 1, 10, 2, 150, 1);
    // The setting, together with useFRLikePrinter, sends the pre-bill and receipt to the ATOL
    // register as text.
    m_settings->set_setting(u"which_fr_use"_s, u"2"_s);
    m_config.useFRLikePrinter = u"1"_s;

    m_print->print_order(1, nullptr);
    EXPECT_TRUE(m_printers.jobs.empty());
    // No template is loaded on this path; report() holds an empty one.
    EXPECT_TRUE(m_print->report().report_template().pages.empty()) << "no template is loaded";
    const QStringList bill = atol_tape();
    EXPECT_EQ(bill.first(), u"Кафе «Алтын Орда»"_s);
    EXPECT_TRUE(bill.contains(u"1) Лагман"_s));
    // The item line follows atol_item_line: 2 x 150, then dots, then 300.
    EXPECT_TRUE(bill.contains(u"2 x 150 = ............300"_s));
    EXPECT_TRUE(bill.contains(u"ИТОГ: 300"_s));
    // The pre-bill shows no change. The receipt below shows 360 from the client (300 + 60) and 60
    // change.
    EXPECT_FALSE(bill.contains(u"СДАЧА: 60"_s));
    EXPECT_EQ(bill.last(), u"<cut>"_s);
    // The driver is switched off after each document, which the later status-check step depends
    // on.
    EXPECT_FALSE(atol().DeviceEnabled()) << "the register is let go after the document";

    m_print->print_ord_pay(1, nullptr);
    // The receipt's lines are whatever the tape gained after the bill.
    const QStringList receipt = atol_tape().mid(bill.size());
    EXPECT_TRUE(receipt.contains(u"СУММА ОТ КЛИЕНТА: 360"_s));
    EXPECT_TRUE(receipt.contains(u"СДАЧА: 60"_s));

    // A register that is not ready prints nothing, and the log says why.
    const qsizetype printed = atol_tape().size();
    // With the link off nothing is added to the tape, and the reason is logged.
    atol_link(false);
    m_print->print_order(1, nullptr);
    EXPECT_EQ(atol_tape().size(), printed);
    EXPECT_TRUE(logged(u"FR ATOL: документ не напечатан: "_s));

    // An open receipt left on the register is cancelled by the status check, then the text prints.
    atol_link(true);
    // The status check must pass first, or the manual sale below could not be opened.
    ASSERT_EQ(m_fiscal->getFR_ATOLstatus(&atol()), u"checkFR_OK"_s);
    atol().set_DeviceEnabled(true);
    atol().set_Password(u"30"_s);
    atol().set_Mode(1);
    ASSERT_EQ(atol().SetMode(), 0);
    atol().set_Name(u"Чек"_s);
    atol().set_Price(QVariant::fromValue<qint64>(100));
    atol().set_Quantity(1);
    ASSERT_EQ(atol().Registration(), 0);
    // The test expects CheckState 1 after one registration, and 0 once print_order has run its own
    // status check.
    ASSERT_EQ(atol().CheckState(), 1);
    // Switched off again, so print_order has to enable the register itself.
    atol().set_DeviceEnabled(false);
    m_print->print_order(1, nullptr);
    EXPECT_EQ(atol().CheckState(), 0);
    EXPECT_EQ(atol_tape().last(), u"<cut>"_s);
    EXPECT_TRUE(atol_tape().mid(printed).contains(u"ИТОГ: 300"_s));
}

VELMORA_ON_BOTH_KINDS(ReceiptRules);

// -- other documents

class OtherDocuments : public PrintTest
{
};

TEST_P(OtherDocuments, LabelsTicketsAndVouchers)
{
    // The item carries a base price and a main barcode. Row 5 in s_shtrih and price type 2 give
    // the second label its inputs.
    run(u"INSERT INTO s_items (id, name, price, articul, mainShtrih) VALUES (10, ?, 3490, 'КФ-1', '4601234567893')"_s,
        {u"Кофе «Арабика»"_s});
    run(u"INSERT INTO s_shtrih (id, itemid, shtrih) VALUES (5, 10, '460123456789')"_s);
    run(u"INSERT INTO r_prices_types (itemid, pricetypeid, price) VALUES (10, 2, 3190)"_s);

    // The fourth argument is 3, and the test expects three pages with the base price and the main
    // barcode.
    m_print->print_sticker(10, u"items"_s, 0, 3, 0, u"Labels"_s);
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].pages, 3);
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"3490.00"_s));
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"[EAN13 4601234567893]"_s));

    m_printers.jobs.clear();
    // Printing through the barcode row uses price type 2 (3190) but still the item's main barcode.
    m_print->print_sticker(5, u"shtrih"_s, 2, 0, 2, u"Labels"_s);
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].pages, 1);
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"3190.00"_s)) << "the chosen price type";
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"[EAN13 4601234567893]"_s)) << "the barcode row's code";

    m_printers.jobs.clear();
    // An unknown item produces no job and no error from the fake printers.
    m_print->print_sticker(99, u"items"_s, 0, 1, 0, u"Labels"_s);
    EXPECT_TRUE(m_printers.jobs.empty()) << "no such item";

    add_order(1, 7, 300);
    // The order's own barcode, 200000000001 for order 1, goes to the receipt printer.
    m_print->print_tarif_barcode(1);
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].printer, u"Final"_s);
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"[CODE128 200000000001]"_s));

    m_printers.jobs.clear();
    // The system's default printer receives the cash operation; its number 17 and sum 5000 are
    // printed, the sum with two decimals.
    m_print->print_cash_operation(u"add"_s, u"ТОО «Орда»"_s, u"Размен"_s, u"17"_s, u"утро"_s, u"Айгерим"_s, u"5000"_s,
                                  QString());
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].printer, u"Office"_s) << "the system's default printer at start";
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"Поступление денег № 17"_s));
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"5000.00"_s));
}

TEST_P(OtherDocuments, PrinterRolesAndTheCustomerDisplay)
{
    // Each role returns its configured printer; any other role returns the system default.
    EXPECT_EQ(m_print->printer_for_role(u"pre"_s), u"PreBill"_s);
    EXPECT_EQ(m_print->printer_for_role(u"final"_s), u"Final"_s);
    EXPECT_EQ(m_print->printer_for_role(u"sub"_s), u"SubPrinter"_s);
    EXPECT_EQ(m_print->printer_for_role(u"other"_s), u"Office"_s);
    // With the pre-bill printer cleared, the role falls back to the system default, cut before the
    // first comma.
    m_config.default_printer.clear();
    m_printers.system_default = u"HP,winspool,Ne01:"_s;
    EXPECT_EQ(m_print->printer_for_role(u"pre"_s), u"HP"_s) << "cut before the first comma";

    print::EmulatedCustomerDisplay display;
    m_print->set_customer_display(&display);
    m_print->customer_display_show(u"Сумма к оплате:"_s, u"1500"_s, 0);
    // Nothing is written unless displ_b is 1.
    EXPECT_EQ(display.row(1), QString()) << "off unless displ_b is 1";
    m_config.displ_b = 1;
    m_print->customer_display_show(u"Сумма к оплате:"_s, u"1500"_s, 0);
    // In mode 0 each row is padded to 20 characters: 15 characters plus 5 spaces, and 4 plus 16.
    EXPECT_EQ(display.row(1), u"Сумма к оплате:     "_s);
    EXPECT_EQ(display.row(2), u"1500                "_s);
    m_print->customer_display_show(u"Внесено: 2000"_s, u"Сдача: 500"_s, 1);
    // In mode 1 the rows are written as given, with no padding, and the display ends up disabled.
    EXPECT_EQ(display.row(1), u"Внесено: 2000"_s);
    EXPECT_EQ(display.row(2), u"Сдача: 500"_s);
    EXPECT_FALSE(display.enabled());

    // With no display object, a show call only logs the error.
    m_print->set_customer_display(nullptr);
    m_print->customer_display_show(u"x"_s, u"y"_s, 0);
    EXPECT_TRUE(logged(u"Ошибка при обращении к объекту DrvDspl.v1_2."_s));
}

TEST_P(OtherDocuments, PrepaymentAndDocumentRequest)
{
    // An order without a table, total 2500, with 1000 from the client.
    add_order(1, 0, 2500);
    run(u"UPDATE d_order SET sumfromclient=1000 WHERE id=1"_s);
    m_print->printPrepay(1, nullptr);
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].printer, u"Final"_s);
    EXPECT_EQ(m_printers.jobs[0].document, u"prePay"_s);
    // The prepayment prints the amount received, 1000, not the order total.
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"1000.00"_s));
    EXPECT_TRUE(m_printers.jobs[0].text.contains(u"Наличные"_s));
    EXPECT_FALSE(m_printers.jobs[0].text.contains(u"Стол:"_s)) << "no table";
    // It is journalled as a bill entry for № 501 at this workplace.
    EXPECT_EQ(journal(journal_print_bill), QStringList{u"Печать чека об предоплате №501 - Касса 1"_s});

    // A failed prepayment is shown to the user.
    m_printers.failing.insert(u"Final"_s);
    m_print->printPrepay(1, nullptr);
    EXPECT_TRUE(m_prompts.saw(u"Печать чека об предоплате! Принтер \"Final\" не в сети"_s));

    run(u"INSERT INTO s_items (id, name) VALUES (10, ?), (11, ?)"_s, {u"Бешбармак"_s, u"Морс"_s});
    // The current employee is set so the request can print the employee's name.
    m_base->set_employee(4);
    m_printers.jobs.clear();
    order_header_struct header;
    header.total_sum = 7240;
    // Each row's last value is the product of the middle two (2 × 2400 = 4800, 4 × 610 = 2440).
    // header.total_sum 7240 is their sum and prints as 7240.00.
    m_print->print_doc_request(u"208"_s, u"ТОО «Стройсервис»"_s, {{10, 2, 2400, 4800}, {11, 4, 610, 2440}}, header);
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].printer, u"Office"_s);
    const QString text = m_printers.jobs[0].text;
    for (const char *part : {"ЗАЯВКА № 208", "ТОО «Стройсервис»", "Айгерим", "Бешбармак", "Морс", "7240.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

VELMORA_ON_BOTH_KINDS(OtherDocuments);

// -- print server

class PrintServer : public KitchenTickets
{
};

// Queue rows are handled in id order. The expected documents show status 1 printing sub tickets, 2
// the pre-bill, 3 the receipt and −1 refusals. Row 5 names a missing order and row 6 an unhandled
// status, and neither prints anything.
TEST_P(PrintServer, EachQueuedRowPrintsOnceAndIsRemoved)
{
    add_order(2, 7, 300);
    // Order 2's only line is already marked, so it adds no kitchen ticket.
    add_line(21, 2, 10, 1, 300, 1, 1);
    run(u"INSERT INTO r_print_order (id, orderid, status) VALUES (1, 1, 1), (2, 2, 2), (3, 2, 3), (4, 1, -1), "
        "(5, 404, 2), (6, 2, 7)"_s);

    // The thread's own connection.
    std::unique_ptr<db::Connection> own = open_another();
    QString error;
    ASSERT_TRUE(TPrintThread::poll_queue(*m_base, *m_print, *m_work, *own, &error)) << error.toStdString();

    QStringList documents;
    for (const auto &job : m_printers.jobs)
        documents << job.document + u'@' + job.printer;
    EXPECT_EQ(documents, (QStringList{u"subschet@Kitchen"_s, u"subschet@BarPrinter"_s, u"subschet@SubPrinter"_s,
                                      u"schet@PreBill"_s, u"fiscschet@Final"_s, u"unsubschet@Kitchen"_s,
                                      u"unsubschet@Refusals"_s}));
    // Printing the pre-bill marks order 2 as printed.
    EXPECT_EQ(run(u"SELECT printed FROM d_order WHERE id=2"_s).first_text(), u"1"_s);
    // Rows that printed nothing are removed too.
    EXPECT_TRUE(run(u"SELECT id FROM r_print_order"_s).empty()) << "every row is removed after one attempt";

    // A second pass finds nothing to do.
    m_printers.jobs.clear();
    ASSERT_TRUE(TPrintThread::poll_queue(*m_base, *m_print, *m_work, *own));
    EXPECT_TRUE(m_printers.jobs.empty());
}

// The order store refuses to mark a paid order or one with a payment under way. Their pre-bills do
// not print, their rows are still removed, and only order 4, already printed, prints again.
TEST_P(PrintServer, APreBillOfAPaidOrAPayingOrderIsRefusedByTheOrderStore)
{
    // given: order 2 is paid, order 3 is being paid at a desk, order 4 was printed before
    add_order(2, 7, 300);
    add_order(3, 7, 300);
    add_order(4, 7, 300);
    // Order 2 is closed and printed, and carries an idlink_online value that must survive the
    // poll.
    run(u"UPDATE d_order SET printed=1, closed=1, idlink_online=77 WHERE id=2"_s);
    run(u"UPDATE d_order SET idlink_online=78 WHERE id=3"_s);
    // A prepared sale of order 3 marks it as being paid at a desk.
    run(u"INSERT INTO w_payments (order_id, kind, step, started) VALUES (3, 'sale', 'prepared', "
        "'2026-03-14 09:26:00')"_s);
    run(u"UPDATE d_order SET printed=1 WHERE id=4"_s);
    run(u"INSERT INTO r_print_order (id, orderid, status) VALUES (1, 2, 2), (2, 3, 2), (3, 4, 2)"_s);

    std::unique_ptr<db::Connection> own = open_another();
    QString error;
    ASSERT_TRUE(TPrintThread::poll_queue(*m_base, *m_print, *m_work, *own, &error)) << error.toStdString();

    // then: only the printed order's pre-bill prints again; the others are untouched and their rows gone
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].document, u"schet"_s);
    // The refused orders keep their printed flag and their idlink_online.
    EXPECT_EQ(run(u"SELECT idlink_online FROM d_order WHERE id=2"_s).first_text(), u"77"_s);
    EXPECT_EQ(run(u"SELECT printed FROM d_order WHERE id=3"_s).first_text(), u"0"_s);
    EXPECT_EQ(run(u"SELECT idlink_online FROM d_order WHERE id=3"_s).first_text(), u"78"_s);
    EXPECT_TRUE(run(u"SELECT id FROM r_print_order"_s).empty());
    EXPECT_TRUE(logged(u"Не удалось отметить заказ напечатанным: 2"_s));
    EXPECT_TRUE(logged(u"Не удалось отметить заказ напечатанным: 3"_s));
    // The user sees why each pre-bill was refused.
    EXPECT_TRUE(m_prompts.saw(u"Счет оплачен!"_s));
    EXPECT_TRUE(m_prompts.saw(u"Счет уже оплачивается!"_s));
}

// The thread polls the queue in the background. The kitchen's sysname is a spool path, which the
// tested code rejects as a back-office name, so its ticket goes to the local "sub" printer set to
// the same folder.
TEST_P(PrintServer, TheThreadPrintsOnItsOwnConnection)
{
    // The back office's name is a system printer's name only: the ticket goes to the local "sub" printer.
    const QString spool = m_dir.filePath(u"spool"_s);
    run(u"UPDATE s_printers SET sysname=? WHERE id=1"_s, {QString(u"spool:"_s + spool)});
    m_config.default_printer_sub = u"spool:"_s + spool;
    run(u"INSERT INTO r_print_order (id, orderid, status) VALUES (1, 1, 1)"_s);
    TPrintThread thread(*m_base, *m_print, *m_work);
    QStringList failures;
    // failed collects the thread's error signals; none are expected.
    QObject::connect(&thread, &TPrintThread::failed, [&](const QString &text) { failures << text; });
    thread.start();
    // Waits up to 30 s for the thread to empty the queue, then stops it through
    // requestInterruption and wait.
    QTRY_VERIFY_WITH_TIMEOUT(run(u"SELECT id FROM r_print_order"_s).empty(), 30000);
    thread.requestInterruption();
    thread.wait();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The kitchen's ticket and the one of the printer the system does not have both go to the local "sub" printer.
    EXPECT_EQ(QDir(spool).entryList({u"*.pdf"_s}, QDir::Files).size(), 2);
    EXPECT_TRUE(spooled_text(spool).contains(u"Лагман"_s));
    EXPECT_EQ(marks(1)[1], 1);
    // The journal entry is written even though printing ran on the thread.
    EXPECT_EQ(journal(journal_print_kitchen).size(), 1) << "journalled on the thread's own journal connection";
}

// A trigger refuses deletes on the queue. The caller-owned handled set lets later passes skip rows
// that were already printed but could not be removed.
TEST_P(PrintServer, RowsWhoseRemovalFailedAreRemovedByTheNextPassAndNeverPrintedTwice)
{
    add_order(2, 7, 300);
    run(u"INSERT INTO r_print_order (id, orderid, status) VALUES (1, 2, 2), (2, 2, 3)"_s);
    // given: the queue cannot be emptied (its removals are refused)
    run(is_sqlite() ? u"CREATE TRIGGER r_print_order_kept BEFORE DELETE ON r_print_order "
                      "BEGIN SELECT RAISE(ABORT, 'queue kept'); END"_s
                    : u"CREATE TRIGGER r_print_order_kept BEFORE DELETE ON r_print_order FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'queue kept'"_s);
    std::unique_ptr<db::Connection> own = open_another();
    QSet<qint64> handled;
    QString error;
    // A failed removal makes the poll return false and report the database's message.
    EXPECT_FALSE(TPrintThread::poll_queue(*m_base, *m_print, *m_work, *own, &error, &handled));
    EXPECT_TRUE(error.contains(u"queue kept"_s)) << error.toStdString();
    EXPECT_EQ(m_printers.jobs.size(), 2u) << "the pre-bill and the receipt";
    // Both rows printed once and are remembered as handled.
    EXPECT_EQ(handled, (QSet<qint64>{1, 2}));

    // when: the next pass finds them again beside a new row
    run(u"INSERT INTO r_print_order (id, orderid, status) VALUES (3, 2, 2)"_s);
    m_printers.jobs.clear();
    // Rows 1 and 2 are skipped as handled; only row 3 prints.
    EXPECT_FALSE(TPrintThread::poll_queue(*m_base, *m_print, *m_work, *own, &error, &handled));
    // then: only the new row prints
    ASSERT_EQ(m_printers.jobs.size(), 1u);
    EXPECT_EQ(m_printers.jobs[0].document, u"schet"_s);
    EXPECT_EQ(handled, (QSet<qint64>{1, 2, 3}));

    // when: removals work again
    run(u"DROP TRIGGER r_print_order_kept"_s);
    m_printers.jobs.clear();
    // With deletes allowed, the handled rows are removed without printing, and the set is emptied
    // once they are gone.
    ASSERT_TRUE(TPrintThread::poll_queue(*m_base, *m_print, *m_work, *own, &error, &handled)) << error.toStdString();
    // then: the rows go without printing again
    EXPECT_TRUE(m_printers.jobs.empty());
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_TRUE(run(u"SELECT id FROM r_print_order"_s).empty());
}

// Renaming the table makes every poll fail until it is renamed back. The failure is logged once,
// recovery is logged once, and the failed signal is not emitted.
TEST_P(PrintServer, AFailedPollIsLoggedAndTheNextDocumentStillPrints)
{
    const QString spool = m_dir.filePath(u"spool"_s);
    run(u"UPDATE s_printers SET sysname=? WHERE id=1"_s, {QString(u"spool:"_s + spool)});
    m_config.default_printer_sub = u"spool:"_s + spool;
    // given: the queue cannot be read when the server starts
    run(u"ALTER TABLE r_print_order RENAME TO r_print_order_away"_s);
    TPrintThread thread(*m_base, *m_print, *m_work);
    QStringList failures;
    QObject::connect(&thread, &TPrintThread::failed, [&](const QString &text) { failures << text; });
    // Counts the logged poll failures so far.
    const auto failed_polls = [this] {
        return m_log.lines().filter(u"Сервер печати: ошибка при обработке очереди печати"_s).size();
    };
    thread.start();
    // At least one poll has failed before the queue is restored.
    QTRY_VERIFY_WITH_TIMEOUT(failed_polls() > 0, 30000);

    // when: the queue is back and a document is queued
    run(u"ALTER TABLE r_print_order_away RENAME TO r_print_order"_s);
    run(u"INSERT INTO r_print_order (id, orderid, status) VALUES (1, 1, 1)"_s);

    // then: the same server prints it
    QTRY_VERIFY_WITH_TIMEOUT(run(u"SELECT id FROM r_print_order"_s).empty(), 30000);
    thread.requestInterruption();
    thread.wait();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The kitchen's ticket and the one of the printer the system does not have both go to the local "sub" printer.
    EXPECT_EQ(QDir(spool).entryList({u"*.pdf"_s}, QDir::Files).size(), 2);
    EXPECT_TRUE(spooled_text(spool).contains(u"Лагман"_s));
    EXPECT_EQ(marks(1)[1], 1);
    // Repeated failing polls still leave a single log line.
    EXPECT_EQ(failed_polls(), 1) << "the same failure is logged once, not at every poll";
    EXPECT_EQ(m_log.lines().filter(u"Сервер печати: очередь печати снова читается"_s).size(), 1);
}

VELMORA_ON_BOTH_KINDS(PrintServer);

// atol_item_line pads with dots toward 32 characters, using at most 12. "2 x 150 = " plus "300" is
// 13, so 12 dots give 25. "1 x 123456789012 = " plus 12 digits is 31, so 1 dot gives 32. The
// 13-digit case is 33 characters, so no dots. A negative count and sum print without the sign.
TEST(AtolLines, DotsFillTo32CharactersAtMostTwelve)
{
    const struct
    {
        double count;
        const char *price;
        double sum;
        const char *expected;
    } cases[] = {
        {2, "150", 300, "2 x 150 = ............300"},
        {-2, "150", -300, "2 x 150 = ............300"},
        {1, "123456789012", 123456789012, "1 x 123456789012 = .123456789012"},
        {3, "1234567890123", 3703703670369, "3 x 1234567890123 = 3703703670369"},
        {0.5, "99.9", 49.95, "0.5 x 99.9 = ............49.95"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(atol_item_line(c.count, QString::fromUtf8(c.price), c.sum), QString::fromUtf8(c.expected));
    // 70 characters wrap into pieces of 32, 32 and 6.
    EXPECT_EQ(wrapped_pieces(QString(70, u'ж')).size(), 3);
    EXPECT_EQ(wrapped_pieces(QString(70, u'ж')).last().size(), 6);
}

// The expected taxes match total × percent / (100 + percent) rounded half to even. 42 gives 4.5 →
// 4, 56 gives 6, 100 gives 10.71 → 11, and 1120 gives 120. A negative total keeps its sign, and a
// zero total or rate gives 0.
TEST(Tax, WholeAndHalvesToEven)
{
    const struct
    {
        double total, percent;
        long long tax;
    } cases[] = {{42, 12, 4}, {1120, 12, 120}, {100, 12, 11}, {56, 12, 6}, {0, 12, 0}, {-1120, 12, -120}, {500, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(tax_of(c.total, c.percent), c.tax) << c.total << " at " << c.percent;
}

} // namespace
