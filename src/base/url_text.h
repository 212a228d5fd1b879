#pragma once

// URLs in texts that are logged or shown: the user info ("user:password@" after "scheme://") never goes with them.

#include <QString>

namespace velmora {

// The text with the user info of every URL in it taken out: "http://kassa:secret@host/x" becomes "http://host/x".
// Everything else stays as it was, the rest of each URL included.
QString without_user_info(const QString &text);

} // namespace velmora
