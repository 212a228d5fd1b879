#pragma once

// Label-printing scales on the network, in the calls of the maker's driver ("AddIn.DrvLP"): the connection
// properties, one goods record (PLU) set property by property and sent with SetPLUDataEx, ClearGoodsDB. Our own
// implementation speaks the datagram protocol of docs/label_scales.md to each unit over UDP; the emulated label
// scale in emulators/labelscale answers it.

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class QUdpSocket;

namespace velmora::labels {

class LabelScales
{
public:
    virtual ~LabelScales() = default;

    // Connection.
    QString RemoteHost;
    int RemotePort = 1111;
    int LocalPort = 2000;
    int TimeoutUDP = 500; // ms to wait for each answer
    int Password = 30;

    // The goods record SetPLUDataEx sends.
    int PLUNumber = 0;
    int ItemCode = 0;
    QString NameFirst;
    QString NameSecond;
    double Price = 0;
    int ShelfLife = 0;
    int Tare = 0;
    int GroupCode = 0;
    int MessageNumber = 0;
    int PictureNumber = 0;
    int ROSTEST = 0;
    int GoodsType = 0; // 0 weighed, 1 piece
    QDate ExpiryDate;

    // Each call: true when the scales took it; otherwise the reason is in error().
    virtual bool Connect() = 0;
    virtual bool Connected() const = 0;
    virtual bool SetPLUDataEx() = 0;
    virtual bool ClearGoodsDB() = 0;
    const QString &error() const { return m_error; }

protected:
    QString m_error;
};

// Creates the driver object; nothing, with the reason, when the driver cannot be had.
using LabelScalesFactory = std::function<std::unique_ptr<LabelScales>(QString *error)>;

// The datagram driver of this workstation.
class UdpLabelScales final : public LabelScales
{
public:
    UdpLabelScales();
    ~UdpLabelScales() override;

    bool Connect() override;
    bool Connected() const override { return m_connected; }
    bool SetPLUDataEx() override;
    bool ClearGoodsDB() override;

private:
    // Sends one request and waits TimeoutUDP for its answer; false with the reason in m_error.
    bool call(const QString &command, const QVariantMap &fields, QVariantMap *answer = nullptr);

    std::unique_ptr<QUdpSocket> m_socket;
    int m_bound_port = -1;
    quint32 m_sequence = 0;
    bool m_connected = false;
};

LabelScalesFactory udp_label_scales_factory();

} // namespace velmora::labels
