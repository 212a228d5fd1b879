/*
 * Emulates a label scale over UDP: start binds a socket on a worker thread, reports the bound port
 * through a promise, and the thread answers each datagram to its sender with what handle returns.
 * The PLU table is held in memory under m_mutex, written to a JSON file in the folder after each
 * change and read back at construction. A plain-text control file in the same folder, read anew
 * for each request, can make the scale silent, change its password or refuse given PLUs, and every
 * request is appended to a log file.
 */
#include "labelscale/label_scale.h"

#include "base/number_text.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSaveFile>
#include <QUdpSocket>
#include <future>

namespace velmora::labelscale {

namespace proto = labels::scales_protocol;

// The folder is created first so the table, log and control files can be written; loading the
// table here keeps stored PLUs across restarts.
LabelScale::LabelScale(QString folder) : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
    m_table = read_table(table_file());
}

LabelScale::~LabelScale()
{
    stop();
}

QString LabelScale::control_file() const
{
    return QDir(m_folder).filePath(QStringLiteral("labelscale_control.txt"));
}

QString LabelScale::table_file() const
{
    return QDir(m_folder).filePath(QStringLiteral("plu_table.json"));
}

QString LabelScale::log_file() const
{
    return QDir(m_folder).filePath(QStringLiteral("labelscale_log.txt"));
}

// Blocks until the worker has tried to bind: the promise carries the bound port, or -1 when
// binding fails, and port 0 yields the port the system chose.
int LabelScale::start(const QString &host, int port)
{
    std::promise<int> bound;
    std::future<int> result = bound.get_future();
    m_stop = false;
    // The socket is created inside the thread, so it belongs to that thread for Qt's purposes.
    m_thread = std::thread([this, host, port, promise = std::move(bound)]() mutable {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(host), static_cast<quint16>(port))) {
            promise.set_value(-1);
            return;
        }
        promise.set_value(socket.localPort());
        while (!m_stop) {
            // The 100 ms wait bounds how long the loop goes without rechecking m_stop, so stop
            // waits about that long at most.
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(100))
                continue;
            while (socket.hasPendingDatagrams()) {
                // One byte more than the protocol's limit is read, so an oversize datagram arrives
                // longer than max_datagram instead of cut to exactly the limit.
                const QNetworkDatagram datagram = socket.receiveDatagram(proto::max_datagram + 1);
                const std::optional<QByteArray> answer = handle(datagram.data());
                if (answer)
                    socket.writeDatagram(*answer, datagram.senderAddress(),
                                         static_cast<quint16>(datagram.senderPort()));
            }
        }
    });
    const int port_bound = result.get();
    if (port_bound < 0)
        stop();
    return port_bound;
}

// Once the thread has been joined it is no longer joinable, so a second call returns at once.
void LabelScale::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Lines are key=value with no spaces around "="; surrounding whitespace is trimmed, so " silent=1
// " gives "1". The first matching line wins; a missing file or key gives an empty string.
QString LabelScale::control(const QString &key) const
{
    QFile file(control_file());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefix = key + QStringLiteral("=");
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.trimmed().startsWith(prefix))
            return line.trimmed().mid(prefix.size()).trimmed();
    }
    return {};
}

void LabelScale::log(const QString &line) const
{
    QFile file(log_file());
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + u'\n').toUtf8());
}

