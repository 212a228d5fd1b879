// A café's day through the real workstation screens, offscreen, on SQLite and on MariaDB: a fresh program folder
// logs in to the back-office emulator and downloads the demo venue; the cashier opens the shift and puts cash in;
// fast sales sells a combo, a weighed item and an espresso to a discount card, paid half in cash and half by card; a
// waiter's order has a line refused and is paid; cash goes out, X and Z reports close the shift; the upload leaves
// the back office holding exactly the day's documents. The register is the emulated one (its tape is read), paper
// goes to spool folders, the operator's answers to the number pad and questions come from a script.

#include "app/screens.h"
#include "base/clock.h"
#include "cash/ui/cash_screen.h"
#include "db/db_fixture.h"
#include "e2e/screen_script.h"
#include "emulator/emulator_fixture.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/fiscal_registers.h"
#include "orders/ui/sales_screen.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"
#include "shell/ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::StringLiterals;
using velmora::testing::click;
using velmora::testing::EmulatorFixture;
using velmora::testing::ScreenScript;
using velmora::testing::ScriptedPrompts;

namespace {

QString read_text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class CafeDay : public ::testing::TestWithParam<db::Kind>
{
protected:
    void SetUp() override
    {
        const test::Prepared prepared = test::prepare_spec(GetParam(), m_dir, m_spec, m_clock);
        if (prepared.state == test::Prepared::skip)
            GTEST_SKIP() << prepared.why;
        ASSERT_EQ(prepared.state, test::Prepared::ready) << prepared.why;
        m_emulator = std::make_unique<EmulatorFixture>();

        // What the technician sets on a new workstation: the back office, the workplace's login, the database,
        // the printers; the rest comes from the back office.
        SettingsStore settings(settings_dir());
        const auto set = [&](const QString &name, const QString &value) { settings.set_setting(name, value); };
        set(u"proxy_url"_s, u"http://127.0.0.1:"_s + QString::number(m_emulator->port()));
        set(u"saveLogin"_s, u"1"_s);
        set(u"login"_s, u"kassa1.demo"_s);
        set(u"pass"_s, u"demo2026"_s);
        set(u"changes"_s, u"1"_s);
        set(u"default_printer"_s, u"spool:"_s + spool(u"prebill"_s));
        set(u"default_printer_final"_s, u"spool:"_s + spool(u"receipts"_s));
        set(u"default_printer_sub"_s, u"spool:"_s + spool(u"kitchen"_s));
        if (GetParam() == db::Kind::mysql) {
            set(u"base_type"_s, u"mysql"_s);
            set(u"base_name"_s, m_spec.database);
            set(u"base_user_name"_s, m_spec.user);
            set(u"base_user_pass"_s, m_spec.password);
            set(u"server"_s, m_spec.host);
            set(u"server_port"_s, QString::number(m_spec.port));
        } else {
            set(u"base_type"_s, u"sqlite"_s);
        }
        const QDir templates(QStringLiteral(VELMORA_TEMPLATES_DIR));
        QDir(program_dir()).mkpath(u"reports"_s);
        for (const QString &file : templates.entryList({u"*.xml"_s}, QDir::Files))
            QFile::copy(templates.filePath(file), QDir(program_dir()).filePath(u"reports/"_s + file));
    }

    void TearDown() override
    {
        m_main.reset();
        m_context.reset();
        m_emulator.reset();
        test::drop_spec(m_spec, m_clock);
    }

    QString settings_dir() const { return m_dir.filePath(u"settings"_s); }
    QString program_dir() const { return m_dir.filePath(u"program"_s); }
    // Paper goes to the program's spool folder, the one place our file outputs write.
    QString spool(const QString &name) const { return QDir(program_dir()).filePath(u"spool/"_s + name); }
    QString tape() const
    {
        return read_text(
            QDir(emulated::EmulatedDriverFactory::folder_in(program_dir())).filePath(u"shtrih.tape.txt"_s));
    }
    int spooled(const QString &name) const
    {
        return static_cast<int>(QDir(spool(name)).entryList({u"*.txt"_s}, QDir::Files).size());
    }

    // The program as main() builds it, with scripted answers in place of the operator's pad and questions.
    void start_workstation()
    {
        ContextParts parts;
        parts.clock = std::make_unique<SystemClock>();
        parts.drivers = std::make_unique<emulated::EmulatedDriverFactory>(
            emulated::EmulatedDriverFactory::folder_in(program_dir()), *parts.clock);
        parts.settings = std::make_unique<SettingsStore>(settings_dir());
        parts.prompts = std::make_unique<ScriptedPrompts>();
        parts.make_services = [](Prompts &) { return std::make_unique<velmora::testing::FakeServices>(); };
        parts.program_dir = program_dir();
        m_context = std::make_unique<AppContext>(std::move(parts));
        m_main = std::make_unique<TFM_MAIN>(*m_context);
        register_working_screens(*m_main, *m_context);
        m_main->prepare();
        m_main->resize(1280, 800);
        m_main->show();
    }

    ScriptedPrompts &prompts() { return static_cast<ScriptedPrompts &>(m_context->prompts()); }
    db::Connection &db() { return *m_context->base().dbConnect(); }
    QString value(const QString &sql, const QVariantList &params = {})
    {
        const db::Result r = db().query(sql, params);
        EXPECT_TRUE(r.ok) << sql.toStdString() << ": " << r.error.toStdString();
        return r.first_text();
    }

    // The personal code typed on the main screen's keys, then the enter key.
    void sign_in(const QString &code)
    {
        for (const QChar digit : code)
            m_main->findChild<QAbstractButton *>(u"btn_key_"_s + digit)->click();
        m_main->findChild<QAbstractButton *>(u"btn_key_13"_s)->click();
    }

    // Waits for the sync the main screen runs; true when it went through.
    bool wait_for_sync()
    {
        QSignalSpy finished(m_main.get(), &TFM_MAIN::sync_finished);
        if (!finished.wait(90000))
            return false;
        return finished.at(0).at(0).toBool();
    }

    QJsonArray documents(const char *kind)
    {
        const auto reply = m_emulator->get(std::string("/__emulator/documents?kind=") + kind);
        return QJsonDocument::fromJson(reply.body.toUtf8()).array();
    }

    // The stored documents of a kind, each as its parsed JSON, with how many times it was received.
    struct Received
    {
        QJsonObject document;
        qint64 times = 0;
    };
    std::vector<Received> received(const char *kind)
    {
        std::vector<Received> out;
        for (const QJsonValue &v : documents(kind)) {
            const QJsonObject o = v.toObject();
            out.push_back({QJsonDocument::fromJson(o.value(u"document"_s).toString().toUtf8()).object(),
                           o.value(u"times"_s).toInteger()});
        }
        return out;
    }
    static QJsonObject value_of(const QJsonObject &order)
    {
        return QJsonDocument::fromJson(order.value(u"value"_s).toString().toUtf8()).object();
    }
    QStringList column(db::Connection &c, const QString &sql, const QVariantList &params = {})
    {
        const db::Result r = c.query(sql, params);
        EXPECT_TRUE(r.ok) << sql.toStdString() << ": " << r.error.toStdString();
        QStringList out;
        for (const QVariantList &row : r.rows)
            out << row.value(0).toString();
        return out;
    }

    // What the back office holds after the day's upload, compared with the local database record by record.
    void expect_uploaded_day(const QString &shift_id)
    {
        db::Connection &c = db();
        // The shift, closed, once.
        const auto shifts = received("d_changes");
        ASSERT_EQ(shifts.size(), 1u);
        EXPECT_EQ(shifts[0].document.value(u"id"_s).toString(), shift_id);
        EXPECT_EQ(shifts[0].document.value(u"closed"_s).toString(), u"1"_s);
        EXPECT_EQ(shifts[0].document.value(u"dt_closed"_s).toString(),
                  value(u"SELECT dtclosed FROM d_changes WHERE id=?"_s, {shift_id}).left(19));

        // Every paid order with its header fields, its lines and (for a split) its payment parts.
        const auto orders = received("d_order");
        const QStringList paid = column(c, u"SELECT id FROM d_order WHERE closed=1 ORDER BY id"_s);
        ASSERT_EQ(orders.size(), static_cast<size_t>(paid.size()));
        for (const Received &order : orders) {
            EXPECT_EQ(order.times, 1);
            const QJsonObject header = value_of(order.document);
            const QString id = header.value(u"id"_s).toString();
            ASSERT_TRUE(paid.contains(id)) << id.toStdString();
            const db::Result local = c.query(u"SELECT idout, totalsum, paymentid, emp_pay, clientid, discountpercent "
                                             u"FROM d_order WHERE id=?"_s,
                                             {id});
            ASSERT_EQ(local.rows.size(), 1u);
            EXPECT_EQ(header.value(u"id_out"_s).toString(), local.value(0, u"idout").toString());
            EXPECT_DOUBLE_EQ(header.value(u"total_sum"_s).toString().toDouble(),
                             local.value(0, u"totalsum").toDouble());
            EXPECT_EQ(header.value(u"payment_id"_s).toString(), local.value(0, u"paymentid").toString());
            EXPECT_EQ(header.value(u"emp_pay"_s).toString(), local.value(0, u"emp_pay").toString());
            EXPECT_EQ(header.value(u"client_id"_s).toString(), local.value(0, u"clientid").toString());
            EXPECT_EQ(header.value(u"closed"_s).toString(), u"1"_s);
            EXPECT_EQ(header.value(u"change_id"_s).toString(),
                      value(u"SELECT idlink FROM d_changes WHERE id=?"_s, {shift_id}));
            EXPECT_EQ(order.document.value(u"items"_s).toArray().size(),
                      value(u"SELECT count(*) FROM t_order WHERE orderid=?"_s, {id}).toInt());
            const int parts = value(u"SELECT count(*) FROM t_order_price_type WHERE orderid=?"_s, {id}).toInt();
            if (local.value(0, u"paymentid").toInt() == 0) {
                EXPECT_EQ(order.document.value(u"price_types"_s).toArray().size(), parts) << id.toStdString();
            }
        }

        // The audit, the journal (without the interface entries that stay local) and the manager messages: every
        // local record sent, and nothing else received.
        const auto ids_of = [](const std::vector<Received> &docs) {
            QStringList ids;
            for (const Received &d : docs) {
                EXPECT_EQ(d.times, 1);
                ids << d.document.value(u"id"_s).toVariant().toString();
            }
            ids.sort();
            return ids;
        };
        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        EXPECT_EQ(ids_of(received("z_strange_actions")), sorted(column(c, u"SELECT id FROM z_strange_actions"_s)));
        EXPECT_EQ(
            ids_of(received("z_logs")),
            sorted(column(*m_context->base().dbLogs(),
                          u"SELECT id FROM z_logs WHERE type NOT IN (3, 5, 15, 16) AND LENGTH(front_descr)<254"_s)));
        EXPECT_FALSE(received("z_logs").empty());
        EXPECT_EQ(ids_of(received("z_manage_msg")), sorted(column(c, u"SELECT id FROM z_manage_msg"_s)));
        EXPECT_GE(received("z_manage_msg").size(), 2u) << "the shift's opening and closing at least";
    }

    // The cashier's "Смена" menu: opens the shift (or closes it with the Z report).
    void shift_from_menu(const QString &button)
    {
        ScreenScript script(m_main.get());
        prompts().value_answers = {u"2222"_s};
        prompts().yes_no_answers = {true};
        script.on(u"TFM_SHIFT_MENU"_s, [&](QWidget *menu) {
            click(menu, button);
            click(menu, u"Выход"_s);
        });
        m_main->btn_shift()->click();
        EXPECT_TRUE(script.done()) << script.waiting_for().toStdString() << "\n"
                                   << prompts().message_texts().join(u'\n').toStdString();
    }

    // A sale at the counter: the table the point asks for at opening (on the hall map) is left unchosen.
    static void no_table(QWidget *objects) { static_cast<QDialog *>(objects)->reject(); }

    // Fast sales: one espresso, paid in cash without change. pay_attempts "Оплата" presses; between them
    // between_attempts runs (the order stays on the screen when a payment fails).
    void sell_espresso(int pay_attempts = 1, const std::function<void()> &between_attempts = {})
    {
        ScreenScript script(m_main.get());
        script.on(u"TFM_OBJECT_DESIGN"_s, no_table).on(u"TFM_SALES"_s, [&](QWidget *screen) {
            add_by_search(static_cast<TFM_SALES *>(screen), u"эспр"_s, u"Эспрессо 150"_s);
            click(screen, u"Оплата"_s);
        });
        for (int attempt = 1; attempt < pay_attempts; ++attempt)
            script.on(u"TFM_PAY_FORM"_s, [](QWidget *pay) { click(pay, u"Без сдачи"_s); })
                .on(u"TFM_SALES"_s, [&](QWidget *screen) {
                    EXPECT_EQ(static_cast<TFM_SALES *>(screen)->grid_order()->rowCount(), 1) << "the order stays";
                    if (between_attempts)
                        between_attempts();
                    click(screen, u"Оплата"_s);
                });
        script.on(u"TFM_PAY_FORM"_s, [](QWidget *pay) { click(pay, u"Без сдачи"_s); })
            .on(u"TFM_SALES"_s, [](QWidget *sales) { click(sales, u"Выход"_s); });
        sign_in(u"4444"_s);
        EXPECT_TRUE(script.done()) << script.waiting_for().toStdString() << "\n"
                                   << prompts().message_texts().join(u'\n').toStdString();
    }

    void start_and_download()
    {
        start_workstation();
        ASSERT_TRUE(m_main->run_start_sequence()) << prompts().message_texts().join(u'\n').toStdString();
        ASSERT_TRUE(wait_for_sync()) << "the first download";
        ASSERT_TRUE(wait_for_sync()) << "the stock remains that follow it";
    }

    // Adds a line through the sales screen's search field and the button it shows.
    static void add_by_search(TFM_SALES *sales, const QString &typed, const QString &button_text)
    {
        sales->edt_search()->clear();
        velmora::testing::type_text(sales->edt_search(), typed);
        for (QPushButton *b : sales->menu_buttons())
            if (b->isVisible() && b->accessibleName().contains(button_text)) {
                b->click();
                return;
            }
        QStringList shown;
        for (QPushButton *b : sales->menu_buttons())
            if (b->isVisible())
                shown << b->accessibleName();
        ADD_FAILURE() << "no menu button " << button_text.toStdString() << " after typing " << typed.toStdString()
                      << "; the menu shows: " << shown.join(u"; "_s).toStdString();
    }

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2026, 12, 14), QTime(9, 0))};
    db::ConnectionSpec m_spec;
    std::unique_ptr<EmulatorFixture> m_emulator;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<TFM_MAIN> m_main;
};

