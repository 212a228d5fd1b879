// The request screens against the back-office emulator, on both database kinds: the list with its filters, colours
// and deletion; a new request made on the form; the main screen's reminder window. Every control is named.

#include "backoffice/backoffice_store.h"
#include "delivery/ui/request_screens.h"
#include "emulator/emulator_fixture.h"
#include "support/accessibility.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace velmora::test {
namespace {

using namespace velmora::delivery;

class RequestScreensTest : public ContextFixture
{
protected:
    void SetUp() override
    {
        ContextParts parts;
        // The clock stands still at 14 December 2026 10:00, so every request made by add_request
        // falls due at 11:00 that day and the list's date condition always matches.
        parts.clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        make_context(std::move(parts));
        // make_context may fail or skip for one database kind; returning here keeps the emulator
        // and the login from running without a context.
        if (HasFatalFailure() || IsSkipped())
            return;
        m_emulator = std::make_unique<velmora::testing::EmulatorFixture>();
        // The start settings are pointed at the emulator's local port over plain HTTP, so every
        // back-office call in these tests reaches the emulator.
        m_context->start().use_https = false;
        m_context->start().base_url_prefix = QStringLiteral("http://127.0.0.1:");
        m_context->start().base_url_suffix = QString::number(m_emulator->port());
        QString response;
        // Every screen below queries the back office, so the login must succeed first; the
        // server's response text is printed when it does not.
        ASSERT_TRUE(m_context->http().tryLogin(db(), QStringLiteral("kassa1.demo"), &response, true,
                                               QStringLiteral("demo2026")))
            << response.toStdString();
        // Local rows are point 1, two user statuses with ids 1 and 2, client 11 and two menu
        // items, Борщ at 450 and Морс at 300; the tests rely on these ids.
        run(QStringLiteral("INSERT INTO s_automated_point (id, name, menuid) VALUES (1, 'Кафе', 0)"));
        run(QStringLiteral("INSERT INTO s_request_status (id, name) VALUES (1, 'Срочно'), (2, 'К обеду')"));
        run(QStringLiteral("INSERT INTO s_clients (id, name, phone, address, isgroup, mark_deleted) VALUES "
                           "(11, 'Кузнецов', '+7 701 555', 'Абая 5', 0, 0)"));
        run(QStringLiteral("INSERT INTO s_items (id, name, price, isgroup, i_useInMenu, mark_deleted, weight) VALUES "
                           "(5, 'Борщ', 450, 0, 1, 0, 0), (9, 'Морс', 300, 0, 1, 0, 0)"));
        // Client 11 is also written to the emulator's store, so the back office knows the same
        // client the local table holds.
        m_emulator->store().put_row(
            QStringLiteral("s_clients"),
            {{QStringLiteral("id"), qint64(11)}, {QStringLiteral("name"), QStringLiteral("Кузнецов")}});
    }
    void TearDown() override
    {
        // The emulator is stopped before the context fixture tears down its own parts.
        m_emulator.reset();
        ContextFixture::TearDown();
    }
    // Saves, through the delivery service, a request for client 11 with one line of Борщ, item 5,
    // 1 × 450 = 450, and returns the id the back office gave. A failed save only records a
    // non-fatal expectation, and whatever id the answer holds is still returned.
    int add_request(const QString &note, int point = 0)
    {
        request_header_type header;
        header.client_id = 11;
        header.tel = QStringLiteral("+7 701 555");
        header.adress = QStringLiteral("Абая 5");
        header.note = note;
        // Point 0 means the context's own point; a positive value puts the request at another
        // point, as the read-only test does with 2.
        header.ap_id = point > 0 ? point : static_cast<int>(m_context->base().idap());
        header.status_id = 1;
        // 10:00 plus 3600 seconds gives 11:00 on the fixed day.
        header.dt = m_context->clock().now().addSecs(3600);
        const SaveAnswer answer =
            m_context->delivery().add(header, {{1, 5, QStringLiteral("Борщ"), 1, 450, 450, {}, 0}});
        EXPECT_TRUE(answer.ok) << answer.error.toStdString();
        return answer.id;
    }

