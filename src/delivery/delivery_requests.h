#pragma once

// Delivery requests: every exchange with the back office's request endpoint, the checks of the request form, the
// status a request moves to when its order is created, printed and paid, and the local copy of the request
// headers. The back office owns the requests: nothing here changes locally before it said "ok".

#include "delivery/request_wire.h"

#include <QString>
#include <vector>

namespace velmora {

class Clock;
class Prompts;
class TDM_BASE;
class TDM_HTTP;

namespace delivery {

inline const QString no_internet_text = QStringLiteral("Отсутствует интеренет соединение...");
inline const QString no_login_text = QStringLiteral("Не удалось авторизоваться повторите попытку!");
inline const QString status_flag_error_text =
    QStringLiteral("Произошла ошибка при установке флага статуса счета в модуле \"Доставка\"");
inline constexpr double max_line_quantity = 1000000;

class DeliveryRequests
{
public:
    DeliveryRequests(TDM_BASE &base, TDM_HTTP &http, Prompts &prompts, const Clock &clock);

    // The account login and the internet, each call's precondition; the message is shown when either fails.
    bool connect_cloud();

    // The list as the filter, the user status (0: any) and the date select. On failure error says why.
    ListAnswer get_list(ListFilter filter, int status_id, const QDate &date);
    // One request with its lines (old = 1); empty when the back office has none.
    ReadAnswer read(int request_id);

    // The form's checks in their order: the message to show, or empty when the request may be sent.
    QString check_new(const request_header_type &header, const std::vector<RequestLine> &lines) const;
    QString check_update(const request_header_type &header, const std::vector<RequestLine> &lines) const;

    // Sends the request and journals it; the back office's id, or the error to show.
    SaveAnswer add(const request_header_type &header, const std::vector<RequestLine> &lines);
    SaveAnswer update(const request_header_type &header, const std::vector<RequestLine> &lines);

    // The status operation: "ok", journalled and copied into df_request, or the error to show.
    QString set_status(int request_id, int order_id, const QString &link, int status);
    // "Удалить": only a new request is marked deleted.
    QString delete_request(const RequestListRow &row);
    // The order's request, when it was created from one, gets the status; true when there is none or it went.
    bool set_request_status_order(int order_id, int status);
    // "Создать счет": the order remembers its request and the request becomes processed.
    QString attach_order(int order_id, int request_id);
    // The back office's key of the order: its creation date-time as the database writes it.
    QString order_link(int order_id);

    // New requests of this point in the local copy (the main screen's reminder).
    int new_request_count();

    // What the last failed call said.
    QString last_error() const { return m_last_error; }

private:
    QString post(const Fields &fields);

    TDM_BASE &m_base;
    TDM_HTTP &m_http;
    Prompts &m_prompts;
    const Clock &m_clock;
    QString m_last_error;
};

} // namespace delivery
} // namespace velmora
