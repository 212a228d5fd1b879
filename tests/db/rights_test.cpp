// Access on both kinds: employee codes and point passwords against hashes computed outside this code (Python's
// hashlib), the rights decision table, offline sign-in with stored credentials, and the sessions.

#include "db/base_fixture.h"
#include "db/passwords.h"
#include "orders/tdm_work_base.h"

#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <functional>

using namespace velmora;
using velmora::test::BaseTest;

namespace {

// md5hex("a7c90d2e5b1f4860" + md5hex(p)) and "pq7rmx2ksw9tl3vb" + md5hex(that), by Python's hashlib over the
// text's UTF-8 bytes (for ASCII the same bytes as one byte a character).
struct HashVector
{
    // Held as UTF-8 bytes and turned into a QString with fromUtf8 before hashing, so the Cyrillic
    // and accented entries go through multi-byte encoding rather than one byte a character.
    const char *text;
    // Expected result of point_password_hash with default_point_pwd_salt, compared as Latin-1 text
    // since it is plain hex.
    const char *point_hash;
    // Expected result of employee_code_key with both default salts; the Access tests also store
    // these values as s_employee passwords.
    const char *employee_key;
};
// The order matters: the Access tests pick entries by index, with 1 for "1234", 2 for "0000" and 4
// for the entry full of quotes and a backslash.
const HashVector vectors[] = {
    {"", "e7ddc8465c42f674c7dd19f7c3bf0535", "pq7rmx2ksw9tl3vb74effbc885dc60c628cce5ea297019cc"},
    {"1234", "13053fa42ca530a66538261fc95d5378", "pq7rmx2ksw9tl3vb29bb176a7c4d0c6b1f482b04b0140887"},
    {"0000", "c06e5ae0d04ad5605f96969398018f9e", "pq7rmx2ksw9tl3vbb13f84ddc9e601f1ab665dfa6041f146"},
    {"qwerty", "392587c3990a7c70466874db6dbd13b8", "pq7rmx2ksw9tl3vb78a2cd7e73795bb83d053a4878ab3d88"},
    {"p@ss\"'\\", "d4bb62278dce57bd630cef71fd9ef261", "pq7rmx2ksw9tl3vb6bf5201a14df22a049b1136bec88698f"},
    {"пароль", "5db07c1fe490ea3b14df91d7bcc339a6", "pq7rmx2ksw9tl3vb127c507037d19023dbb67f96a0a0d7c1"},
    {"йцукен", "e676b8e8f2e335e7bd2d6733db07f2f2", "pq7rmx2ksw9tl3vb864875d34f14fd49f29156d17873104a"},
    {"Қазақ-2026", "2deac922bedfdb184c3609349c32b3da", "pq7rmx2ksw9tl3vbc444abcb9ed7874658b1f6ae9f42d0b3"},
    {"café", "90a8dc59e58f75661893c71007e1c795", "pq7rmx2ksw9tl3vb193f7d1c29bb72d6430225cf4d3a3812"},
};

// Each vector checks both derived values, so a change to either salt default, to the nesting of
// the hashes or to the text encoding fails here.
TEST(PasswordHashes, MatchIndependentlyComputedVectors)
{
    for (const auto &v : vectors) {
        // fromUtf8 gives the same characters Python hashed, so a match shows the code hashes the
        // UTF-8 bytes of the QString.
        const QString text = QString::fromUtf8(v.text);
        // Both sides are QStrings, so hex case must match as well as the digits.
        EXPECT_EQ(passwords::point_password_hash(text, default_point_pwd_salt), QString::fromLatin1(v.point_hash))
            << v.text;
        EXPECT_EQ(passwords::employee_code_key(text, default_point_pwd_salt, default_employee_pwd_salt),
                  QString::fromLatin1(v.employee_key))
            << v.text;
    }
    // The standard MD5 digest of "abc" pins md5hex on its own, apart from any salting.
    EXPECT_EQ(passwords::md5hex(QStringLiteral("abc")), QStringLiteral("9098b617171e5464c43a69093fed6963"));

    // Cyrillic texts of one length are told apart (taken one byte a character they would all be "?"s alike).
    const QString words[] = {QStringLiteral("пароль"), QStringLiteral("йцукен"), QStringLiteral("??????")};
    // A set collapses equal hashes, so a size of three shows that both Cyrillic words and the
    // literal question marks give three different hashes.
    QSet<QString> hashes;
    for (const QString &word : words)
        hashes.insert(passwords::point_password_hash(word, default_point_pwd_salt));
    // Two equal hashes among the three would leave a size of two.
    EXPECT_EQ(hashes.size(), 3);
}

// The stored form reads as scheme, rounds, base64 salt and base64 digest, joined by "$", as the
// known value and the prefix check below show.
TEST(PasswordHashes, StoredHashIsSaltedSlowAndVerifiable)
{
    // PBKDF2-HMAC-SHA256 of "secret", salt "0123456789abcdef", 1000 rounds, by Python's hashlib.
    const QString known = QStringLiteral("pbkdf2_sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$"
                                         "tiKWHy4FAGCWE8gn6GtKhaxD2OeeAUUWXFT/p1aaNl8=");
    // The known value was made outside this code, so this checks the format parsing and the PBKDF2
    // parameters together.
    EXPECT_TRUE(passwords::verify_stored_hash(QStringLiteral("secret"), known));
    // Only the case of one letter differs, so verification compares the exact text.
    EXPECT_FALSE(passwords::verify_stored_hash(QStringLiteral("Secret"), known));

    // Same password and rounds twice.
    const QString a = passwords::make_stored_hash(QStringLiteral("secret"), 1000);
    const QString b = passwords::make_stored_hash(QStringLiteral("secret"), 1000);
    // The two results differ only if make_stored_hash draws a new salt on each call.
    EXPECT_NE(a, b) << "each hash has its own salt";
    // The plain password must not appear anywhere in the stored text.
    EXPECT_FALSE(a.contains(QStringLiteral("secret")));
    EXPECT_TRUE(passwords::verify_stored_hash(QStringLiteral("secret"), a));
    EXPECT_FALSE(passwords::verify_stored_hash(QStringLiteral("secret2"), a));
    // Without a round count the stored value records 100000 rounds.
    EXPECT_TRUE(passwords::make_stored_hash(QStringLiteral("x")).startsWith(QStringLiteral("pbkdf2_sha256$100000$")));
    // Damaged stored values never verify.
    for (const QString &bad : {QStringLiteral("pbkdf2_sha256$x$y$z"), QStringLiteral("pbkdf2_sha256$1000$$"),
                               QStringLiteral("pbkdf2_sha256$0$MDEy$MDEy"), QString()})
        EXPECT_FALSE(passwords::verify_stored_hash(QString(), bad)) << bad.toStdString();
}

// Connects the base, wraps it in a TDM_WORK_BASE and sets point id 4 and workplace id 31; the
// tests insert their s_automated_point and t_workplace rows under these ids.
class Access : public BaseTest
{
protected:
    void SetUp() override
    {
        BaseTest::SetUp();
        // If the base setup skipped or failed, nothing more is built, so a body never runs against
        // a missing m_work.
        if (IsSkipped() || HasFatalFailure())
            return;
        connect_base();
        // The work layer shares the base, the prompts and the settings, so prompts it shows land
        // in m_prompts where the tests read them.
        m_work = std::make_unique<TDM_WORK_BASE>(*m_base, m_prompts, *m_settings);
        // Point 4 is the s_automated_point row that the password checks read.
        m_base->set_idap(4);
        m_base->set_wpid(31);
    }
    std::unique_ptr<TDM_WORK_BASE> m_work;
};

// get_pwd_emp_result returns the matching employee id as text, or "0" when nothing matches.
TEST_P(Access, EmployeeCodeFindsOnlyActiveUsers)
{
    const QString key1234 = QString::fromLatin1(vectors[1].employee_key);
    const QString key0000 = QString::fromLatin1(vectors[2].employee_key);
    const QString key_quote = QString::fromLatin1(vectors[4].employee_key);
    // Row 11 is the only one both a user and not marked deleted; 12 and 13 each fail one of these
    // two conditions.
    run(QStringLiteral("INSERT INTO s_employee (id, name, password, isuser, mark_deleted) VALUES "
                       "(11, 'Айгуль', ?, 1, 0), (12, 'Deleted', ?, 1, 1), (13, 'NoUser', ?, 0, 0)"),
        {key1234, key0000, key_quote});
    struct Case
    {
        QString code;
        QString expected;
    };
    // Each code is hashed before the lookup, so only a code whose key equals a stored key finds a
    // row.
    const Case cases[] = {
        {QStringLiteral("1234"), QStringLiteral("11")},
        {QStringLiteral("0000"), QStringLiteral("0")},      // deleted employee
        {QStringLiteral("p@ss\"'\\"), QStringLiteral("0")}, // not a user
        {QStringLiteral("12345"), QStringLiteral("0")},
        {QString(), QStringLiteral("0")},
        {key1234, QStringLiteral("0")}, // the stored key itself is not a code
    };
    // The code text is printed on failure so the failing case can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(m_work->get_pwd_emp_result(c.code), c.expected) << c.code.toStdString();
}

// Changing the point salt changes the employee key too, since that key is built over the point
// hash.
TEST_P(Access, SaltsAreSettingsWithTheKnownDefaults)
{
    m_settings->set_setting(setting_point_pwd_salt, QStringLiteral("other"));
    run(QStringLiteral("INSERT INTO s_employee (id, password, isuser, mark_deleted) VALUES (11, ?, 1, 0)"),
        {QString::fromLatin1(vectors[1].employee_key)});
    // With the other salt the key for "1234" no longer equals the stored one, so no employee is
    // found.
    EXPECT_EQ(m_work->get_pwd_emp_result(QStringLiteral("1234")), QStringLiteral("0"));
    m_settings->set_setting(setting_point_pwd_salt, default_point_pwd_salt);
    // Restoring the default makes the same code match again, so the salt is read from the settings
    // at each lookup.
    EXPECT_EQ(m_work->get_pwd_emp_result(QStringLiteral("1234")), QStringLiteral("11"));
}

// The decision of check_right: the rights row, then the point password, then the operator's answer.
TEST_P(Access, RightsAndPointPasswordDecisionTable)
{
    // The point password "1234" hashed with the default salt, as stored in a point's password
    // column.
    const QString hash1234 = QString::fromLatin1(vectors[1].point_hash);
    struct Case
    {
        const char *name;
        // When set, the same value goes into all four right columns of the employee's row.
        std::optional<int> right_value; // nothing: no rights row for the employee
        // A null QString becomes SQL NULL when inserted; the literal text "Null" is a separate
        // case.
        QString stored;                 // the point's password column
        QString right;
        QString pwd_type;
        QString title;
        // std::nullopt stands for the operator cancelling the password prompt.
        std::optional<QString> typed; // the operator's answer when asked
        bool granted;
        QString message; // a message that must be shown, or empty for none
        // Whether the password prompt must appear exactly once with the title in its text.
        bool asked;
    };
    // Read each row as: a right value of 1 or more grants at once and 0 refuses with "Нет прав!";
    // with no row the point password decides, and an unset password refuses for discount and
    // return, grants for divide and shows a message only for those that refuse.
    const std::vector<Case> cases = {
        {"right granted",
         1,
         hash1234,
         QStringLiteral("can_discount"),
         QStringLiteral("pwdDiscount"),
         QStringLiteral("\"Скидки\""),
         {},
         true,
         {},
         false},
        {"right above one", 2, {}, QStringLiteral("can_discount"), {}, {}, {}, true, {}, false},
        {"right 0 even with a point password", 0, hash1234, QStringLiteral("can_discount"),
         QStringLiteral("pwdDiscount"), QStringLiteral("\"Скидки\""), QStringLiteral("1234"), false,
         QStringLiteral("Нет прав!"), false},
        {"no row, right password",
         {},
         hash1234,
         QStringLiteral("can_discount"),
         QStringLiteral("pwdDiscount"),
         QStringLiteral("\"Скидки\""),
         QStringLiteral("1234"),
         true,
         {},
         true},
        {"no row, wrong password",
         {},
         hash1234,
         QStringLiteral("can_discount"),
         QStringLiteral("pwdDiscount"),
         QStringLiteral("\"Скидки\""),
         QStringLiteral("4321"),
         false,
         {},
         true},
        {"no row, cancelled",
         {},
         hash1234,
         QStringLiteral("can_discount"),
         QStringLiteral("pwdDiscount"),
         QStringLiteral("\"Скидки\""),
         std::nullopt,
         false,
         {},
         true},
        {"no row, discount without password",
         {},
         {},
         QStringLiteral("can_discount"),
         QStringLiteral("pwdDiscount"),
         QStringLiteral("\"Скидки\""),
         {},
         false,
         QStringLiteral("Для скидки необходимо установить пароль!"),
         false},
        {"no row, Null counts as unset",
         {},
         QStringLiteral("Null"),
         QStringLiteral("can_return"),
         QStringLiteral("pwdreturn"),
         QStringLiteral("\"Возврат\""),
         {},
         false,
         QStringLiteral("Для возврата необходимо установить пароль!"),
         false},
        {"no row, divide without password",
         {},
         {},
         QStringLiteral("can_div_order"),
         QStringLiteral("pwdDivide"),
         QStringLiteral("\"Разбиение\""),
         {},
         true,
         {},
         false},
        {"no row, no password type", {}, hash1234, QStringLiteral("can_move_items"), {}, {}, {}, true, {}, false},
        {"unknown right", 1, {}, QStringLiteral("can_everything"), {}, {}, {}, false, {}, false},
        {"unknown password type",
         {},
         hash1234,
         QStringLiteral("can_discount"),
         QStringLiteral("pwd x FROM c_base --"),
         QStringLiteral("t"),
         QStringLiteral("1234"),
         false,
         {},
         false},
    };
    // Employee 7 is the empid of the rights rows inserted below.
    m_base->set_employee(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied for each case, so rows from the previous case never decide this
        // one.
        run(QStringLiteral("DELETE FROM t_employee_front_rights"));
        run(QStringLiteral("DELETE FROM s_automated_point"));
        if (c.right_value)
            run(QStringLiteral("INSERT INTO t_employee_front_rights (empid, can_discount, can_return, can_div_order, "
                               "can_move_items) VALUES (7, ?, ?, ?, ?)"),
                {*c.right_value, *c.right_value, *c.right_value, *c.right_value});
        // The password type is used as the column name only when it looks like one; the type with
        // spaces falls back to pwdDiscount so the setup insert stays valid SQL and check_right
        // alone meets the odd type.
        const QString column =
            c.pwd_type.startsWith(u"pwd") && !c.pwd_type.contains(u' ') ? c.pwd_type : QStringLiteral("pwdDiscount");
        // The point row always has id 4, the point set in SetUp.
        run(QStringLiteral("INSERT INTO s_automated_point (id, %1) VALUES (4, ?)").arg(column),
            {c.stored.isNull() ? QVariant() : QVariant(c.stored)});
        m_prompts.messages.clear();
        m_prompts.asked_texts.clear();
        // One queued answer per case; a case that should not ask leaves it unused.
        m_prompts.text_answers = {c.typed};
        // check_right is given the base, the work layer and the three texts the operator's action
        // would pass.
        EXPECT_EQ(check_right(*m_base, *m_work, c.right, c.pwd_type, c.title), c.granted);
        // An empty expected message means no message at all, not just a different one.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_prompts.messages.empty()) << m_prompts.message_texts().join(u'\n').toStdString();
        } else {
            ASSERT_EQ(m_prompts.messages.size(), 1u);
            EXPECT_EQ(m_prompts.messages.front().text, c.message);
        }
        if (c.asked) {
            // Exactly one prompt, whose text is the fixed request followed by the title.
            ASSERT_EQ(m_prompts.asked_texts.size(), 1);
            EXPECT_EQ(m_prompts.asked_texts.front(), QStringLiteral("Введите пароль для ") + c.title);
        } else {
            EXPECT_TRUE(m_prompts.asked_texts.isEmpty());
        }
    }
}

