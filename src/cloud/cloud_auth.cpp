// TDM_HTTP's account login: the connection check, login by password or stored cookies, the background thread's
// login and the usage statistics.

#include "base/build_info.h"
#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/start_values.h"
#include "cloud/connection_answer.h"
#include "cloud/tdm_http.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "platform/settings_store.h"
#include "platform/system_services.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora {

namespace {

// checkConnection shows these two texts as the status when the answer cannot be read as a
// successful connection.
const QString auth_error_label = QStringLiteral("ОШИБКА АВТОРИЗАЦИИ!");
const QString check_internet_label = QStringLiteral("ПРОВЕРЬТЕ ИНТЕРНЕТ!");

// Returns what follows the first dot of a login, or the whole login when it has none: "a.b.c"
// gives "b.c" and "abc" gives "abc". checkConnection compares the result with the
// strict_clock_account setting.
QString account_part(const QString &login)
{
    const qsizetype dot = login.indexOf(u'.');
    return dot < 0 ? login : login.mid(dot + 1);
}

} // namespace

CloudIdentity TDM_HTTP::identity() const
{
    // checkConnection writes the identity and other threads read it, so it is copied out under the
    // mutex instead of being returned by reference.
    QMutexLocker lock(&m_identity_mutex);
    return m_identity;
}

void TDM_HTTP::set_clock_from(const QDateTime &back_office_time)
{
    // An answer whose date field could not be read leaves the clock alone.
    if (!back_office_time.isValid())
        return;
    // Moving the computer's clock needs system rights; refused, the workstation goes on with its own clock.
    if (std::llabs(m_clock.now().secsTo(back_office_time)) < 60)
        return;
    // A difference under 60 seconds, in either direction, is left as it is. Otherwise
    // set_local_time is asked once, and only a failure is logged, with the wanted time.
    if (!m_services.set_local_time(back_office_time))
        m_log.log_line(QStringLiteral("Не удалось установить время компьютера: ") + sql_datetime(back_office_time));
}

// Returns ok, failed or clock_fatal. With light set, the check stops once the identity, the point
// and workplace ids, the two options and the clock are updated. A full check also saves the
// cookies, applies the strict clock account, stores the bank and type ids, shows the point and
// saves the offline login data. typed, when given, replaces the stored login and password.
ConnectionCheck TDM_HTTP::checkConnection(db::Connection &connection, bool light, const Credentials *typed)
{
    // With no internet nothing is asked, and the stored identity stays as it was.
    if (!check_internet_connection())
        return ConnectionCheck::failed;

    QString answer = postQuery(cloud_paths::check_connection, {}, {}, long_timeout_ms);
    // An empty answer is logged as "empty". It then fails parsing like any answer whose first
    // field is not the success marker.
    if (answer.isEmpty())
        answer = QStringLiteral("empty");
    QString error;
    const auto parsed = parse_connection_answer(answer, &error);
    if (!parsed) {
        m_log.log_line(QStringLiteral("Ошибка при проверке соединения с аккаунтом... ") + answer.left(200) + u' ' +
                       error + QStringLiteral(" TryLoginUseCookies"));
        emit status_changed(auth_error_label, check_internet_label, false);
        // On failure the identity is untouched, so this writes the server version kept from an
        // earlier successful check, if there was one.
        if (!light)
            write_server_version();
        return ConnectionCheck::failed;
    }

    {
        // Every identity field except bank_id and type_inout_id is replaced together under the
        // mutex, so a reader never sees fields from two different answers.
        QMutexLocker lock(&m_identity_mutex);
        m_identity.point_id = parsed->point_id;
        m_identity.workplace_id = parsed->workplace_id;
        m_identity.account_id = parsed->account_id;
        m_identity.point_name = parsed->point_name;
        m_identity.workplace_name = parsed->workplace_name;
        m_identity.server_version = parsed->server_version;
        m_identity.account_name = parsed->account_name;
        m_identity.cash_id = parsed->cash_id;
        m_identity.extra = parsed->extra;
        m_identity.date_text = parsed->date_text;
    }
    m_base.set_idap(parsed->point_id);
    m_base.set_wpid(parsed->workplace_id);
    // The back office's date text and the account id are stored as options through the caller's
    // connection.
    m_base.set_option(QStringLiteral("program_date"), parsed->date_text, &connection);
    m_base.set_option(QStringLiteral("account_id"), QString::number(parsed->account_id), &connection);
    // The clock is corrected before the strict check below, so that check measures whatever
    // difference remains after set_clock_from has tried.
    set_clock_from(parsed->date);

    if (light)
        return ConnectionCheck::ok;

    // The cookies are saved after each accepted full check, so a later tryLoginUseCookies can
    // reuse the session.
    writeCookieToFile();
    const QString strict_account = m_settings.get_setting(QStringLiteral("strict_clock_account"));
    const QString stored_login = typed ? typed->login : m_settings.get_setting(QStringLiteral("login"));
    // Strict accounts refuse to work on a wrong clock. With the back office at 12:00:00 and the
    // computer at 11:54:00, the difference is 360 s, which is at least 300, so the check ends as
    // clock_fatal with the back office's date in the message. bank_id and type_inout_id then keep
    // their old values.
    if (!strict_account.isEmpty() && account_part(stored_login) == strict_account && parsed->date.isValid() &&
        std::llabs(m_clock.now().secsTo(parsed->date)) >= 5 * 60) {
        const QString text =
            QStringLiteral(
                "Установить правильную системную дату и время не удалось!\r\n Выставьте время вручную!\r\n") +
            parsed->date_text;
        write_server_version();
        emit clock_fatal(text);
        return ConnectionCheck::clock_fatal;
    }
    {
        QMutexLocker lock(&m_identity_mutex);
        m_identity.bank_id = parsed->bank_id;
        m_identity.type_inout_id = parsed->type_inout_id;
    }
    // The point name and the workplace name become the two status lines, and true marks the status
    // as a success.
    emit status_changed(parsed->point_name + QStringLiteral("\r\n"), parsed->workplace_name, true);

    // Typed credentials take precedence over the stored ones, so a fresh login saves what the user
    // entered.
    const QString login = typed ? typed->login : m_settings.get_setting(QStringLiteral("login"));
    const QString password = typed ? typed->password : m_settings.get_setting(QStringLiteral("pass"));
    // The login and password are stored through m_base together with the ids just received.
    // local_login later checks logins only through m_base.offline_auth.
    m_base.save_offline_pass(&connection, login, QString::number(parsed->type_inout_id),
                             QString::number(parsed->bank_id), QString::number(parsed->cash_id), password);
    m_base.write_IDAP_WPID(&connection, parsed->point_id, parsed->workplace_id);
    write_server_version();
    return ConnectionCheck::ok;
}

