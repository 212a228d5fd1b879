/*
 * Client operations that the back office decides: adding a client, taking a photo, topping up a
 * deposit and checking a certificate. Each posts a form to a back-office path through TDM_HTTP and
 * reads a plain-text answer, whose first line is a status and whose second line is an id or a
 * reason. A new client is copied into the local s_clients only after the answer "ok" with a
 * positive id. Every refusal reaches the operator through Prompts, and most answers are also
 * written to the diagnostic log.
 */
#include "clients/client_cloud.h"

#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "cloud/tdm_http.h"
#include "db/connection.h"
#include "db/tdm_base.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace velmora {

namespace {

const QString no_internet =
    QStringLiteral("Отсутствует интернет подключение!\r\n Проверьте кабель и повторите попытку!");

// Lines are numbered from zero. Trimming removes the "\r" of CRLF answers, and an index beyond the
// last line gives an empty string.
QString line_of(const QString &answer, int index)
{
    return answer.section(u'\n', index, index).trimmed();
}

// A JSON string literal of the text, quotes included, as the writer escapes it.
QString json_string(const QString &text)
{
    // A JSON document holds only an array or an object, so the text is wrapped in a one-element
    // array. Compact output is ["..."], and mid() strips the brackets: a"b is written as ["a\"b"]
    // and gives "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

// Every value is sent as a JSON string, parent_id included: 5 becomes "5". A valid date becomes
// e.g. "2001.03.07 00:00:00", and an invalid one becomes "".
QString add_client_body(const NewClient &client)
{
    const std::pair<const char *, QString> fields[] = {
        {"parent_id", QString::number(client.parent_id)},
        {"fio", client.fio},
        {"card", client.card},
        {"tel", client.tel},
        {"adr", client.adr},
        {"sup_inf", client.sup_inf},
        {"dbir", client.dbir.isValid()
                     ? client.dbir.toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(" 00:00:00")
                     : QString()},
    };
    QStringList parts;
    for (const auto &[name, value] : fields)
        parts << json_string(QLatin1String(name)) + u':' + json_string(value);
    return u'{' + parts.join(u',') + u'}';
}

std::optional<qint64> whole_number(const QString &line)
{
    // At most 18 digits always fit in qint64, so toLongLong cannot overflow. A 19-digit line is
    // refused.
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,18}$"));
    const QString text = line.trimmed();
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

QString client_photo_file(const QString &program_dir, int client_id)
{
    return QDir(program_dir)
        .filePath(QStringLiteral("clients_photo/") + QString::number(client_id) + QStringLiteral(".jpg"));
}

ClientCloud::ClientCloud(TDM_BASE &base, TDM_HTTP &http, Prompts &prompts)
    : m_base(base), m_http(http), m_prompts(prompts)
{
}

// The checks run in this order: the operator's confirmation, the internet, the folder, the name,
// then the card. An empty card only asks whether to go on, and "Yes" continues without a card.
std::optional<int> ClientCloud::add_client(const NewClient &client, bool folder_chosen)
{
    if (!m_prompts.ask_yes_no(QStringLiteral("Добавить клиента с этими данными?")))
        return std::nullopt;
    if (!m_http.check_internet_connection()) {
        m_prompts.show_message(no_internet);
        return std::nullopt;
    }
    if (!folder_chosen) {
        m_prompts.show_message(QStringLiteral("Вы не выбрали папку в которую будет помещен клиент!"));
        return std::nullopt;
    }
    if (client.fio.trimmed().isEmpty()) {
        m_prompts.show_message(QStringLiteral("Заполните поле ФИО!"));
        return std::nullopt;
    }
    if (client.card.trimmed().isEmpty() &&
        !m_prompts.ask_yes_no(QStringLiteral("Заполните поле код карты.\r\nЕсли поле код карты вам не нужно заполнять, "
                                             "то нажмите \"Да\" и клиент добавится в базу без кода карты.\r\nИначе "
                                             "нажмите \"Нет\"")))
        return std::nullopt;

    const QString answer = m_http.postQuery(
        client_paths::add_client, {{QStringLiteral("value"), add_client_body(client)}}, {}, client_cloud_timeout_ms);
    // The raw answer is logged whatever it is, before it is judged.
    m_base.log().log_line(QStringLiteral("Ответ от отправки нового клиента ") + client.fio + u' ' + answer);
    // "ok" and the new id on the next line: anything else creates nothing here.
    const qint64 id = line_of(answer, 0) == u"ok" ? whole_number(line_of(answer, 1)).value_or(0) : 0;
    if (id <= 0) {
        m_prompts.show_message(QStringLiteral("Ошибка при добавлении клиента! ") + answer);
        return std::nullopt;
    }
    // Empty phone and address search values are stored as NULL. The uppercase name is always
    // stored.
    const auto text_or_null = [](const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    const db::Result r = m_base.dbConnect()->query(
        QStringLiteral("INSERT INTO s_clients (id, parentid, isgroup, name, phone, shtrih, info, birthday, address, "
                       "mark_deleted, search_client_name, search_client_phone, search_client_address) VALUES "
                       "(?, ?, 0, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)"),
        {id, client.parent_id, client.fio, client.tel, client.card, client.sup_inf,
         client.dbir.isValid() ? QVariant(client.dbir.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(), client.adr,
         client.fio.toUpper(), text_or_null(client.tel.toUpper()), text_or_null(client.adr.toUpper())});
    if (!r.ok) {
        // The back office has the client; the next download brings him here.
        m_prompts.show_message(r.error);
        return std::nullopt;
    }
    m_prompts.show_message(QStringLiteral("Клиент ") + client.fio + QStringLiteral(" был успешно добавлен!"));
    return static_cast<int>(id);
}

bool ClientCloud::take_photo(int client_id, ClientCamera *camera, bool replace)
{
    if (!camera) {
        m_prompts.show_message(QStringLiteral("Библиотека camshot.dll не найдена..."));
        return false;
    }
    // Only the client's own file in the program's photo folder is ever removed, whatever the column names.
    const QString file = client_photo_file(m_base.program_dir(), client_id);
    // The photo folder is created on first use.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // When the old file cannot be removed, the camera is never called.
    if (replace && QFile::exists(file) && !QFile::remove(file)) {
        m_prompts.show_message(QStringLiteral("Ошибка при создании фотографии клиента...") +
                               QStringLiteral("Не удалось удалить старую фотографию ") + file);
        return false;
    }
    const QString error = camera->getPhotoForm(client_id, file);
    if (!error.isEmpty()) {
        m_prompts.show_message(QStringLiteral("Ошибка при создании фотографии клиента...") + error);
        return false;
    }
    // An empty error text is not enough: the file must also exist before its path is stored.
    if (!QFile::exists(file)) {
        m_prompts.show_message(QStringLiteral("Фотография клиента не создана..."));
        return false;
    }
    const db::Result r =
        m_base.dbConnect()->query(QStringLiteral("UPDATE s_clients SET photo=? WHERE id=?"), {file, client_id});
    if (!r.ok) {
        m_prompts.show_message(QStringLiteral("Ошибка при создании фотографии клиента...") + r.error);
        return false;
    }
    return true;
}

// The id and the sum are checked before the operator is asked. !(sum > 0) also refuses NaN.
bool ClientCloud::add_deposit(int client_id, const QString &client_name, double sum, const QString &sum_text)
{
    if (client_id <= 0) {
        m_prompts.show_message(QStringLiteral("Не выбран контрагент!"));
        return false;
    }
    if (!(sum > 0)) {
        m_prompts.show_message(QStringLiteral("Проверьте начисляемую сумму!"));
        return false;
    }
    if (!m_prompts.ask_yes_no(QStringLiteral("Вы уверены, что хотите начислить контрагенту \"") + client_name +
                              QStringLiteral("\" депозит, равный сумме \"") + sum_text + QStringLiteral("\" ?")))
        return false;
    m_prompts.show_wait_notice();
    // The number itself goes through number_text; sum_text is used only in the messages.
    const QString answer = m_http.postQuery(client_paths::add_deposit,
                                            {{QStringLiteral("employee_id"), QString::number(m_base.employee())},
                                             {QStringLiteral("client_id"), QString::number(client_id)},
                                             {QStringLiteral("value"), number_text(sum)}},
                                            {}, client_cloud_timeout_ms);
    // The notice is closed before the answer is judged, so it never stays up over an error.
    m_prompts.close_wait_notice();
    const QString prefix =
        QStringLiteral("Ошибка при пополнении депозита у контрагента \"") + client_name + QStringLiteral("\"... ");
    const QString first = line_of(answer, 0);
    // An empty or whitespace-only answer gets its own message and is not logged.
    if (answer.trimmed().isEmpty()) {
        m_prompts.show_message(prefix + QStringLiteral("Ответ от сервера пуст!"));
        return false;
    }
    if (first != u"ok") {
        m_base.log().log_line(QStringLiteral("Пополнение депозита клиента ") + QString::number(client_id) + u' ' +
                              answer);
        m_prompts.show_message(prefix + QStringLiteral("Ответ от сервера: ") + first);
        return false;
    }
    m_prompts.show_message(QStringLiteral("Депозит контрагента \"") + client_name +
                           QStringLiteral("\", успешно пополнен на сумму \"") + sum_text + u'"');
    return true;
}

ClientCloud::CertificateAnswer ClientCloud::check_certificate(const QString &type, int certificate_kind,
                                                              const QString &bar_code)
{
    // The default result keeps the dialog open and confirms nothing.
    CertificateAnswer result;
    db::Connection *c = m_base.dbConnect();
    // The certificate is refused without a database connection, as well as when the connection
    // check fails.
    if (!c || m_http.checkConnection(*c, false) != ConnectionCheck::ok) {
        m_prompts.show_message(QStringLiteral("Отсутствует подключение к интернету, использовать сертификат нельзя!"));
        return result;
    }
    const QString answer = m_http.postQuery(client_paths::check_certificate,
                                            {{QStringLiteral("type"), type},
                                             {QStringLiteral("bar_code"), bar_code.trimmed()},
                                             {QStringLiteral("certificate_id"), QString::number(certificate_kind)}},
                                            {}, client_cloud_timeout_ms);
    // "001" always closes the dialog, but it confirms only with a positive id on the next line.
    // Otherwise the answer is logged and the dialog closes unconfirmed.
    if (line_of(answer, 0) == u"001") {
        result.close = true;
        const qint64 id = whole_number(line_of(answer, 1)).value_or(0);
        result.confirmed = id > 0;
        result.id = result.confirmed ? static_cast<int>(id) : 0;
        if (!result.confirmed)
            m_base.log().log_line(QStringLiteral("Проверка сертификата: неверный ответ ") + answer);
        return result;
    }
    // The back office's reason; an answer that is not one (a time-out, a page) is shown as it came.
    const QString reason = line_of(answer, 1);
    m_base.log().log_line(QStringLiteral("Проверка сертификата ") + bar_code + u' ' + answer);
    m_prompts.show_message(reason.isEmpty() ? answer.trimmed() : reason);
    return result;
}

} // namespace velmora