// An empty string in the column counts as no password set for a refusal.
TEST_P(Access, MissingPasswordMessageCarriesTheHelp)
{
    run(QStringLiteral("INSERT INTO s_automated_point (id, pwdrefuse) VALUES (4, '')"));
    EXPECT_FALSE(m_work->get_pwd_result(QStringLiteral("pwdrefuse"), QStringLiteral("\"Отказа\"")));
    ASSERT_EQ(m_prompts.messages.size(), 1u);
    EXPECT_EQ(m_prompts.messages.front().text,
              QStringLiteral("Для отказа позиции в счете необходимо установить пароль!"));
    // The message's kind field carries password_help_text, the help shown with it.
    EXPECT_EQ(m_prompts.messages.front().kind, password_help_text);
    // A password type that need not be set is granted without it.
    EXPECT_TRUE(m_work->get_pwd_result(QStringLiteral("pwdexit"), QStringLiteral("\"Выход\"")));
}

// Before any save the result is the first-run message, whatever the password.
TEST_P(Access, OfflineSignInWithStoredCredentials)
{
    // Never stored on this database: the first-run message, not a wrong-password one.
    EXPECT_EQ(m_base->offline_auth(QStringLiteral("31.cafe"), QStringLiteral("pw")),
              QStringLiteral("Для первого запуска программы необходимо подключение к интернету!"));

    // From the checks below, the three middle texts land in typeinoutid, bankid and cashid in that
    // order; the workplace id is the 31 set in SetUp.
    m_base->save_offline_pass(nullptr, QStringLiteral("31.cafe"), QStringLiteral("5"), QStringLiteral("6"),
                              QStringLiteral("7"), QStringLiteral("pa\"ss'\\"));
    const auto stored = run(QStringLiteral("SELECT workplaceid, login, password, cashid, bankid, typeinoutid FROM "
                                           "t_workplace"));
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(stored.value(0, u"workplaceid").toInt(), 31);
    // The password with quotes and a backslash is kept only in hashed form.
    EXPECT_FALSE(stored.value(0, u"password").toString().contains(QStringLiteral("pa\"ss")));
    EXPECT_TRUE(passwords::is_stored_hash(stored.value(0, u"password").toString()));
    EXPECT_EQ(stored.value(0, u"cashid").toInt(), 7);
    EXPECT_EQ(stored.value(0, u"bankid").toInt(), 6);
    EXPECT_EQ(stored.value(0, u"typeinoutid").toInt(), 5);
    // Saving also writes the workplace id into the settings.
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("workplace")), QStringLiteral("31"));

    // Each case gives the login, the password and the full text offline_auth must return.
    struct Case
    {
        QString login;
        QString password;
        QString expected;
    };
    // A wrong password for a known login and an unknown login give different texts, and the login
    // with quotes finds no row.
    const Case cases[] = {
        {QStringLiteral("31.cafe"), QStringLiteral("pa\"ss'\\"), QStringLiteral("ok")},
        {QStringLiteral("31.cafe"), QStringLiteral("wrong"),
         QStringLiteral("Для первого запуска программы необходимо подключение к интернету!")},
        {QStringLiteral("31.CAFE"), QStringLiteral("pa\"ss'\\"), QStringLiteral("Неверный логин или пароль!")},
        {QStringLiteral("\" OR \"1\"=\"1"), QStringLiteral("\" OR \"1\"=\"1"),
         QStringLiteral("Для первого запуска программы необходимо подключение к интернету!")},
    };
    // The stored workplace id is what a failed sign-in leaves; a good one takes the row's.
    m_settings->set_setting(QStringLiteral("workplace"), QStringLiteral("99"));
    // A new spy per case, so its count covers only that one sign-in.
    for (const auto &c : cases) {
        QSignalSpy used(m_base.get(), &TDM_BASE::offline_login_used);
        EXPECT_EQ(m_base->offline_auth(c.login, c.password), c.expected) << c.login.toStdString();
        // offline_login_used fires only on "ok".
        EXPECT_EQ(used.count(), c.expected == u"ok" ? 1 : 0);
        EXPECT_EQ(m_base->wpid(), c.expected == u"ok" ? 31 : 99);
    }

    // A new password replaces the stored one.
    m_base->set_wpid(31);
    // Empty ids are passed; only the password is under test here.
    m_base->save_offline_pass(nullptr, QStringLiteral("31.cafe"), {}, {}, {}, QStringLiteral("new"));
    EXPECT_EQ(m_base->offline_auth(QStringLiteral("31.cafe"), QStringLiteral("new")), QStringLiteral("ok"));
    // After the replacement the old password no longer signs in.
    EXPECT_NE(m_base->offline_auth(QStringLiteral("31.cafe"), QStringLiteral("pa\"ss'\\")), QStringLiteral("ok"));
}

