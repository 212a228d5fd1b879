/*
 * Brings the local database in line with the back office on whatever connection the caller passes.
 * sync runs the steps in a fixed order: structure scripts, change scripts, the lists of tables to
 * download and to prune, deletion of rows the back office no longer lists, then one download per
 * listed table. Progress is kept as options in the same database (base_version,
 * base_script_version and a mark per table), so a step that stops early resumes from its stored
 * mark. A download answer is a header line of columns followed by one line per row, written in
 * batches that commit together with the table's mark. remains_update is a separate step that fills
 * temp_remains for one warehouse.
 */
#include "cloud/tdm_sync.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "cloud/back_office_url.h"
#include "cloud/tdm_http.h"
#include "cloud/upload_format.h"
#include "db/connection.h"
#include "db/schema.h"
#include "db/schema_setup.h"
#include "db/table_shape.h"
#include "db/tdm_base.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace velmora {

namespace {

// An identifier as the dialect quotes it; a quote inside is doubled (the names come from the database itself).
QString quoted(db::Kind kind, const QString &name)
{
    // For example, a name a"b becomes "a""b" on SQLite, while MySQL uses backticks and doubles
    // those instead.
    const QChar quote = kind == db::Kind::mysql ? u'`' : u'"';
    return quote + QString(name).replace(quote, QString(2, quote)) + quote;
}

// For example, a count of 3 gives ?,?,? and a count of 0 gives an empty string.
QString placeholders(qsizetype count)
{
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return text;
}

// Splits on LF and drops one trailing CR from each line, so CRLF and LF answers give the same
// lines. An empty answer gives one empty line, not an empty list.
QStringList answer_lines(const QString &answer)
{
    QStringList lines = answer.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

} // namespace

using upload::value_text;

TDM_SYNC::TDM_SYNC(TDM_BASE &base, TDM_HTTP &http, DiagnosticLog &log, const Clock &clock, QObject *parent)
    : QObject(parent), m_base(base), m_http(http), m_log(log), m_clock(clock)
{
    setObjectName(QStringLiteral("TDM_SYNC"));
}

QString TDM_SYNC::option(db::Connection &connection, const QString &key, const QString &def)
{
    return m_base.get_option(key, def, &connection);
}

bool TDM_SYNC::set(db::Connection &connection, const QString &key, const QString &value)
{
    return m_base.set_option(key, value, &connection);
}

// Scripts from the back office run only over HTTPS, or when is_loopback_host accepts the URL's
// host. A plain HTTP URL to any other host refuses them.
bool TDM_SYNC::scripts_allowed() const
{
    const QUrl url(m_http.base_url());
    if (url.scheme() == u"https")
        return true; // the transport verifies the certificate
    return is_loopback_host(url.host());
}

QString TDM_SYNC::structure_refusal() const
{
    QMutexLocker lock(&m_refusal_mutex);
    return m_structure_refusal;
}

// The text is logged and kept for structure_refusal to return. It is cleared again only when a
// later non-empty script answer passes the check.
void TDM_SYNC::refuse_scripts(const QString &what)
{
    const QString text = QStringLiteral("Структура базы данных не получена: облако ") + m_http.base_url() +
                         QStringLiteral(" подключено по HTTP без шифрования, а ") + what +
                         QStringLiteral(" выполняются только по HTTPS или с этого компьютера.");
    m_log.log_line(text);
    QMutexLocker lock(&m_refusal_mutex);
    m_structure_refusal = text;
}

void TDM_SYNC::sync(db::Connection &connection)
{
    // Each step reports its failures as results; one that throws anyway is logged and the next step runs.
    const auto step = [this](const QString &failure, const auto &work) {
        try {
            work();
        } catch (const std::exception &e) {
            m_log.log_line(failure + QString::fromUtf8(e.what()));
        }
    };
    m_log.log_line(QStringLiteral("Структура базы данных..."));
    step(QStringLiteral("Ошибка при выполнении структуры базы данных... "), [&] { baseStructure(connection); });
    m_log.log_line(QStringLiteral("Изменение структуры базы данных..."));
    step(QStringLiteral("Ошибка при изменении структуры базы данных... "), [&] { baseScripts(connection); });

    // If need_sync throws, lists keeps its default-constructed value.
    download::NeedSync lists;
    step(QStringLiteral("Ошибка при получении списка для синхронизации... "), [&] { lists = need_sync(connection); });
    step(QStringLiteral("Ошибка при получении удалении лишних данных... "),
         [&] { delete_check(connection, lists.remove); });

    // m_failures counts consecutive tables skipped for lack of internet. It is reset only after a
    // table's answer has been written, or its write has failed; an empty answer leaves it as it
    // was. Once it exceeds max_offline_tables, the download ends and the remaining tables wait for
    // the next run.
    m_failures = 0;
    const int total = static_cast<int>(lists.download.size());
    int done = 0;
    for (const QString &table : lists.download) {
        ++done;
        try {
            // syncDt is the table's stored mark: 0 for a table never downloaded, otherwise the
            // stamp written with its last committed batch.
            const FormFields fields = {{QStringLiteral("type"), table},
                                       {QStringLiteral("syncDt"), option(connection, table, QStringLiteral("0"))}};
            // The connection is checked before every table, and each check is a GET that can wait
            // up to 10 seconds.
            if (!m_http.check_internet_connection()) {
                ++m_failures;
                m_log.log_line(QStringLiteral("Нет интернет подключения, попытка № ") + QString::number(m_failures));
                if (m_failures > max_offline_tables)
                    return;
                continue;
            }
            const QString answer = m_http.postQuery(cloud_paths::get_data, fields);
            // Only the first line is compared, so an answer of empty followed by more lines is
            // still skipped. The postQuery replacement for a failed download is also empty, so a
            // failed request skips the table quietly.
            if (answer.section(u'\n', 0, 0).trimmed() == u"empty")
                continue;
            m_log.log_line(table);
            try {
                // dt_recieved is written only when every row went in. A partial write still keeps
                // the marks of the batches it committed.
                if (insertToBase(connection, answer, table))
                    set(connection, QStringLiteral("dt_recieved"), sql_datetime(m_clock.now()));
            } catch (const std::exception &e) {
                // A throw in the middle of a batch leaves a transaction open. Rolling it back here
                // keeps those rows out of the next table's commits.
                if (connection.in_transaction())
                    connection.rollback();
                m_log.log_line(QStringLiteral("Ошибка при добавлении данных в справочник - ") + table + u' ' +
                               QString::fromUtf8(e.what()));
            }
            m_failures = 0;
            emit table_downloaded(table, done, total);
        } catch (const std::exception &e) {
            m_log.log_line(QStringLiteral("Ошибка в цикле синхронзации... ") + QString::fromUtf8(e.what()));
        }
    }
}

// Sends the stored base_version (-1 when none) and the dialect name. An answer with no lines and
// no script version changes nothing and leaves the refusal text as it was.
void TDM_SYNC::baseStructure(db::Connection &connection)
{
    const FormFields fields = {
        {QStringLiteral("version"), option(connection, QStringLiteral("base_version"), QStringLiteral("-1"))},
        {QStringLiteral("base_type"), db::kind_name(connection.kind())}};
    const QString answer = m_http.postQuery(cloud_paths::base_struct, fields);
    const download::StructureAnswer structure = download::parse_structure(answer);
    if (structure.lines.empty() && !structure.script_version)
        return;
    // The check comes after parsing, so an empty answer over plain HTTP is not recorded as a
    // refusal.
    if (!scripts_allowed()) {
        refuse_scripts(QStringLiteral("скрипты структуры базы"));
        return;
    }
    {
        QMutexLocker lock(&m_refusal_mutex);
        m_structure_refusal.clear();
    }
    // Each line stores its own version in base_version as it succeeds. A failing line is only
    // logged, and the loop goes on with the next line.
    for (const download::ScriptLine &line : structure.lines)
        ExecBaseScript(connection, line.statement, line.version, QStringLiteral("base_version"));
    // Runs after every line, whether the lines ran or failed; a failure here is only logged.
    QString index_error;
    if (!db::ensure_own_schema(connection, &index_error))
        m_log.log_line(QStringLiteral("Не удалось создать индекс: ") + index_error);
    // base_script_version only moves forward: with 12 stored and an answer of 10, 12 stays. A
    // stored value that is not a number is overwritten.
    if (structure.script_version) {
        bool ok = false;
        const qint64 stored =
            option(connection, QStringLiteral("base_script_version"), QStringLiteral("-1")).toLongLong(&ok);
        if (!ok || stored < *structure.script_version)
            set(connection, QStringLiteral("base_script_version"), QString::number(*structure.script_version));
    }
}

// sync calls this after baseStructure, so the version sent here may be one that step has just
// raised.
void TDM_SYNC::baseScripts(db::Connection &connection)
{
    const FormFields fields = {
        {QStringLiteral("version"), option(connection, QStringLiteral("base_script_version"), QStringLiteral("-1"))},
        {QStringLiteral("base_type"), db::kind_name(connection.kind())}};
    const QString answer = m_http.postQuery(cloud_paths::base_changes, fields);
    const QStringList lines = answer_lines(answer);
    // An empty answer splits into one empty line, which the first two tests do not catch; the
    // trimmed test on the whole answer does.
    if (lines.isEmpty() || lines.first().trimmed() == u"empty" || answer.trimmed().isEmpty())
        return;
    if (!scripts_allowed()) {
        refuse_scripts(QStringLiteral("скрипты изменения базы"));
        return;
    }
    {
        QMutexLocker lock(&m_refusal_mutex);
        m_structure_refusal.clear();
    }
    for (const download::ScriptLine &line : download::parse_script_lines(lines))
        ExecBaseScript(connection, line.statement, line.version, QStringLiteral("base_script_version"));
}

// A statement of 0 runs nothing and only records the version. A failed statement still counts as
// applied when failed_script_still_applied accepts its error; otherwise the stored version is not
// advanced.
bool TDM_SYNC::ExecBaseScript(db::Connection &connection, const QString &statement, qint64 version, const QString &key)
{
    const QString version_text = QString::number(version);
    if (statement.trimmed() == u"0")
        return set(connection, key, version_text);
    // The back office's own statement, run as received: changing the structure is its job. What a structure
    // script has no business doing (another file, extensions, pragmas that write the schema) is refused.
    const db::Result result = connection.run_script(statement);
    if (result.ok || download::failed_script_still_applied(statement, result.error))
        return set(connection, key, version_text);
    m_log.log_line(QStringLiteral("Ошибка при выполнении скрипта базы ") + version_text + QStringLiteral(": ") +
                   result.error);
    return false;
}

QString TDM_SYNC::get_hash_sum(db::Connection &connection, const QString &table)
{
    // A table without an id (as this database has it) fails the query and sends an empty sum.
    if (!download::is_download_table(table))
        return QString();
    // A whole-number sum such as 42 is sent as its digits; any other value, such as a decimal,
    // goes through value_text. A table with no rows sums to NULL and sends an empty string.
    const db::Result result =
        connection.query(QStringLiteral("SELECT sum(id) as hash_sum FROM ") + quoted(connection.kind(), table));
    if (!result.ok)
        return QString();
    if (result.empty())
        return QStringLiteral("0");
    const QVariant sum = result.rows.front().value(0);
    if (!sum.isValid() || sum.isNull())
        return QString();
    bool integral = false;
    const qlonglong whole = sum.toString().toLongLong(&integral);
    return integral ? QString::number(whole) : value_text(sum);
}

// Adds one form field per download table, named by the table. Each field holds a compact JSON
// object with the table's stored dt_edit mark and its hash sum. The answer yields tables to
// download, tables to prune and rejected names; the rejected names are only logged.
download::NeedSync TDM_SYNC::need_sync(db::Connection &connection)
{
    FormFields fields;
    for (const QString &table : download::download_tables()) {
        QJsonObject mark;
        mark.insert(QStringLiteral("dt_edit"), option(connection, table, QStringLiteral("0")));
        mark.insert(QStringLiteral("hash_sum"), get_hash_sum(connection, table));
        fields.append({table, QString::fromUtf8(QJsonDocument(mark).toJson(QJsonDocument::Compact))});
    }
    const QString answer = m_http.postQuery(cloud_paths::need_download, fields);
    download::NeedSync lists = download::parse_need_sync(answer);
    if (!lists.rejected.isEmpty())
        m_log.log_line(QStringLiteral("Облако назвало неизвестные таблицы: ") + lists.rejected.join(u',').left(300));
    return lists;
}

void TDM_SYNC::delete_check(db::Connection &connection, const QStringList &tables)
{
    for (const QString &table : tables)
        delete_do(connection, table);
}

// Sends every local id of the table and deletes the ones the answer lists. Tables outside the
// download list, and tables without an id column, are left alone.
void TDM_SYNC::delete_do(db::Connection &connection, const QString &table)
{
    if (!download::is_download_table(table))
        return;
    // Rows are deleted by id; a table this database keeps without one is replaced by its natural key instead.
    const std::optional<db::TableShape> shape = db::table_shape(connection, table);
    if (!shape || !shape->has(QStringLiteral("id")))
        return;
    const db::Result ids = connection.query(QStringLiteral("SELECT id as id FROM ") + quoted(connection.kind(), table));
    if (!ids.ok) {
        m_log.log_line(QStringLiteral("Ошибка при удалении записей из таблицы! ") + table + u' ' + ids.error);
        return;
    }
    // An empty table sends nothing to the back office.
    if (ids.empty())
        return;
    QStringList id_texts;
    id_texts.reserve(static_cast<qsizetype>(ids.rows.size()));
    for (const QVariantList &row : ids.rows)
        id_texts.append(row.value(0).toString());
    // All ids travel in one comma-joined field, for example 3,7,12. On failure, postQuery returns
    // error for this path, which is why that answer is not logged as malformed below.
    const QString answer =
        m_http.postQuery(cloud_paths::delete_rows,
                         {{QStringLiteral("index_array"), id_texts.join(u',')}, {QStringLiteral("table"), table}});
    m_log.log_line(QStringLiteral("Проверка на удаление из ") + table);
    const auto doomed = download::parse_delete_ids(answer);
    // An answer that is not a list of numbers deletes nothing. An empty answer or error stays
    // silent; anything else is logged.
    if (!doomed) {
        if (!answer.trimmed().isEmpty() && answer.section(u'\n', 0, 0).trimmed() != u"error")
            m_log.log_line(QStringLiteral("Ошибка при удалении записей из таблицы! ") + table +
                           QStringLiteral(" ответ не список номеров"));
        return;
    }
    // Bound in chunks: a long id list would pass the servers' limits on markers in one statement.
    constexpr size_t chunk = 500;
    // For example, 1200 ids run as three statements of 500, 500 and 200. A failing chunk stops the
    // loop after the chunks before it have already run.
    for (size_t from = 0; from < doomed->size(); from += chunk) {
        const size_t count = std::min(chunk, doomed->size() - from);
        QVariantList params;
        for (size_t i = 0; i < count; ++i)
            params.append(QVariant::fromValue((*doomed)[from + i]));
        const db::Result result =
            connection.query(QStringLiteral("DELETE FROM ") + quoted(connection.kind(), table) +
                                 QStringLiteral(" WHERE id IN (") + placeholders(params.size()) + u')',
                             params);
        if (!result.ok) {
            m_log.log_line(QStringLiteral("Ошибка при удалении записей из таблицы! ") + table + u' ' + result.error);
            return;
        }
    }
    m_log.log_line(QStringLiteral("Удаление из ") + table);
}

// Fills the search columns for a row just written, when the write itself could not carry them. For
// s_clients the row is read back, so the texts come from the database rather than the answer. The
// select order is name, address, phone, hence indexes 0, 2 and 1 for the name, phone and address
// columns. Other tables are ignored.
void TDM_SYNC::update_search_columns(db::Connection &connection, const QString &table, qint64 id, const QVariant &name)
{
    if (table == u"s_items") {
        const db::Result result = connection.query(QStringLiteral("UPDATE s_items SET search_item_name=? WHERE id=?"),
                                                   {download::search_text(value_text(name)), QVariant::fromValue(id)});
        if (!result.ok)
            m_log.log_line(QStringLiteral("Ошибка при обновлении данных для поиска товара. ") + result.error);
    } else if (table == u"s_clients") {
        const db::Result client = connection.query(
            QStringLiteral("SELECT name,address,phone FROM s_clients WHERE id=?"), {QVariant::fromValue(id)});
        if (!client.ok || client.empty()) {
            if (!client.ok)
                m_log.log_line(QStringLiteral("Ошибка при обновлении данных для поиска клиента. ") + client.error);
            return;
        }
        const QVariantList &row = client.rows.front();
        const db::Result result = connection.query(
            QStringLiteral(
                "UPDATE s_clients SET search_client_name=?,search_client_phone=?,search_client_address=? WHERE id=?"),
            {download::search_text(value_text(row.value(0))), download::search_text(value_text(row.value(2))),
             download::search_text(value_text(row.value(1))), QVariant::fromValue(id)});
        if (!result.ok)
            m_log.log_line(QStringLiteral("Ошибка при обновлении данных для поиска клиента. ") + result.error);
    }
}

// Writes one downloaded answer: the first line names the columns and each later line is one row
// carrying a stamp. Returns true only when every row was written and committed. Rows from batches
// committed earlier stay even when a later line fails.
bool TDM_SYNC::insertToBase(db::Connection &connection, const QString &response, const QString &table)
{
    const QStringList lines = answer_lines(response);
    if (lines.isEmpty())
        return false;
    const auto refused = [&](const QString &reason) {
        m_log.log_line(QStringLiteral("Ошибка при выполнении запроса на вставку в ") + table + QStringLiteral(", ") +
                       reason);
        return false;
    };
    QString error;
    if (!download::is_download_table(table))
        return refused(QStringLiteral("неизвестная таблица ") + table.left(64));
    // The columns are those of the table as this database has it: the back office's structure and change scripts
    // built it, and may have given it columns this program does not name.
    const std::optional<db::TableShape> shape = db::table_shape(connection, table, &error);
    if (!shape)
        return refused(error);
    // header->columns keeps one entry per answer value, empty for a skipped one. For example,
    // answer columns id,foo,name with foo unknown give [id, "", name], written columns id,name and
    // sources 0,2.
    const auto header = download::parse_header(lines.first(), table, shape->columns, &error);
    if (!header)
        return refused(error);
    if (!header->skipped.isEmpty())
        m_log.log_line(QStringLiteral("Колонки, которых нет в таблице ") + table +
                       QStringLiteral(" локальной базы, пропущены: ") + header->skipped.join(u',').left(300));
    const QStringList columns = header->written();
    std::vector<qsizetype> sources; // the answer's value index of each written column
    for (qsizetype i = 0; i < header->columns.size(); ++i)
        if (!header->columns.at(i).isEmpty())
            sources.push_back(i);

    const db::Kind kind = connection.kind();
    const QString id_column = shape->column(QStringLiteral("id"));
    const bool writes_id = !id_column.isEmpty() && columns.contains(id_column);
    // By id when the row carries it: an upsert where the id is a key of its own, otherwise the row is looked up and
    // updated or inserted. Without an id the table is keyed on its natural columns and a repeated row replaces.
    const bool upsert_by_id = writes_id && shape->is_unique_alone(id_column);
    const bool lookup_by_id = writes_id && !upsert_by_id;

    // The upper-case search columns travel in the same statement when the answer carries their sources; otherwise
    // they are read back and updated after the row.
    struct Derived
    {
        QString column;
        qsizetype source;
    };
    std::vector<Derived> derived;
    // Gives the answer's value index for a named local column, or -1 when the table lacks that
    // column or the answer does not carry it.
    const auto source = [&](const char *name) -> qsizetype {
        const QString local = shape->column(QLatin1String(name));
        for (qsizetype i = 0; !local.isEmpty() && i < qsizetype(sources.size()); ++i)
            if (columns.at(i) == local)
                return sources[size_t(i)];
        return -1;
    };
    // A search column joins the statement only when the table has it, the answer does not already
    // write it, and the answer carries its source.
    const auto derive = [&](const char *column, const char *from) {
        const QString local = shape->column(QLatin1String(column));
        if (!local.isEmpty() && !columns.contains(local) && source(from) >= 0)
            derived.push_back({local, source(from)});
    };
    if (table == u"s_items")
        derive("search_item_name", "name");
    // Client search columns are derived only when all three sources are present; otherwise none
    // are.
    if (table == u"s_clients" && source("name") >= 0 && source("phone") >= 0 && source("address") >= 0) {
        derive("search_client_name", "name");
        derive("search_client_phone", "phone");
        derive("search_client_address", "address");
    }
    // When nothing could be derived, rows of s_items and s_clients that carry an id are patched
    // after each write by update_search_columns. That also needs a name column in the answer.
    const bool search_after = derived.empty() && (table == u"s_items" || table == u"s_clients") && writes_id;
    const qsizetype name_column = source("name");

    QStringList quoted_columns;
    for (const QString &column : columns)
        quoted_columns.append(quoted(kind, column));
    for (const Derived &d : derived)
        quoted_columns.append(quoted(kind, d.column));
    const QString table_name = quoted(kind, table);
    const QString values = QStringLiteral(" (") + quoted_columns.join(u',') + QStringLiteral(") VALUES (") +
                           placeholders(quoted_columns.size()) + u')';
    const qsizetype id_index = writes_id ? columns.indexOf(id_column) : -1;
    QStringList updates; // every written column but the id
    for (qsizetype i = 0; i < quoted_columns.size(); ++i) {
        if (i == id_index)
            continue;
        const QString &q = quoted_columns.at(i);
        // The lookup path binds values to =?. The upsert paths refer to the incoming row instead:
        // excluded.col on SQLite and VALUES(col) on MySQL. Derived search columns are included in
        // these updates too.
        if (lookup_by_id)
            updates.append(q + QStringLiteral("=?"));
        else
            updates.append(kind == db::Kind::sqlite ? QString(q + QStringLiteral("=excluded.") + q)
                                                    : QString(q + QStringLiteral("=VALUES(") + q + u')'));
    }
    const QString insert_sql = QStringLiteral("INSERT INTO ") + table_name + values;
    QString write_sql;
    QString lookup_sql;
    QString update_sql;
    if (upsert_by_id) {
        // One statement a row: a new id is inserted, a known one takes the new values.
        const QString key = quoted(kind, id_column);
        write_sql = insert_sql;
        // With nothing but the id to write, the conflict branch still needs a clause. SQLite does
        // nothing and MySQL assigns the id to itself, so a known id leaves the row as it is.
        if (updates.isEmpty())
            write_sql += kind == db::Kind::sqlite
                             ? QString(QStringLiteral(" ON CONFLICT(") + key + QStringLiteral(") DO NOTHING"))
                             : QString(QStringLiteral(" ON DUPLICATE KEY UPDATE ") + key + u'=' + key);
        else if (kind == db::Kind::sqlite)
            write_sql +=
                QStringLiteral(" ON CONFLICT(") + key + QStringLiteral(") DO UPDATE SET ") + updates.join(u',');
        else
            write_sql += QStringLiteral(" ON DUPLICATE KEY UPDATE ") + updates.join(u',');
    } else if (lookup_by_id) {
        // Used where the id is written but is not a unique key by itself: each row is first looked
        // up by id.
        const QString key = quoted(kind, id_column);
        lookup_sql = QStringLiteral("SELECT ") + key + QStringLiteral(" FROM ") + table_name +
                     QStringLiteral(" WHERE ") + key + QStringLiteral("=?");
        if (!updates.isEmpty())
            update_sql = QStringLiteral("UPDATE ") + table_name + QStringLiteral(" SET ") + updates.join(u',') +
                         QStringLiteral(" WHERE ") + key + QStringLiteral("=?");
    } else {
        // Tables without an id of their own are keyed on their natural columns: a repeated row replaces the old one.
        write_sql =
            (kind == db::Kind::sqlite ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("REPLACE INTO ")) +
            table_name + values;
    }

    // stamp is the last written row's mark; committed_stamp is the mark stored with the last
    // successful commit. The mark is set through this same connection just before commit, so it
    // commits together with its rows.
    QString stamp;
    QString committed_stamp;
    bool all_good = true;
    int in_batch = 0;
    auto commit_batch = [&]() {
        // Nothing is done when no rows are pending and the mark is already stored. A failed commit
        // rolls back and leaves in_batch set, so the caller's loop stops through all_good.
        if (in_batch == 0 && stamp == committed_stamp)
            return;
        if (!stamp.isEmpty())
            set(connection, table, stamp);
        const db::Result done = connection.commit();
        if (!done.ok) {
            m_log.log_line(QStringLiteral("Ошибка при выполнении запроса на вставку в ") + table +
                           QStringLiteral(", ") + done.error);
            connection.rollback();
            all_good = false;
            return;
        }
        committed_stamp = stamp;
        in_batch = 0;
    };

    // The first line is the header. Blank lines are skipped and do not open a transaction.
    for (qsizetype i = 1; i < lines.size() && all_good; ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        // A transaction opens at the first row of each batch. If one is already open, rows join it
        // and the next commit ends it.
        if (in_batch == 0 && !connection.in_transaction()) {
            const db::Result began = connection.begin();
            if (!began.ok)
                return refused(began.error);
        }
        // A row must carry as many values as the header has columns. A bad line stops the table,
        // but the rows before it in the open batch are still committed, with the last good stamp,
        // by the final commit_batch.
        const auto row = download::parse_row(lines.at(i), header->columns.size(), &error);
        if (!row) {
            m_log.log_line(QStringLiteral("Ошибка при выполнении запроса на вставку в ") + table +
                           QStringLiteral(", строка ") + QString::number(i) + QStringLiteral(": ") + error);
            all_good = false;
            break;
        }
        QVariantList params;
        params.reserve(quoted_columns.size());
        // Parameters follow quoted_columns: written values in header order, then the derived
        // search texts.
        for (qsizetype from : sources)
            params.append(row->values.at(from));
        for (const Derived &d : derived)
            params.append(download::search_text(value_text(row->values.at(d.source))));
        db::Result result;
        // A missing id inserts the row. A found id updates it, with the id moved to the end to
        // match the WHERE. When the id is the only column written, a found row is left as it is.
        if (lookup_by_id) {
            const QVariant id = params.at(id_index);
            result = connection.query(lookup_sql, {id});
            if (result.ok && result.empty()) {
                result = connection.query(insert_sql, params);
            } else if (result.ok && !update_sql.isEmpty()) {
                QVariantList assigned = params;
                assigned.removeAt(id_index);
                assigned.append(id);
                result = connection.query(update_sql, assigned);
            }
        } else {
            result = connection.query(write_sql, params);
        }
        if (!result.ok) {
            m_log.log_line(QStringLiteral("Ошибка при выполнении запроса на вставку в ") + table +
                           QStringLiteral(", ") + result.error);
            all_good = false;
            break;
        }
        if (search_after && name_column >= 0)
            update_search_columns(connection, table, params.at(id_index).toLongLong(), row->values.value(name_column));
        // Every rows_per_commit rows, the batch commits with its mark; any remainder goes into the
        // final commit.
        stamp = row->stamp;
        if (++in_batch >= rows_per_commit)
            commit_batch();
    }
    if (connection.in_transaction())
        commit_batch();
    return all_good;
}

// Any throw rolls back an open transaction, so the connection can still be used afterwards.
void TDM_SYNC::remains_update(db::Connection &connection, qint64 warehouse_id)
{
    try {
        remains_lines(connection, warehouse_id);
    } catch (const std::exception &e) {
        if (connection.in_transaction())
            connection.rollback();
        m_log.log_line(QStringLiteral("Ошибка при загрузке остатков... ") + QString::fromUtf8(e.what()));
    }
}

// Asks for the remains that follow the stored temp_remains_id mark. Every line of the answer goes
// into one transaction, so one bad line discards all the rows of this answer.
void TDM_SYNC::remains_lines(db::Connection &connection, qint64 warehouse_id)
{
    if (!m_http.check_internet_connection())
        return;
    const QString answer = m_http.postQuery(
        cloud_paths::remains,
        {{QStringLiteral("warehouseid"), QString::number(warehouse_id)},
         {QStringLiteral("rid"), option(connection, QStringLiteral("temp_remains_id"), QStringLiteral("0"))}});
    const QStringList lines = answer_lines(answer);
    if (lines.isEmpty() || lines.first().trimmed() == u"empty" || answer.trimmed().isEmpty())
        return;

    download::RemainsLine last;
    bool any = false;
    // If the transaction cannot start, nothing is written and the marks stay.
    if (!connection.begin().ok)
        return;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        QString error;
        const auto line = download::parse_remains_line(lines.at(i), &error);
        db::Result result;
        if (line) {
            // Rows are keyed on item and warehouse. A missing pair is inserted with its parent; an
            // existing pair only takes the new quantity.
            const QVariantList key = {QVariant::fromValue(line->item_id), QVariant::fromValue(line->warehouse_id)};
            result = connection.query(QStringLiteral("SELECT id FROM temp_remains WHERE (item_id=?)and(warehouseid=?)"),
                                      key);
            if (result.ok && result.empty())
                result = connection.query(
                    QStringLiteral("INSERT INTO temp_remains (item_id,quantity,warehouseid,parentid)VALUES(?,?,?,?)"),
                    {QVariant::fromValue(line->item_id), line->quantity, QVariant::fromValue(line->warehouse_id),
                     QVariant::fromValue(line->parent_id)});
            else if (result.ok)
                result = connection.query(
                    QStringLiteral("UPDATE temp_remains SET quantity=? WHERE (item_id=?)and(id>0)and(warehouseid=?)"),
                    {line->quantity, QVariant::fromValue(line->item_id), QVariant::fromValue(line->warehouse_id)});
            error = result.error;
        }
        if (!line || !result.ok) {
            // The marks stay as they were, so the next run asks for these remains again.
            connection.rollback();
            m_log.log_line(QStringLiteral("Ошибка выполнения запроса при записи остатков. Строка № ") +
                           QString::number(i + 1) + QStringLiteral(". ") + error);
            return;
        }
        last = *line;
        any = true;
    }
    // The marks come from the last line in answer order. They are set on this connection inside
    // the transaction, so they commit together with the rows.
    if (any) {
        if (!set(connection, QStringLiteral("temp_remains_id"), last.mark))
            m_log.log_line(QStringLiteral("Ошибка при обновлении даты последней загрузки остатков... \r\n"));
        if (!set(connection, QStringLiteral("is_remains_actual"), last.current))
            m_log.log_line(QStringLiteral("Ошибка при установке флага актуальности остатков... \r\n"));
    }
    // A failed commit is rolled back, which loses both the rows and the marks.
    if (!connection.commit().ok)
        connection.rollback();
}

} // namespace velmora
