/*
 * Builds, for every test, the whole report stack over the database connection BaseTest opens. It
 * wires the HTTP client to the emulator, the emulated fiscal driver with its FiscalRegisters, and
 * the print layer over KeptPrinters. It then adds the work base, TDM_REPORTS and TDM_SHIFT, and
 * copies the report templates into the test folder. SetUp also seeds the reference rows the
 * reports join against: point, workplace, employees, payment types, cash reasons, clients,
 * subdivisions, a unit and items. Tests call open_fixture_shift() or fixture_shift() after SetUp,
 * and previews land in m_shown rather than on screen.
 */
#pragma once

// The cash shift and its reports on a real database of the parameter's kind, with the back-office emulator on
// loopback, an emulated fiscal register in the test's folder and printers that keep their jobs. The point and
// workplace are the emulator's demo ones (1 and 1), so the cloud login agrees with the local identity.
// fixture_shift() stores one shift by hand: cash, card, a split with a certificate, a return, a refusal, a combo
// and an unpaid order.

#include "cloud/tdm_http.h"
#include "db/base_fixture.h"
#include "db/point_config.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "orders/tdm_work_base.h"
#include "print/printer_output.h"
#include "print/tdm_print.h"
#include "reports/tdm_reports.h"
#include "shell/start_values.h"
#include "shift/tdm_shift.h"

#include <QDir>
#include <QFile>

namespace velmora::test {

// Printers of the test: every job kept with its plain text; "spool:" names still go to their folder.
class KeptPrinters final : public print::PrinterSystem
{
public:
    // One captured job: the printer name asked for, the report's name and its plain text.
    struct Job
    {
        QString printer;
        QString document;
        QString text;
    };
    // "Final" is the name the fixture gives default_printer_final; "Office" is the default.
    QStringList printers() const override { return {QStringLiteral("Final"), QStringLiteral("Office")}; }
    QString default_printer() const override { return QStringLiteral("Office"); }
    QString print(const print::PreparedReport &report, const QString &name) override
    {
        // A failing printer returns its message before recording, so a failed job never appears in
        // jobs.
        if (failing)
            return QStringLiteral("Принтер не в сети");
        jobs.push_back(Job{name, report.name, report.plain_text()});
        // Names that is_direct_printer accepts are also written into spool_folder, and
        // output_report's answer is returned; any other name returns an empty string.
        return print::is_direct_printer(name) ? print::output_report(report, name, spool_folder) : QString();
    }
    std::vector<Job> jobs;
    bool failing = false;
    QString spool_folder;
};

// Owns the objects every report test needs, built in SetUp in the order their references require.
class ShiftTest : public BaseTest
{
protected:
    static constexpr qint64 point_id = 1;
    static constexpr qint64 workplace_id = 1;
    // Every fixture order carries changeid 5; the period test uses 6 as a shift with no row.
    static constexpr qint64 shift_id = 5;
    static constexpr qint64 cashier_id = 7; // Айгерим
    static constexpr qint64 waiter_id = 8;  // Данияр

