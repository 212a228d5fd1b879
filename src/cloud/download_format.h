#pragma once

// The texts of the reference download, read into values before anything touches the database: table lists,
// structure scripts, table rows, ids to delete and stock remains. Whatever the back office sends, only names of
// our own tables and columns and well-formed numbers come out of here.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

namespace velmora::download {

// The tables offered for download, in the order the change detection names them.
const QStringList &download_tables();
bool is_download_table(const QString &name);

// need_download's answer: download list "*" delete list, each ";"-separated. Unknown names are dropped and
// reported in rejected.
struct NeedSync
{
    QStringList download;
    QStringList remove;
    QStringList rejected;
};
NeedSync parse_need_sync(const QString &answer);

// One line of a structure or change script: a version number, ";" and a statement.
struct ScriptLine
{
    qint64 version = 0;
    QString statement;
};
// Lines that do not start with a number and ";" are skipped (and counted in skipped).
std::vector<ScriptLine> parse_script_lines(const QStringList &lines, int *skipped = nullptr);

// The structure answer: every line but the last is a script line; the last holds the change-script version after
// its first ";".
struct StructureAnswer
{
    std::vector<ScriptLine> lines;
    std::optional<qint64> script_version;
};
StructureAnswer parse_structure(const QString &answer);

// Whether a failed statement still counts as applied: a CREATE of what already exists, an ALTER that duplicates.
bool failed_script_still_applied(const QString &statement, const QString &error);

// Line 0 of a table answer: column names each followed by ";", matched against the local table's columns as the
// database has them (local_columns). A name the local table lacks is skipped, not written: the back office's
// structure may run ahead of this database. Nothing when the table is not a downloaded one, the text is not such a
// line, a column is named twice, or none of the names is a local column.
struct Header
{
    QStringList columns; // for each sent column: the local column's spelling, or empty when it is skipped
    QStringList skipped; // sent names that the local table lacks (cut to 64 characters)

    // The local names of the columns that are written, in the order sent.
    QStringList written() const;
};
std::optional<Header> parse_header(const QString &line, const QString &table, const QStringList &local_columns,
                                   QString *error);

// One row line: the values in column order each followed by ";", then the row's stamp. "<enter>" is a line
// break and "<.,>" a ";" inside a value; an empty value is NULL. The first value must be an integer id.
struct Row
{
    qint64 id = 0;
    QVariantList values; // NULL for an empty value, else the decoded text
    QString stamp;
};
std::optional<Row> parse_row(const QString &line, qsizetype column_count, QString *error);

// The ids of delete_'s answer ("1,2,3"); nothing when it is "error", empty or holds anything but integers.
std::optional<std::vector<qint64>> parse_delete_ids(const QString &answer);

// One line of the remains answer: item, quantity, warehouse, parent, unused, mark, current flag.
struct RemainsLine
{
    qint64 item_id = 0;
    double quantity = 0;
    qint64 warehouse_id = 0;
    qint64 parent_id = 0;
    QString mark;
    QString current;
};
std::optional<RemainsLine> parse_remains_line(const QString &line, QString *error);

// Upper case for the search columns, with every alphabet's rules (Cyrillic included).
QString search_text(const QString &text);

} // namespace velmora::download
