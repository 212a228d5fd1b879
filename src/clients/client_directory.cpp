/*
 * Reads the local client directory. It builds grid rows for a folder or a search, finds clients by
 * card, and collects a client's points, deposit, purchase sum, photo, price types, and the list of
 * folders. All queries go through TDM_BASE's connection with bound parameters, and grid rows are
 * mapped into ClientRow by rows_of. Searches differ by database kind: SQLite matches precomputed
 * uppercase search columns, while other databases apply UPPER at query time. ClientDetails formats
 * each sum only when it is positive.
 */
#include "clients/client_directory.h"

#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "orders/client_discounts.h"

namespace velmora {

namespace {

// The name is selected twice: sort_f feeds ORDER BY, and client_name is what rows_of reads.
const QString row_columns =
    QStringLiteral("cl.name as sort_f, cl.birthday as birthday, cl.id as client_id, cl.isgroup as isgroup, "
                   "cl.parentid as parent_id, cl.address as address, cl.phone as phone, cl.name as client_name");
// A NULL mark counts as not deleted.
const QString active = QStringLiteral("(cl.mark_deleted=0 or cl.mark_deleted IS NULL)");

QString text_of(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

std::vector<ClientRow> rows_of(const db::Result &r)
{
    std::vector<ClientRow> rows;
    rows.reserve(r.rows.size());
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i) {
        ClientRow row;
        row.sort_f = text_of(r.value(i, u"client_name"));
        // Keeps the yyyy-MM-dd part of a stored date-time.
        row.birthday = text_of(r.value(i, u"birthday")).left(10);
        row.client_id = db::to_int(r.value(i, u"client_id"));
        row.isgroup = db::to_int(r.value(i, u"isgroup"));
        row.parent_id = db::to_int(r.value(i, u"parent_id"));
        row.address = text_of(r.value(i, u"address"));
        row.phone = text_of(r.value(i, u"phone"));
        row.client_name = row.sort_f;
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// All three lines are empty for zero or negative values, so nothing is shown for them.
QString ClientDetails::purchases_line() const
{
    return purchase_sum > 0 ? QStringLiteral("Сумма покупок клиента: ") + number_text(purchase_sum) : QString();
}

QString ClientDetails::points_line() const
{
    return points > 0 ? QStringLiteral("Баллы клиента: ") + number_text(points) : QString();
}

QString ClientDetails::deposit_line() const
{
    return deposit > 0 ? QStringLiteral("Депозит клиента: ") + number_text(deposit) : QString();
}

QString name_search_pattern(const QString &text)
{
    // "ivan" becomes "%IVAN%".
    return u'%' + text.toUpper() + u'%';
}

// Each character gets its own wildcards, so "123" becomes "%1%%2%%3%". That matches "+7 (1) 2-3",
// where the digits appear in order with anything between them. Empty text gives "%", which matches
// every phone.
QString sqlite_phone_pattern(const QString &text)
{
    QString pattern;
    for (const QChar c : text)
        pattern += u'%' + QString(c) + u'%';
    return pattern.isEmpty() ? QStringLiteral("%") : pattern;
}

// Only the day and the month are compared. An unreadable date never matches, and 29 February
// matches only on 29 February.
bool birthday_today(const QString &birthday, const QDate &today)
{
    const QDate day = QDate::fromString(birthday.left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && day.day() == today.day() && day.month() == today.month();
}

ClientDirectory::ClientDirectory(TDM_BASE &base, bool show_in_default, int default_folder)
    : m_base(base), m_show_in_default(show_in_default), m_default_folder(default_folder)
{
}

// A positive client_id takes precedence and returns that one row, whatever its folder or deleted
// mark. Without a connection the result is nothing and error is left untouched.
std::optional<std::vector<ClientRow>> ClientDirectory::fill_clients_grid(int group_id, ClientFilter filter,
                                                                         int client_id, const QString &text,
                                                                         QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    const auto fail = [&](const db::Result &r) -> std::optional<std::vector<ClientRow>> {
        if (error)
            *error = r.error;
        m_base.log().log_line(QStringLiteral("Ошибка при заполнении списка клиентов ") + r.error);
        return std::nullopt;
    };
    if (client_id > 0) {
        const db::Result r =
            c->query(QStringLiteral("SELECT ") + row_columns + QStringLiteral(" FROM s_clients as cl WHERE cl.id=?"),
                     {client_id});
        if (!r.ok)
            return fail(r);
        return rows_of(r);
    }

    // In default-folder mode, the root is replaced by the default folder.
    if (m_show_in_default && group_id == 0)
        group_id = m_default_folder;
    std::vector<ClientRow> rows;
    // The "Все" row leads back up. It has sort key "0" and isgroup 1, and it points to the default
    // folder or to the root (0). It is prepended, so it stays first. It is left out at the default
    // folder itself in that mode.
    if (group_id > 0 && !(m_show_in_default && group_id == m_default_folder)) {
        ClientRow back;
        back.sort_f = QStringLiteral("0");
        back.client_id = m_show_in_default ? m_default_folder : 0;
        back.isgroup = 1;
        back.client_name = QStringLiteral("Все");
        rows.push_back(back);
    }

    const bool sqlite = c->kind() == db::Kind::sqlite;
    const QString typed = text.trimmed();
    QString where;
    QVariantList params;
    // No filter, or no typed text, lists the folder's active children.
    if (filter == ClientFilter::none || typed.isEmpty()) {
        where = QStringLiteral("cl.parentid=? and ") + active;
        params << group_id;
    } else {
        switch (filter) {
        case ClientFilter::fio:
            where = sqlite ? QStringLiteral("cl.search_client_name LIKE ?")
                           : QStringLiteral("UPPER(cl.name) LIKE UPPER(?)");
            params << name_search_pattern(typed);
            break;
        case ClientFilter::card:
            where = QStringLiteral("cl.shtrih=?");
            params << typed;
            break;
        case ClientFilter::tel:
        case ClientFilter::none:
            where = sqlite ? QStringLiteral("cl.search_client_phone LIKE ?") : QStringLiteral("UPPER(cl.phone) LIKE ?");
            params << (sqlite ? sqlite_phone_pattern(typed.toUpper()) : u'%' + typed.toUpper() + u'%');
            break;
        }
        // In default-folder mode, name and phone searches stay inside the folder. A card search
        // always covers every folder.
        if (m_show_in_default && filter != ClientFilter::card) {
            where += QStringLiteral(" and cl.parentid=? and ") + active;
            params << group_id;
        } else {
            where += QStringLiteral(" and ") + active;
        }
    }
    const db::Result r =
        c->query(QStringLiteral("SELECT ") + row_columns + QStringLiteral(" FROM s_clients as cl WHERE ") + where +
                     QStringLiteral(" and NOT cl.name IS NULL ORDER BY cl.isgroup DESC, sort_f"),
                 params);
    if (!r.ok)
        return fail(r);
    std::vector<ClientRow> found = rows_of(r);
    rows.insert(rows.end(), found.begin(), found.end());
    return rows;
}

// Groups and deleted clients are excluded. Several clients may share a card, and all of them are
// returned, sorted by name.
std::optional<std::vector<ClientRow>> ClientDirectory::clients_by_card(const QString &code, QString *error)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    const db::Result r = c->query(QStringLiteral("SELECT ") + row_columns +
                                      QStringLiteral(" FROM s_clients as cl WHERE cl.shtrih=? and cl.isgroup<>1 and ") +
                                      active + QStringLiteral(" ORDER BY sort_f"),
                                  {code});
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    return rows_of(r);
}

std::optional<ClientRow> ClientDirectory::client_row(int client_id)
{
    // Goes through the single-row id path, so a deleted client is found too. Nothing is returned
    // when the client is missing or the query fails.
    const auto rows = fill_clients_grid(0, ClientFilter::none, client_id, {});
    if (!rows || rows->empty())
        return std::nullopt;
    return rows->front();
}

double ClientDirectory::purchase_sum(int client_id, int folder_id)
{
    return client_purchase_sum(m_base, client_id, folder_id);
}

double ClientDirectory::client_points(int client_id)
{
    // The CASE gives 0 for a client with no balance rows. A failed query also gives 0.
    const db::Result r = m_base.dbConnect()->query(
        QStringLiteral("SELECT (CASE WHEN sum(points) IS NULL THEN 0 ELSE sum(points) END) as points FROM d_balance "
                       "WHERE clientid=?"),
        {client_id});
    return r.ok && !r.empty() ? r.rows.front().value(0).toDouble() : 0;
}

int ClientDirectory::client_points_count(int client_id)
{
    // The fraction is dropped: 12.9 points count as 12.
    return static_cast<int>(client_points(client_id));
}

ClientDetails ClientDirectory::client_details(const ClientRow &row)
{
    ClientDetails d;
    d.phone_line = QStringLiteral("Телефон: ") + row.phone;
    d.address_line = QStringLiteral("Адрес: ") + row.address;
    d.birthday_line = QStringLiteral("День рожденья: ") + row.birthday;
    // A folder gets only the three text lines.
    if (row.isgroup == 1)
        return d;
    d.purchase_sum = purchase_sum(row.client_id, row.parent_id);
    db::Connection *c = m_base.dbConnect();
    const db::Result balance = c->query(
        QStringLiteral("SELECT sum(points) as points, sum(deposit) as deposit FROM d_balance WHERE clientid=?"),
        {row.client_id});
    if (balance.ok && !balance.empty()) {
        d.points = balance.value(0, u"points").toDouble();
        d.deposit = balance.value(0, u"deposit").toDouble();
    }
    const db::Result photo = c->query(QStringLiteral("SELECT photo FROM s_clients WHERE id=?"), {row.client_id});
    if (photo.ok && !photo.empty()) {
        const QVariant v = photo.rows.front().value(0);
        // The photo path may be stored as bytes; it is decoded as UTF-8.
        d.photo = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : text_of(v);
    }
    return d;
}

std::vector<std::pair<int, QString>> ClientDirectory::price_types(int client_id)
{
    // The product card's own price, id 0, is always listed first. On a query error it is the only
    // entry.
    std::vector<std::pair<int, QString>> types{{0, QStringLiteral("[Карточка товара]")}};
    const db::Result r = m_base.dbConnect()->query(
        QStringLiteral("SELECT spt.id as id, spt.name as name FROM s_prices_types_link as l LEFT JOIN s_prices_types "
                       "as spt ON spt.id=l.pricetypeid WHERE l.clientid=? and spt.id IS NOT NULL GROUP BY spt.id, "
                       "spt.name ORDER BY spt.id"),
        {client_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        return types;
    }
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
        types.emplace_back(db::to_int(r.value(i, u"id")), text_of(r.value(i, u"name")));
    return types;
}

std::optional<std::vector<discount_struct>> ClientDirectory::applicable_discounts(int client_id, int folder_id,
                                                                                  const QDateTime &now, QString *error)
{
    return discounts_for_client(m_base, client_id, folder_id, now, error);
}

std::vector<std::pair<int, QString>> ClientDirectory::folders()
{
    // The root, id 0, comes first, then the active folders by name.
    std::vector<std::pair<int, QString>> list{{0, QStringLiteral("Корень")}};
    const db::Result r = m_base.dbConnect()->query(
        QStringLiteral("SELECT id, name FROM s_clients WHERE isgroup=1 and (mark_deleted=0 or mark_deleted IS NULL) "
                       "ORDER BY name"));
    for (qsizetype i = 0; i < qsizetype(r.rows.size()); ++i)
        list.emplace_back(db::to_int(r.value(i, u"id")), text_of(r.value(i, u"name")));
    return list;
}

} // namespace velmora
