// The back office's deposit and certificate endpoints over loopback HTTP: balances, debits (once per order key),
// certificate sale and use, the demo clients and certificates, the record and the faults.

#include "backoffice/demo_venue.h"
#include "emulator/emulator_fixture.h"
#include "support/qstring_print.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace velmora::testing;
using velmora::backoffice::CertificateRecord;

namespace {

const std::string get_deposit = "/front/php_local/get_deposit.php";
const std::string set_deposit = "/front/php_local/set_deposit.php";
const std::string certificates = "/front/php_local/update_t_certificates.php";

class LoyaltyEndpoints : public ::testing::Test
{
protected:
    // Every test in this fixture starts with an open session. Only NeedASessionAndAreRecorded
    // drops it again.
    void SetUp() override { m_emulator.login(); }

    // Returns the body as it stands: a number as text, or "error" when the id is not numeric or
    // there is no session.
    QString balance(const char *client) { return m_emulator.post(get_deposit, {{"clientid", client}}).body; }
    // The employee and order_id are fixed. The client, the idlink key and the value vary from test
    // to test.
    Reply debit(const char *client, const char *idlink, const char *value)
    {
        return m_emulator.post(
            set_deposit,
            {{"employee_id", "4"}, {"client_id", client}, {"order_id", "0"}, {"idlink", idlink}, {"value", value}});
    }

