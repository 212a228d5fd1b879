#pragma once

// What the workstation and the back office say to each other about delivery requests: the list condition, the
// form fields of every request.php operation, the answers read into rows, and the texts the operator and the
// action journal get. Pure functions; DeliveryRequests does the talking.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora::delivery {

using Fields = QList<QPair<QString, QString>>;

inline const QString request_path = QStringLiteral("/front/php_local/request.php");
inline constexpr int request_timeout_ms = 10000;

// The system status of a request (`closed` in the back office and in df_request).
enum RequestStatus : int {
    status_new = 0,
    status_processed = 1,
    status_printed = 2,
    status_paid = 3,
    status_deleted = 4
};

// The list's filter buttons by their tag.
enum class ListFilter : int { unprocessed = -1, processed = 0, assigned = 1, printed = 2, paid = 3, all = 4 };

// The request being edited.
struct request_header_type
{
    int request_id = 0;
    int client_id = 0;
    QString client_name;
    QString tel;
    QString adress;
    QString note;
    int ap_id = 0; // the point the request is sent to
    QString ap_name;
    int status_id = 0; // the user status, s_request_status
    QString status_name;
    int status = status_new; // the system status
    int menu_id = 0;
    QDateTime dt;
};

struct RequestLine
{
    int num = 0;
    int itemid = 0;
    QString name;
    double quantity = 0;
    double price = 0;
    double sum = 0;
    QString note;
    int old = 0; // 1: saved in the back office already; kept and never sent again
};

struct RequestListRow
{
    int id = 0;
    int client_id = 0;
    QString client_name;
    int ap_id = 0;
    QString ap_name;
    int status = status_new;
    QString datet;
    QString status_name;
    QString system_status;
    int order_id = 0;
    QString dt;
};

// The condition sent with the list operation, as the back office reads it.
QString list_condition(ListFilter filter, qint64 point_id, int status_id, const QDate &date);

// Texts as the back office takes them: quotes and apostrophes go, tabs become blanks; line breaks become blanks in
// the phone and the address and "<br>" in notes.
QString clean_line_text(const QString &text);
QString clean_note(const QString &text);
// A note as the back office keeps it, with its line breaks back.
QString note_from_wire(const QString &text);

// The wire form of a date-time: yyyy.MM.dd hh:mm:ss.
QString wire_datetime(const QDateTime &value);

Fields list_fields(const QString &condition);
Fields read_fields(int request_id);
Fields add_fields(const request_header_type &header, const std::vector<RequestLine> &lines, qint64 employee_id,
                  qint64 this_point);
// Only the lines not saved yet go, and item_count counts them.
Fields update_fields(const request_header_type &header, const std::vector<RequestLine> &lines);
// link empty: the field is left out (a deletion).
Fields status_fields(int request_id, int order_id, const QString &link, int status);

// The value of a field of a JSON object line; a line that is not a JSON object yields the line itself.
QString json_field(const QString &line, const QString &key);

// An answer read: the rows, or why not.
struct ListAnswer
{
    bool ok = false;
    std::vector<RequestListRow> rows;
    QString error;
};
ListAnswer parse_list_answer(const QString &answer);

struct ReadAnswer
{
    bool ok = false;
    bool empty = false; // the back office has no such request
    request_header_type header;
    std::vector<RequestLine> lines; // old = 1
    QString error;
};
ReadAnswer parse_read_answer(const QString &answer);

// Add and update: the first line is "ok" and the second the request's id, a whole number above 0.
struct SaveAnswer
{
    bool ok = false;
    int id = 0;
    QString error;
};
SaveAnswer parse_save_answer(const QString &answer);

// The status operation went through: its "type" is "ok".
bool status_answer_ok(const QString &answer);

// "Необработанные", "Обработанные", "Распечатанные", "Оплаченные", "Удаленные" as the journal names them.
QString journal_status_name(int status);
// "Необработано", ... as the list's system status column shows them.
QString system_status_name(int status);
// The colour of the system status cell (0xRRGGBB).
unsigned int status_colour(int status);

} // namespace velmora::delivery
