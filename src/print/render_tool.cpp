// velmora_render: fills a template and prints or writes it, for technicians checking a template and for tests.
//   velmora_render TEMPLATE [--data FILE.json] [--var NAME=TEXT]... [--show OBJ]... [--hide OBJ]...
//                  [--copies PAGE=N]... --out PRINTER...
// FILE.json: see print/report_data.h. PRINTER is any printer name the program takes: pdf:FILE, png:FILE,
// text:FILE, spool:FOLDER, tcp://HOST:PORT or a system printer. Files are the ones named on the command line:
// anywhere the person running the tool may write, relative names from the current folder.

#include "print/printer_output.h"
#include "print/report.h"
#include "print/report_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

using namespace velmora::print;

namespace {

// A file output with its file as an absolute path, so the whole file system is the tool's spool folder.
QString absolute_output(const QString &out)
{
    for (const auto *prefix : {"spool:", "pdf:", "png:", "text:"}) {
        const QLatin1String p(prefix);
        if (out.startsWith(p, Qt::CaseInsensitive))
            return out.left(p.size()) + QDir::cleanPath(QFileInfo(out.mid(p.size())).absoluteFilePath());
    }
    return out;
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
            QFile file(value);
            if (!file.open(QIODevice::ReadOnly) || !apply_json_data(report, file.readAll(), &error)) {
                if (error.isEmpty())
                    error = QStringLiteral("cannot read ") + value;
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
        const QString failure = output_report(prepared, absolute_output(out), QStringLiteral("/"));
        if (!failure.isEmpty()) {
            err << out << ": " << failure << '\n';
            rc = 1;
        }
    }
    return rc;
}
