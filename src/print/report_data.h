#pragma once

// Variables, datasets and visibility for a report from JSON, as the command-line renderer and the template
// checks take them:
//   {"variables": {"name": "text"}, "datasets": {"f_data_set": {"columns": [...], "rows": [[...]]}},
//    "show": ["memo36"], "hide": ["memo19"], "copies": {"Page1": 2}}

#include <QByteArray>
#include <QString>

namespace velmora::print {

class Report;

bool apply_json_data(Report &report, const QByteArray &json, QString *error);

} // namespace velmora::print
