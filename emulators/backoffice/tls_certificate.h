#pragma once

// The emulator's own TLS certificate: self-signed for 127.0.0.1 and localhost, marked as a CA, so that a
// workstation given it as its CA file verifies the emulator as it would a private back office.

#include <QString>

namespace velmora::backoffice {

// Writes a new certificate and key (PEM) unless both files exist. False with a reason when that fails.
bool ensure_tls_certificate(const QString &certificate_file, const QString &key_file, QString *error);

} // namespace velmora::backoffice
