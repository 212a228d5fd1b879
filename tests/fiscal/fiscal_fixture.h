/*
 * Prepares point 3 with fiscal registers, four payment types and two items, then builds the
 * `FiscalRegisters` under test over the base, a `PointConfig` and an emulated driver factory that
 * writes under the test folder's fiscal subfolder. A test first calls `use()` to pick a register
 * kind, stores a paid order with `store()`, prints it with `check()` and reads the emulated tape
 * with `tape()`. `driver()` and `model()` cast the configured driver, so they need a `use()` with
 * an emulated kind beforehand.
 */
#pragma once

// The fiscal registers on a real database of either kind, with emulated registers in the test's folder: a point
// with cash (1) and card (2) types, a certificate (3) and a deposit (4) type, and helpers that store paid orders.

#include "db/base_fixture.h"
#include "db/point_config.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/emulated/emulated_drvfr.h"
#include "fiscal/emulated/emulated_fprnm45.h"
#include "fiscal/fiscal_registers.h"
#include "support/qstring_print.h"

#include <QFile>

namespace velmora::test {

class FiscalTest : public BaseTest
{
public:
    // One `t_order` row; `sum` is stored as given, not derived from price and count.
    struct Line
    {
        int item;
        double price;
        double count;
        double sum;
    };
    // One `t_order_price_type` row, one part of a split payment.
    struct Part
    {
        int type;
        double sum;
        int isgroup;
    };
    struct Order
    {
        double total = 0;
        double from_client = 0;
        // Written as `paymentid`; it defaults to type 1 from the setup.
        int payment = 1;
        std::vector<Line> lines;
        std::vector<Part> parts;
        double service_percent = 0;
        double service_sum = 0;
        double discount_percent = 0;
        double discount_sum = 0;
    };
    // The default id for `store()` and `check()`. `store()` writes `idout` as id - 3, so order 10
    // gets `idout` 7.
    static constexpr qint64 order_id = 10;

protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        // Nothing below may run once the base fixture has skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base();
        // `idap` 3 matches the point row inserted next and the `idautomated_point` that `store()`
        // writes.
        m_base->set_idap(3);
        run(QStringLiteral("INSERT INTO s_automated_point (id, name, useFR, cashid, slipid, infostring) "
                           "VALUES (3, 'Point', 1, 1, 2, ?)"),
            {QStringLiteral("Спасибо за покупку!")});
        for (const auto &[id, name] : std::vector<std::pair<int, QString>>{{1, QStringLiteral("Наличные")},
                                                                           {2, QStringLiteral("Карта")},
                                                                           {3, QStringLiteral("Сертификат")},
                                                                           {4, QStringLiteral("Депозит")}})
            run(QStringLiteral("INSERT INTO s_types_of_payment (id, name) VALUES (?, ?)"), {id, name});
        run(QStringLiteral("INSERT INTO s_items (id, name) VALUES (1, ?), (2, ?)"),
            {QStringLiteral("Кофе"), QStringLiteral("Торт шоколадный с вишней и сливками")});
        // Each register's files go under `fiscal/`, which is where `tape()` looks.
        m_factory =
            std::make_unique<emulated::EmulatedDriverFactory>(m_dir.filePath(QStringLiteral("fiscal")), m_clock);
        // `cash_id` and `slip_id` match the point row's `cashid` and `slipid`.
        m_config.use_FR = 1;
        m_config.cash_id = 1;
        m_config.slip_id = 2;
        // Built once the config fields are set; `use()` later fills the driver fields of this same
        // `m_config`.
        m_registers = std::make_unique<FiscalRegisters>(*m_base, m_config, *m_factory);
    }

    // Selects the register kind and creates its driver, as the configuration loader does.
    void use(int kind)
    {
        m_config.which_fr_use = kind;
        QString error;
        std::shared_ptr<FiscalDriver> driver = m_factory->create_fiscal_driver(kind, &error);
        m_config.fiscal_driver = driver;
        // Only the two ATOL kinds also set `atol_driver`, to the same driver object; every other
        // kind clears it.
        m_config.atol_driver = kind == fiscal_atol || kind == fiscal_atol_alt ? driver : nullptr;
    }
    // This throws `std::bad_cast` when the configured driver is not an emulated one, such as the
    // serial kind.
    emulated::DriverCore &driver() { return dynamic_cast<emulated::DriverCore &>(*m_config.fiscal_driver); }
    emulated::RegisterModel &model() { return driver().model(); }

    void store(const Order &order, qint64 id = order_id)
    {
        run(QStringLiteral("INSERT INTO d_order (id, idout, creationdt, totalsum, sumfromclient, paymentid, "
                           "servicepercent, servicesum, discountpercent, discountsum, idautomated_point, closed) "
                           "VALUES (?, ?, '2026-03-14 09:00:00', ?, ?, ?, ?, ?, ?, ?, 3, 1)"),
            {id, id - 3, order.total, order.from_client, order.payment, order.service_percent, order.service_sum,
             order.discount_percent, order.discount_sum});
        // Every line goes in with `parentid` 0.
        for (const Line &line : order.lines)
            run(QStringLiteral("INSERT INTO t_order (orderid, parentid, itemid, price, quantity, sum) "
                               "VALUES (?, 0, ?, ?, ?, ?)"),
                {id, line.item, line.price, line.count, line.sum});
        for (const Part &part : order.parts)
            run(QStringLiteral("INSERT INTO t_order_price_type (orderid, pricetypeid, sum, isgroup) "
                               "VALUES (?, ?, ?, ?)"),
                {id, part.type, part.sum, part.isgroup});
    }

    QString check(const QString &type_ = QStringLiteral("sale"), qint64 id = order_id)
    {
        QString result;
        // The result is whatever `print_fiscal_check` leaves in its out parameter.
        m_registers->print_fiscal_check(id, type_, result);
        return result;
    }

    QString tape() const
    {
        // Reads the tape named by `m_tape_name`; a missing file gives an empty string.
        QFile file(m_dir.filePath(QStringLiteral("fiscal/") + m_tape_name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<emulated::EmulatedDriverFactory> m_factory;
    PointConfig m_config;
    std::unique_ptr<FiscalRegisters> m_registers;
    QString m_tape_name = QStringLiteral("shtrih.tape.txt");
};

} // namespace velmora::test
