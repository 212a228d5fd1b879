/*
 * Parses a JSON object and applies its sections to a Report in a fixed order: variables, datasets,
 * show, hide, texts, copies. Each value is made text by text_of: numbers go through number_text,
 * booleans become "1" or "0", and any other value goes through toString. A missing or wrongly
 * typed section converts to an empty object or array and is skipped. The results of show, hide,
 * set_object_text and set_page_copies are ignored, so names the template lacks pass without an
 * error.
 */
#include "print/report_data.h"

#include "base/number_text.h"
#include "print/report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::print {

namespace {

QString text_of(const QJsonValue &value)
{
    if (value.isDouble())
        return number_text(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // QJsonValue::toString gives an empty string for null, arrays and objects, so such variables
    // and cells print empty.
    return value.toString();
}

} // namespace

bool apply_json_data(Report &report, const QByteArray &json, QString *error)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    // A document that parses but whose root is an array or scalar is refused here too.
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parse.errorString();
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonObject variables = root.value(QStringLiteral("variables")).toObject();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        report.set_variable(it.key(), text_of(it.value()));
    const QJsonObject datasets = root.value(QStringLiteral("datasets")).toObject();
    for (auto it = datasets.begin(); it != datasets.end(); ++it) {
        Dataset data;
        const QJsonObject object = it.value().toObject();
        // A column name that is not a JSON string becomes an empty name.
        for (const auto &column : object.value(QStringLiteral("columns")).toArray())
            data.columns << column.toString();
        for (const auto &row : object.value(QStringLiteral("rows")).toArray()) {
            QStringList values;
            // Rows are kept as given, with no padding or cutting to the number of columns.
            for (const auto &value : row.toArray())
                values << text_of(value);
            data.rows.push_back(values);
        }
        report.bind_dataset(it.key(), data);
    }
    for (const auto &name : root.value(QStringLiteral("show")).toArray())
        report.show(name.toString());
    // Hide runs after show, so a name listed in both ends up hidden.
    for (const auto &name : root.value(QStringLiteral("hide")).toArray())
        report.hide(name.toString());
    const QJsonObject texts = root.value(QStringLiteral("texts")).toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it)
        report.set_object_text(it.key(), it.value().toString());
    const QJsonObject copies = root.value(QStringLiteral("copies")).toObject();
    // A copies value that is not a number converts to 0 through toInt.
    for (auto it = copies.begin(); it != copies.end(); ++it)
        report.set_page_copies(it.key(), it.value().toInt());
    return true;
}

} // namespace velmora::print
