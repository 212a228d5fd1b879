#pragma once

// Where the back office is: the region's host, HTTPS, develop_url and proxy_url, worked out from the settings into
// the start-up values the HTTP transport reads.

#include "base/start_values.h"

#include <QString>

namespace velmora {

class SettingsStore;

// Region, HTTPS, develop_url and proxy_url, in that order (a proxy wins over everything before it).
void apply_url_settings(SettingsStore &settings, StartValues &values);

// Region choice of the login screen: "kz" or "ru" written to cluster, and the URL worked out again.
void choose_region(SettingsStore &settings, StartValues &values, const QString &cluster);

// True for a host of this computer only: "localhost" (any case), or a literal address QHostAddress takes for a
// loopback one (127.0.0.0/8, ::1). A name is never resolved, so "127.evil.com" is not loopback.
bool is_loopback_host(const QString &host);

} // namespace velmora