// With the table dropped, the save itself must create it before inserting.
TEST_P(Access, CredentialTableIsCreatedOnTheFirstSave)
{
    run(QStringLiteral("DROP TABLE t_workplace"));
    m_base->save_offline_pass(nullptr, QStringLiteral("31.bar"), {}, {}, {}, QStringLiteral("pw"));
    EXPECT_EQ(m_base->offline_auth(QStringLiteral("31.bar"), QStringLiteral("pw")), QStringLiteral("ok"));
}

// A row written with a plain-text password, as an older store would hold it.
TEST_P(Access, PlainPasswordOfAnOlderRowIsAcceptedAndHashed)
{
    run(QStringLiteral("INSERT INTO t_workplace (workplaceid, login, password) VALUES (31, '31.old', 'plain')"));
    // The plain password is accepted at the first sign-in.
    EXPECT_EQ(m_base->offline_auth(QStringLiteral("31.old"), QStringLiteral("plain")), QStringLiteral("ok"));
    const QString now_stored = run(QStringLiteral("SELECT password FROM t_workplace")).first_text();
    // That sign-in rewrites the stored password as a hash.
    EXPECT_TRUE(passwords::is_stored_hash(now_stored));
    // The rewritten hash still verifies, so the second sign-in works too.
    EXPECT_EQ(m_base->offline_auth(QStringLiteral("31.old"), QStringLiteral("plain")), QStringLiteral("ok"));
}

