#pragma once

// Names in the settings store of the register kinds' own settings.

#include <QString>

namespace velmora {

// The ATOL register's passwords: for receipts, cash and the Z report, and for the X report ("30" and "29" unless
// set).
inline const QString setting_atol_password_13 = QStringLiteral("atol_password_13");
inline const QString setting_atol_password_2 = QStringLiteral("atol_password_2");

} // namespace velmora
