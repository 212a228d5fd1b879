// Identity of the point and workplace, offline credentials, and the workplace and employee sessions.

#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/file_names.h"
#include "base/prompts.h"
#include "db/passwords.h"
#include "db/schema.h"
#include "db/tdm_base.h"
#include "platform/settings_store.h"

namespace velmora {

namespace {

const QString offline_failed = QStringLiteral("Локальная авторизация провалилась!");
const QString first_run = QStringLiteral("Для первого запуска программы необходимо подключение к интернету!");
const QString wrong_login = QStringLiteral("Неверный логин или пароль!");

// Ids from the back office arrive as text; an empty or odd one is stored as NULL rather than refused.
QVariant id_value(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant();
}

} // namespace

void TDM_BASE::get_IDAP_WPID(db::Connection *connection)
{
    // A read that fails (a busy database, or the main connection asked from the sync thread, which it refuses)
    // tells nothing about the point: zeroing it would close the open shift and skip the point's passwords.
    if (connection || m_main) {
        const auto r =
            conn(connection)
                .query(QStringLiteral("SELECT key_value FROM c_base WHERE key_name=?"), {QStringLiteral("idap")});
        if (r.ok) {
            bool ok = false;
            const qint64 v = r.first_text(QStringLiteral("0")).toLongLong(&ok);
            m_idap = ok ? v : 0;
        } else {
            m_log.log_line(QStringLiteral("Не удалось прочитать идентификатор точки: ") + r.error);
        }
    }
    bool ok = false;
    const qint64 wp = m_settings.get_setting(QStringLiteral("workplace")).toLongLong(&ok);
    if (ok)
        m_wpid = wp;
}

bool TDM_BASE::write_IDAP_WPID(db::Connection *connection, qint64 idap, qint64 wpid)
{
    if (!connection && !m_main)
        return false;
    db::Connection &c = conn(connection);
    set_option(QStringLiteral("idap"), QString::number(idap), &c);
    m_settings.set_setting(QStringLiteral("workplace"), QString::number(wpid));
    const auto r = c.query(QStringLiteral("SELECT login FROM t_workplace WHERE workplaceid=?"), {wpid});
    if (!r.ok) {
        show_error(r.error);
        return false;
    }
    if (!r.empty()) {
        const QString login = r.first_text();
        // The login names the database file; one that could reach outside the program folder is not taken.
        if (safe_account_name(login))
            m_settings.set_setting(QStringLiteral("sqlite_base_name"), login);
        else
            m_log.log_line(QStringLiteral("Логин рабочего места \"") + login +
                           QStringLiteral("\" не подходит для имени файла базы, sqlite_base_name не изменён"));
    }
    return true;
}

void TDM_BASE::save_offline_pass(db::Connection *connection, const QString &login, const QString &type_inout,
                                 const QString &bank_id, const QString &cash_id, const QString &password)
{
    if (!connection && !m_main)
        return;
    db::Connection &c = conn(connection);
    const qint64 wpid = m_wpid;
    const auto insert = [&] {
        return c.query(QStringLiteral("INSERT INTO t_workplace (workplaceid,login,password,cashid,bankid,typeinoutid) "
                                      "VALUES (?,?,?,?,?,?)"),
                       {wpid, login, passwords::make_stored_hash(password), id_value(cash_id), id_value(bank_id),
                        id_value(type_inout)});
    };
    auto found = c.query(QStringLiteral("SELECT login,password FROM t_workplace WHERE workplaceid=?"), {wpid});
    db::Result written;
    if (found.ok) {
        if (found.empty()) {
            written = insert();
        } else {
            // An unchanged password keeps its hash, so a connection check does not pay for a new one each time.
            const QString stored = found.value(0, u"password").toString();
            const QString hash = passwords::is_stored_hash(stored) && passwords::verify_stored_hash(password, stored)
                                     ? stored
                                     : passwords::make_stored_hash(password);
            written = c.query(QStringLiteral("UPDATE t_workplace SET login=?,password=?,cashid=?,bankid=?,"
                                             "typeinoutid=? WHERE workplaceid=?"),
                              {login, hash, id_value(cash_id), id_value(bank_id), id_value(type_inout), wpid});
        }
    } else if (found.error.contains(QStringLiteral("no such table: t_workplace")) ||
               found.error.contains(QStringLiteral("t exist"))) {
        const auto created =
            c.query(c.kind() == db::Kind::sqlite ? schema::t_workplace_sqlite_ddl : schema::t_workplace_mysql_ddl);
        if (created.ok)
            written = insert();
    }
    if (written.ok)
        m_settings.set_setting(QStringLiteral("workplace"), QString::number(wpid));
}

QString TDM_BASE::offline_auth(const QString &login, const QString &password, db::Connection *connection)
{
    QString result = offline_failed;
    if (!connection && !m_main)
        return result;
    db::Connection &c = conn(connection);
    get_IDAP_WPID(&c);
    // The stored password is a salted hash, so rows are chosen by login and the password is checked here.
    const auto r = c.query(QStringLiteral("SELECT workplaceid as id,login,password FROM t_workplace"));
    if (!r.ok) {
        m_log.log_line(QStringLiteral("Ошибка при выборе данных для локальной авторизации...") + r.error);
        return first_run;
    }
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const QString row_login = r.value(qsizetype(i), u"login").toString();
        const QString stored = r.value(qsizetype(i), u"password").toString();
        if (row_login.compare(login, Qt::CaseInsensitive) != 0 || !passwords::verify_stored_hash(password, stored))
            continue;
        if (row_login != login)
            return wrong_login;
        const qint64 id = r.value(qsizetype(i), u"id").toLongLong();
        if (!passwords::is_stored_hash(stored)) {
            // A row from before hashing: the password is right, so it is stored hashed from now on.
            c.query(QStringLiteral("UPDATE t_workplace SET password=? WHERE workplaceid=?"),
                    {passwords::make_stored_hash(password), id});
        }
        m_wpid = id;
        emit offline_login_used();
        return QStringLiteral("ok");
    }
    result = first_run;
    return result;
}

