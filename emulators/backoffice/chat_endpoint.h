#pragma once

// The back office's chat endpoint ("chat.php"): a message from a workstation's point to another point, an employee
// or the account (employee -3) is kept in the chat table, which every workstation downloads; the answer gives its
// id and time. The control side writes a message as the back office's staff would, to a point.

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora::backoffice {

class BackOfficeStore;
class FormFields;

// The answer text for the fields sent by a workstation of the given point, at the back office's time: {"type":"ok",
// "id":"12","dt":"2026-12-15 14:03:00"}, or {"type":"error","message":...} for a message it does not take.
QString chat_php(BackOfficeStore &store, const FormFields &fields, qint64 point_id, const QDateTime &now);

// A message from the back office to the point "to_ap": written by the employee "from_employee" (default -3, the
// account) or by the point "from_ap"; text in "msg". The new id, or nothing with the reason in error.
std::optional<qint64> chat_from_back_office(BackOfficeStore &store, const FormFields &fields, const QDateTime &now,
                                            QString &error);

} // namespace velmora::backoffice
