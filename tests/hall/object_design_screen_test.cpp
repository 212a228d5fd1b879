/*
 * Drives the restaurant map screen and its size dialog as real widgets on a real database, with
 * the context's manual clock, the test prompts and the emulated relay. Tests open the map in a
 * given mode, click its buttons with QTest, then read back stored order lines, the relay log,
 * badge texts and the prompts the screen raised. The clock has to be moved before the click that
 * closes a game, because the billed minutes run from the game's start to the clock's time at that
 * click.
 */
#include "db/point_config.h"
#include "hall/ui/game_dialogs.h"
#include "hall/ui/object_design_screen.h"
#include "platform/relay.h"
#include "support/accessibility.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// The map on a real database of either kind: a games room with one billiard table (relay channel 1) under a tariff
// of 600 an hour, a waiter with every right, an open shift, the relay switched on in the settings.
class ObjectDesignScreenTest : public ContextFixture
{
protected:
    // Builds the context with a ManualClock at 10:00, then seeds one point, its cash client, a
    // waiter, an open shift, the games room with tables 5 and 6 and the tariff of table 5.
    void SetUp() override
    {
        ContextParts parts;
        auto clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        // The raw pointer is taken before the unique_ptr moves into parts, because the context
        // owns the clock from then on.
        m_now = clock.get();
        parts.clock = std::move(clock);
        make_context(std::move(parts));
        if (HasFatalFailure() || IsSkipped())
            return;
        // use_posua on and posua_port 4 let the screen switch table lights through the relay; each
        // switch in the log opens port 4 first.
        m_context->settings().set_setting(QStringLiteral("use_posua"), QStringLiteral("1"));
        m_context->settings().set_setting(QStringLiteral("posua_port"), QStringLiteral("4"));
        for (const QString &sql : {
                 QStringLiteral(
                     "INSERT INTO s_automated_point (id, name, menuid, cashclientid) VALUES (1, 'Клуб', 0, 3)"),
                 QStringLiteral("INSERT INTO s_clients (id, name) VALUES (3, 'Гость (наличные)')"),
                 QStringLiteral("INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (4, 'Лебедев', 1, 0)"),
                 QStringLiteral("INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
                                "(1, '2026-12-14 08:00:00', 0, 4, 1)"),
                 QStringLiteral("INSERT INTO s_location (id, name, pointid) VALUES (1, 'Бильярдная', 1)"),
                 QStringLiteral("INSERT INTO s_objects (id, name, locationid, servicepercent, pos_port) VALUES "
                                "(5, 'Бильярд 1', 1, 0, 1), (6, 'Бильярд 2', 1, 0, -1)"),
                 QStringLiteral("INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, weight, "
                                "i_printer, i_useInMenu, mark_deleted) VALUES (1, 0, 0, 'Капучино', 'КАПУЧИНО', 220, "
                                "0, 1, 1, 0), (90, 0, 0, 'Время игры', 'ВРЕМЯ ИГРЫ', 0, 0, 1, 0, 0)"),
                 QStringLiteral("INSERT INTO s_tarifs (id, itemid, dtstart, interval_default, price_default) VALUES "
                                "(1, 90, '2026-01-01 00:00:00', 60, 600)"),
                 QStringLiteral("INSERT INTO t_object_tarif (idobject, tarifid) VALUES (5, 1)"),
             })
            run(sql);
        // Point 1, employee 4 as current user, cash client 3 and the table design are set after
        // the rows they refer to exist.
        TDM_BASE &base = m_context->base();
        base.set_idap(1);
        base.set_employee(4);
        PointConfig &point = m_context->point_config();
        point.no_menu = true;
        point.cash_client_id = 3;
        point.useTableDesign = 1;
    }

    // Stores an order of one cappuccino at 220 for the current point and employee and returns its
    // id.
    int stored_order()
    {
        TDM_WORK_BASE &work = m_context->work_base();
        order_header_struct header = work.new_order_header();
        order_table_struct line;
        line.pos_id = line.item_id = 1;
        line.item_name = line.prot_item_name = QStringLiteral("Капучино");
        line.division_id = 1;
        line.count = 1;
        line.price = 220;
        order_table_type lines{line};
        return save_order(header, lines);
    }

    // Shows the map at a fixed size and waits until the window is exposed, so clicks land on
    // laid-out buttons.
    std::unique_ptr<TFM_OBJECT_DESIGN> open(MapMode mode)
    {
        auto map = std::make_unique<TFM_OBJECT_DESIGN>(*m_context, mode, 0, 0);
        map->resize(1280, 800);
        map->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(map.get()));
        return map;
    }

    // Reads the emulated relay's log in the test folder; the first 20 characters of each line are
    // the time stamp and are dropped.
    QStringList relay_log() const
    {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("relay/relay_log.txt")));
        QStringList lines;
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            while (!f.atEnd())
                lines << QString::fromUtf8(f.readLine()).trimmed().mid(20);
        return lines;
    }

    ManualClock *m_now = nullptr; // the context's clock
};