// Logins of workplaces 32 and 33 hold "..", slashes or both; only 31's login is copied into
// sqlite_base_name.
TEST_P(Access, PointAndWorkplaceIdsAndSafeDatabaseName)
{
    run(QStringLiteral("INSERT INTO t_workplace (workplaceid, login) VALUES (31, '31.cafe'), (32, '32.../../etc'), "
                       "(33, '33.a/b')"));
    // Writes point 8 and workplace 31; the point id goes to the options and the login becomes the
    // file name.
    ASSERT_TRUE(m_base->write_IDAP_WPID(nullptr, 8, 31));
    EXPECT_EQ(m_base->get_option(QStringLiteral("idap"), {}), QStringLiteral("8"));
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("sqlite_base_name")), QStringLiteral("31.cafe"));
    // For each unsafe workplace the write still reports success but sqlite_base_name keeps the
    // earlier login.
    for (qint64 unsafe : {32, 33}) {
        ASSERT_TRUE(m_base->write_IDAP_WPID(nullptr, 8, unsafe));
        EXPECT_EQ(m_settings->get_setting(QStringLiteral("sqlite_base_name")), QStringLiteral("31.cafe"));
    }
    // The point id is zeroed first, so the 8 read back can only come from storage.
    m_base->set_idap(0);
    m_base->get_IDAP_WPID();
    EXPECT_EQ(m_base->idap(), 8);
    // The last write left workplace 33.
    EXPECT_EQ(m_base->wpid(), 33);
}