void TDM_HTTP::write_server_version()
{
    const QString version = identity().server_version;
    // An empty or "0" version never overwrites the stored one.
    if (!version.isEmpty() && version != u"0")
        m_settings.set_setting(QStringLiteral("server_version"), version);
}

void TDM_HTTP::remember_login(const QString &login, const QString &password, bool remember)
{
    // Declining to remember only clears the flag: a login and password stored earlier stay in the
    // settings. auth reads this flag to decide what to pass as remember.
    if (!remember) {
        m_settings.set_setting(QStringLiteral("saveLogin"), QStringLiteral("0"));
        return;
    }
    m_settings.set_setting(QStringLiteral("saveLogin"), QStringLiteral("1"));
    m_settings.set_setting(QStringLiteral("login"), login);
    m_settings.set_setting(QStringLiteral("pass"), password);
}

bool TDM_HTTP::local_login(db::Connection &connection, const QString &login, const QString &password, QString *response,
                           bool remember, bool remember_on_success)
{
    // The connection is the calling thread's: the sync thread's login must never read through the screens' one.
    const QString result = m_base.offline_auth(login, password, &connection);
    // offline_auth returns "ok" on success. Any other text is its reason and becomes response.
    if (result != u"ok") {
        *response = result;
        return false;
    }
    // tryLogin passes false here after a successful back office login, because that login has
    // already stored the user's choice.
    if (remember_on_success)
        remember_login(login, password, remember);
    response->clear();
    return true;
}

// Returns true when either the back office or the local check accepts the login. On false,
// response holds the reason or the back office's answer. After clock_fatal it stays empty, and the
// text goes out through the clock_fatal signal.
bool TDM_HTTP::tryLogin(db::Connection &connection, const QString &login, QString *response, bool remember,
                        const QString &password)
{
    m_log.log_line(QStringLiteral("Попытка авторизации по логину и паролю..."));
    // Without internet the login is checked locally and, on success, remembered as asked.
    if (!check_internet_connection())
        return local_login(connection, login, password, response, remember, true);

    const QString answer = postQuery(cloud_paths::login,
                                     {{QStringLiteral("login"), login},
                                      {QStringLiteral("password"), password},
                                      {QStringLiteral("chk"), remember ? QStringLiteral("1") : QStringLiteral("0")}},
                                     {}, long_timeout_ms);
    *response = answer;
    // The back office's answer counts as a successful login only when it holds this type marker.
    if (answer.contains(QStringLiteral("\"type\":\"login\""))) {
        response->clear();
        remember_login(login, password, remember);
        const Credentials typed{login, password};
        const ConnectionCheck check = checkConnection(connection, false, &typed);
        // A wrong clock ends the login even though the back office accepted the password.
        if (check == ConnectionCheck::clock_fatal)
            return false;
        if (check != ConnectionCheck::ok) {
            // The check failed after a good login. The cookies are still kept, and the point and
            // workplace ids saved by an earlier run are read back through m_base.
            writeCookieToFile();
            m_base.get_IDAP_WPID(&connection);
            // A workplace id of 0 means no earlier run saved one, so the local data cannot stand
            // in for the back office.
            if (m_base.wpid() == 0) {
                *response = QStringLiteral("Не хватает данных! Для продолжения работы подключитесь к интернету!");
                return false;
            }
            if (!local_login(connection, login, password, response, remember, false))
                return false;
        }
        m_log.log_line(QStringLiteral("Авторизация прошла успешно! Аккаунт: ") + login);
        return true;
    }
    // Answers holding any of these words are taken as network trouble and fall back to the local
    // check. Any other answer is a refused login and stays in response.
    if (answer.contains(QStringLiteral("out")) || answer.contains(QStringLiteral("timeout")) ||
        answer.contains(QStringLiteral("read")))
        return local_login(connection, login, password, response, remember, true);
    m_log.log_line(QStringLiteral("Авторизация провалилась! Аккаунт: ") + login);
    return false;
}

