#pragma once

// The back office's wire texts: form fields in, short answers and table rows out, and the password hashes the
// workstation compares against.

#include "backoffice/sqlite_db.h"

#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace velmora::backoffice {

// Form fields in the order received; a name may repeat.
class FormFields
{
public:
    static FormFields parse(const std::string &urlencoded);

    bool has(const QString &name) const;
    QString value(const QString &name) const; // the first one; empty when missing
    const std::vector<std::pair<QString, QString>> &all() const { return m_fields; }
    void add(const QString &name, const QString &value) { m_fields.emplace_back(name, value); }

private:
    std::vector<std::pair<QString, QString>> m_fields;
};

// A value as a table row carries it: line breaks become "<enter>", ";" becomes "<.,>", NULL the empty text.
QString encode_row_value(const Value &value);
// The reverse, as the workstation reads a row (line breaks come back as CR LF).
QString decode_row_value(const QString &text);

// A table answer: the header line (each name followed by ";") and one line per row (values, then the stamp).
QString header_line(const QStringList &columns);
QString row_line(const std::vector<Value> &values, qint64 stamp);

// md5hex("a7c90d2e5b1f4860" + md5hex(p)): how point passwords and the workplace password are kept.
QString point_password_hash(const QString &password);
// "pq7rmx2ksw9tl3vb" + point_password_hash(code): what s_employee.password holds for a personal code.
QString employee_code_key(const QString &code);

// Field names whose values are never written to the request record.
bool is_secret_field(const QString &name);

} // namespace velmora::backoffice