// The point id changes only when its read succeeds; otherwise the value in memory stays.
TEST_P(Access, IdsComeOnlyFromAReadThatWentThrough)
{
    ASSERT_TRUE(m_base->write_IDAP_WPID(nullptr, 8, 31));
    // The sync thread reads through the connection it is given, or through none (the main one, which refuses it).
    const auto on_another_thread = [this](bool own_connection) {
        // The connection is made and closed inside the thread; wait() joins before the checks, so
        // nothing races with them.
        std::unique_ptr<QThread> thread(QThread::create([this, own_connection] {
            std::unique_ptr<db::Connection> own = own_connection ? m_base->ConnectSync() : nullptr;
            m_base->get_IDAP_WPID(own.get());
        }));
        thread->start();
        thread->wait();
    };
    struct Case
    {
        const char *read;
        std::function<void()> run;
        // 5 means the read did not go through and the value set before it stayed.
        qint64 idap; // what the point id is after the read
    };
    // Each case starts from point 5 and workplace 6, so a read that goes through shows as 8.
    const Case cases[] = {
        {"another thread through the main connection", [&] { on_another_thread(false); }, 5},
        {"a failing read",
         [&] {
             // With c_base renamed the read fails; the table is renamed back in the same step so
             // later cases read normally.
             run(QStringLiteral("ALTER TABLE c_base RENAME TO c_base_away"));
             m_base->get_IDAP_WPID();
             run(QStringLiteral("ALTER TABLE c_base_away RENAME TO c_base"));
         },
         5},
        {"another thread through its own connection", [&] { on_another_thread(true); }, 8},
        {"this thread through the main connection", [&] { m_base->get_IDAP_WPID(); }, 8},
    };
    // The trace names the read in any failure message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.read);
        // given ids that differ from the stored ones
        m_base->set_idap(5);
        m_base->set_wpid(6);
        c.run();
        EXPECT_EQ(m_base->idap(), c.idap);
        EXPECT_EQ(m_base->wpid(), 31) << "the workplace id comes from the settings";
    }
    // The failing read leaves this line in the log.
    EXPECT_TRUE(m_log.lines().join(u'\n').contains(QStringLiteral("Не удалось прочитать идентификатор точки")));
}