    std::unique_ptr<velmora::testing::EmulatorFixture> m_emulator;
};

TEST_P(RequestScreensTest, ListFiltersColoursAndDeletes)
{
    const int id = add_request(QStringLiteral("Домофон 3"));
    Tfm_request_list list(*m_context);
    list.show();
    EXPECT_EQ(velmora::testing::unnamed_controls(&list), QStringList());
    // The list loads asynchronously after show, so the test waits for the first rows before
    // checking the grid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.rows().empty(); }));
    EXPECT_EQ(list.filter(), ListFilter::unprocessed);
    EXPECT_EQ(list.status_list()->itemText(0), QStringLiteral("Все"));
    // The combo holds "Все" plus the two statuses inserted in SetUp, which makes 3.
    EXPECT_EQ(list.status_list()->count(), 3);
    EXPECT_EQ(list.grid()->item(0, 0)->text(), QString::number(id));
    EXPECT_EQ(list.grid()->item(0, 3)->text(), QStringLiteral("Необработано"));
    EXPECT_EQ(list.grid()->item(0, 3)->background().color(), QColor::fromRgb(0x800000));
    EXPECT_TRUE(list.refresh_timer()->isActive());

    // another request arrives: the refresh beeps four times
    add_request(QStringLiteral("Второй"));
    // Calling get_list(true) directly stands in for a timer tick; a second row appearing since the
    // last load makes the list beep four times.
    list.get_list(true); // what the refresh timer does
    EXPECT_EQ(list.rows().size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.beeps() == 4; }));

    // a user status narrows the list
    list.status_list()->setCurrentIndex(2);
    EXPECT_TRUE(list.rows().empty());
    list.status_list()->setCurrentIndex(0);
    ASSERT_EQ(list.rows().size(), 2u);

    list.grid()->setCurrentCell(0, 0);
    ASSERT_TRUE(list.button(QStringLiteral("Удалить"))->isEnabled());
    // The scripted prompt answers yes to the deletion question that the button asks.
    prompts().yes_no_answers = {true};
    list.button(QStringLiteral("Удалить"))->click();
    EXPECT_EQ(prompts().message_texts(), QStringList{QStringLiteral("Пометить на удаление данную заявку?")});
    // The deleted request leaves the unprocessed filter, so one row remains.
    EXPECT_EQ(list.rows().size(), 1u);
    list.button(QStringLiteral("Все"))->click();
    ASSERT_EQ(list.rows().size(), 2u);
    // With the all filter both rows return; the deleted one is listed first here, so the
    // concatenated texts read УдаленоНеобработано.
    EXPECT_EQ(list.grid()->item(0, 3)->text() + list.grid()->item(1, 3)->text(), QStringLiteral("УдаленоНеобработано"));
}

TEST_P(RequestScreensTest, ABrokenAnswerEmptiesTheListAndSaysWhy)
{
    add_request(QStringLiteral("Домофон 3"));
    Tfm_request_list list(*m_context);
    list.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.rows().empty(); }));
    // The emulator refuses request.php exactly once; the refresh that follows fails and empties
    // the list, and the next one succeeds again.
    m_emulator->fault({{"path", "/front/php_local/request.php"}, {"mode", "refuse"}, {"times", "1"}});
    list.get_list(true); // what the refresh timer does
    EXPECT_TRUE(list.rows().empty());
    // The refused answer's own text, error, is what the operator is shown.
    EXPECT_EQ(prompts().message_texts(), QStringList{QStringLiteral("error")});
    // and the refresh goes on
    EXPECT_TRUE(list.refresh_timer()->isActive());
    list.get_list(true); // what the refresh timer does
    EXPECT_EQ(list.rows().size(), 1u);
}

TEST_P(RequestScreensTest, NewRequestOnTheForm)
{
    // Id 0 opens the form for a new request, so Создать is shown and Создать счет is hidden.
    TFM_REQUEST form(*m_context, 0);
    form.show();
    EXPECT_EQ(velmora::testing::unnamed_controls(&form), QStringList());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Создание заявки на доставку"));
    EXPECT_TRUE(form.button(QStringLiteral("Создать"))->isVisible());
    EXPECT_FALSE(form.button(QStringLiteral("Создать счет"))->isVisible());

    velmora::testing::ScriptedPrompts &p = prompts();
    // Creating with nothing chosen is stopped by a message and nothing is sent.
    form.button(QStringLiteral("Создать"))->click();
    EXPECT_EQ(p.message_texts(), QStringList{QStringLiteral("Выберите элементы!")});

    // Each chooser takes row 0 of its list: client 11, the first point and the first status; the
    // client's phone and address are copied into the header.
    p.row_answers = {0, 0, 0};
    form.choose_client();
    form.choose_point();
    form.choose_status();
    EXPECT_EQ(form.header().tel, QStringLiteral("+7 701 555"));
    EXPECT_EQ(form.address()->text(), QStringLiteral("Абая 5"));
    ASSERT_EQ(form.menu().size(), 2u);
    // The first quantity asked, 2000000, adds no line; the second, 2, adds Борщ at 2 × 450 = 900.
    p.value_answers = {QStringLiteral("2000000"), QStringLiteral("2")};
    form.item_click(0);
    EXPECT_TRUE(form.lines().empty());
    form.item_click(0);
    ASSERT_EQ(form.lines().size(), 1u);
    EXPECT_DOUBLE_EQ(form.lines()[0].sum, 900);

    p.messages.clear();
    form.button(QStringLiteral("Создать"))->click();
    // A request with items but no note is refused until a note is given.
    EXPECT_EQ(p.message_texts(), QStringList{QStringLiteral("Введите  примечание!")});
    p.text_answers = {QStringLiteral("Домофон 3\nне звонить")};
    form.ask_note();
    form.button(QStringLiteral("Создать"))->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const auto stored = m_emulator->store().delivery_requests();
    ASSERT_EQ(stored.size(), 1u);
    // The newline typed in the note is stored as <br> at the back office.
    EXPECT_EQ(stored[0].note, QStringLiteral("Домофон 3<br>не звонить"));
    EXPECT_EQ(m_emulator->store().delivery_items(stored[0].id).size(), 1u);
}

