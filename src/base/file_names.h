#pragma once

// Names that become files in the program folder. Logins and account names come from outside, so only plain
// characters pass: nothing may reach outside the folder or hide a file.

#include <QString>
#include <optional>

namespace velmora {

// Letters, digits, "_", "-" and "." (not first, never ".."), at most 100 characters.
bool is_safe_file_name(const QString &name);

// The account part of a login "workplace.account" (the whole text when it has no "."), or nothing when it is
// empty or not a safe file name.
std::optional<QString> safe_account_name(const QString &login);

} // namespace velmora
