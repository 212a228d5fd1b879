// The client screens on the offscreen platform, on both database kinds: the list searches as the operator types
// and opens folders, the client is taken with his discount, the select-only list gives an id, the deposit and gift
// dialogs open with their controls; every control is named by what it says.

#include "clients/ui/client_screens.h"
#include "support/accessibility.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace velmora;

namespace {

// Drives the client dialogs on the offscreen platform against a context seeded with one folder,
// two clients inside it, a deposit for client 10 and a discount tied to him and to point 1. SetUp
// builds the context, sets the point and employee, then inserts the rows that each test reads back
// through the widgets. The tests work the controls directly (emitting cellClicked, setting text,
// calling the click handlers) and read the grid through rows(), so every check sees only what the
// screens put on screen. Each dialog is also checked to have no unnamed control, and the suite
// runs once per database kind.
class ClientScreensTest : public test::ContextFixture
{
protected:
    void SetUp() override
    {
        make_context();
        // Stop before seeding when the context could not be made, since the inserts below would
        // have no database to run on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Point 1 matches the apid of the discount link inserted below; with another point the
        // discount would not be offered when client 10 is taken.
        m_context->base().set_idap(1);
        m_context->base().set_employee(1);
        // A root folder (isgroup 1, parentid 0); the search_client_name column is filled by hand
        // with the upper-cased name, beside the display name.
        run(QStringLiteral("INSERT INTO s_clients (id, parentid, isgroup, name, mark_deleted, search_client_name) "
                           "VALUES (1, 0, 1, 'Постоянные гости', 0, 'ПОСТОЯННЫЕ ГОСТИ')"));
        // Both clients sit in folder 1; only their phones share the digit 3, and only client 10's
        // phone holds "555 12", which the phone searches below rely on.
        run(QStringLiteral(
            "INSERT INTO s_clients (id, parentid, isgroup, name, phone, shtrih, mark_deleted, search_client_name, "
            "search_client_phone) VALUES (10, 1, 0, 'Смирнова Ольга', '+7 701 555 12 34', '2000000000015', 0, "
            "'СМИРНОВА ОЛЬГА', '+7 701 555 12 34'), (11, 1, 0, 'Кузнецов Игорь', '+7 705 321 45 67', "
            "'2000000000022', 0, 'КУЗНЕЦОВ ИГОРЬ', '+7 705 321 45 67')"));
        // Only client 10 has a balance row; its deposit of 7649.5 is the text the label check
        // looks for after he is selected.
        run(QStringLiteral("INSERT INTO d_balance (id, clientid, points, deposit) VALUES (1, 10, 0, 7649.5)"));
        run(QStringLiteral("INSERT INTO s_discount (id, name, percentvalue) VALUES (1, 'Карта гостя 10%', 10)"));
        run(QStringLiteral("INSERT INTO t_discount_ap (discountid, apid) VALUES (1, 1)"));
        // Discount 1 is tied to point 1 and to client 10 alone, so taking him yields discount_id
        // 1.
        run(QStringLiteral("INSERT INTO t_discount_clients (discountid, clientid) VALUES (1, 10)"));
    }
    // Collects column 0 of every row in grid order, so the comparisons check the order of the rows
    // as well as their names.
    QStringList rows(QTableWidget *grid)
    {
        QStringList out;
        for (int i = 0; i < grid->rowCount(); ++i)
            out << grid->item(i, 0)->text();
        return out;
    }
};

TEST_P(ClientScreensTest, SearchesAsTypedAndTakesTheClientWithHisDiscount)
{
    TFM_SELECT_CLIENT screen(*m_context, false);
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Выбор клиента"));
    EXPECT_EQ(velmora::testing::unnamed_controls(&screen), QStringList{});
    // At the root only the folder shows; its clients appear after it is opened.
    EXPECT_EQ(rows(screen.grid()), QStringList{QStringLiteral("Постоянные гости")});
    // A folder opens; the way back leads to the root.
    emit screen.grid()->cellClicked(0, 0);
    // Row 0 of an opened folder is the way back, "Все", followed by the clients.
    EXPECT_EQ(rows(screen.grid()),
              (QStringList{QStringLiteral("Все"), QStringLiteral("Кузнецов Игорь"), QStringLiteral("Смирнова Ольга")}));
    // Typed in lower case, yet client 10 is still found, so the name search ignores case here.
    screen.search()->setText(QStringLiteral("смир"));
    EXPECT_EQ(rows(screen.grid()), (QStringList{QStringLiteral("Все"), QStringLiteral("Смирнова Ольга")}));
    // Index 2 of the search-type box switches to the phone search used by the next two texts.
    screen.findChild<QComboBox *>(QStringLiteral("cmb_search_type"))->setCurrentIndex(2);
    // "3" appears in both phones, so both clients stay listed.
    screen.search()->setText(QStringLiteral("3"));
    EXPECT_EQ(rows(screen.grid()),
              (QStringList{QStringLiteral("Все"), QStringLiteral("Кузнецов Игорь"), QStringLiteral("Смирнова Ольга")}));
    screen.search()->setText(QStringLiteral("555 12"));
    ASSERT_EQ(rows(screen.grid()), (QStringList{QStringLiteral("Все"), QStringLiteral("Смирнова Ольга")}));
    // Row 1 is client 10 after the way-back row; selecting it should put his deposit on a label.
    screen.grid()->setCurrentCell(1, 0);
    EXPECT_TRUE(screen.findChildren<QLabel *>().size() > 0);
    bool deposit_shown = false;
    for (QLabel *label : screen.findChildren<QLabel *>())
        deposit_shown = deposit_shown || label->text() == QStringLiteral("Депозит клиента: 7649.5");
    EXPECT_TRUE(deposit_shown);

    // Taking the client accepts the dialog and carries his discount with him.
    screen.btn_selectClick();
    ASSERT_TRUE(screen.chosen());
    EXPECT_EQ(screen.chosen()->client.client_id, 10);
    EXPECT_EQ(screen.chosen()->discount.discount_id, 1);
    EXPECT_EQ(screen.result(), QDialog::Accepted);
}

TEST_P(ClientScreensTest, SelectOnlyGivesTheIdAndTheOtherDialogsOpen)
{
    // The second argument true opens the list in select-only mode.
    TFM_SELECT_CLIENT list(*m_context, true);
    emit list.grid()->cellClicked(0, 0);
    // Row 1 is client 11 here, since the folder lists the way back, then client 11, then client
    // 10.
    list.grid()->setCurrentCell(1, 0);
    list.btn_select_onlyClick();
    EXPECT_EQ(list.selected_id(), 11);
    // Select-only gives just the id, without a row choice being asked.
    EXPECT_TRUE(prompts().row_choices.empty()) << "nothing else is asked";

    TFM_CLIENT_ADD_DEPOSIT deposit(*m_context);
    EXPECT_EQ(deposit.windowTitle(), QStringLiteral("Пополнение депозита клиенту"));
    EXPECT_EQ(velmora::testing::unnamed_controls(&deposit), QStringList{});
    // With no client picked, the label reads "НЕ ВЫБРАНО", and adding 100 must be refused with a
    // message instead of being sent.
    EXPECT_EQ(deposit.findChild<QLabel *>(QStringLiteral("lbl_client"))->text(), QStringLiteral("НЕ ВЫБРАНО"));
    deposit.findChild<QLineEdit *>(QStringLiteral("edt_sum"))->setText(QStringLiteral("100"));
    deposit.btn_addClick();
    EXPECT_TRUE(prompts().saw(QStringLiteral("Не выбран контрагент!")));

    TFM_ADD_CLIENT add(*m_context, 1);
    EXPECT_EQ(add.windowTitle(), QStringLiteral("Введите информацию о новом клиенте"));
    EXPECT_EQ(velmora::testing::unnamed_controls(&add), QStringList{});
    TFM_CERTIFICATE_CHECK check(*m_context, QStringLiteral("use"), 2);
    EXPECT_EQ(velmora::testing::unnamed_controls(&check), QStringList{});
    TFM_GIFT gifts(*m_context);
    EXPECT_EQ(gifts.windowTitle(), QStringLiteral("Выберите подарки"));
    EXPECT_EQ(velmora::testing::unnamed_controls(&gifts), QStringList{});
    // The point has no gift pay type: nothing opens.
    EXPECT_FALSE(gifts.open(10, 1, 0));
    EXPECT_TRUE(prompts().saw(QStringLiteral("Тип оплаты для подарков не выбран...")));
}

TEST_P(ClientScreensTest, TheLoyaltySwitchWritesTheSettingAndShowsItsTest)
{
    QWidget page;
    QWidget *panel = make_uds_settings(*m_context, &page);
    EXPECT_EQ(velmora::testing::unnamed_controls(panel), QStringList{});
    auto *box = panel->findChild<QCheckBox *>(QStringLiteral("chk_uds"));
    auto *test = panel->findChild<QPushButton *>(QStringLiteral("ButtonUDSTest"));
    ASSERT_TRUE(box && test);
    // The page is shown so that isVisible reports the test button's own state; a widget whose
    // parent was never shown reads as not visible whatever it is set to.
    page.show();
    EXPECT_FALSE(test->isVisible());
    // Each click both writes the "udsgame" setting as "1" or "0" and updates the point config, and
    // shows or hides the test button to match.
    box->click();
    EXPECT_EQ(m_context->settings().get_setting(QStringLiteral("udsgame")), QStringLiteral("1"));
    EXPECT_TRUE(m_context->point_config().udsgame);
    EXPECT_TRUE(test->isVisible());
    box->click();
    EXPECT_EQ(m_context->settings().get_setting(QStringLiteral("udsgame")), QStringLiteral("0"));
    EXPECT_FALSE(m_context->point_config().udsgame);
    EXPECT_FALSE(test->isVisible());
    // Checks the help texts the loyalty panel offers: two lines for sales, and settings help that
    // starts with the API key step.
    EXPECT_EQ(uds_sales_help().size(), 2);
    EXPECT_TRUE(uds_settings_help().front().contains(QStringLiteral("Заполнение API KEY")));
}

// Instantiates every test of the fixture once per database kind.
VELMORA_ON_BOTH_KINDS(ClientScreensTest);

} // namespace