// The marks come from the injected clock m_clock, so they can be compared exactly.
TEST_P(Access, WorkplaceSessionMarksFromTheClock)
{
    run(QStringLiteral("INSERT INTO t_workplace (workplaceid, login) VALUES (31, 'x')"));
    m_base->create_workplace_session();
    // Creating the session starts the minute refresh timer.
    EXPECT_TRUE(m_base->tmr_update_w_session().isActive());
    EXPECT_EQ(m_base->tmr_update_w_session().interval(), 60000);
    auto r = run(QStringLiteral("SELECT isonline, lastaction FROM t_workplace"));
    EXPECT_EQ(r.value(0, u"isonline").toInt(), 1);
    // lastaction holds the clock's time in seconds since the epoch.
    EXPECT_EQ(r.value(0, u"lastaction").toLongLong(), m_clock.now().toSecsSinceEpoch());
    // The clock moves a whole refresh interval ahead before the tick.
    m_clock.advance_seconds(60);
    // Emitting timeout runs the refresh without waiting a minute; the braces build QTimer's
    // private signal tag.
    emit m_base->tmr_update_w_session().timeout({});
    r = run(QStringLiteral("SELECT lastaction FROM t_workplace"));
    EXPECT_EQ(r.value(0, u"lastaction").toLongLong(), m_clock.now().toSecsSinceEpoch());
    // Ending the session stops the timer and clears isonline.
    m_base->kill_workplace_session();
    EXPECT_FALSE(m_base->tmr_update_w_session().isActive());
    EXPECT_EQ(run(QStringLiteral("SELECT isonline FROM t_workplace")).first_text(), QStringLiteral("0"));
}

