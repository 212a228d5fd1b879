#pragma once

// The texts of the document upload and the reading of its answers. The back office reads its documents as JSON
// objects written by hand: members in a fixed order, every value a string. Values are written with JSON string
// escaping ("\"" and "\\" escaped, control characters as \u escapes); line breaks become "<br>", as the back office
// shows them. A value without those characters is sent exactly as it stands in its column.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace velmora::upload {

using Members = QList<QPair<QString, QString>>; // name, value, in the order they are written

// A column value as upload text: NULL is empty, real numbers without trailing zeros.
QString value_text(const QVariant &value);

// A value as a JSON string body (without the quotes).
QString json_escaped(const QString &text);
// The document text: {"name":"value",...} with CR LF, CR and LF each turned into "<br>" before escaping.
QString document(const Members &members);
// A JSON object with standard escaping only (line breaks escaped, not replaced).
QString json_object(const Members &members);

// Texts as the kinds send them.
QString note_text(const QString &text);    // CR LF, CR, LF -> "<br>"
QString journal_text(const QString &text); // CR LF -> " - " (lone CR or LF too)
QString message_text(const QString &text); // line breaks removed

// The back-office id of a single document: the first element of the first line, when that line is not "empty",
// the element is not the refusal word, and it is a positive whole number.
std::optional<QString> document_id(const QString &answer, const QString &refusal = {});
// The ids of a batch of count records: element i belongs to record i; a missing or non-numeric element leaves its
// record without an id; in an answer shorter than the batch, a last element without its closing ";" is taken as cut
// off and left out. Nothing when the answer's first line is "empty".
std::vector<std::optional<QString>> batch_ids(const QString &answer, int count);

} // namespace velmora::upload
