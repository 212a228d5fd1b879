/*
 * Sends an order to the back office over HTTP as a document request. doc_request_fields turns the
 * header and lines into ordered form fields, each holding a JSON object from upload::json_object.
 * create_doc_request authorises, checks the connection, posts those fields and reads the answer,
 * returning the request number on success. After a connection is obtained, each failure shows a
 * message and returns the result unchanged.
 */
#include "orders/doc_request.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "cloud/tdm_http.h"
#include "cloud/upload_format.h"
#include "db/tdm_base.h"

namespace velmora {

QList<QPair<QString, QString>> doc_request_fields(const order_header_struct &header, const order_table_type &lines,
                                                  qint64 employee_id, qint64 warehouse_id)
{
    // The back office reads the members in this order; a JSON object would sort them by name.
    QList<QPair<QString, QString>> fields;
    fields.append({QStringLiteral("head_data"),
                   upload::json_object({{QStringLiteral("client_id"), QString::number(header.client_id)},
                                        {QStringLiteral("total_sum"), number_text(header.total_sum)},
                                        {QStringLiteral("emp_id"), QString::number(employee_id)},
                                        {QStringLiteral("warehouse"), QString::number(warehouse_id)}})});
    // Lines become the fields item0, item1 and so on in order, and item_count says how many there
    // are, so the receiver can read them back by index.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const order_table_struct &line = lines[i];
        fields.append({QStringLiteral("item") + QString::number(i),
                       upload::json_object({{QStringLiteral("item_id"), QString::number(line.item_id)},
                                            {QStringLiteral("quantity"), number_text(line.count)},
                                            {QStringLiteral("price"), number_text(line.price)},
                                            {QStringLiteral("sum"), number_text(line.sum)}})});
    }
    fields.append({QStringLiteral("item_count"), QString::number(lines.size())});
    return fields;
}

DocRequestResult create_doc_request(TDM_BASE &base, TDM_HTTP &http, Prompts &prompts, const order_header_struct &header,
                                    const order_table_type &lines, qint64 warehouse_id)
{
    DocRequestResult result;
    db::Connection *c = base.dbConnect();
    if (!c)
        return result;
    if (!http.auth(*c)) {
        prompts.show_message(QStringLiteral("Не удалось авторизоваться повторите попытку!"));
        return result;
    }
    if (!http.check_internet_connection()) {
        prompts.show_message(QStringLiteral("Отсутствует интеренет соединение..."));
        return result;
    }
    // The employee sent is the base's current one, and the answer is read line by line.
    const QString answer = http.postQuery(QStringLiteral("/front/php_local/doc_request.php"),
                                          doc_request_fields(header, lines, base.employee(), warehouse_id), {}, 10000);
    const QStringList parts = answer.split(u'\n');
    // Only an answer that starts with "ok" is a request the back office took.
    if (parts.isEmpty() || parts.front().trimmed() != u"ok") {
        prompts.show_message(QStringLiteral("Заявка не принята: ") + answer);
        return result;
    }
    result.ok = true;
    // The request number is the answer's second line, trimmed. It is empty when the answer has
    // only the "ok" line.
    result.number = parts.value(1).trimmed();
    return result;
}

} // namespace velmora
