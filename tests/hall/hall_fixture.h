#pragma once

// The hall and its games on a real database of the parameter's kind: the café of the order tests with a games
// room (two billiard tables, the first on relay channel 2), the time item on the bill, a clock the test moves and
// the emulated relay in the test's folder.

#include "hall/games.h"
#include "hall/hall_map.h"
#include "orders/order_fixture.h"
#include "platform/relay.h"

#include <QDir>
#include <QFile>

namespace velmora::test {

class HallTest : public OrderTest
{
protected:
    static constexpr int table_1 = 51;   // "Бильярд 1", channel 2
    static constexpr int table_2 = 52;   // "Бильярд 2", no outlet
    static constexpr int time_item = 90; // "Время игры"

    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral("INSERT INTO s_location (id, name, pointid) VALUES (1, 'Бильярдная', 31)"));
        run(QStringLiteral("INSERT INTO s_objects (id, name, locationid, servicepercent, pos_port) VALUES "
                           "(51, 'Бильярд 1', 1, 0, 2), (52, 'Бильярд 2', 1, 0, -1)"));
        run(QStringLiteral(
            "INSERT INTO s_items (id, parentid, isgroup, name, price, weight, complex, isservice, "
            "i_printer, i_useInMenu, mark_deleted) VALUES (90, 0, 0, 'Время игры', 0, 0, 0, 1, 3, 0, 0)"));
        m_relay = std::make_unique<EmulatedRelay>(m_dir.filePath(QStringLiteral("relay")));
        m_lights = std::make_unique<TableLights>(m_relay.get(), QStringLiteral("3"), true, m_prompts, nullptr);
        m_games = std::make_unique<Games>(*m_base, *m_work, m_prompts, m_clock);
        m_games->set_lights(m_lights.get());
        m_map = std::make_unique<HallMap>(*m_base, m_prompts);
    }

    void TearDown() override
    {
        m_map.reset();
        m_games.reset();
        m_lights.reset();
        m_relay.reset();
        OrderTest::TearDown();
    }

    // A tariff of the object: price per interval minutes from start.
    void tariff(int id, int object_id, const char *start, int interval, double price)
    {
        run(QStringLiteral("INSERT INTO s_tarifs (id, itemid, dtstart, interval_default, price_default) VALUES "
                           "(?, ?, ?, ?, ?)"),
            {id, time_item, QString::fromLatin1(start), interval, price});
        run(QStringLiteral("INSERT INTO t_object_tarif (idobject, tarifid) VALUES (?, ?)"), {object_id, id});
    }
    // A special price of a tariff on the given weekdays ("mon", "sat", ...; empty: every day).
    void special(int id, int tariff_id, const char *from, const char *to, int interval, double price,
                 const QStringList &days = {})
    {
        const QStringList all{QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                              QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                              QStringLiteral("sun")};
        QVariantList flags;
        for (const QString &d : all)
            flags << ((days.isEmpty() || days.contains(d)) ? 1 : 0);
        run(QStringLiteral("INSERT INTO t_tarifs (id, tarifid, timeStart_tar, timeEnd_tar, `interval`, price, mon, "
                           "tue, wed, thu, fri, sat, sun) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            QVariantList{id, tariff_id, QString::fromLatin1(from), QString::fromLatin1(to), interval, price} + flags);
    }
    // An open order of the waiter with one coffee in the fixture's shift.
    int coffee_order(int object_id = 0)
    {
        order_header_struct header = m_work->new_order_header();
        header.object_id = object_id;
        order_table_type lines{menu_line(1, 1, 150)};
        return store(header, lines);
    }
    QStringList relay_commands() const
    {
        QFile f(m_relay->log_file());
        QStringList commands;
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return commands;
        while (!f.atEnd())
            commands << QString::fromUtf8(f.readLine()).trimmed().mid(20); // after the time stamp
        return commands;
    }
    void set_relay_control(const QString &how) const
    {
        QFile f(m_relay->control_file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(how.toUtf8());
    }

    std::unique_ptr<EmulatedRelay> m_relay;
    std::unique_ptr<TableLights> m_lights;
    std::unique_ptr<Games> m_games;
    std::unique_ptr<HallMap> m_map;
};

} // namespace velmora::test