    void SetUp() override
    {
        BaseTest::SetUp();
        // If the base setup skipped or failed, gtest does not run the body, so nothing more is
        // built.
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base();
        // The point, workplace and employee are set on the base before any component that reads
        // them is made.
        m_base->set_idap(point_id);
        m_base->set_wpid(workplace_id);
        m_base->set_employee(cashier_id);

        // Every XML template in the build's templates folder is copied into reports/ in the test
        // folder.
        const QDir source(QStringLiteral(VELMORA_TEMPLATES_DIR));
        QDir(m_dir.path()).mkpath(QStringLiteral("reports"));
        for (const auto &file : source.entryList({QStringLiteral("*.xml")}, QDir::Files))
            QFile::copy(source.filePath(file), m_dir.filePath(QStringLiteral("reports/") + file));

        // The sign-in the emulator's demo account accepts, so TDM_HTTP can authenticate against
        // it.
        m_settings->set_setting(QStringLiteral("login"), QStringLiteral("kassa1.demo"));
        m_settings->set_setting(QStringLiteral("pass"), QStringLiteral("demo2026"));
        // The base URL is a prefix plus the emulator's port, over plain HTTP.
        m_start.base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_start.base_url_suffix = QString::number(m_server.port());
        m_start.use_https = false;
        m_http = std::make_unique<TDM_HTTP>(m_start, *m_settings, m_log, *m_base, m_services, m_clock);

        // The emulated register writes under fiscal/ in the test folder, where the X/Z test reads
        // its tape.
        m_factory =
            std::make_unique<emulated::EmulatedDriverFactory>(m_dir.filePath(QStringLiteral("fiscal")), m_clock);
        m_config.default_printer_final = QStringLiteral("Final");
        m_printers.spool_folder = print::spool_folder_in(m_dir.path());
        // which_fr_use and the created driver name the same register kind, so the choice and the
        // driver agree.
        m_config.which_fr_use = fiscal_shtrih;
        QString error;
        m_config.fiscal_driver = m_factory->create_fiscal_driver(fiscal_shtrih, &error);
        m_fiscal = std::make_unique<FiscalRegisters>(*m_base, m_config, *m_factory);
        m_print = std::make_unique<TDM_PRINT>(*m_base, m_config, m_printers);
        m_work = std::make_unique<TDM_WORK_BASE>(*m_base, m_prompts, *m_settings);
        m_work->set_point_config(&m_config);
        // TDM_REPORTS holds references to the registers, print layer, HTTP client and printers, so
        // these are built before it.
        m_reports =
            std::make_unique<TDM_REPORTS>(*m_base, m_config, *m_fiscal, *m_print, *m_http, m_printers, *m_settings);
        // Each preview is appended to m_shown in call order for the tests to count and inspect.
        m_reports->show_preview = [this](const ReportView &view) {
            m_shown.push_back(view);
            // VELMORA_SHOTS names a folder where every report shown is drawn as a PNG, to look at.
            const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
            if (!folder.isEmpty())
                print::output_report(view.pages, QStringLiteral("png:") + view.name + QStringLiteral(".png"), folder);
        };
        // Built last, because it takes references to the work base, HTTP client, registers, print
        // layer and reports.
        m_shift = std::make_unique<TDM_SHIFT>(*m_base, *m_work, *m_http, *m_fiscal, *m_print, *m_reports, m_config,
                                              m_prompts);

        // Point 1 with cash 1, the cash whose start value the cash report reads.
        run(QStringLiteral("INSERT INTO s_automated_point (id, name, cashid, slipid, organisation, "
                           "pwdReportItogoviyReport) VALUES (1, ?, 1, 2, ?, ?)"),
            {QStringLiteral("Кафе «Велмора»"), QStringLiteral("ТОО \"Велмора\""), QStringLiteral("Null")});
        run(QStringLiteral("INSERT INTO t_workplace (id, workplaceid, cashid) VALUES (1, 1, 1)"));
        // Goods and service percents per employee: 7 takes 4 and 20, and 8 takes 10 and 0. The
        // salon report's salaries come from these.
        run(QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted, e_itempercent, "
                           "e_itemservicepercent) VALUES (7, ?, 1, 0, 4, 20), (8, ?, 1, 0, 10, 0)"),
            {QStringLiteral("Айгерим"), QStringLiteral("Данияр")});
        // Ids 1 to 3 match the orders' paymentid and the split's price types 2 and 3.
        for (const auto &[id, name] : std::vector<std::pair<int, QString>>{
                 {1, QStringLiteral("Наличные")}, {2, QStringLiteral("Карта")}, {3, QStringLiteral("Сертификат")}})
            run(QStringLiteral("INSERT INTO s_types_of_payment (id, name) VALUES (?, ?)"), {id, name});
        // Reasons 1 and 2, the ones the cash test's two forms name.
        run(QStringLiteral("INSERT INTO s_type_inout (id, name) VALUES (1, ?), (2, ?)"),
            {QStringLiteral("Внесение размена"), QStringLiteral("Инкассация")});
        // Client 100 is the guest of orders 1 and 3; 101 is the one the cash forms name.
        run(QStringLiteral("INSERT INTO s_clients (id, name) VALUES (100, ?), (101, ?)"),
            {QStringLiteral("Гость"), QStringLiteral("ТОО \"Поставщик\"")});
        // These ids are what order lines carry in printerid; 0 matches none.
        run(QStringLiteral("INSERT INTO s_subdivision (id, name) VALUES (1, ?), (2, ?)"),
            {QStringLiteral("Бар"), QStringLiteral("Кухня")});
        run(QStringLiteral("INSERT INTO s_units_of_measurement (id, name) VALUES (1, ?)"), {QStringLiteral("шт")});
        // Items 1 and 2 are goods with unit 1, and 10 is a service, the combo. Items 11 and 12
        // have no unit and are used only as the combo's components.
        run(QStringLiteral("INSERT INTO s_items (id, name, isservice, measurement) VALUES (1, ?, 0, 1), (2, ?, 0, 1), "
                           "(10, ?, 1, 0), (11, ?, 0, 0), (12, ?, 0, 0)"),
            {QStringLiteral("Капучино"), QStringLiteral("Сырники"), QStringLiteral("Бизнес-ланч"),
             QStringLiteral("Суп дня"), QStringLiteral("Салат")});
        // Employee 8's own 20 % for item 2 yields the salon test's 320.5 × 20 % = 64.1, instead of
        // his general 10 %.
        run(QStringLiteral("INSERT INTO t_employee_item_service (empid, itemid, percent) VALUES (8, 2, 20)"));
    }