// check_status_employee_session gives 1 for busy, 0 for free and -1 for an unknown employee.
TEST_P(Access, EmployeeSessionOnlyGuardsASharedDatabase)
{
    run(QStringLiteral("INSERT INTO s_employee (id, name, isuser) VALUES (5, 'W', 1)"));
    m_base->set_employee(5);
    m_base->create_employee_session();
    // For SQLite nothing is marked, so isonline stays NULL and no timer runs.
    if (is_sqlite()) {
        // One workstation per file: a second sign-in is never refused as busy.
        EXPECT_EQ(m_base->check_status_employee_session(5), 0);
        EXPECT_FALSE(m_base->tmr_upd_emp().isActive());
        EXPECT_TRUE(run(QStringLiteral("SELECT isonline FROM s_employee")).value(0, u"isonline").isNull());
        return;
    }
    // On a server the fresh session reads as busy.
    EXPECT_EQ(m_base->check_status_employee_session(5), 1);
    EXPECT_TRUE(m_base->tmr_upd_emp().isActive());
    EXPECT_LE(m_base->tmr_upd_emp().interval(), 60000) << "refreshed well inside the two busy minutes";
    // A mark three minutes old reads as free (a crashed workstation); a fresh refresh makes it busy again.
    run(QStringLiteral("UPDATE s_employee SET lastaction=UNIX_TIMESTAMP(now())-180 WHERE id=5"));
    EXPECT_EQ(m_base->check_status_employee_session(5), 0);
    // One refresh writes a new mark, so the same employee is busy again.
    emit m_base->tmr_upd_emp().timeout({});
    EXPECT_EQ(m_base->check_status_employee_session(5), 1);
    m_base->kill_employee_session();
    // Ending the session frees the employee at once.
    EXPECT_EQ(m_base->check_status_employee_session(5), 0);
    // 404 is an employee id with no row.
    EXPECT_EQ(m_base->check_status_employee_session(404), -1);
    // None of these checks shows a message.
    EXPECT_TRUE(m_prompts.messages.empty());
}

// Every Access test runs once on SQLite and once on the server kind.
VELMORA_ON_BOTH_KINDS(Access);

} // namespace