// The steps run in order: an unparseable datagram is logged (first 200 bytes) and not answered;
// silent=1 suppresses any answer; the password comes from the control file, 30 when absent or
// non-numeric, and a wrong one is answered before the table lock is taken.
std::optional<QByteArray> LabelScale::handle(const QByteArray &datagram)
{
    const std::optional<proto::Request> request = proto::read_request(datagram);
    if (!request) {
        log(QStringLiteral("непонятный запрос: ") + QString::fromUtf8(datagram.left(200)));
        return std::nullopt;
    }
    log(request->command + QStringLiteral(" ") + QString::fromUtf8(datagram));
    if (control(QStringLiteral("silent")) == u"1") {
        log(QStringLiteral("  молчит (silent=1)"));
        return std::nullopt;
    }
    bool ok = false;
    int password = control(QStringLiteral("password")).toInt(&ok);
    if (!ok)
        password = 30;
    if (request->password != password)
        return proto::answer(request->sequence, false, QStringLiteral("Неверный пароль"));
    std::lock_guard lock(m_mutex);
    if (request->command == u"connect")
        return proto::answer(request->sequence, true, {}, {{QStringLiteral("model"), QStringLiteral("Velmora LP")}});
    // Clearing rewrites the file at once, so an empty table also survives a restart.
    if (request->command == u"clear") {
        m_table.clear();
        write_table();
        return proto::answer(request->sequence, true, {});
    }
    if (request->command == u"set_plu") {
        QString error;
        const std::optional<proto::PluRecord> plu = proto::plu_of(request->fields, &error);
        if (!plu)
            return proto::answer(request->sequence, false, QStringLiteral("Неверная запись PLU: ") + error);
        // Accepted ranges are PLU 1 to 65535 and goods code 0 to 99999.
        if (plu->plu <= 0 || plu->plu > 65535)
            return proto::answer(request->sequence, false,
                                 QStringLiteral("Неверный номер PLU: ") + QString::number(plu->plu));
        if (plu->code < 0 || plu->code > 99999)
            return proto::answer(request->sequence, false,
                                 QStringLiteral("Код товара не помещается в штрих-код: ") + QString::number(plu->code));
        // refuse_plu takes a comma list, e.g. "refuse_plu=12,40" refuses PLUs 12 and 40.
        const QStringList refused = control(QStringLiteral("refuse_plu")).split(u',', Qt::SkipEmptyParts);
        if (refused.contains(QString::number(plu->plu)))
            return proto::answer(request->sequence, false,
                                 QStringLiteral("PLU ") + QString::number(plu->plu) +
                                     QStringLiteral(" отклонен весами"));
        // An existing record with the same PLU is replaced.
        m_table[plu->plu] = *plu;
        write_table();
        return proto::answer(request->sequence, true, {});
    }
    if (request->command == u"read_plu") {
        // A missing or non-numeric "plu" field gives 0, a number set_plu never stores.
        const int number = request->fields.value(QStringLiteral("plu")).toInt();
        const auto found = m_table.find(number);
        if (found == m_table.end())
            return proto::answer(request->sequence, false, QStringLiteral("Нет PLU ") + QString::number(number));
        return proto::answer(request->sequence, true, {}, proto::fields_of(found->second));
    }
    return proto::answer(request->sequence, false, QStringLiteral("Неизвестная команда: ") + request->command);
}

// QSaveFile replaces the file only on commit, so a reader never sees it half-written; if it cannot
// be opened the table is not saved.
void LabelScale::write_table() const
{
    QJsonArray rows;
    for (const auto &[number, plu] : m_table)
        rows.append(QJsonObject::fromVariantMap(proto::fields_of(plu)));
    QSaveFile file(table_file());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(rows).toJson(QJsonDocument::Indented));
        file.commit();
    }
}

// A missing or unreadable file gives an empty table; rows plu_of rejects are skipped, and of two
// rows with the same PLU the later one wins.
std::map<int, proto::PluRecord> LabelScale::read_table(const QString &path)
{
    std::map<int, proto::PluRecord> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue &row : rows) {
        if (const auto plu = proto::plu_of(row.toObject().toVariantMap(), nullptr))
            out[plu->plu] = *plu;
    }
    return out;
}

// Reads the file, not the in-memory table, so it shows what was last written, without taking
// m_mutex.
std::map<int, proto::PluRecord> LabelScale::table() const
{
    return read_table(table_file());
}

// One line per PLU in ascending order; goods_type 0 prints as weighed goods and any other value as
// piece goods.
QStringList LabelScale::table_lines(const std::map<int, proto::PluRecord> &table)
{
    QStringList lines;
    for (const auto &[number, plu] : table)
        lines << QStringLiteral("PLU %1: код %2, %3, %4 руб., %5")
                     .arg(number)
                     .arg(plu.code)
                     .arg(plu.name_first, number_text(plu.price),
                          plu.goods_type == 0 ? QStringLiteral("весовой") : QStringLiteral("штучный"));
    return lines;
}

} // namespace velmora::labelscale