void TDM_BASE::create_workplace_session()
{
    update_workplace_session(1);
    m_workplace_timer.start();
}

void TDM_BASE::kill_workplace_session()
{
    m_workplace_timer.stop();
    update_workplace_session(0);
}

void TDM_BASE::update_workplace_session(int flag)
{
    if (!m_main)
        return;
    // The time is the application's clock on both kinds, so the session marks of one workstation agree.
    m_main->query(QStringLiteral("UPDATE t_workplace SET isonline=?,lastaction=? WHERE workplaceid=?"),
                  {flag, m_clock.now().toSecsSinceEpoch(), m_wpid.load()});
}

void TDM_BASE::create_employee_session()
{
    m_interface_open = true;
    update_employee_session(1);
    if (m_main && m_main->kind() == db::Kind::mysql)
        m_employee_timer.start();
}

void TDM_BASE::kill_employee_session()
{
    m_interface_open = false;
    m_employee_timer.stop();
    update_employee_session(0);
}

void TDM_BASE::set_interface_open(bool open)
{
    m_interface_open = open;
}

void TDM_BASE::update_employee_session(int flag)
{
    // Sessions guard a database shared by several workstations; a SQLite file has only this one.
    if (!m_main || m_main->kind() != db::Kind::mysql)
        return;
    const auto r = m_main->query(QStringLiteral("UPDATE s_employee SET isonline=?,lastaction=UNIX_TIMESTAMP(now()) "
                                                "WHERE id=?"),
                                 {flag, m_employee});
    if (!r.ok)
        show_error(r.error + QStringLiteral(" Создание сессии официанта"));
}

int TDM_BASE::check_status_employee_session(qint64 employee)
{
    if (!m_main)
        return -1;
    if (m_main->kind() != db::Kind::mysql)
        return 0;
    const auto r = m_main->query(
        QStringLiteral(
            "SELECT isonline,IF (ISNULL(lastaction),1,TIMESTAMPDIFF(MINUTE,FROM_UNIXTIME(lastaction),now())) "
            "as time FROM s_employee WHERE id=?"),
        {employee});
    if (!r.ok || r.empty())
        return -1;
    const bool online = r.value(0, u"isonline").toLongLong() == 1;
    const qint64 minutes = r.value(0, u"time").toLongLong();
    return online && minutes < 2 ? 1 : 0;
}

} // namespace velmora
