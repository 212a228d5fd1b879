/*
 * Checks names that will become files and takes the account part out of a login, refusing anything
 * outside the allowed characters.
 */
#include "base/file_names.h"

namespace velmora {

bool is_safe_file_name(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(QStringLiteral("..")) || name.size() > 100)
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            return false;
    return true;
}

std::optional<QString> safe_account_name(const QString &login)
{
    // Only the first dot splits the login, so "a.b.c" gives "b.c", which still passes.
    const qsizetype dot = login.indexOf(u'.');
    const QString account = dot < 0 ? login : login.mid(dot + 1);
    if (!is_safe_file_name(account))
        return std::nullopt;
    return account;
}

} // namespace velmora