// An open-ended game from 10:00, closed from the map at 11:00, bills one hour: 60 minutes at 600 /
// 60 = 10 each, and the relay logs the light going on at the start and off at the close.
TEST_P(ObjectDesignScreenTest, AGameIsShownTimedAndClosedFromTheMap)
{
    // given: an open-ended game on the first table since 10:00
    const int order = stored_order();
    auto map = open(MapMode::game);
    ASSERT_EQ(map->games().set_object_link_in_game(5, order, std::nullopt), Games::Start::started);
    // Redraws the map so buttons and badges show the game started after the screen opened.
    map->show_restaruant_map();
    // Every control of the screen must carry an accessible name.
    EXPECT_EQ(velmora::testing::unnamed_controls(map.get()), QStringList());
    const QString number = db().query(QStringLiteral("SELECT idout FROM d_order WHERE id=?"), {order}).first_text();
    ASSERT_NE(map->object_button(5), nullptr);
    EXPECT_EQ(map->object_button(5)->accessibleName(), QStringLiteral("Бильярд 1 (СЧЕТ: №") + number + u')');
    EXPECT_EQ(map->badge(5)->text(), QStringLiteral("Занят"));
    EXPECT_EQ(map->badge(6)->text(), QStringLiteral("Свободен"));

    // when: the operator picks the table at 11:00
    m_now->set(QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
    // A click on a table in game mode checks it and switches to tab 1, whose status text shows the
    // sum so far, 600 for the hour.
    QTest::mouseClick(map->object_button(5), Qt::LeftButton);
    EXPECT_TRUE(map->object_check(5)->isChecked());
    EXPECT_EQ(map->tabs()->currentIndex(), 1);
    EXPECT_TRUE(map->status_text()->toPlainText().contains(QStringLiteral("Сумма: 600")));
    QPushButton *close = map->button(QStringLiteral("Закрыть сессию"));
    ASSERT_TRUE(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);

    // then: the order carries the hour, the table is free and its light went off
    const auto line =
        db().query(QStringLiteral("SELECT quantity, price FROM t_order WHERE orderid=? AND itemid=90"), {order});
    ASSERT_EQ(line.rows.size(), 1u);
    EXPECT_EQ(line.value(0, u"quantity").toDouble(), 60);
    // Quantity holds the minutes and price the cost of one minute, 600 / 60.
    EXPECT_EQ(line.value(0, u"price").toDouble(), 10);
    EXPECT_EQ(map->badge(5)->text(), QStringLiteral("Свободен"));
    EXPECT_TRUE(map->button(QStringLiteral("Начать сессию"))->isVisible());
    // Port 4 comes from posua_port and channel 1 from table 5's pos_port; each switch opens the
    // port before setting the channel.
    EXPECT_EQ(relay_log(), (QStringList{QStringLiteral("open 4"), QStringLiteral("set 1 on"), QStringLiteral("open 4"),
                                        QStringLiteral("set 1 off")}));
    // a table without a tariff only says so
    QTest::mouseClick(map->object_button(6), Qt::LeftButton);
    EXPECT_EQ(prompts().toasts.last(), QStringLiteral("Объект не связан с тарифами..."));
    EXPECT_FALSE(map->object_check(6)->isChecked());
}

// Prepayment exists only on the games map; with the orders tab shown and no order chosen, it asks
// for one.
TEST_P(ObjectDesignScreenTest, PrepaymentIsOfferedOnTheGamesMapForAChosenOrder)
{
    EXPECT_EQ(open(MapMode::of)->button(QStringLiteral("Предоплата")), nullptr);
    auto map = open(MapMode::game);
    QPushButton *prepay = map->button(QStringLiteral("Предоплата"));
    ASSERT_NE(prepay, nullptr);
    map->tabs()->setCurrentIndex(0);
    QTest::mouseClick(prepay, Qt::LeftButton);
    EXPECT_EQ(prompts().message_texts().back(), QStringLiteral("Выберите счет..."));
}

// In create mode a click on a busy table tries to remove it and is refused; once designer mode is
// on, a drag stores the table moved by exactly the pointer's travel.
TEST_P(ObjectDesignScreenTest, TheDesignerMovesTablesAndKeepsBusyOnes)
{
    const int order = stored_order();
    ASSERT_TRUE(set_object_order_link(m_context->base(), 5, order, 1));
    auto map = open(MapMode::create);
    EXPECT_EQ(velmora::testing::unnamed_controls(map.get()), QStringList());
    // a busy table is not removed
    QTest::mouseClick(map->object_button(5), Qt::LeftButton);
    EXPECT_EQ(prompts().message_texts().last(), QStringLiteral("Стол занят и не может быть удален..."));
    EXPECT_NE(map->object_button(5), nullptr);

    // move mode: the table follows the pointer and stays where it is let go
    QTest::mouseClick(map->button(QStringLiteral("Режим дизайнера:ВКЛ.")), Qt::LeftButton);
    ASSERT_NE(map->button(QStringLiteral("Режим дизайнера:ВЫКЛ.")), nullptr);
    EXPECT_EQ(map->badge(6)->text(), QStringLiteral("Можно двигать"));
    QPushButton *table = map->object_button(6);
    const QPoint from = table->pos();
    QTest::mousePress(table, Qt::LeftButton, {}, QPoint(10, 10));
    // The move event is built by hand so that it reports the left button as held during the move.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 40), table->mapToGlobal(QPointF(50, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table, &move);
    QTest::mouseRelease(table, Qt::LeftButton, {}, QPoint(50, 40));
    const auto stored = db().query(QStringLiteral("SELECT x, y FROM t_object_design WHERE objectid=6"));
    // The pointer went from (10, 10) to (50, 40), so the stored place is the old one shifted by
    // (40, 30).
    EXPECT_EQ(stored.value(0, u"x").toInt(), from.x() + 40);
    EXPECT_EQ(stored.value(0, u"y").toInt(), from.y() + 30);
}

TEST_P(ObjectDesignScreenTest, InModeUseAWaiterPicksTheOrdersTable)
{
    const int order = stored_order();
    ASSERT_TRUE(set_object_order_link(m_context->base(), 5, order, 1));
    // Opened in use mode for the order, where a click on a table chooses it for that order and
    // accepts the dialog.
    TFM_OBJECT_DESIGN map(*m_context, MapMode::use, order, 6);
    map.resize(1280, 800);
    map.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    // closed without a choice: no table
    EXPECT_EQ(map.chosen().name, QStringLiteral("Нет"));
    EXPECT_EQ(map.chosen().id, 0);
    // a busy table is asked about; "Нет" leaves the map open
    prompts().yes_no_answers = {false};
    QTest::mouseClick(map.object_button(5), Qt::LeftButton);
    EXPECT_EQ(prompts().messages.back().text,
              QStringLiteral("Этот стол занят, хотите добавить еще один счет к этому столу?"));
    EXPECT_TRUE(map.isVisible());
    prompts().yes_no_answers = {true};
    QTest::mouseClick(map.object_button(5), Qt::LeftButton);
    EXPECT_EQ(map.result(), QDialog::Accepted);
    EXPECT_EQ(map.chosen().id, 5);
    EXPECT_EQ(map.chosen().name, QStringLiteral("Бильярд 1"));
    EXPECT_EQ(map.chosen().service_percent, 0);
}

// The dialog asks the pad for each field in turn, so value_answers are used in click order: 150
// for height, abc for width, 3 for the port.
TEST_P(ObjectDesignScreenTest, TheSizeDialogTypesOnThePadAndStoresTheChannel)
{
    TFM_OBJECT_SIZE dialog(prompts(), ObjectSize{});
    EXPECT_EQ(velmora::testing::unnamed_controls(&dialog), QStringList());
    prompts().value_answers = {QStringLiteral("150"), QStringLiteral("abc"), QStringLiteral("3")};
    dialog.height_field()->click();
    dialog.width_field()->click(); // not a number: the field keeps 100
    dialog.port_field()->click();
    dialog.shape()->setCurrentIndex(1);
    const ObjectSize size = dialog.result_size();
    EXPECT_EQ(size.height, 150);
    EXPECT_EQ(size.width, 100);
    // 50 and 40 fit half the width of 100 and that half less 10; port 3 gives channel 2, one
    // lower, as with pos_port in the hall tests.
    EXPECT_EQ(size.preview_rounding(), 50);
    EXPECT_EQ(size.stored_shape(), 40);
    EXPECT_EQ(size.channel(), 2);
    // The field still shows the port as typed; only channel() lowers it.
    EXPECT_EQ(dialog.port_field()->text(), QStringLiteral("3"));
    QStringList captions;
    for (const auto &request : prompts().pad_requests)
        captions << request.caption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Введите высоту стола"), QStringLiteral("Введите ширину стола"),
                                     QStringLiteral("Введите порт подключения")}));
}

TEST_P(ObjectDesignScreenTest, TheGamesMapOpensTheBookingJournal)
{
    // given the journal's screen registered: "Журнал" opens it as the games journal
    QStringList opened;
    // The journal hook is replaced by a recorder that returns true, so the click records the type
    // asked for instead of opening a screen.
    m_context->open_journal = [&](QWidget *, const QString &type) {
        opened.append(type);
        return true;
    };
    auto map = open(MapMode::game);
    ASSERT_NE(map->button(QStringLiteral("Журнал")), nullptr);
    map->button(QStringLiteral("Журнал"))->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("game")});
    // the other modes have no journal
    auto waiters = open(MapMode::of);
    EXPECT_EQ(waiters->button(QStringLiteral("Журнал")), nullptr);
}

// Runs every TEST_P of this fixture on each database kind.
VELMORA_ON_BOTH_KINDS(ObjectDesignScreenTest);

} // namespace
} // namespace velmora::test
