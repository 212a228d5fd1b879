/*
 * Encodes and decodes the label scales' datagrams as compact JSON objects. request and answer put
 * the caller's fields and the envelope keys (v, seq, password, cmd, or ok, error) into one flat
 * object. read_request and read_answer check the envelope through object_of and hand back the
 * remaining keys as fields. fields_of and plu_of map a goods record to and from those fields, with
 * the price carried as text.
 */
#include "labels/label_scales_protocol.h"

#include "base/number_text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::labels::scales_protocol {

namespace {

std::optional<QJsonObject> object_of(const QByteArray &datagram)
{
    // Rejected here: a datagram over max_datagram bytes, bad JSON, a non-object, a v other than
    // version (a missing v reads as 0), and a seq that is not a number.
    if (datagram.size() > max_datagram)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(datagram, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("v")).toInt() != version || !object.value(QStringLiteral("seq")).isDouble())
        return std::nullopt;
    return object;
}

// Takes the object by value so the envelope keys can be removed from a copy, leaving only the
// caller's fields.
QVariantMap rest_of(QJsonObject object, std::initializer_list<const char *> known)
{
    for (const char *key : known)
        object.remove(QString::fromLatin1(key));
    return object.toVariantMap();
}

} // namespace

QByteArray request(quint32 sequence, int password, const QString &command, const QVariantMap &fields)
{
    // Envelope keys are inserted after the fields, so a field named seq, cmd, password or v is
    // overwritten by the envelope value.
    QJsonObject object = QJsonObject::fromVariantMap(fields);
    object.insert(QStringLiteral("v"), version);
    // Widened to qint64 so the whole quint32 range, up to 4294967295, is stored exactly in the
    // JSON number.
    object.insert(QStringLiteral("seq"), static_cast<qint64>(sequence));
    object.insert(QStringLiteral("password"), password);
    object.insert(QStringLiteral("cmd"), command);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Request> read_request(const QByteArray &datagram)
{
    const auto object = object_of(datagram);
    if (!object || !object->value(QStringLiteral("cmd")).isString())
        return std::nullopt;
    Request out;
    out.sequence = static_cast<quint32>(object->value(QStringLiteral("seq")).toInteger());
    out.password = object->value(QStringLiteral("password")).toInt();
    out.command = object->value(QStringLiteral("cmd")).toString();
    out.fields = rest_of(*object, {"v", "seq", "password", "cmd"});
    return out;
}

QByteArray answer(quint32 sequence, bool ok, const QString &error, const QVariantMap &fields)
{
    QJsonObject object = QJsonObject::fromVariantMap(fields);
    object.insert(QStringLiteral("v"), version);
    object.insert(QStringLiteral("seq"), static_cast<qint64>(sequence));
    object.insert(QStringLiteral("ok"), ok);
    // The error key is written only for a refusal; read_answer then reads a missing error as empty
    // text.
    if (!ok)
        object.insert(QStringLiteral("error"), error);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Answer> read_answer(const QByteArray &datagram)
{
    const auto object = object_of(datagram);
    if (!object || !object->value(QStringLiteral("ok")).isBool())
        return std::nullopt;
    Answer out;
    out.sequence = static_cast<quint32>(object->value(QStringLiteral("seq")).toInteger());
    out.ok = object->value(QStringLiteral("ok")).toBool();
    out.error = object->value(QStringLiteral("error")).toString();
    out.fields = rest_of(*object, {"v", "seq", "ok", "error"});
    return out;
}

QVariantMap fields_of(const PluRecord &plu)
{
    return {
        {QStringLiteral("plu"), plu.plu},
        {QStringLiteral("code"), plu.code},
        {QStringLiteral("name1"), plu.name_first},
        {QStringLiteral("name2"), plu.name_second},
        // Money as text, so the kopecks arrive as typed.
        {QStringLiteral("price"), number_text(plu.price)},
        {QStringLiteral("shelf_life"), plu.shelf_life},
        {QStringLiteral("tare"), plu.tare},
        {QStringLiteral("group"), plu.group},
        {QStringLiteral("message"), plu.message},
        {QStringLiteral("picture"), plu.picture},
        {QStringLiteral("rostest"), plu.rostest},
        {QStringLiteral("goods_type"), plu.goods_type},
        {QStringLiteral("expiry"), plu.expiry.isValid() ? plu.expiry.toString(Qt::ISODate) : QString()},
    };
}

std::optional<PluRecord> plu_of(const QVariantMap &fields, QString *error)
{
    // Reads one integer field. A missing key gives an invalid QVariant whose conversion fails, and
    // the error names that field.
    const auto whole = [&](const char *name, int &out) {
        const QVariant v = fields.value(QString::fromLatin1(name));
        bool ok = false;
        out = v.toInt(&ok);
        if (!ok && error)
            *error = QStringLiteral("поле ") + QString::fromLatin1(name) + QStringLiteral(" не число");
        return ok;
    };
    PluRecord plu;
    // Fields are checked in this order and the check stops at the first failure, so only the first
    // bad field is reported.
    if (!whole("plu", plu.plu) || !whole("code", plu.code) || !whole("shelf_life", plu.shelf_life) ||
        !whole("tare", plu.tare) || !whole("group", plu.group) || !whole("message", plu.message) ||
        !whole("picture", plu.picture) || !whole("rostest", plu.rostest) || !whole("goods_type", plu.goods_type))
        return std::nullopt;
    bool ok = false;
    // The price must be text that parse_decimal accepts, which is how fields_of writes it.
    plu.price = parse_decimal(fields.value(QStringLiteral("price")).toString(), &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("поле price не число");
        return std::nullopt;
    }
    plu.name_first = fields.value(QStringLiteral("name1")).toString();
    plu.name_second = fields.value(QStringLiteral("name2")).toString();
    // Names default to empty text. An absent or malformed expiry gives an invalid date, which
    // matches the empty text fields_of writes for one.
    plu.expiry = QDate::fromString(fields.value(QStringLiteral("expiry")).toString(), Qt::ISODate);
    return plu;
}

} // namespace velmora::labels::scales_protocol
