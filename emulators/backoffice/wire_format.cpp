/*
 * Parses URL-encoded form bodies into ordered name/value pairs and looks up the first match for a
 * name. Encodes row values so that each row is one line of values separated by ";". Computes the
 * MD5-hex password hashes. The hashes nest: employee_code_key hashes the result of
 * point_password_hash.
 */
#include "backoffice/wire_format.h"

#include "base/number_text.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace velmora::backoffice {

namespace {

QString md5hex(const QString &text)
{
    // Over the UTF-8 bytes: ASCII codes and hex texts are one byte a character; other letters stay distinct.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString form_decode(std::string_view part)
{
    // "+" is turned into a space before percent-decoding, so an encoded "%2B" still comes out as
    // "+": "a+b%2Bc" becomes "a b+c".
    QByteArray bytes(part.data(), qsizetype(part.size()));
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace

FormFields FormFields::parse(const std::string &urlencoded)
{
    FormFields fields;
    std::string_view rest(urlencoded);
    // Only the first "=" splits a pair, and empty pairs are skipped: "a=1&&b&c=x=y" gives (a,"1"),
    // (b,""), (c,"x=y").
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty())
            continue;
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            fields.add(form_decode(pair), QString());
        else
            fields.add(form_decode(pair.substr(0, eq)), form_decode(pair.substr(eq + 1)));
    }
    return fields;
}

bool FormFields::has(const QString &name) const
{
    // A linear scan in arrival order; with a repeated name, the first pair wins.
    for (const auto &[key, value] : m_fields)
        if (key == name)
            return true;
    return false;
}

QString FormFields::value(const QString &name) const
{
    for (const auto &[key, value] : m_fields)
        if (key == name)
            return value;
    return {};
}

QString encode_row_value(const Value &value)
{
    // NULL becomes the empty text, so a NULL and an empty string look the same on the wire.
    if (std::holds_alternative<std::monostate>(value))
        return {};
    if (const auto *i = std::get_if<qint64>(&value))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&value))
        return number_text(*d);
    QString text = std::get<QString>(value);
    // CRLF is replaced first so it becomes one "<enter>", not two; decoding turns every "<enter>"
    // back into CRLF, so a lone "\n" comes back as "\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<enter>"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<enter>"));
    text.replace(QLatin1Char('\r'), QStringLiteral("<enter>"));
    text.replace(QLatin1Char(';'), QStringLiteral("<.,>"));
    return text;
}

QString decode_row_value(const QString &text)
{
    QString value = text;
    value.replace(QStringLiteral("<enter>"), QStringLiteral("\r\n"));
    value.replace(QStringLiteral("<.,>"), QStringLiteral(";"));
    return value;
}

QString header_line(const QStringList &columns)
{
    QString line;
    for (const QString &column : columns)
        line += column + QLatin1Char(';');
    return line;
}

// Each value is followed by ";" and the stamp ends the line with no ";": values {5, NULL, "a;b"}
// with stamp 7 give "5;;a<.,>b;7".
QString row_line(const std::vector<Value> &values, qint64 stamp)
{
    QString line;
    for (const Value &value : values)
        line += encode_row_value(value) + QLatin1Char(';');
    return line + QString::number(stamp);
}

QString point_password_hash(const QString &password)
{
    // toHex yields lowercase hex, so both the inner and outer hashes are 32 lowercase characters.
    return md5hex(QStringLiteral("a7796997ca8a17bb") + md5hex(password));
}

QString employee_code_key(const QString &code)
{
    return QStringLiteral("pq0ieg8bae1hn0yg") + md5hex(point_password_hash(code));
}

bool is_secret_field(const QString &name)
{
    // A case-insensitive substring test: "UserPassword", "api_token" and "SessionCookie" all
    // match.
    const QString lower = name.toLower();
    return lower.contains(QStringLiteral("pass")) || lower.contains(QStringLiteral("pwd")) ||
           lower.contains(QStringLiteral("token")) || lower.contains(QStringLiteral("cookie"));
}

} // namespace velmora::backoffice