TEST_P(CafeDay, FromAFreshFolderToTheUploadedZReport)
{
    // 1. A fresh program folder: the workstation logs in to the back office and downloads the demo venue.
    start_workstation();
    ASSERT_TRUE(m_main->run_start_sequence()) << prompts().message_texts().join(u'\n').toStdString();
    ASSERT_TRUE(wait_for_sync()) << "the first download";
    ASSERT_TRUE(wait_for_sync()) << "the stock remains that follow it";
    ASSERT_GE(value(u"SELECT count(*) FROM s_items"_s).toInt(), 122);
    ASSERT_EQ(m_context->point_config().use_FR, 1) << "the demo point registers receipts";
    EXPECT_EQ(value(u"SELECT count(*) FROM c_key_bindings"_s), u"27"_s) << "the hot keys work from the first day";

    // 2. The cashier opens the shift from "Смена" and puts 5000 in the cash desk.
    {
        ScreenScript script(m_main.get());
        prompts().value_answers = {u"2222"_s};
        prompts().yes_no_answers = {true};
        prompts().row_answers = {0};
        script
            .on(u"TFM_SHIFT_MENU"_s,
                [](QWidget *menu) {
                    click(menu, u"Открыть смену"_s);
                    click(menu, u"Кассовые операции"_s);
                })
            .on(u"TFM_CASH_OPERATIONS"_s,
                [](QWidget *operations) { click(operations, u"Поступление денег в кассу"_s); })
            .on(u"TFM_CASH_IN_OUT"_s,
                [](QWidget *dialog) {
                    auto *sum = dialog->findChild<QLineEdit *>();
                    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
                        if (edit->accessibleName() == u"Сумма")
                            sum = edit;
                    velmora::testing::type_text(sum, u"5000"_s);
                    click(dialog, u"Выбрать контрагента"_s); // the first of the list
                    click(dialog, u"Принять"_s);
                })
            .on(u"TFM_CASH_OPERATIONS"_s, [](QWidget *operations) { click(operations, u"Закрыть"_s); })
            .on(u"TFM_SHIFT_MENU"_s, [](QWidget *menu) { click(menu, u"Выход"_s); });
        m_main->btn_shift()->click();
        ASSERT_TRUE(script.done()) << script.waiting_for().toStdString() << "\n"
                                   << prompts().message_texts().join(u'\n').toStdString();
    }
    EXPECT_EQ(m_context->base().get_change_status(), 0) << "the shift is open";
    const QString shift_id = value(u"SELECT max(id) FROM d_changes"_s);
    EXPECT_TRUE(tape().contains(u"ВНЕСЕНИЕ"_s)) << tape().toStdString();

    // 3. Fast sales: a business lunch (combo), 0.45 kg of pork kebab, an espresso, the discount card; paid 1000 in
    //    cash and the rest by card.
    double fast_total = 0;
    {
        ScreenScript script(m_main.get());
        prompts().value_answers = {u"0,45"_s, u"2000000000015"_s, u"1000"_s};
        // From 15:00 to 18:00 on weekdays (the wall clock this day runs on) the demo's happy hours stand beside the
        // card's discount and the cashier chooses: the card's comes first. Otherwise the one discount is taken.
        prompts().row_answers = {0};
        script.on(u"TFM_OBJECT_DESIGN"_s, no_table)
            .on(u"TFM_SALES"_s,
                [&](QWidget *screen) {
                    auto *sales = static_cast<TFM_SALES *>(screen);
                    add_by_search(sales, u"бизнес"_s, u"Бизнес-ланч 450"_s);
                })
            .on(u"TFM_COMBO"_s, [](QWidget *combo) { click(combo, u"Принять"_s); })
            .on(u"TFM_SALES"_s,
                [&](QWidget *screen) {
                    auto *sales = static_cast<TFM_SALES *>(screen);
                    add_by_search(sales, u"шашлык из св"_s, u"Шашлык из свинины"_s);
                    add_by_search(sales, u"эспр"_s, u"Эспрессо 150"_s);
                    click(sales, u"Клиент"_s);
                    EXPECT_EQ(sales->grid_order()->rowCount(), 3);
                    fast_total = sales->lbl_total()->text().remove(u"Итого: "_s).toDouble();
                    // The card takes exactly what is left after the cash.
                    prompts().value_answers.push_back(QString::number(fast_total - 1000, 'f', 2));
                    click(sales, u"Оплата"_s);
                })
            .on(u"TFM_PAY_FORM"_s, [](QWidget *pay) { click(pay, u"Разн. виды опл."_s); })
            .on(u"TFM_DIVIDE_PAY"_s,
                [](QWidget *split) {
                    click(split, u"Наличные"_s);
                    click(split, u"Сумма"_s);
                    click(split, u"Внести"_s);
                    click(split, u"Банковская карта"_s);
                    click(split, u"Сумма"_s);
                    click(split, u"Внести"_s);
                    click(split, u"Оплата"_s);
                })
            .on(u"TFM_SALES"_s, [](QWidget *sales) { click(sales, u"Выход"_s); });
        sign_in(u"4444"_s);
        ASSERT_TRUE(script.done()) << script.waiting_for().toStdString() << "\n"
                                   << prompts().message_texts().join(u'\n').toStdString();
        prompts().row_answers.clear();
    }
    {
        // The order is paid in two parts that add up to its total, with the card's client and discount.
        const db::Result order =
            db().query(u"SELECT id, idout, closed, paymentid, clientid, discountpercent, totalsum, "
                       u"emp_pay FROM d_order WHERE changeid=? ORDER BY id"_s,
                       {shift_id});
        ASSERT_EQ(order.rows.size(), 1u);
        const QString order_id = order.value(0, u"id").toString();
        EXPECT_EQ(order.value(0, u"closed").toInt(), 1);
        EXPECT_EQ(order.value(0, u"paymentid").toInt(), 0) << "a split payment";
        EXPECT_EQ(order.value(0, u"clientid").toInt(), 10) << "the card 2000000000015";
        EXPECT_EQ(order.value(0, u"discountpercent").toDouble(), 10);
        EXPECT_DOUBLE_EQ(order.value(0, u"totalsum").toDouble(), fast_total);
        EXPECT_EQ(order.value(0, u"emp_pay").toInt(), 4);
        const db::Result parts = db().query(
            u"SELECT p.name, t.sum FROM t_order_price_type t JOIN s_types_of_payment p ON p.id=t.pricetypeid "
            u"WHERE t.orderid=? ORDER BY t.pricetypeid"_s,
            {order_id});
        ASSERT_EQ(parts.rows.size(), 2u);
        EXPECT_EQ(parts.value(0, u"name").toString(), u"Наличные"_s);
        EXPECT_DOUBLE_EQ(parts.value(0, u"sum").toDouble(), 1000);
        EXPECT_EQ(parts.value(1, u"name").toString(), u"Банковская карта"_s);
        EXPECT_NEAR(parts.value(1, u"sum").toDouble(), fast_total - 1000, 0.001);
        // The combo's components are stored under it; the kebab weighs what was typed.
        EXPECT_GE(value(u"SELECT count(*) FROM t_order WHERE orderid=? AND parentid>0"_s, {order_id}).toInt(), 2);
        EXPECT_EQ(value(u"SELECT quantity FROM t_order t JOIN s_items i ON i.id=t.itemid WHERE t.orderid=? AND "
                        u"i.name=?"_s,
                        {order_id, u"Шашлык из свинины"_s})
                      .toDouble(),
                  0.45);
        // The receipt is on the register's tape with both parts, and on paper in the receipts spool.
        const QString receipt = tape().section(u"КАССОВЫЙ ЧЕК"_s, -1);
        EXPECT_TRUE(receipt.contains(u"Бизнес-ланч"_s)) << receipt.toStdString();
        EXPECT_TRUE(receipt.contains(u"0.45 x 2890"_s)) << receipt.toStdString();
        // The register takes the price rounded to whole tenge; the parts cover it.
        const QRegularExpressionMatch total = QRegularExpression(u"ИТОГ +=(\\d+\\.\\d\\d)"_s).match(receipt);
        ASSERT_TRUE(total.hasMatch()) << receipt.toStdString();
        EXPECT_NEAR(total.captured(1).toDouble(), fast_total, 0.5);
        EXPECT_TRUE(receipt.contains(QRegularExpression(u"НАЛИЧНЫМИ +=1000\\.00"_s))) << receipt.toStdString();
        EXPECT_TRUE(receipt.contains(
            QRegularExpression(u"БЕЗНАЛИЧНЫМИ +="_s + QString::number(total.captured(1).toDouble() - 1000, 'f', 2))))
            << receipt.toStdString();
        EXPECT_EQ(spooled(u"receipts"_s), 1);
    }

    // 4. A waiter's order: two espressos and an Оливье, stored. The cashier opens it, refuses the Оливье before the
    //    pre-bill (a printed order takes no refusal), prints the pre-bill and takes the rest in cash.
    const int kitchen_tickets = spooled(u"kitchen"_s);
    const int prebills = spooled(u"prebill"_s);
    {
        ScreenScript script(m_main.get());
        // The demo point uses the hall map: its waiters take a free table on the map, which opens a new order for
        // it, and say how many guests sit there, as the point asks.
        prompts().value_answers = {u"2"_s};
        script.on(u"TFM_OBJECT_DESIGN"_s, [](QWidget *map) {
            click(map, u"Основной зал"_s);
            click(map, u"Стол 3"_s);
        });
        script.on(u"TFM_SALES"_s, [&](QWidget *screen) {
            auto *sales = static_cast<TFM_SALES *>(screen);
            add_by_search(sales, u"эспр"_s, u"Эспрессо 150"_s);
            add_by_search(sales, u"эспр"_s, u"Эспрессо 150"_s);
            add_by_search(sales, u"олив"_s, u"Оливье 320"_s);
            click(sales, u"Назад"_s);
        });
        // Back on the map the table shows the waiter's order; the waiter closes the map.
        script.on(u"TFM_OBJECT_DESIGN"_s, [&](QWidget *map) {
            const QString number = value(u"SELECT idout FROM d_order WHERE employeeid=3 AND closed=0"_s);
            bool shown = false;
            for (QPushButton *b : map->findChildren<QPushButton *>())
                shown = shown || b->text() == u"Стол 3\n(№ "_s + number + u')';
            EXPECT_TRUE(shown) << "the table's caption carries order " << number.toStdString();
            click(map, u"Закрыть карту ресторана"_s);
        });
        sign_in(u"3333"_s);
        ASSERT_TRUE(script.done()) << script.waiting_for().toStdString() << "\n"
                                   << prompts().message_texts().join(u'\n').toStdString();
    }
    const QString waiter_order = value(u"SELECT id FROM d_order WHERE employeeid=3 AND printed=0 AND closed=0"_s);
    ASSERT_FALSE(waiter_order.isEmpty()) << prompts().message_texts().join(u'\n').toStdString();
    EXPECT_EQ(value(u"SELECT objectid FROM d_order WHERE id=?"_s, {waiter_order}), u"3"_s);
    EXPECT_EQ(value(u"SELECT guestcount FROM d_order WHERE id=?"_s, {waiter_order}).toInt(), 2);
    EXPECT_GT(spooled(u"kitchen"_s), kitchen_tickets) << "the new lines went to the kitchen";
    {
        ScreenScript script(m_main.get());
        const auto select_order = [&](QWidget *screen) {
            QTableWidget *grid = static_cast<TFM_CASH *>(screen)->grid_orders();
            for (int row = 0; row < grid->rowCount(); ++row)
                if (grid->item(row, 1) && grid->item(row, 1)->text() == waiter_order)
                    grid->setCurrentCell(row, 1);
            ASSERT_EQ(grid->item(grid->currentRow(), 1)->text(), waiter_order) << "the waiter's order is on the list";
        };
        prompts().yes_no_answers = {true, true}; // "Вы уверены, что хотите сделать отказ?", "Вы установили скидку…?"
        script
            .on(u"TFM_CASH"_s,
                [&](QWidget *cash) {
                    select_order(cash);
                    click(cash, u"Просмотр"_s);
                })
            .on(u"TFM_SALES"_s,
                [&](QWidget *screen) {
                    auto *sales = static_cast<TFM_SALES *>(screen);
                    QTableWidget *lines = sales->grid_order();
                    for (int row = 0; row < lines->rowCount(); ++row)
                        if (lines->item(row, 1)->text() == u"Оливье")
                            lines->setCurrentCell(row, 1);
                    click(sales, u"Удалить"_s);
                    click(sales, u"Печать счета"_s);
                })
            .on(u"TFM_CASH"_s,
                [&](QWidget *cash) {
                    select_order(cash);
                    click(cash, u"Оплата"_s);
                })
            .on(u"TFM_PAY_FORM"_s, [](QWidget *pay) { click(pay, u"Без сдачи"_s); })
            .on(u"TFM_CASH"_s, [](QWidget *cash) { click(cash, u"Выход"_s); });
        sign_in(u"2222"_s);
        ASSERT_TRUE(script.done()) << script.waiting_for().toStdString() << "\n"
                                   << prompts().message_texts().join(u'\n').toStdString();
    }
    EXPECT_GT(spooled(u"prebill"_s), prebills) << "the pre-bill";
    {
        // The refusal points at the refused line; the order is paid for the espressos only. (Refusals are audited only
        // on an order that was unlocked, so the day's audit stays empty.)
        const db::Result refusal = db().query(
            u"SELECT t.quantity, t.coocked, (SELECT itemid FROM t_order WHERE id=-t.coocked) AS refused FROM t_order t "
            u"WHERE t.orderid=? AND t.quantity<0"_s,
            {waiter_order});
        ASSERT_EQ(refusal.rows.size(), 1u);
        EXPECT_EQ(refusal.value(0, u"quantity").toDouble(), -1);
        EXPECT_EQ(refusal.value(0, u"refused").toString(),
                  value(u"SELECT id FROM s_items WHERE name=? AND isgroup=0"_s, {u"Оливье"_s}));
        EXPECT_EQ(value(u"SELECT closed FROM d_order WHERE id=?"_s, {waiter_order}), u"1"_s);
        EXPECT_EQ(value(u"SELECT emp_pay FROM d_order WHERE id=?"_s, {waiter_order}), u"2"_s);
        EXPECT_EQ(value(u"SELECT paymentid FROM d_order WHERE id=?"_s, {waiter_order}), u"1"_s);
        const QString receipt = tape().section(u"КАССОВЫЙ ЧЕК"_s, -1);
        EXPECT_TRUE(receipt.contains(u"Эспрессо"_s)) << receipt.toStdString();
        EXPECT_FALSE(receipt.contains(u"Оливье"_s)) << "the refused line is not sold: " << receipt.toStdString();
        EXPECT_EQ(spooled(u"receipts"_s), 2);
    }

    // 5. The cashier takes 1000 out, prints the X report and closes the shift with the Z report.
    {
        ScreenScript script(m_main.get());
        prompts().value_answers = {u"2222"_s};
        prompts().yes_no_answers = {true};
        prompts().row_answers = {0};
        script.on(u"TFM_SHIFT_MENU"_s, [](QWidget *menu) { click(menu, u"Кассовые операции"_s); })
            .on(u"TFM_CASH_OPERATIONS"_s, [](QWidget *operations) { click(operations, u"Расход денег из кассы"_s); })
            .on(u"TFM_CASH_IN_OUT"_s,
                [](QWidget *dialog) {
                    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
                        if (edit->accessibleName() == u"Сумма")
                            velmora::testing::type_text(edit, u"1000"_s);
                    click(dialog, u"Выбрать контрагента"_s);
                    click(dialog, u"Принять"_s);
                })
            .on(u"TFM_CASH_OPERATIONS"_s, [](QWidget *operations) { click(operations, u"Закрыть"_s); })
            .on(u"TFM_SHIFT_MENU"_s, [](QWidget *menu) {
                click(menu, u"X-Report"_s);
                click(menu, u"Закрыть смену"_s);
                click(menu, u"Выход"_s);
            });
        m_main->btn_shift()->click();
        ASSERT_TRUE(script.done()) << script.waiting_for().toStdString() << "\n"
                                   << prompts().message_texts().join(u'\n').toStdString();
    }
    EXPECT_EQ(value(u"SELECT closed FROM d_changes WHERE id=?"_s, {shift_id}), u"1"_s);
    {
        const QString day = tape();
        const qsizetype out = day.lastIndexOf(u"ВЫПЛАТА"_s);
        const qsizetype x = day.lastIndexOf(u"ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"_s);
        const qsizetype z = day.lastIndexOf(u"ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)"_s);
        EXPECT_TRUE(out > 0 && x > out && z > x) << "cash out, then X, then Z:\n" << day.toStdString();
    }

    // 6. The upload: the back office holds the shift, the order with its lines and payment parts, the audit, the
    //    journal and the manager messages of the day, each once.
    // A run sends at most 100 journal entries: the technician presses the button until nothing is left.
    for (int run = 0; run < 5; ++run) {
        prompts().yes_no_answers = {true}; // "Хотите выполнить синхронизацию?"
        m_main->btn_sync()->click();
        ASSERT_TRUE(wait_for_sync());
        if (column(*m_context->base().dbLogs(), u"SELECT id FROM z_logs WHERE idlink IS NULL AND type NOT IN "
                                                u"(3, 5, 15, 16) AND LENGTH(front_descr)<254"_s)
                .isEmpty())
            break;
    }
    expect_uploaded_day(shift_id);
    EXPECT_GE(received("z_manage_msg").size(), 3u) << "the shift's opening and closing, the discounted sale";
}