    void TearDown() override
    {
        // Objects are destroyed in reverse order of construction. m_config holds the driver the
        // factory made, so it is cleared before the factory, and the HTTP client before the base
        // fixture.
        m_shift.reset();
        m_reports.reset();
        m_work.reset();
        m_print.reset();
        m_fiscal.reset();
        m_config = PointConfig{};
        m_factory.reset();
        m_http.reset();
        BaseTest::TearDown();
    }

    void open_fixture_shift(const QString &opened = QStringLiteral("2026-03-14 08:00:00"))
    {
        // Shift 5 is stored open: closed 0 and no closing time.
        run(QStringLiteral("INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point, idworkplace) "
                           "VALUES (?, ?, 0, ?, ?, ?)"),
            {shift_id, opened, cashier_id, point_id, workplace_id});
    }

    // One t_order row: division is stored in printerid, unit in measure_id, and parent ties a
    // combo's components to the combo line.
    struct Line
    {
        qint64 id;
        qint64 parent;
        int item;
        double quantity;
        double price;
        double sum;
        double discount;
        double service;
        double salesum;
        int division;
        int printed;
        int unit;
    };
    // Stores a d_order on shift 5 with idout equal to its id, then its lines, all stamped with the
    // same time of day. Payment 0 is used both for the split order and for the unpaid one.
    void order(qint64 id, qint64 parent, qint64 employee, qint64 client, int guests, const QString &time, int payment,
               double total, double discount, double service, int closed, const std::vector<Line> &lines)
    {
        run(QStringLiteral("INSERT INTO d_order (id, idout, parentid, creationdt, changeid, employeeid, clientid, "
                           "guestcount, paymentid, totalsum, discountsum, servicesum, closed, idautomated_point) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
            {id, id, parent, QString(QStringLiteral("2026-03-14 ") + time), shift_id, employee, client, guests, payment,
             total, discount, service, closed});
        for (const Line &l : lines)
            run(QStringLiteral("INSERT INTO t_order (id, orderid, parentid, itemid, quantity, price, sum, discountsum, "
                               "servicesum, salesum, printerid, printed, measure_id, dt) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {l.id, id, l.parent, l.item, l.quantity, l.price, l.sum, l.discount, l.service, l.salesum, l.division,
                 l.printed, l.unit, QString(QStringLiteral("2026-03-14 ") + time)});
    }

    // The shift every report is checked against; the expected figures in the tests are worked out from it.
    void fixture_shift()
    {
        // The six orders total 620.5, 165, 500, -300, 320.5 and 150; every expected figure in the
        // report tests is built from these.
        open_fixture_shift();
        // 1: cash, a guest client, two items of two subdivisions.
        order(1, 0, cashier_id, 100, 2, QStringLiteral("09:15:00"), 1, 620.5, 0, 0, 1,
              {{11, 0, 1, 2, 150, 300, 0, 0, 300, 1, 1, 1}, {12, 0, 2, 1, 320.5, 320.5, 0, 0, 320.5, 2, 1, 1}});
        // 2: card, with 10 % service on the line.
        order(2, 0, waiter_id, 0, 1, QStringLiteral("10:40:00"), 2, 165, 0, 15, 1,
              {{21, 0, 1, 1, 150, 150, 0, 15, 165, 1, 1, 1}});
        // 3: split, card 200 and a certificate 300; a combo (a service) with 50 discount and two components.
        order(3, 0, cashier_id, 100, 3, QStringLiteral("12:05:00"), 0, 500, 50, 0, 1,
              {{31, 0, 10, 1, 550, 550, 50, 0, 500, 0, 1, 0},
               {32, 31, 11, 1, 100, 100, 0, 0, 100, 2, 1, 0},
               {33, 31, 12, 1, 150, 150, 0, 0, 150, 2, 1, 0}});
        // The split's card and certificate parts, 200 and 300, make up order 3's 500.
        run(QStringLiteral("INSERT INTO t_order_price_type (orderid, pricetypeid, sum, sum_client, isgroup) VALUES "
                           "(3, 2, 200, 0, 1), (3, 3, 300, 0, -1)"));
        // 4: the return of order 1's coffee, paid back in cash.
        order(4, 1, cashier_id, 0, 0, QStringLiteral("13:30:00"), 1, -300, 0, 0, 1,
              {{41, 0, 1, -2, 150, -300, 0, 0, -300, 1, -1, 1}});
        // 5: cash; one of two cheesecakes refused after the kitchen had it.
        order(5, 0, waiter_id, 0, 2, QStringLiteral("14:10:00"), 1, 320.5, 0, 0, 1,
              {{51, 0, 2, 2, 320.5, 641, 0, 0, 641, 2, 1, 1}, {52, 0, 2, -1, 320.5, -320.5, 0, 0, -320.5, 2, 1, 1}});
        run(QStringLiteral("UPDATE t_order SET coocked=-51 WHERE id=52"));
        // 6: not paid yet.
        order(6, 0, cashier_id, 0, 1, QStringLiteral("15:00:00"), 0, 150, 0, 0, 0,
              {{61, 0, 1, 1, 150, 150, 0, 0, 150, 1, 0, 1}});
    }

    // The back-office emulator on loopback; tests inject faults through it and seed its store.
    testing::EmulatorFixture m_server;
    StartValues m_start;
    testing::FakeServices m_services;
    std::unique_ptr<TDM_HTTP> m_http;
    std::unique_ptr<emulated::EmulatedDriverFactory> m_factory;
    PointConfig m_config;
    KeptPrinters m_printers;
    std::unique_ptr<FiscalRegisters> m_fiscal;
    std::unique_ptr<TDM_PRINT> m_print;
    std::unique_ptr<TDM_WORK_BASE> m_work;
    std::unique_ptr<TDM_REPORTS> m_reports;
    std::unique_ptr<TDM_SHIFT> m_shift;
    // Every preview shown, in call order.
    std::vector<ReportView> m_shown;
};

} // namespace velmora::test
