/*
 * Drives label scales over UDP. Each public call checks the connection state and builds its
 * fields, then goes through call, which sends one JSON request built by scales_protocol and waits
 * for the answer carrying the same sequence number. The socket is created on first use and stays
 * bound to LocalPort between calls. Connect must succeed before SetPLUDataEx or ClearGoodsDB will
 * send anything.
 */
#include "labels/label_scales.h"

#include "labels/label_scales_protocol.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace velmora::labels {

UdpLabelScales::UdpLabelScales() = default;
UdpLabelScales::~UdpLabelScales() = default;

bool UdpLabelScales::call(const QString &command, const QVariantMap &fields, QVariantMap *answer)
{
    m_error.clear();
    // QHostAddress takes only a numeric address, so a host name in RemoteHost fails here as an
    // invalid address.
    const QHostAddress host(RemoteHost.trimmed());
    if (host.isNull()) {
        m_error = QStringLiteral("Неверный адрес весов: ") + RemoteHost;
        return false;
    }
    if (RemotePort <= 0 || RemotePort > 65535 || LocalPort < 0 || LocalPort > 65535) {
        m_error = QStringLiteral("Неверный UDP-порт");
        return false;
    }
    // The bound socket is reused until LocalPort changes; then a new one is bound in its place and
    // the unique_ptr destroys the old one.
    if (!m_socket || m_bound_port != LocalPort) {
        m_socket = std::make_unique<QUdpSocket>();
        if (!m_socket->bind(QHostAddress::AnyIPv4, static_cast<quint16>(LocalPort))) {
            m_error = QStringLiteral("Не удалось открыть UDP-порт ") + QString::number(LocalPort) +
                      QStringLiteral(": ") + m_socket->errorString();
            m_socket.reset();
            return false;
        }
        m_bound_port = LocalPort;
    }
    // Every request gets a fresh number, so a late answer to an earlier call can be told apart
    // below.
    const quint32 sequence = ++m_sequence;
    const QByteArray request = scales_protocol::request(sequence, Password, command, fields);
    if (m_socket->writeDatagram(request, host, static_cast<quint16>(RemotePort)) != request.size()) {
        m_error = QStringLiteral("Не удалось отправить запрос весам: ") + m_socket->errorString();
        return false;
    }
    // A TimeoutUDP of 0 or less still waits 1 ms. Datagrams are drained while time remains, so
    // foreign or stale ones do not end the wait.
    QDeadlineTimer deadline(std::max(TimeoutUDP, 1));
    while (!deadline.hasExpired()) {
        if (!m_socket->hasPendingDatagrams() && !m_socket->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            continue;
        while (m_socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket->receiveDatagram();
            // An answer to an earlier request that came late, or a stranger's datagram, is not this one's.
            const std::optional<scales_protocol::Answer> read = scales_protocol::read_answer(datagram.data());
            if (!read || read->sequence != sequence)
                continue;
            if (!read->ok) {
                m_error = read->error.isEmpty() ? QStringLiteral("Весы отказали") : read->error;
                return false;
            }
            if (answer)
                *answer = read->fields;
            return true;
        }
    }
    m_error = QStringLiteral("Весы не ответили за ") + QString::number(TimeoutUDP) + QStringLiteral(" мс");
    return false;
}

bool UdpLabelScales::Connect()
{
    // A failed Connect clears the connected flag, so later calls refuse until it succeeds again.
    m_connected = call(QStringLiteral("connect"), {});
    return m_connected;
}

bool UdpLabelScales::SetPLUDataEx()
{
    if (!m_connected) {
        m_error = QStringLiteral("Нет соединения с весами");
        return false;
    }
    scales_protocol::PluRecord plu;
    plu.plu = PLUNumber;
    plu.code = ItemCode;
    plu.name_first = NameFirst;
    plu.name_second = NameSecond;
    plu.price = Price;
    plu.shelf_life = ShelfLife;
    plu.tare = Tare;
    plu.group = GroupCode;
    plu.message = MessageNumber;
    plu.picture = PictureNumber;
    plu.rostest = ROSTEST;
    plu.goods_type = GoodsType;
    plu.expiry = ExpiryDate;
    return call(QStringLiteral("set_plu"), scales_protocol::fields_of(plu));
}

bool UdpLabelScales::ClearGoodsDB()
{
    if (!m_connected) {
        m_error = QStringLiteral("Нет соединения с весами");
        return false;
    }
    return call(QStringLiteral("clear"), {});
}

LabelScalesFactory udp_label_scales_factory()
{
    // The factory never fails and leaves its error argument untouched.
    return [](QString *) -> std::unique_ptr<LabelScales> { return std::make_unique<UdpLabelScales>(); };
}

} // namespace velmora::labels