// The workstation killed at each step of a payment and started again: the order is paid once with its receipt, or
// unpaid without one; the operator is told what was found (and what the back office did); nothing is uploaded twice.
TEST_P(CafeDay, APaymentKilledAtEachStepIsPutRightAtTheNextStart)
{
    start_workstation();
    ASSERT_TRUE(m_main->run_start_sequence()) << prompts().message_texts().join(u'\n').toStdString();
    ASSERT_TRUE(wait_for_sync());
    ASSERT_TRUE(wait_for_sync());
    prompts().yes_no_answers = {true};
    m_context->base().set_employee(2);
    ASSERT_TRUE(m_context->shift().ask_open_change()) << prompts().message_texts().join(u'\n').toStdString();
    const QString reconcile_path = QDir(program_dir()).filePath(fiscal_reconcile_file_name);
    const auto receipts_on_tape = [&] { return static_cast<int>(tape().count(u"КАССОВЫЙ ЧЕК"_s)); };
    const auto reconcile_records = [&] {
        return static_cast<int>(read_text(reconcile_path).count(u"программа остановлена во время оплаты"_s));
    };
    int paid = value(u"SELECT count(*) FROM d_order WHERE closed=1"_s).toInt();
    int receipts = receipts_on_tape();

    const struct
    {
        const char *step;
        bool deposit;        // paid from a client's deposit: the back office is told before the register
        bool order_paid;     // the payment is in the database after the restart
        bool receipt;        // the register printed the receipt
        bool reconciliation; // the next start put the payment right and told the operator
    } cases[] = {
        {"prepared", false, false, false, true},    {"before_register", false, false, false, true},
        {"register_ok", false, true, true, true},   {"before_commit", false, true, true, true},
        {"after_commit", false, true, true, false}, {"after_cloud_call", true, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        m_main.reset();
        m_context.reset();

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{program_dir(), settings_dir(), QString::fromLatin1(c.step)};
        if (c.deposit)
            arguments << u"deposit"_s;
        child.start(QStringLiteral(VELMORA_PAYMENT_CHILD), arguments);
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << "the payment never reached the step; exit code " << child.exitCode();

        // Started again on the same folders.
        start_workstation();
        ASSERT_TRUE(m_main->run_start_sequence()) << prompts().message_texts().join(u'\n').toStdString();
        const int paid_now = value(u"SELECT count(*) FROM d_order WHERE closed=1"_s).toInt();
        EXPECT_EQ(paid_now, paid + (c.order_paid ? 1 : 0));
        EXPECT_EQ(receipts_on_tape(), receipts + (c.receipt ? 1 : 0));
        EXPECT_EQ(reconcile_records(), c.reconciliation ? 1 : 0);
        EXPECT_EQ(prompts().saw(u"Программа была остановлена во время оплаты счета"_s), c.reconciliation)
            << prompts().message_texts().join(u'\n').toStdString();
        EXPECT_EQ(value(u"SELECT count(*) FROM w_payments"_s), u"0"_s) << "nothing is left in flight";
        if (c.deposit) {
            EXPECT_TRUE(prompts().saw(u"Списан депозит клиента \"Кузнецов Игорь Петрович\""_s))
                << "the operator is told what the back office did: "
                << prompts().message_texts().join(u'\n').toStdString();
        }
        if (c.reconciliation)
            QFile::remove(reconcile_path); // the cashier compared the register with the database
        paid = paid_now;
        receipts = receipts_on_tape();

        // The upload sends every paid order once, the one paid before the stop included.
        prompts().yes_no_answers = {true};
        m_main->btn_sync()->click();
        ASSERT_TRUE(wait_for_sync());
        const auto orders = received("d_order");
        EXPECT_EQ(orders.size(), static_cast<size_t>(paid));
        for (const Received &order : orders)
            EXPECT_EQ(order.times, 1);
    }
}

// The back office unreachable from the morning to the evening: the shift opens, sales go on and the shift closes
// offline; when the back office is back, the day uploads whole.
TEST_P(CafeDay, ADayWithoutTheBackOfficeUploadsWhenItReturns)
{
    start_and_download();
    m_main.reset();
    m_context.reset();
    m_emulator->go_down();

    start_workstation();
    ASSERT_TRUE(m_main->run_start_sequence())
        << "starts on the stored credentials: " << prompts().message_texts().join(u'\n').toStdString();
    shift_from_menu(u"Открыть смену"_s);
    ASSERT_EQ(m_context->base().get_change_status(), 0) << prompts().message_texts().join(u'\n').toStdString();
    const QString shift_id = value(u"SELECT max(id) FROM d_changes"_s);
    sell_espresso();
    sell_espresso();
    shift_from_menu(u"Закрыть смену"_s);
    EXPECT_EQ(value(u"SELECT count(*) FROM d_order WHERE closed=1"_s), u"2"_s);
    EXPECT_EQ(value(u"SELECT closed FROM d_changes WHERE id=?"_s, {shift_id}), u"1"_s);
    EXPECT_TRUE(tape().contains(u"ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)"_s));

    // Still down: the synchronisation fails and nothing is marked sent.
    prompts().yes_no_answers = {true};
    m_main->btn_sync()->click();
    EXPECT_FALSE(wait_for_sync());
    EXPECT_EQ(value(u"SELECT count(*) FROM d_order WHERE idlink IS NOT NULL"_s), u"0"_s);

    m_emulator->come_back();
    for (int run = 0; run < 5; ++run) {
        prompts().yes_no_answers = {true};
        m_main->btn_sync()->click();
        ASSERT_TRUE(wait_for_sync());
        if (column(*m_context->base().dbLogs(), u"SELECT id FROM z_logs WHERE idlink IS NULL AND type NOT IN "
                                                u"(3, 5, 15, 16) AND LENGTH(front_descr)<254"_s)
                .isEmpty())
            break;
    }
    expect_uploaded_day(shift_id);
}

// Another connection holds the database past the busy time-out while the cashier pays: the operator is told, the
// order stays on the screen, and once the database is free the same payment goes through.
TEST_P(CafeDay, ALockedDatabaseIsReportedAndThePaymentCanBeRetried)
{
    start_and_download();
    shift_from_menu(u"Открыть смену"_s);
    ASSERT_EQ(m_context->base().get_change_status(), 0);

    db::ConnectionSpec spec = m_spec;
    if (GetParam() == db::Kind::sqlite)
        spec.sqlite_file = m_context->base().db_path();
    QString error;
    std::unique_ptr<db::Connection> other = db::open_connection(spec, m_clock, &error);
    ASSERT_TRUE(other) << error.toStdString();
    // SQLite: a write transaction holds the file; MariaDB: a table lock holds the orders.
    const db::Result locked =
        GetParam() == db::Kind::sqlite ? other->begin() : other->query(u"LOCK TABLES d_order WRITE"_s);
    ASSERT_TRUE(locked.ok) << locked.error.toStdString();

    const size_t messages_before = prompts().messages.size();
    QStringList while_locked;
    sell_espresso(2, [&] {
        for (size_t i = messages_before; i < prompts().messages.size(); ++i)
            while_locked << prompts().messages[i].text;
        // The other workstation finishes; the cashier presses "Оплата" again.
        if (GetParam() == db::Kind::sqlite)
            other->rollback();
        else
            other->query(u"UNLOCK TABLES"_s);
    });
    EXPECT_TRUE(std::any_of(while_locked.begin(), while_locked.end(), [](const QString &m) {
        return m.startsWith(u"Ошибка выполнения запроса при"_s);
    })) << while_locked.join(u'\n').toStdString();
    EXPECT_EQ(value(u"SELECT count(*) FROM d_order WHERE closed=1"_s), u"1"_s) << "paid on the second press";
    EXPECT_EQ(tape().count(u"КАССОВЫЙ ЧЕК"_s), 1) << "one receipt: the register was not asked while locked";
}

// Working screens opened modally (showModal) stay open all shift: the synchronisation runs under the cashier screen,
// brings a value changed in the back office into effect without a restart, and leaves the register's driver alone.
TEST_P(CafeDay, TheSyncRunsUnderAModalCashierScreenAndBringsTheBackOfficeChange)
{
    SettingsStore(settings_dir()).set_setting(u"showModal"_s, u"1"_s);
    start_and_download();
    m_main->tmr_sync().stop(); // the test starts the run itself
    ASSERT_TRUE(m_context->point_config().showModal);
    shift_from_menu(u"Открыть смену"_s);
    ASSERT_EQ(m_context->base().get_change_status(), 0) << prompts().message_texts().join(u'\n').toStdString();
    const QString shift_id = value(u"SELECT max(id) FROM d_changes"_s);
    const std::shared_ptr<FiscalDriver> driver = m_context->point_config().fiscal_driver;
    ASSERT_NE(driver, nullptr);

    // The manager changes the point's service percent in the back office.
    const int percent = m_context->point_config().service_percent + 5;
    {
        backoffice::BackOfficeStore &store = m_emulator->store();
        const backoffice::TableRows point = store.rows_after(u"s_automated_point"_s, 0);
        // the café's row; the delivery kitchen of the account has its own
        size_t cafe = point.rows.size();
        for (size_t r = 0; r < point.rows.size(); ++r)
            if (point.rows[r][0] == backoffice::Value(qint64(m_context->base().idap())))
                cafe = r;
        ASSERT_LT(cafe, point.rows.size());
        backoffice::Row row;
        for (qsizetype i = 0; i < point.columns.size(); ++i)
            row.emplace_back(point.columns[i], point.columns[i] == u"servicepercent"
                                                   ? backoffice::Value(qint64(percent))
                                                   : point.rows[cafe][size_t(i)]);
        store.put_row(u"s_automated_point"_s, row);
    }

    ScreenScript script(m_main.get());
    bool synchronised = false;
    script.on(u"TFM_CASH"_s, [&](QWidget *cash) {
        EXPECT_EQ(QApplication::activeModalWidget(), cash) << "the cashier screen runs modally";
        // What the two-minute timer calls.
        QSignalSpy finished(m_main.get(), &TFM_MAIN::sync_finished);
        const bool started = m_main->start_sync();
        EXPECT_TRUE(started);
        if (started && finished.wait(90000))
            synchronised = finished.at(0).at(0).toBool();
        EXPECT_TRUE(cash->isVisible()) << "the screen stayed open meanwhile";
        EXPECT_EQ(m_context->point_config().service_percent, percent) << "in effect under the open screen";
        click(cash, u"Выход"_s);
    });
    sign_in(u"2222"_s);
    ASSERT_TRUE(script.done()) << script.waiting_for().toStdString() << "\n"
                               << prompts().message_texts().join(u'\n').toStdString();

    EXPECT_TRUE(synchronised);
    EXPECT_EQ(m_context->point_config().service_percent, percent);
    EXPECT_EQ(m_context->point_config().fiscal_driver, driver) << "the register's driver was not opened again";
    EXPECT_FALSE(value(u"SELECT idlink FROM d_changes WHERE id=?"_s, {shift_id}).isEmpty()) << "the shift went up";
    EXPECT_EQ(received("d_changes").size(), 1u);
}

VELMORA_ON_BOTH_KINDS(CafeDay);

} // namespace
