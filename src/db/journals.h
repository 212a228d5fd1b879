#pragma once

// The local log file of cash operations ("localLog.txt" in the program folder). The action journal and the
// audit are TDM_BASE::journal and TDM_BASE::audit; manager messages are TDM_WORK_BASE::addNewManageMsg.

#include <QString>

namespace velmora {

class Clock;

inline const QString local_log_file_name = QStringLiteral("localLog.txt");

// Appends "date-time: text" (only an empty line when the text is empty). Failures are ignored.
void log_to_file(const QString &program_dir, const Clock &clock, const QString &text);

// The audit actions and the names written for them.
QString audit_action_name(int action);

} // namespace velmora
