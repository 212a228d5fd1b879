// velmora_render: fills a template and prints or writes it, for technicians checking a template and for tests.
//   velmora_render TEMPLATE [--data FILE.json] [--var NAME=TEXT]... [--show OBJ]... [--hide OBJ]...
//                  [--copies PAGE=N]... --out PRINTER...
// FILE.json: {"variables": {"name": "text"}, "datasets": {"f_data_set": {"columns": [...], "rows": [[...]]}},
//             "show": [...], "hide": [...]}. PRINTER is any printer name the program takes: pdf:FILE, png:FILE,
// text:FILE, spool:FOLDER, tcp://HOST:PORT or a system printer.

#include "print/printer_output.h"
#include "print/report.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

using namespace velmora::print;

namespace {

QString text_of(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

bool read_data(const QString &path, Report &report, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + path;
        return false;
    }
    QJsonParseError parse{};
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &parse).object();
    if (parse.error != QJsonParseError::NoError) {
        error = path + QStringLiteral(": ") + parse.errorString();
        return false;
    }
    const QJsonObject variables = root.value(QStringLiteral("variables")).toObject();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        report.set_variable(it.key(), text_of(it.value()));
    const QJsonObject datasets = root.value(QStringLiteral("datasets")).toObject();
    for (auto it = datasets.begin(); it != datasets.end(); ++it) {
        Dataset data;
        const QJsonObject object = it.value().toObject();
        for (const auto &column : object.value(QStringLiteral("columns")).toArray())
            data.columns << column.toString();
        for (const auto &row : object.value(QStringLiteral("rows")).toArray()) {
            QStringList values;
            for (const auto &value : row.toArray())
                values << text_of(value);
            data.rows.push_back(values);
        }
        report.bind_dataset(it.key(), data);
    }
    for (const auto &name : root.value(QStringLiteral("show")).toArray())
        report.show(name.toString());
    for (const auto &name : root.value(QStringLiteral("hide")).toArray())
        report.hide(name.toString());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(u'-')) {
        err << "usage: velmora_render TEMPLATE [--data FILE.json] [--var NAME=TEXT]... [--show OBJ]... "
               "[--hide OBJ]... [--copies PAGE=N]... --out PRINTER...\n";
        return 2;
    }
    Report report;
    QString error;
    if (!report.load(args.first(), &error)) {
        err << error << '\n';
        return 1;
    }
    QStringList outputs;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &option = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (value.isNull()) {
            err << option << " needs a value\n";
            return 2;
        }
        ++i;
        if (option == u"--data") {
            if (!read_data(value, report, error)) {
                err << error << '\n';
                return 1;
            }
        } else if (option == u"--var") {
            report.set_variable(value.section(u'=', 0, 0), value.section(u'=', 1));
        } else if (option == u"--show" || option == u"--hide") {
            if (!report.set_visible(value, option == u"--show"))
                err << "no object " << value << '\n';
        } else if (option == u"--copies") {
            report.set_page_copies(value.section(u'=', 0, 0), value.section(u'=', 1).toInt());
        } else if (option == u"--out") {
            outputs << value;
        } else {
            err << "unknown option " << option << '\n';
            return 2;
        }
    }
    if (outputs.isEmpty()) {
        err << "no --out given\n";
        return 2;
    }
    const PreparedReport prepared = report.prepare();
    int rc = 0;
    for (const auto &out : outputs) {
        const QString failure = output_report(prepared, out);
        if (!failure.isEmpty()) {
            err << out << ": " << failure << '\n';
            rc = 1;
        }
    }
    return rc;
}
