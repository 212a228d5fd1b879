/*
 * Holds the parts of the connection layer shared by both kinds: reading values out of a Result,
 * the error for a call from a foreign thread, the choice of the kind-specific opener, and two
 * helpers for statement text and database names. open_connection clears the caller's error outputs
 * before delegating, so they stay empty and 0 unless the opener reports a failure. rewrite_isnull
 * walks the statement one character at a time. It copies quoted text unchanged and replaces each
 * ISNULL(...) call with an IS NULL test, recursing into the argument.
 */
#include "db/connection.h"

#include <QRegularExpression>

namespace velmora::db {

std::unique_ptr<Connection> open_sqlite(const ConnectionSpec &spec, const Clock &clock, QString *error, int *code);
std::unique_ptr<Connection> open_mysql(const ConnectionSpec &spec, QString *error, int *code);

// The first column whose name matches ignoring case wins. A row index outside the result, an
// unknown column, or a row shorter than the column list all give an invalid QVariant, which is
// NULL.
QVariant Result::value(qsizetype row, QStringView column) const
{
    if (row < 0 || row >= qsizetype(rows.size()))
        return {};
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (QStringView(columns.at(i)).compare(column, Qt::CaseInsensitive) == 0)
            return i < rows[size_t(row)].size() ? rows[size_t(row)].at(i) : QVariant();
    return {};
}

QString Result::first_text(const QString &def) const
{
    // A first row with no values also gives def. For rows [[5, "x"]] the result is "5".
    if (rows.empty() || rows.front().isEmpty())
        return def;
    return rows.front().front().toString();
}

Result Connection::wrong_thread() const
{
    // Only the text is set: ok stays false and error_code 0, so callers handle it like any other
    // failed statement.
    Result r;
    r.error = QStringLiteral("Соединение с базой используется не из своего потока");
    return r;
}

std::unique_ptr<Connection> open_connection(const ConnectionSpec &spec, const Clock &clock, QString *error,
                                            int *error_code)
{
    if (error)
        error->clear();
    if (error_code)
        *error_code = 0;
    return spec.kind == Kind::sqlite ? open_sqlite(spec, clock, error, error_code)
                                     : open_mysql(spec, error, error_code);
}

namespace {

// Index just past the quoted text that starts at i (quote char at i); doubled quotes stay inside.
qsizetype skip_quoted(const QString &sql, qsizetype i)
{
    // Backslash escapes the next character except inside backtick names. Example: for 'it''s' x
    // starting at 0, the doubled quote at 3–4 is stepped over and 7 is returned. Unterminated text
    // returns sql.size().
    const QChar quote = sql.at(i);
    ++i;
    while (i < sql.size()) {
        if (sql.at(i) == u'\\' && quote != u'`') {
            i += 2;
            continue;
        }
        if (sql.at(i) == quote) {
            if (i + 1 < sql.size() && sql.at(i + 1) == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

bool is_word_char(QChar c)
{
    // Unicode letters and digits count too, so "my_isnull" and "isnull2" are not treated as the
    // function.
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

QString rewrite_isnull(const QString &sql)
{
    // Fast path: a statement with no "isnull" anywhere, in any case, is returned as it is.
    if (!sql.contains(QStringLiteral("isnull"), Qt::CaseInsensitive))
        return sql;
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        if (c == u'"' || c == u'\'' || c == u'`') {
            const qsizetype end = skip_quoted(sql, i);
            out += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        const bool starts_word = i == 0 || !is_word_char(sql.at(i - 1));
        if (starts_word && QStringView(sql).mid(i, 6).compare(u"isnull", Qt::CaseInsensitive) == 0 &&
            (i + 6 >= sql.size() || !is_word_char(sql.at(i + 6)))) {
            // Spaces are allowed between the name and its parenthesis.
            qsizetype open = i + 6;
            while (open < sql.size() && sql.at(open).isSpace())
                ++open;
            if (open < sql.size() && sql.at(open) == u'(') {
                // Find the matching parenthesis, stepping over quoted text.
                int depth = 0;
                qsizetype j = open;
                for (; j < sql.size(); ++j) {
                    const QChar d = sql.at(j);
                    if (d == u'"' || d == u'\'' || d == u'`') {
                        // The minus one offsets the loop's ++j, so scanning resumes just past the
                        // closing quote.
                        j = skip_quoted(sql, j) - 1;
                        continue;
                    }
                    if (d == u'(')
                        ++depth;
                    else if (d == u')' && --depth == 0)
                        break;
                }
                // With no matching ")" the name is copied character by character like ordinary
                // text.
                if (j < sql.size()) {
                    // The argument is rewritten too: "ISNULL(ISNULL(a))" becomes "((((a) IS NULL))
                    // IS NULL)".
                    const QString inner = rewrite_isnull(sql.mid(open + 1, j - open - 1));
                    out += QStringLiteral("((") + inner + QStringLiteral(") IS NULL)");
                    i = j + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

bool is_valid_database_name(const QString &name)
{
    // Compiled once. "shop_1" passes; "shop-1", an empty name or 65 characters fail.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return pattern.match(name).hasMatch();
}

} // namespace velmora::db
