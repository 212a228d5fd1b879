// The emulated register through its two drivers: what it refuses, what survives a restart, what it is told to
// fail, and what lands on the tape.

#include "base/clock.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/emulated/emulated_drvfr.h"
#include "fiscal/emulated/emulated_fprnm45.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::emulated;

namespace {

// A missing or unreadable file gives an empty string, which the `contains` checks then read as
// absence.
QString read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class EmulatedRegister : public ::testing::Test
{
protected:
    // Each call builds a fresh model over the same folder and clock, so two calls stand for two
    // program starts sharing the register's files.
    std::shared_ptr<RegisterModel> model()
    {
        return std::make_shared<RegisterModel>(m_dir.path(), QStringLiteral("shtrih"),
                                               QStringLiteral("ШТРИХ-М ЭМУЛЯТОР"), m_clock);
    }

    // One receipt line of price at quantity 1, paid cash and card; the close's code.
    static int shtrih_receipt(DrvFR &fr, qint64 price, qint64 cash, qint64 card, bool is_return = false)
    {
        // The price is given in whole units while the model counts hundredths: 1234 shows as
        // 1234.00 on the tape and as 123400 in the drawer.
        fr.set_StringForPrinting(QStringLiteral("Чек"));
        fr.set_quantity(1);
        fr.set_Price(QVariant::fromValue<qint64>(price));
        fr.set_Department(1);
        // A refused sale is reported as a test failure but does not stop the helper, so the close
        // still runs and its code is returned.
        EXPECT_EQ(is_return ? fr.ReturnSale() : fr.sale(), 0);
        // `Summ1` carries the cash payment and `Summ2` the card one.
        fr.set_Summ1(QVariant::fromValue<qint64>(cash));
        fr.set_Summ2(QVariant::fromValue<qint64>(card));
        return fr.CloseCheck();
    }

    QTemporaryDir m_dir;
    // A manual clock lets the 24-hour test move time forward without waiting.
    ManualClock m_clock{QDateTime(QDate(2026, 3, 14), QTime(9, 0))};
};

TEST_F(EmulatedRegister, ShiftReceiptsAndDrawerSurviveARestart)
{
    // given: a sale with change and a receipt left open
    {
        // This is scoped so that this driver and its model are destroyed before the second start,
        // which sees only what was left in the files.
        EmulatedDrvFR fr(model());
        ASSERT_EQ(fr.connect(), 0);
        EXPECT_EQ(fr.ECRMode(), 4) << "no shift yet";
        EXPECT_EQ(shtrih_receipt(fr, 1234, 1500, 0), 0);
        fr.set_StringForPrinting(QStringLiteral("Чек"));
        fr.set_quantity(1);
        fr.set_Price(QVariant::fromValue<qint64>(300));
        // A second receipt is opened and never closed, to show that an open receipt survives the
        // restart.
        ASSERT_EQ(fr.sale(), 0);
    }
    // when: the program starts again on the same files
    EmulatedDrvFR fr(model());
    // `ECRMode` is read after `GetShortECRStatus`, as in every mode check in these tests.
    ASSERT_EQ(fr.GetShortECRStatus(), 0);
    // then
    EXPECT_EQ(fr.ECRMode(), 8) << "the open receipt is still open";
    // Only the closed receipt reached the drawer: 1500.00 paid less 266.00 change leaves 1234.00,
    // that is 123400. The open receipt's 300 shows only as `receipt_total` 30000.
    EXPECT_EQ(fr.shared_model()->cash_in_drawer(), 123400);
    EXPECT_EQ(fr.shared_model()->counters().sales_count, 1);
    EXPECT_EQ(fr.shared_model()->receipt_total(), 30000);
    EXPECT_EQ(fr.CancelCheck(), 0);
    ASSERT_EQ(fr.GetShortECRStatus(), 0);
    // Cancelling the open receipt leaves the shift that the first receipt started still numbered
    // 1.
    EXPECT_EQ(fr.ECRMode(), 2);
    EXPECT_EQ(fr.shared_model()->shift_number(), 1);
}

TEST_F(EmulatedRegister, RefusesWhatARegisterRefuses)
{
    EmulatedDrvFR fr(model());
    // Payments short of the total: the receipt stays open.
    EXPECT_EQ(shtrih_receipt(fr, 301, 100, 200), 69);
    EXPECT_EQ(fr.ResultCodeDescription(), QStringLiteral("Сумма всех видов оплаты меньше итога чека"));
    // A refused close leaves the receipt open, so each case below cancels before the next one
    // starts.
    EXPECT_TRUE(fr.shared_model()->receipt_open());
    EXPECT_EQ(fr.CancelCheck(), 0);
    // A card payment above the total.
    EXPECT_EQ(shtrih_receipt(fr, 300, 0, 301), 72);
    EXPECT_EQ(fr.CancelCheck(), 0);
    // A second cancel with nothing open is itself refused, which shows that the first cancel
    // really closed the receipt.
    EXPECT_EQ(fr.CancelCheck(), 85) << "nothing left to cancel";
    // A cash return or withdrawal above what the drawer holds.
    EXPECT_EQ(shtrih_receipt(fr, 500, 500, 0, true), 70);
    // The 500 cash return is refused because the drawer is empty here: every earlier receipt in
    // this test was cancelled.
    EXPECT_EQ(fr.CancelCheck(), 0);
    // `Summ1` also takes a string; its 200 is the amount for the cash-in and cash-outs that
    // follow.
    fr.set_Summ1(QStringLiteral("200"));
    // With the drawer at 0, taking out 200 is refused; after a cash-in of 200, the same withdrawal
    // succeeds and brings the drawer back to 0.
    EXPECT_EQ(fr.CashOutCome(), 70);
    EXPECT_EQ(fr.CashInCome(), 0);
    EXPECT_EQ(fr.CashOutCome(), 0);
    EXPECT_EQ(fr.shared_model()->cash_in_drawer(), 0);
    // A Z report of a closed shift.
    EXPECT_EQ(fr.PrintReportWithCleaning(), 0);
    // Only the second Z report is refused, so a successful Z report leaves no shift open behind
    // it.
    EXPECT_EQ(fr.PrintReportWithCleaning(), 97);
    EXPECT_EQ(fr.ContinuePrint(), 115) << "nothing waits to be continued";
}

TEST_F(EmulatedRegister, ToldToFailThroughTheControlFile)
{
    auto m = model();
    EmulatedDrvFR fr(m);

    // Control entries sit on the model and are consulted by the driver on each call; setting an
    // empty value clears an entry.
    m->set_control(control::link, QStringLiteral("off"));
    // A connect refused through the control answers -1 rather than a register code.
    EXPECT_EQ(fr.connect(), -1);
    EXPECT_EQ(fr.ResultCodeDescription(), QStringLiteral("Нет связи"));
    m->set_control(control::link, {});
    EXPECT_EQ(fr.connect(), 0);

    m->set_control(control::paper, QStringLiteral("out"));
    // With paper out, both printing and waiting for printing answer 107 until the paper control is
    // cleared.
    EXPECT_EQ(fr.PrintString(), 107);
    EXPECT_EQ(fr.WaitForPrinting(), 107);
    m->set_control(control::paper, {});
    EXPECT_EQ(fr.PrintString(), 0);

    // A `fail_prefix` entry makes the named method return the given code on every call.
    m->set_control(control::fail_prefix + QStringLiteral("CloseCheck"), QStringLiteral("88"));
    EXPECT_EQ(fr.CloseCheck(), 88);
    EXPECT_EQ(fr.CloseCheck(), 88) << "a standing order holds until removed";
    EXPECT_EQ(fr.ResultCodeDescription(), QStringLiteral("Ожидание команды продолжения печати"));
    m->set_control(control::fail_prefix + QStringLiteral("CloseCheck"), {});
    // `fail_once_prefix` fires on the next call only and then clears its own entry.
    m->set_control(control::fail_once_prefix + QStringLiteral("sale"), QStringLiteral("51"));
    EXPECT_EQ(fr.sale(), 51);
    EXPECT_EQ(m->control_value(control::fail_once_prefix + QStringLiteral("sale")), QString()) << "used up";

    // The exception control makes calls throw `DriverError` with the given text, and the call is
    // still logged with that text in `calls()`.
    m->set_control(control::exception, QStringLiteral("Класс не зарегистрирован"));
    EXPECT_THROW(fr.connect(), DriverError);
    m->set_control(control::exception, {});
    EXPECT_EQ(fr.calls().last(), QStringLiteral("connect() raised Класс не зарегистрирован"));
}

TEST_F(EmulatedRegister, TheShiftEndsAfter24HoursAndOnlyTheZReportIsTaken)
{
    auto m = model();
    EmulatedDrvFR fr(m);
    ASSERT_EQ(shtrih_receipt(fr, 100, 100, 0), 0);

    // when: a day and a minute later
    m_clock.advance_seconds(24 * 3600 + 60);
    // A day and a minute after the first receipt, the shift is expired. Sales and cash-ins are
    // refused with the same code, while the Z report still closes the shift.
    ASSERT_EQ(fr.GetShortECRStatus(), 0);
    EXPECT_EQ(fr.ECRMode(), 3);
    fr.set_Price(QVariant::fromValue<qint64>(100));
    EXPECT_EQ(fr.sale(), 78);
    fr.set_Summ1(QStringLiteral("10"));
    EXPECT_EQ(fr.CashInCome(), 78);
    EXPECT_EQ(fr.PrintReportWithCleaning(), 0);
    ASSERT_EQ(fr.GetShortECRStatus(), 0);
    EXPECT_EQ(fr.ECRMode(), 4);

    // The control file ages a shift at once, opening one when there is none.
    m->set_control(control::shift, QStringLiteral("expired"));
    // The shift control is read on connect. Because there is no shift after the Z report, connect
    // opens shift 2 already expired, and the control entry is cleared once used.
    ASSERT_EQ(fr.connect(), 0);
    EXPECT_EQ(fr.ECRMode(), 3);
    EXPECT_EQ(m->shift_number(), 2);
    EXPECT_EQ(m->control_value(control::shift), QString());
}

TEST_F(EmulatedRegister, TheTapeReadsLikeARegistersTape)
{
    auto m = model();
    // The header control sets a line printed at the top of each document, which the count check at
    // the end expects three times.
    m->set_control(control::header, QStringLiteral("КАФЕ ВЕЛМОРА"));
    EmulatedDrvFR fr(m);
    // A free text line printed before any receipt, whose place above the receipt header is checked
    // below.
    fr.set_StringForPrinting(QStringLiteral("СФОРМИРОВАНО VELMORA"));
    fr.PrintString();
    ASSERT_EQ(shtrih_receipt(fr, 1234, 1500, 0), 0);
    // Two empty lines are fed before the cut, and the last checks find them right above the cut
    // mark.
    fr.set_StringQuantity(2);
    fr.FeedDocument();
    fr.set_CutType(true);
    fr.CutCheck();
    fr.PrintReportWithoutCleaning();

    // Tape lines are compared whole, so the spacing in the expected strings must match the model's
    // column layout exactly.
    const QStringList tape = read_all(m->tape_path()).split(u'\n');
    // `at` gives the first index of an exact line, or -1 when it is absent.
    const auto at = [&tape](const QString &line) { return tape.indexOf(line); };
    // The shift-opening report precedes the receipt because the first receipt is what opens the
    // shift.
    EXPECT_LT(at(QStringLiteral("ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ")), at(QStringLiteral("КАССОВЫЙ ЧЕК")));
    EXPECT_LT(at(QStringLiteral("СФОРМИРОВАНО VELMORA")), at(QStringLiteral("КАССОВЫЙ ЧЕК")));
    // 266.00 is 1500.00 cash less the 1234.00 total. The X report shows 1234.00 in the drawer
    // because the change has left it.
    for (const QString &line :
         {QStringLiteral("ПРИХОД                     №0001"), QStringLiteral("1 X 1234.00             =1234.00"),
          QStringLiteral("ИТОГ                    =1234.00"), QStringLiteral("НАЛИЧНЫМИ               =1500.00"),
          QStringLiteral("СДАЧА                    =266.00"), QStringLiteral("= = = = = = = отрез = = = = = = ="),
          QStringLiteral("ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"), QStringLiteral("НАЛИЧНЫХ В КАССЕ        =1234.00")})
        EXPECT_GE(at(line), 0) << line.toStdString();
    EXPECT_EQ(tape.count(QStringLiteral("КАФЕ ВЕЛМОРА")), 3) << "on the shift report, the receipt and the X report";
    const qsizetype cut = at(QStringLiteral("= = = = = = = отрез = = = = = = ="));
    EXPECT_EQ(tape.at(cut - 1), QString()) << "the paper fed before the cut";
    EXPECT_EQ(tape.at(cut - 2), QString());
}

// The tape stays open between documents; a person who deletes it (to start a fresh roll) gets a new file with
// the next document, and a control file written between two calls is obeyed by the second.
TEST_F(EmulatedRegister, ADeletedTapeStartsAgainAndEachCallSeesTheControlFileAsItIsThen)
{
    auto m = model();
    EmulatedDrvFR fr(m);
    ASSERT_EQ(shtrih_receipt(fr, 100, 100, 0), 0);
    // The tape file is removed between two receipts; the second receipt must create a new one
    // holding only its own document.
    ASSERT_TRUE(QFile::remove(m->tape_path()));
    ASSERT_EQ(shtrih_receipt(fr, 250, 250, 0), 0);
    const QString tape = read_all(m->tape_path());
    EXPECT_TRUE(tape.contains(QStringLiteral("=250.00"))) << tape.toStdString();
    EXPECT_FALSE(tape.contains(QStringLiteral("=100.00"))) << "the deleted roll stays deleted";

    // Several rounds show that the control is read afresh on each call rather than kept from an
    // earlier read.
    for (int round = 0; round < 3; ++round) {
        m->set_control(control::paper, QStringLiteral("out"));
        EXPECT_EQ(fr.PrintString(), 107) << round;
        m->set_control(control::paper, {});
        EXPECT_EQ(fr.PrintString(), 0) << round;
    }
}

TEST_F(EmulatedRegister, AtolWorksInModesEnteredWithTheirPasswords)
{
    // The factory builds its models in the test folder, and `model_of` reaches the model behind a
    // driver it made.
    EmulatedDriverFactory factory(m_dir.path(), m_clock);
    QString error;
    auto driver = factory.create_fiscal_driver(fiscal_atol, &error);
    auto *fr = dynamic_cast<EmulatedFprnM45 *>(driver.get());
    ASSERT_NE(fr, nullptr);

    fr->set_Name(QStringLiteral("Чек"));
    fr->set_Price(QVariant::fromValue<qint64>(100));
    fr->set_Quantity(1);
    // ATOL calls are refused until the device is enabled, and then until a mode is entered with
    // its password; the codes are the driver's named constants.
    EXPECT_EQ(fr->Registration(), EmulatedFprnM45::not_enabled);
    fr->set_DeviceEnabled(true);
    EXPECT_EQ(fr->Registration(), EmulatedFprnM45::wrong_mode);
    // The password 29 is refused for mode 1, while 30 is accepted.
    fr->set_Password(QStringLiteral("29"));
    fr->set_Mode(1);
    EXPECT_EQ(fr->SetMode(), EmulatedFprnM45::wrong_password);
    fr->set_Password(QStringLiteral("30"));
    ASSERT_EQ(fr->SetMode(), 0);
    ASSERT_EQ(fr->Registration(), 0);
    EXPECT_EQ(fr->CheckState(), 1);
    fr->set_TypeClose(1);
    fr->set_Summ(QVariant::fromValue<qint64>(100));
    ASSERT_EQ(fr->Delivery(), 0);
    EXPECT_TRUE(fr->SessionOpened());
    fr->set_ReportType(1);
    // The driver is still in mode 1 here, as set above.
    EXPECT_EQ(fr->Report(), EmulatedFprnM45::wrong_mode) << "the Z report needs mode 3";

    // The ELVIS register is another register with its own files; the ATOL one keeps its shift.
    auto elvis = factory.create_fiscal_driver(fiscal_atol_alt, &error);
    // A `dynamic_cast` to a reference throws `std::bad_cast` if the alt driver is not an
    // `FprnM45`, so a wrong type fails the test instead of crashing it.
    EXPECT_FALSE(dynamic_cast<FprnM45 &>(*elvis).SessionOpened());
    EXPECT_TRUE(factory.model_of(fiscal_atol)->shift_open());
    // The serial register is reached over a real line: its library is the real one, not an emulated driver.
    const auto port = factory.create_fiscal_driver(fiscal_serial_library, &error);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->driver_name(), QStringLiteral("Costix_1c"));
    // The serial kind gets a driver that is not a `DriverCore`, so no emulated model stands behind
    // it.
    EXPECT_EQ(dynamic_cast<DriverCore *>(port.get()), nullptr);
    // The ikkm kind gets no driver at all and a non-empty error text.
    EXPECT_EQ(factory.create_fiscal_driver(fiscal_ikkm, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
