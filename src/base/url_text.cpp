#include "base/url_text.h"

#include <QRegularExpression>

namespace velmora {

QString without_user_info(const QString &text)
{
    if (!text.contains(u'@'))
        return text;
    // The authority runs to the first "/", "?", "#" or space; its part up to the last "@" is the user info (a
    // password typed with an "@" in it included).
    static const QRegularExpression user_info(QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://)[^\\s/?#]*@"));
    QString out = text;
    out.replace(user_info, QStringLiteral("\\1"));
    return out;
}

} // namespace velmora
