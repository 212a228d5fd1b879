// The technician's settings logic on both database kinds: the venue presets, writes that happen only on a change,
// the typed numbers, the hot-key rebinding, the journal viewer's filters, the synchronisation marks and counts,
// the SQLite dump and leaving a database.

#include "settings/key_rebinding.h"
#include "settings/local_settings.h"
#include "settings/maintenance.h"
#include "shell/sign_in.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
#include <map>

namespace velmora::test {
namespace {

using settings::KeyStore;
using settings::LocalSettings;
using settings::WriteResult;

// Each test gets one settings store and one TDM_BASE on the parameter's database kind. SetUp fixes
// workplace 3 and fills the default key bindings, which the rebinding and reset tests rely on.
class SettingsLogicTest : public ContextFixture
{
protected:
    void SetUp() override
    {
        make_context();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Workplace 3 is the id set_sync_workplace later writes into who_sync.
        m_context->base().set_wpid(3);
        // Must add at least one binding, or the rebinding cases would find no rows.
        ASSERT_GT(fill_default_key_bindings(db(), m_context->base()), 0);
    }
    // A new LocalSettings over the same store and base on each call, so what one writes another
    // reads.
    LocalSettings local() { return LocalSettings(m_context->settings(), m_context->base()); }
    QString key(const QString &name) { return m_context->settings().get_setting(name); }
    QString binding(const QString &form, const QString &action)
    {
        // The binding as label/code, such as "ENTER/13".
        return value(QStringLiteral("SELECT concat(key_value,'/',key_system) FROM c_key_bindings WHERE form=? and "
                                    "action=?"),
                     {form, action});
    }
    qint64 binding_id(const QString &form, const QString &action)
    {
        return value(QStringLiteral("SELECT id FROM c_key_bindings WHERE form=? and action=?"), {form, action})
            .toLongLong();
    }
};

TEST_P(SettingsLogicTest, VenuePresetsResetEveryHideKeyFirst)
{
    struct Case
    {
        int type;
        const char *expected; // HideBarcode HideGuest HideObject HideDiscount HideService menuType pointType
    };
    // Each row starts from the row before it, so a preset never keeps what the previous one set.
    const Case cases[] = {
        {3, "0110113"}, {2, "1110102"}, {1, "1000001"}, {3, "0110113"},
        {5, "1000005"}, {4, "0000004"}, {0, "0000000"}, {2, "1110102"},
    };
    // The seven keys in the order of the expected digits. Type 3 gives "0110113": HideGuest,
    // HideObject, HideService and menuType are 1, HideBarcode is 0, and pointType is 3.
    const QStringList keys = {QStringLiteral("HideBarcode"), QStringLiteral("HideGuest"),
                              QStringLiteral("HideObject"),  QStringLiteral("HideDiscount"),
                              QStringLiteral("HideService"), QStringLiteral("menuType"),
                              QStringLiteral("pointType")};
    LocalSettings s = local();
    // Written through a separate temporary LocalSettings, so the value is shared storage; the
    // first preset must bring it back to 0.
    local().write(QStringLiteral("HideDiscount"), QStringLiteral("1"));
    for (const Case &c : cases) {
        ASSERT_TRUE(s.apply_venue_preset(c.type));
        QString got;
        for (const QString &k : keys)
            got += key(k);
        // HideDiscount is never part of a preset: reset to 0 by every one.
        EXPECT_EQ(got, QString::fromLatin1(c.expected)) << "type " << c.type;
    }
    // Types outside 0 to 5 are refused and leave the last preset's pointType 2 in place.
    EXPECT_FALSE(s.apply_venue_preset(6));
    EXPECT_FALSE(s.apply_venue_preset(-1));
    EXPECT_EQ(key(QStringLiteral("pointType")), QStringLiteral("2"));
}

TEST_P(SettingsLogicTest, WritesOnlyWhatChanged)
{
    LocalSettings s = local();
    // Comparing this file's bytes before and after a call shows whether the call touched it.
    const QString file = m_context->settings().file_for(QStringLiteral("paper_58"));
    const auto contents = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const QByteArray before_any = contents();
    EXPECT_EQ(s.write_check(QStringLiteral("paper_58"), false), WriteResult::unchanged); // absent reads as "0"
    EXPECT_EQ(contents(), before_any);
    // Ticking writes; ticking again leaves the file byte for byte the same.
    EXPECT_EQ(s.write_check(QStringLiteral("paper_58"), true), WriteResult::written);
    const QByteArray ticked = contents();
    EXPECT_EQ(s.write_check(QStringLiteral("paper_58"), true), WriteResult::unchanged);
    EXPECT_EQ(contents(), ticked);
    EXPECT_TRUE(s.checked(QStringLiteral("paper_58")));
    EXPECT_EQ(s.write_check(QStringLiteral("paper_58"), false), WriteResult::written);
    EXPECT_EQ(key(QStringLiteral("paper_58")), QStringLiteral("0"));

    // c_base keys: no row is written for an unchanged value; a value too long for the column is refused.
    const auto rows = [this] { return value(QStringLiteral("SELECT count(*) FROM c_base")).toInt(); };
    const int before = rows();
    EXPECT_EQ(s.write_check(QStringLiteral("useFRLikePrinter"), false, KeyStore::base), WriteResult::unchanged);
    EXPECT_EQ(rows(), before);
    // The first true adds one c_base row. Writing "1" afterwards is unchanged, so a ticked check
    // is stored as "1".
    EXPECT_EQ(s.write_check(QStringLiteral("useFRLikePrinter"), true, KeyStore::base), WriteResult::written);
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(s.write(QStringLiteral("useFRLikePrinter"), QStringLiteral("1"), KeyStore::base), WriteResult::unchanged);
    // Fifty-one characters: the write answers failed.
    EXPECT_EQ(s.write(QStringLiteral("web_kassa_domen"), QString(51, u'x'), KeyStore::base), WriteResult::failed);
    EXPECT_EQ(m_context->base().get_option(QStringLiteral("useFRLikePrinter"), {}), QStringLiteral("1"));

    // Every check box names a key once, so no two boxes fight over one value.
    std::map<QString, int> seen;
    // A key used by two boxes would reach a count of 2 at its second box and fail there.
    for (const auto &check : settings::check_settings())
        EXPECT_EQ(++seen[QString::fromUtf16(check.key)], 1) << QString::fromUtf16(check.key).toStdString();
}

TEST(SettingsNumbers, WholeNumbersInRange)
{
    // Range 1 to 1000. Surrounding spaces and a leading '+' are accepted. Zero, negatives,
    // fractions, trailing letters, empty text and 100000 give nothing.
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"80", 80},           {" 125 ", 125},           {"0", std::nullopt},
        {"-5", std::nullopt}, {"12a", std::nullopt},    {"1.5", std::nullopt},
        {"", std::nullopt},   {"100000", std::nullopt}, {"+40", 40},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(settings::whole_number(QString::fromLatin1(text), 1, 1000), expected) << text;
}

TEST_P(SettingsLogicTest, RebindingKeepsOneActionPerKeyOnAForm)
{
    auto &p = prompts();
    TDM_BASE &base = m_context->base();
    const QString sales = QStringLiteral("sales_form");
    // The sales form's pay action starts bound to ENTER/13.
    const qint64 pay = binding_id(sales, QStringLiteral("btn_payClick"));
    ASSERT_GT(pay, 0);

    struct Case
    {
        const char *form;
        const char *action;
        int code;
        std::optional<bool> answer; // the yes/no question, when asked
        settings::RebindOutcome outcome;
        const char *message;
        const char *binding_after;
    };
    using O = settings::RebindOutcome;
    // The cases run in order on one table, so each starts from the bindings the earlier cases
    // left. By the binding texts, 113 is F2, 27 ESC, 120 F9, 13 ENTER, 45 INS and 145 SCROLL LOCK.
    // A letter (65) and 0 are ignored.
    const Case cases[] = {
        // F2 already chooses a client by hand on the sales form.
        {"sales_form", "btn_payClick", 113, std::nullopt, O::in_use,
         "Клавиша \"F2\" уже используется для действия \"Выбор клиента вручную\"", "ENTER/13"},
        // ESC leaves the sales form; the label and the code both count.
        {"sales_form", "btn_payClick", 27, std::nullopt, O::in_use,
         "Клавиша \"ESC\" уже используется для действия \"Выход\"", "ENTER/13"},
        // F9 is free: asked, declined, nothing changes.
        {"sales_form", "btn_payClick", 120, false, O::declined, "", "ENTER/13"},
        {"sales_form", "btn_payClick", 120, true, O::rebound, "", "F9/120"},
        // F2 is taken on the sales form only: the cash form may use it for its own action once ("Просмотр
        // счета" has it there already).
        {"cash_form", "btn_pay_orderClick", 113, std::nullopt, O::in_use,
         "Клавиша \"F2\" уже используется для действия \"Просмотр счета\"", "ENTER/13"},
        {"waiter_form", "btn_new_order_ofClick", 113, true, O::rebound, "", "F2/113"},
        // Keys outside the bindable groups and letters are ignored without a word.
        {"sales_form", "btn_noteClick", 65, std::nullopt, O::ignored, "", "INS/45"},
        {"sales_form", "btn_noteClick", 0, std::nullopt, O::ignored, "", "INS/45"},
        {"sales_form", "btn_noteClick", 145, true, O::rebound, "", "SCROLL LOCK/145"},
    };
    for (const Case &c : cases) {
        const QString form = QString::fromLatin1(c.form), action = QString::fromLatin1(c.action);
        p.yes_no_answers.clear();
        if (c.answer)
            p.yes_no_answers.push_back(*c.answer);
        // binding_id looks the row up by the case's own form and action, so the id always belongs
        // to that form.
        const auto result = settings::rebind_key(base, p, form, binding_id(form, action), c.code);
        EXPECT_EQ(result.outcome, c.outcome) << c.form << ' ' << c.code;
        EXPECT_EQ(result.message, QString::fromUtf8(c.message)) << c.form << ' ' << c.code;
        EXPECT_EQ(binding(form, action), QString::fromUtf8(c.binding_after)) << c.form << ' ' << c.code;
        // With no answer queued the list is already empty, so this check bites only when a
        // question was expected but not asked.
        EXPECT_TRUE(p.yes_no_answers.empty()) << "the question was " << (c.answer ? "not " : "") << "asked";
    }
    // The question names both keys and the action.
    p.yes_no_answers = {false};
    p.messages.clear();
    // Declined, so the binding stays F9/120.
    settings::rebind_key(base, p, sales, pay, 121);
    ASSERT_FALSE(p.messages.empty());
    EXPECT_EQ(p.messages.back().text,
              QStringLiteral("Заменить клавишу \"F9\" на клавишу \"F10\" для действия \"Оплата счета\"?"));
    // A row of another form is never changed through this one.
    EXPECT_EQ(settings::rebind_key(base, p, QStringLiteral("pay_form"), pay, 121).outcome, O::ignored);

    // The bound key now runs the action on the form.
    EXPECT_EQ(key_binding_action(db(), sales, 120), QStringLiteral("btn_payClick"));
    EXPECT_EQ(key_binding_action(db(), sales, 13), QString());

    // "По умолчанию": asked; declined keeps the table, accepted writes the defaults anew.
    p.yes_no_answers = {false};
    // Declined: false is returned and F9 stays.
    EXPECT_FALSE(settings::restore_default_keys(base, p));
    EXPECT_EQ(binding(sales, QStringLiteral("btn_payClick")), QStringLiteral("F9/120"));
    p.yes_no_answers = {true};
    EXPECT_TRUE(settings::restore_default_keys(base, p));
    EXPECT_EQ(binding(sales, QStringLiteral("btn_payClick")), QStringLiteral("ENTER/13"));
    // The restored defaults give pay_form three bindings.
    EXPECT_EQ(settings::key_bindings(base, QStringLiteral("pay_form")).size(), 3u);

    // Labels exist for F1 to F24 (112 to 135), INS and NUM LOCK; 7, 48, 136 and 146 have none.
    for (const auto &[code, label] :
         {std::pair{112, "F1"}, {135, "F24"}, {45, "INS"}, {144, "NUM LOCK"}, {7, ""}, {48, ""}, {136, ""}, {146, ""}})
        EXPECT_EQ(settings::key_label(code), QString::fromLatin1(label)) << code;
}

TEST_P(SettingsLogicTest, JournalViewerMatchesTheTypedTextLiterally)
{
    // The journal rows live on the separate logs connection.
    db::Connection &logs = *m_context->base().dbLogs();
    const char *lines[][3] = {
        {"2026-12-14 10:00:00", "7", "Оплата счета №5 скидка 10%"},
        {"2026-12-14 11:00:00", "7", "Оплата счета №6 клиент \"Бекова\""},
        {"2026-12-14 12:00:00", "7", "Оплата счета №7 a_b"},
        {"2026-12-14 12:30:00", "7", "Оплата счета №8 axb"},
        {"2026-12-13 12:00:00", "7", "Оплата счета №1 10%"},
        {"2026-12-14 09:00:00", "2", "Изменение 10%"},
    };
    for (const auto &line : lines)
        ASSERT_TRUE(logs.query(QStringLiteral("INSERT INTO z_logs (dt,front_descr,userid,type) VALUES (?,?,1,?)"),
                               {QString::fromUtf8(line[0]), QString::fromUtf8(line[2]), QString::fromUtf8(line[1])})
                        .ok);
    const QDate day(2026, 12, 14);
    // Column 1 of the rows journal_lines returns for a type, a day and a search text.
    const auto texts = [&](int type, const QDate &d, const QString &search) {
        const db::Result r = settings::journal_lines(logs, type, d, search);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        QStringList out;
        for (const QVariantList &row : r.rows)
            out << row.value(1).toString();
        return out;
    };
    const QString pay5 = u"Оплата счета №5 скидка 10%"_s, pay6 = u"Оплата счета №6 клиент \"Бекова\""_s;
    const QString pay7 = u"Оплата счета №7 a_b"_s, pay8 = u"Оплата счета №8 axb"_s;
    // Type 7 on the day, newest first: 12:30, 12:00, 11:00, 10:00. The previous day's line and the
    // type 2 line stay out.
    EXPECT_EQ(texts(7, day, {}), (QStringList{pay8, pay7, pay6, pay5}));
    // A lone "%" finds only pay5, the day's one line containing a percent sign, so it is matched
    // as text rather than as a wildcard.
    EXPECT_EQ(texts(7, day, u"%"_s), QStringList{pay5});
    EXPECT_EQ(texts(7, day, u"\"Бекова\""_s), QStringList{pay6});
    // "a_b" finds pay7 but not pay8's "axb": the underscore matches only itself.
    EXPECT_EQ(texts(7, day, u"a_b"_s), QStringList{pay7});
    // A quoted OR clause is searched as text and finds nothing.
    EXPECT_EQ(texts(7, day, u"\" OR 1=1 OR \""_s), QStringList{});
    EXPECT_EQ(texts(7, day.addDays(-1), u"10%"_s), QStringList{u"Оплата счета №1 10%"_s});
    EXPECT_EQ(texts(2, day, u"10"_s), QStringList{u"Изменение 10%"_s});
    // The list holds 22 type names; the check at index 16 pins their order.
    EXPECT_EQ(settings::journal_types().size(), 22);
    EXPECT_EQ(settings::journal_types().at(16), QStringLiteral("Выход из интерфеса"));
}

TEST_P(SettingsLogicTest, SynchronisationMarksAndCounts)
{
    TDM_BASE &base = m_context->base();
    for (const char *table : {"s_items", "s_clients", "temp_remains", "temp_remains_id"})
        base.set_option(QString::fromLatin1(table), QStringLiteral("20261201"));
    // An unlisted name, c_base_not_a_table, is passed to show that it creates no option.
    ASSERT_TRUE(settings::mark_full_sync(
        base, {QStringLiteral("s_items"), QStringLiteral("temp_remains"), QStringLiteral("c_base_not_a_table")}));
    EXPECT_EQ(base.get_option(QStringLiteral("s_items"), QStringLiteral("?")), QString());
    EXPECT_EQ(base.get_option(QStringLiteral("temp_remains"), QStringLiteral("?")), QString());
    // temp_remains_id is cleared along with temp_remains although it was not passed. s_clients,
    // not passed, keeps its date.
    EXPECT_EQ(base.get_option(QStringLiteral("temp_remains_id"), QStringLiteral("?")), QString());
    EXPECT_EQ(base.get_option(QStringLiteral("s_clients"), QStringLiteral("?")), QStringLiteral("20261201"));
    EXPECT_EQ(base.get_option(QStringLiteral("c_base_not_a_table"), QStringLiteral("?")), QStringLiteral("?"));

    base.set_option(QStringLiteral("base_version"), QStringLiteral("12"));
    // Resetting the structure empties c_key_bindings and sets both version options to -1.
    ASSERT_TRUE(settings::reset_structure(base));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM c_key_bindings")), QStringLiteral("0"));
    EXPECT_EQ(base.get_option(QStringLiteral("base_version"), {}), QStringLiteral("-1"));
    EXPECT_EQ(base.get_option(QStringLiteral("base_script_version"), {}), QStringLiteral("-1"));

    run(QStringLiteral("INSERT INTO d_order (id, closed, idlink) VALUES (1, 1, 501), (2, 1, NULL), (3, 0, NULL)"));
    EXPECT_EQ(settings::unsent_orders(base), 2);

    run(QStringLiteral("INSERT INTO s_items (id, name, search_item_name) VALUES (1, 'Чай \"Алма\" с мятой', ''), "
                       "(2, 'ёжик', 'old')"));
    // Both rows are rewritten, the empty one and the stale "old": names go to upper case, ё
    // included, and the quotes are kept.
    EXPECT_EQ(settings::refresh_item_search_names(base), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT search_item_name FROM s_items WHERE id=1")),
              QStringLiteral("ЧАЙ \"АЛМА\" С МЯТОЙ"));
    EXPECT_EQ(value(QStringLiteral("SELECT search_item_name FROM s_items WHERE id=2")), QStringLiteral("ЁЖИК"));

    // On writes this workplace's id, 3 from SetUp; off writes 0.
    ASSERT_TRUE(settings::set_sync_workplace(base, true));
    EXPECT_EQ(base.get_option(QStringLiteral("who_sync"), {}), QStringLiteral("3"));
    ASSERT_TRUE(settings::set_sync_workplace(base, false));
    EXPECT_EQ(base.get_option(QStringLiteral("who_sync"), {}), QStringLiteral("0"));
}

TEST_P(SettingsLogicTest, DumpAndLeavingTheDatabase)
{
    TDM_BASE &base = m_context->base();
    run(QStringLiteral("INSERT INTO d_order (id, closed, totalsum) VALUES (77, 1, 1500)"));
    // Only an SQLite base can be dumped; on MySQL the result has no path and an error message.
    const settings::DumpResult dump = settings::dump_database(base);
    if (GetParam() == db::Kind::mysql) {
        EXPECT_TRUE(dump.path.isEmpty());
        EXPECT_EQ(dump.error, QStringLiteral("Дамп снимается только с базы SQLite"));
    } else {
        ASSERT_TRUE(dump.error.isEmpty()) << dump.error.toStdString();
        // The dump sits at the base file's path with "_dump" appended and opens as a database of
        // its own.
        EXPECT_EQ(dump.path, base.db_path() + QStringLiteral("_dump"));
        db::ConnectionSpec spec;
        spec.kind = db::Kind::sqlite;
        spec.sqlite_file = dump.path;
        QString error;
        auto copy = db::open_connection(spec, m_clock, &error);
        ASSERT_TRUE(copy) << error.toStdString();
        EXPECT_EQ(copy->query(QStringLiteral("SELECT totalsum FROM d_order WHERE id=77")).first_text(),
                  QStringLiteral("1500"));
        // A second dump replaces the first.
        run(QStringLiteral("UPDATE d_order SET totalsum=1600 WHERE id=77"));
        // The copy's connection is closed before the second dump writes the same file.
        copy.reset();
        ASSERT_TRUE(settings::dump_database(base).error.isEmpty());
        copy = db::open_connection(spec, m_clock, &error);
        ASSERT_TRUE(copy) << error.toStdString();
        EXPECT_EQ(copy->query(QStringLiteral("SELECT totalsum FROM d_order WHERE id=77")).first_text(),
                  QStringLiteral("1600"));
    }

    // Refused while a synchronisation runs: nothing closes.
    EXPECT_EQ(settings::leave_database(*m_context, false, true),
              QStringLiteral("Дождитесь окончания синхронизации..."));
    EXPECT_TRUE(base.is_connected());

    // Login and sqlite_base_name are set so that leaving can be seen to clear one and keep the
    // other.
    SettingsStore &store = m_context->settings();
    store.set_setting(QStringLiteral("login"), QStringLiteral("kassa1.demo"));
    store.set_setting(QStringLiteral("sqlite_base_name"), QStringLiteral("kassa1.demo"));
    const QString db_file = base.db_path();
    // An empty answer means the base was left: it disconnects, and base_type and sqlite_base_name
    // are cleared.
    EXPECT_EQ(settings::leave_database(*m_context, false, false), QString());
    EXPECT_FALSE(base.is_connected());
    EXPECT_EQ(store.get_setting(QStringLiteral("base_type")), QString());
    EXPECT_EQ(store.get_setting(QStringLiteral("sqlite_base_name")), QString());
    EXPECT_EQ(store.get_setting(QStringLiteral("login")), QStringLiteral("kassa1.demo")); // the account stays
    // On SQLite the base file is gone from its path, and ".bak" and "log.bak" files sit beside it.
    if (GetParam() == db::Kind::sqlite) {
        EXPECT_FALSE(QFileInfo::exists(db_file));
        EXPECT_TRUE(QFileInfo::exists(db_file + QStringLiteral(".bak")));
        EXPECT_TRUE(QFileInfo::exists(db_file + QStringLiteral("log.bak")));
    }
}

// Instantiates every TEST_P here once per database kind; the dump and leave test branches on
// GetParam().
VELMORA_ON_BOTH_KINDS(SettingsLogicTest);

} // namespace
} // namespace velmora::test
