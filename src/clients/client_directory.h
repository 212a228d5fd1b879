#pragma once

// What the workstation knows of its clients: the client list with its filters (by name, card code and phone),
// a client's details (purchases, points, deposit, photo), his price types and the discounts of this point that
// apply to him at a given moment. Reads only; every value reaches the database bound.

#include "orders/sales_model.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace velmora {

class TDM_BASE;

// A row of the client list: a folder or a client.
struct ClientRow
{
    QString sort_f;
    QString birthday;
    int client_id = 0;
    int isgroup = 0;
    int parent_id = 0;
    QString address;
    QString phone;
    QString client_name;
};

// What the search field searches by ("Тип поиска").
enum class ClientFilter { none, fio, card, tel };

// The lines under the client list.
struct ClientDetails
{
    QString phone_line;
    QString address_line;
    QString birthday_line;
    double purchase_sum = 0; // 0 when the client bought nothing at the points of his discounts
    double points = 0;
    double deposit = 0;
    QString photo; // the file named in the client's photo column; empty when none
    QString purchases_line() const;
    QString points_line() const;
    QString deposit_line() const;
};

// The upper-cased pattern each kind's name search compares with, and the SQLite phone pattern: "%" around every
// typed character, so the digits match in order whatever stands between them.
QString name_search_pattern(const QString &text);
QString sqlite_phone_pattern(const QString &text);

// Whether a birthday stored as "yyyy-MM-dd…" falls on the day (29 February greets on 29 February only).
bool birthday_today(const QString &birthday, const QDate &today);

class ClientDirectory
{
public:
    // show_in_default: the local setting show_client_in_def is "1"; default_folder: the point's folder for it.
    ClientDirectory(TDM_BASE &base, bool show_in_default, int default_folder);

    int start_folder() const { return m_show_in_default ? m_default_folder : 0; }

    // The client list: a given client alone, otherwise the folder's rows or the search's, folders first. Nothing when
    // the database refused (error receives its text).
    std::optional<std::vector<ClientRow>> fill_clients_grid(int group_id, ClientFilter filter, int client_id,
                                                            const QString &text, QString *error = nullptr);
    // The clients whose card code is exactly the code.
    std::optional<std::vector<ClientRow>> clients_by_card(const QString &code, QString *error = nullptr);
    std::optional<ClientRow> client_row(int client_id);

    ClientDetails client_details(const ClientRow &row);
    // Purchases at the points of the client's discounts (given to him, to everyone or to his folder).
    double purchase_sum(int client_id, int folder_id);
    // The client's points: the sum over his d_balance rows, a whole number.
    int client_points_count(int client_id);
    double client_points(int client_id);
    // (0, "[Карточка товара]") and the client's own price types.
    std::vector<std::pair<int, QString>> price_types(int client_id);
    // The discounts of this point given to the client, to every client or to his folder that apply at the moment:
    // no time rule, or a rule in force then; not cumulative, or the highest cumulative level his purchases reach.
    std::optional<std::vector<discount_struct>> applicable_discounts(int client_id, int folder_id, const QDateTime &now,
                                                                     QString *error = nullptr);
    // The folders for a new client: "Корень" (0) and every folder.
    std::vector<std::pair<int, QString>> folders();

private:
    TDM_BASE &m_base;
    bool m_show_in_default;
    int m_default_folder;
};

} // namespace velmora