TEST_P(RequestScreensTest, AnOwnRequestOpensForChangeAndOrderAnotherPointsReadOnly)
{
    // The own request's note is saved with <br>; the form reads it back with a newline.
    const int own = add_request(QStringLiteral("Домофон<br>3"));
    const int other = add_request(QStringLiteral("Чужая"), 2);
    {
        TFM_REQUEST form(*m_context, own);
        ASSERT_TRUE(form.load());
        form.show();
        EXPECT_EQ(velmora::testing::unnamed_controls(&form), QStringList());
        EXPECT_FALSE(form.read_only());
        EXPECT_FALSE(form.button(QStringLiteral("Создать"))->isVisible());
        EXPECT_TRUE(form.button(QStringLiteral("Изменить"))->isEnabled());
        EXPECT_TRUE(form.button(QStringLiteral("Создать счет"))->isVisible());
        EXPECT_TRUE(form.button(QStringLiteral("Создать счет"))->isEnabled());
        EXPECT_TRUE(form.address()->isEnabled());
        EXPECT_EQ(form.header().note, QStringLiteral("Домофон\n3"));
        ASSERT_EQ(form.lines().size(), 1u);
        // Lines loaded from the back office are marked old = 1, and such a line cannot be deleted
        // from the form.
        EXPECT_EQ(form.lines()[0].old, 1);
        // a saved line stays
        form.grid()->setCurrentCell(0, 0);
        form.button(QStringLiteral("Удалить"))->click();
        EXPECT_EQ(prompts().message_texts(), QStringList{QStringLiteral("Нельзя удалить сохраненный элемент!")});
        EXPECT_EQ(form.lines().size(), 1u);
    }
    // A request placed at point 2 belongs to another point, so its form opens read-only: no
    // change, no invoice, the address locked and only Выход usable.
    TFM_REQUEST form(*m_context, other);
    ASSERT_TRUE(form.load());
    form.show();
    EXPECT_TRUE(form.read_only());
    EXPECT_FALSE(form.button(QStringLiteral("Изменить"))->isVisible());
    EXPECT_FALSE(form.button(QStringLiteral("Создать счет"))->isVisible());
    EXPECT_FALSE(form.address()->isEnabled());
    EXPECT_TRUE(form.button(QStringLiteral("Выход"))->isEnabled());
}

TEST_P(RequestScreensTest, ReminderCountsThisPointsNewRequests)
{
    // Rows are written straight into df_request; rows 1 and 4 are the only open ones at point 1,
    // which gives the count 2.
    run(QStringLiteral("INSERT INTO df_request (id, ap_id, closed) VALUES (1, 1, 0), (2, 1, 1), (3, 2, 0), "
                       "(4, 1, 0)"));
    EXPECT_EQ(m_context->delivery().new_request_count(), 2);
    // The reminder window is given the count and shows it in its text.
    TFM_REQUEST_LIST_THREAD window(2);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Доставка: Новые заявки"));
    EXPECT_EQ(window.text()->text(), QStringLiteral("Новых заявок: 2"));
    EXPECT_EQ(velmora::testing::unnamed_controls(&window), QStringList());
}

// Runs every test in this file once for each database kind.
VELMORA_ON_BOTH_KINDS(RequestScreensTest);

} // namespace
} // namespace velmora::test
