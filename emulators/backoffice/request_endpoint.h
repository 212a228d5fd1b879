#pragma once

// The back office's delivery requests endpoint ("request.php"): the list by the condition the workstation builds,
// one request with its lines, add, update (new lines only) and the status changes. Requests and their statuses
// are kept in the store, so every point of the account sees them.

#include <QDateTime>
#include <QString>

namespace velmora::backoffice {

class BackOfficeStore;
class FormFields;

// The answer text for the fields, at the back office's time.
QString request_php(BackOfficeStore &store, const FormFields &fields, const QDateTime &now);

} // namespace velmora::backoffice