    EmulatorFixture m_emulator;
};

TEST_F(LoyaltyEndpoints, DemoBalancesAndCertificates)
{
    // Each demo client's reported balance must equal its deposit in the demo venue data. The card
    // is printed on failure.
    for (const velmora::backoffice::DemoDepositClient &client : velmora::backoffice::demo_venue_info().deposit_clients)
        EXPECT_EQ(balance(std::to_string(client.client_id).c_str()).toDouble(), client.deposit)
            << client.card.toStdString();
    // Client 12 has no deposit, and its balance is answered as "0", not as an error.
    EXPECT_EQ(balance("12"), QStringLiteral("0"));
    EXPECT_EQ(balance("abc"), QStringLiteral("error"));
    for (const velmora::backoffice::DemoCertificate &demo : velmora::backoffice::demo_venue_info().certificates) {
        const std::optional<CertificateRecord> stored = m_emulator.store().certificate(demo.id);
        ASSERT_TRUE(stored) << demo.id;
        EXPECT_EQ(stored->kind, demo.kind);
        // A certificate has a sold order exactly when the demo data marks it sold, and a used
        // order exactly when it is marked used.
        EXPECT_EQ(!stored->sold_order.isEmpty(), demo.sold) << demo.id;
        EXPECT_EQ(!stored->used_order.isEmpty(), demo.used) << demo.id;
    }
    const QString printed = velmora::backoffice::demo_sign_in_text();
    EXPECT_TRUE(printed.contains(QStringLiteral("2000000000022"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("2990000001012"))) << printed.toStdString();
}

TEST_F(LoyaltyEndpoints, DebitLowersTheBalanceOncePerOrderKey)
{
    // The stamp is taken before the debit, so rows_after returns only the movement that this debit
    // writes.
    const qint64 stamp = m_emulator.store().last_stamp(QStringLiteral("d_balance"));
    EXPECT_EQ(debit("11", "152026-12-14 12:00:00", "1200.5").body, QStringLiteral("ok"));
    // The balance starts at 5000, as shown in the last fault test: 5000 − 1200.5 = 3799.5.
    EXPECT_EQ(balance("11"), QStringLiteral("3799.5"));
    // the movement reaches the workstations with the download
    const auto rows = m_emulator.store().rows_after(QStringLiteral("d_balance"), stamp);
    ASSERT_EQ(rows.rows.size(), 1u);
    const qsizetype idlink = rows.columns.indexOf(QStringLiteral("idlink"));
    ASSERT_GE(idlink, 0);
    // The movement row stores the idlink exactly as it was posted.
    EXPECT_EQ(std::get<QString>(rows.rows[0][size_t(idlink)]), QStringLiteral("152026-12-14 12:00:00"));

    // the same debit again (a lost answer asked again) is not taken twice
    EXPECT_EQ(debit("11", "152026-12-14 12:00:00", "1200.5").body, QStringLiteral("ok"));
    EXPECT_EQ(balance("11"), QStringLiteral("3799.5"));
    // another part of the same order is
    EXPECT_EQ(debit("11", "152026-12-14 12:00:00", "799.5").body, QStringLiteral("ok"));
    EXPECT_EQ(balance("11"), QStringLiteral("3000"));
}

struct RefusedDebit
{
    const char *name;
    const char *client;
    const char *idlink;
    const char *value;
    const char *answer;
};

void PrintTo(const RefusedDebit &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedDebits : public LoyaltyEndpoints, public ::testing::WithParamInterface<RefusedDebit>
{
};

TEST_P(RefusedDebits, AnswerTheReasonAndDebitNothing)
{
    const RefusedDebit &c = GetParam();
    // The balance is read before the debit, so each case can check that a refused debit left it
    // unchanged.
    const QString before = balance(c.client);
    EXPECT_EQ(debit(c.client, c.idlink, c.value).body, QString::fromUtf8(c.answer));
    EXPECT_EQ(balance(c.client), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDebits,
    ::testing::Values(
        RefusedDebit{"short_balance", "17", "72026-12-14 12:00:00", "300.01",
                     "Недостаточно средств на депозите клиента! Остаток: 300"},
        RefusedDebit{"no_money", "12", "72026-12-14 12:00:00", "1",
                     "Недостаточно средств на депозите клиента! Остаток: 0"},
        RefusedDebit{"zero", "11", "72026-12-14 12:00:00", "0", "Неверные данные списания депозита!"},
        RefusedDebit{"negative", "11", "72026-12-14 12:00:00", "-100", "Неверные данные списания депозита!"},
        RefusedDebit{"not_a_number", "11", "72026-12-14 12:00:00", "100abc", "Неверные данные списания депозита!"},
        RefusedDebit{"no_key", "11", "", "100", "Неверные данные списания депозита!"}),
    [](const auto &info) { return std::string(info.param.name); });

struct CertificateCase
{
    const char *name;
    const char *type;
    const char *ids;
    const char *answer;
    std::vector<qint64> sold_after; // certificates sold with the request's key afterwards
    std::vector<qint64> used_after; // certificates used with the request's key afterwards
};

void PrintTo(const CertificateCase &c, std::ostream *os)
{
    *os << c.name;
}

class CertificateAnswers : public LoyaltyEndpoints, public ::testing::WithParamInterface<CertificateCase>
{
};

TEST_P(CertificateAnswers, CodeAndState)
{
    const CertificateCase &c = GetParam();
    // The same order key is used for every case, so sold_order and used_order can be compared
    // against it.
    const char *key = "212026-12-14 13:30:00";
    const Reply reply =
        m_emulator.post(certificates, {{"type", c.type}, {"t_certificate_id", c.ids}, {"order_id", key}});
    EXPECT_EQ(reply.body, QString::fromUtf8(c.answer));
    // All four certificates are checked, so a change to any certificate that a case did not name
    // shows up.
    for (qint64 id : {101, 102, 103, 104}) {
        const std::optional<CertificateRecord> record = m_emulator.store().certificate(id);
        ASSERT_TRUE(record);
        const bool sold_here = std::find(c.sold_after.begin(), c.sold_after.end(), id) != c.sold_after.end();
        const bool used_here = std::find(c.used_after.begin(), c.used_after.end(), id) != c.used_after.end();
        EXPECT_EQ(record->sold_order == QLatin1String(key), sold_here) << id;
        EXPECT_EQ(record->used_order == QLatin1String(key), used_here) << id;
    }
    // the same request again gives the same answer and changes nothing more
    EXPECT_EQ(m_emulator.post(certificates, {{"type", c.type}, {"t_certificate_id", c.ids}, {"order_id", key}}).body,
              QString::fromUtf8(c.answer));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateAnswers,
    ::testing::Values(
        CertificateCase{"sale_one", "sale", "101;", "001", {101}, {}},
        CertificateCase{"sale_two", "sale", "101;102;", "001", {101, 102}, {}},
        CertificateCase{"sale_unknown", "sale", "999;", "002\nСертификат № 999 не найден!", {}, {}},
        CertificateCase{"sale_sold", "sale", "103;", "003\nСертификат № 103 уже продан!", {}, {}},
        CertificateCase{"sale_all_or_none", "sale", "101;103;", "003\nСертификат № 103 уже продан!", {}, {}},
        CertificateCase{"use_sold", "use", "103", "001", {}, {103}},
        CertificateCase{"use_unsold", "use", "101", "004\nСертификат № 101 не был продан!", {}, {}},
        CertificateCase{"use_used", "use", "104", "005\nСертификат № 104 уже использован!", {}, {}},
        CertificateCase{"use_unknown", "use", "999", "002\nСертификат № 999 не найден!", {}, {}},
        CertificateCase{"unknown_type", "return", "101;", "006\nНеверный запрос по сертификату!", {}, {}},
        CertificateCase{"no_id", "sale", "", "006\nНеверный запрос по сертификату!", {}, {}},
        CertificateCase{"id_not_a_number", "sale", "101;x;", "006\nНеверный запрос по сертификату!", {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoyaltyEndpoints, SoldWithAnotherOrderIsRefused)
{
    // The first sale takes 101 under order 1. A sale of it under order 2 is then refused.
    EXPECT_EQ(m_emulator.post(certificates, {{"type", "sale"}, {"t_certificate_id", "101;"}, {"order_id", "1"}}).body,
              QStringLiteral("001"));
    EXPECT_EQ(m_emulator.post(certificates, {{"type", "sale"}, {"t_certificate_id", "101;"}, {"order_id", "2"}}).body,
              QStringLiteral("003\nСертификат № 101 уже продан!"));
    EXPECT_EQ(m_emulator.post(certificates, {{"type", "use"}, {"t_certificate_id", "101"}, {"order_id", "3"}}).body,
              QStringLiteral("001"));
    // Once used under order 3, 101 cannot be used again under order 4.
    EXPECT_EQ(m_emulator.post(certificates, {{"type", "use"}, {"t_certificate_id", "101"}, {"order_id", "4"}}).body,
              QStringLiteral("005\nСертификат № 101 уже использован!"));
}

TEST_F(LoyaltyEndpoints, NeedASessionAndAreRecorded)
{
    m_emulator.post(certificates, {{"type", "use"}, {"t_certificate_id", "103"}, {"order_id", "5"}});
    const QJsonArray recorded = m_emulator.requests(QString::fromStdString(certificates));
    ASSERT_EQ(recorded.size(), 1);
    const QJsonObject fields = recorded[0].toObject().value(QStringLiteral("fields")).toObject();
    EXPECT_EQ(fields.value(QStringLiteral("type")).toString(), QStringLiteral("use"));
    EXPECT_EQ(fields.value(QStringLiteral("t_certificate_id")).toString(), QStringLiteral("103"));
    EXPECT_EQ(fields.value(QStringLiteral("order_id")).toString(), QStringLiteral("5"));

    m_emulator.forget_session();
    // Without a session all three endpoints answer "error", even with fields they would otherwise
    // accept.
    for (const std::string &path : {get_deposit, set_deposit, certificates})
        EXPECT_EQ(m_emulator.post(path, {{"clientid", "11"}}).body, QStringLiteral("error")) << path;
}

TEST_F(LoyaltyEndpoints, FaultsHitTheNewPathsAndARefusedDebitTakesNothing)
{
    m_emulator.fault({{"path", set_deposit}, {"mode", "refuse"}, {"times", "1"}});
    // The refused debit is not applied, and the same key is then taken normally: 5000 − 100 =
    // 4900.
    EXPECT_EQ(debit("11", "92026-12-14 12:00:00", "100").body, QStringLiteral("error"));
    EXPECT_EQ(balance("11"), QStringLiteral("5000"));
    EXPECT_EQ(debit("11", "92026-12-14 12:00:00", "100").body, QStringLiteral("ok"));
    EXPECT_EQ(balance("11"), QStringLiteral("4900"));

    // the "type" field picks the certificate operation a fault hits
    m_emulator.fault({{"path", certificates}, {"mode", "fail"}, {"table", "use"}});
    // The fault's table is "use", so only the use request fails with 500, and a sale under the
    // same order still succeeds.
    EXPECT_EQ(m_emulator.post(certificates, {{"type", "use"}, {"t_certificate_id", "103"}, {"order_id", "9"}}).status,
              500);
    EXPECT_EQ(m_emulator.post(certificates, {{"type", "sale"}, {"t_certificate_id", "101;"}, {"order_id", "9"}}).body,
              QStringLiteral("001"));
    // The failed use leaves certificate 103 with no used order.
    EXPECT_TRUE(m_emulator.store().certificate(103)->used_order.isEmpty());
}

TEST_F(LoyaltyEndpoints, ControlAddsACertificate)
{
    // The control endpoint adds certificate 501, which can then be sold like a demo certificate.
    ASSERT_EQ(m_emulator.post("/__emulator/certificate", {{"id", "501"}, {"kind", "1"}, {"bar_code", "2990000005010"}})
                  .status,
              200);
    EXPECT_EQ(m_emulator.post(certificates, {{"type", "sale"}, {"t_certificate_id", "501;"}, {"order_id", "9"}}).body,
              QStringLiteral("001"));
    // An order with only an id, lacking kind and bar code, is refused with 400.
    EXPECT_EQ(m_emulator.post("/__emulator/certificate", {{"id", "502"}}).status, 400);
}

} // namespace
