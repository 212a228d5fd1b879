#pragma once

// The label scales' datagram protocol (docs/label_scales.md), shared by the workstation's driver and the emulated
// scale so both read and write it the same way: one JSON object per UDP datagram, a request carrying a sequence
// number and the password, the answer echoing the number.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace velmora::labels::scales_protocol {

inline constexpr int version = 1;
inline constexpr int max_datagram = 8192;

struct Request
{
    quint32 sequence = 0;
    int password = 0;
    QString command; // connect, set_plu, clear, read_plu
    QVariantMap fields;
};

struct Answer
{
    quint32 sequence = 0;
    bool ok = false;
    QString error;
    QVariantMap fields;
};

// One goods record of the scales' table.
struct PluRecord
{
    int plu = 0;
    int code = 0;
    QString name_first;
    QString name_second;
    double price = 0;
    int shelf_life = 0;
    int tare = 0;
    int group = 0;
    int message = 0;
    int picture = 0;
    int rostest = 0;
    int goods_type = 0; // 0 weighed, 1 piece
    QDate expiry;
};

QByteArray request(quint32 sequence, int password, const QString &command, const QVariantMap &fields);
std::optional<Request> read_request(const QByteArray &datagram);
QByteArray answer(quint32 sequence, bool ok, const QString &error, const QVariantMap &fields = {});
std::optional<Answer> read_answer(const QByteArray &datagram);

QVariantMap fields_of(const PluRecord &plu);
// Nothing when a field is missing or of the wrong kind; the reason in error.
std::optional<PluRecord> plu_of(const QVariantMap &fields, QString *error);

} // namespace velmora::labels::scales_protocol