// Logs in with the cookies stored by writeCookieToFile instead of a password. It returns true only
// when checkConnection ends as ok.
bool TDM_HTTP::tryLoginUseCookies(db::Connection &connection, bool light)
{
    if (!check_internet_connection())
        return false;
    m_log.log_line(QStringLiteral("Попытка авторизации по печенью..."));
    // The stored cookies are loaded before the check, so the request sends them.
    load_cookies();
    show_cookies();
    const bool ok = checkConnection(connection, light) == ConnectionCheck::ok;
    m_log.log_line(ok ? QStringLiteral("Авторизация по печенью Удалась...")
                      : QStringLiteral("Авторизация по печенью НЕ удалась..."));
    return ok;
}

// Stored cookies are tried first, with a light check. Only when that fails are the stored login
// and password sent, and the saveLogin flag decides whether they stay remembered.
bool TDM_HTTP::auth(db::Connection &connection)
{
    // The background run needs the back office itself. Whatever the login reads or writes goes through the
    // connection given, the calling thread's own.
    if (!check_internet_connection())
        return false;
    if (tryLoginUseCookies(connection, true))
        return true;
    // response only receives tryLogin's reason here; nothing reads it afterwards.
    QString response;
    return tryLogin(connection, m_settings.get_setting(QStringLiteral("login")), &response,
                    m_settings.get_setting(QStringLiteral("saveLogin")) == u"1",
                    m_settings.get_setting(QStringLiteral("pass")));
}

void TDM_HTTP::send_statistics(db::Connection &connection)
{
    // The identity is copied once, so every field sent comes from the same check. account_id is
    // above 0 only for an answer that parse_connection_answer accepted, since it rejects every
    // other value.
    const CloudIdentity who = identity();
    if (who.account_id <= 0 || !check_internet_connection())
        return;
    FormFields fields = {
        {QStringLiteral("acid"), QString::number(who.account_id)},
        {QStringLiteral("apid"), QString::number(who.point_id)},
        {QStringLiteral("apname"), who.point_name},
        {QStringLiteral("wpid"), QString::number(who.workplace_id)},
        {QStringLiteral("wpname"), who.workplace_name},
        {QStringLiteral("base_type"), db::kind_name(connection.kind())},
        {QStringLiteral("front_version"), build_info::launcher_version_text()},
        {QStringLiteral("version_date"), build_info::build_date_text()},
    };
    // Both queries format lastaction as "yyyy-MM-dd hh:mm:ss", so the back office gets the same
    // text from either database kind.
    const QString sql =
        connection.kind() == db::Kind::sqlite
            ? QStringLiteral(
                  "SELECT interface,interface_name, datetime(lastaction) as lastaction FROM p_interface_statistic")
            : QStringLiteral("SELECT interface,interface_name, date_format(lastaction,\"%Y-%m-%d %H:%i:%s\") as "
                             "lastaction FROM p_interface_statistic");
    const db::Result rows = connection.query(sql);
    // A failed query or an empty table sends only the identity and version fields.
    if (rows.ok && !rows.empty()) {
        // Each row becomes its own field, interface0, interface1 and so on, holding a compact JSON
        // object, and item_count gives their number. Two rows give item_count=2, interface0 and
        // interface1.
        fields.append({QStringLiteral("item_count"), QString::number(rows.rows.size())});
        int i = 0;
        for (const QVariantList &row : rows.rows) {
            QJsonObject use;
            use.insert(QStringLiteral("interface"), row.value(0).toString());
            use.insert(QStringLiteral("interface_name"), row.value(1).toString());
            use.insert(QStringLiteral("lastaction"), row.value(2).toString());
            fields.append({QStringLiteral("interface") + QString::number(i++),
                           QString::fromUtf8(QJsonDocument(use).toJson(QJsonDocument::Compact))});
        }
    }
    const QString answer = postQuery(cloud_paths::statistic, fields, {}, long_timeout_ms);
    Q_UNUSED(answer); // postQuery has logged it
}

} // namespace velmora
