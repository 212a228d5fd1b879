#pragma once

// The smallest spreadsheet a spreadsheet program opens: one sheet of text and number cells in an Office Open XML
// workbook, the zip written with stored (uncompressed) entries. Enough for a list to print or hand over.

#include <QString>
#include <QStringList>
#include <vector>

namespace velmora::labels {

struct SheetCell
{
    QString text;
    bool number = false; // written as a number when it reads as one
};
using SheetRow = std::vector<SheetCell>;

// Writes the rows as the only sheet of a workbook at path; empty on success, the reason otherwise.
QString write_xlsx(const QString &path, const QString &sheet_name, const std::vector<SheetRow> &rows);

} // namespace velmora::labels
