// velmora_fiscal_service: the emulated online fiscal services as a program: the WebKassa service or the iKKM box
// (--kind), on loopback until stopped with Ctrl+C or SIGTERM.

#include "fiscalservice/ikkm_service.h"
#include "fiscalservice/webkassa_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <pthread.h>

using namespace velmora::fiscalservice;

int main(int argc, char **argv)
{
    // Blocks SIGINT and SIGTERM before Qt or the server starts any thread; threads created later
    // inherit the mask, so these signals stay pending for the sigwait below instead of ending the
    // process.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora_fiscal_service"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Emulated online fiscal services of Velmora FrontOffice"));
    parser.addHelpOption();
    const QCommandLineOption kind_option(QStringLiteral("kind"), QStringLiteral("webkassa or ikkm."),
                                         QStringLiteral("kind"), QStringLiteral("webkassa"));
    const QCommandLineOption data_option(QStringList{QStringLiteral("d"), QStringLiteral("data")},
                                         QStringLiteral("Folder of the service's tape file."), QStringLiteral("dir"));
    const QCommandLineOption port_option(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                         QStringLiteral("Port to listen on; 0 picks a free one."),
                                         QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption port_file_option(QStringLiteral("port-file"),
                                              QStringLiteral("Write the port to this file once listening."),
                                              QStringLiteral("file"));
    parser.addOptions({kind_option, data_option, port_option, port_file_option});
    parser.process(app);

    // --data has no default. Usage errors exit with 2, and a failure to listen exits with 1.
    if (!parser.isSet(data_option)) {
        std::fprintf(stderr, "velmora_fiscal_service: --data <dir> is needed\n");
        return 2;
    }
    const QString kind = parser.value(kind_option);
    // Made absolute so the tape path printed below is absolute.
    const QString data = QDir(parser.value(data_option)).absolutePath();
    std::unique_ptr<ServiceBase> service;
    if (kind == u"webkassa")
        service = std::make_unique<WebKassaService>(data);
    else if (kind == u"ikkm")
        service = std::make_unique<IkkmService>(data);
    else {
        std::fprintf(stderr, "velmora_fiscal_service: --kind webkassa or ikkm\n");
        return 2;
    }
    // Listens on loopback only. Port 0 lets the server pick a free port, and start returns the
    // port actually bound, or a negative value on failure.
    const int port = service->start(QStringLiteral("127.0.0.1"), parser.value(port_option).toInt());
    if (port < 0) {
        std::fprintf(stderr, "velmora_fiscal_service: cannot listen\n");
        return 1;
    }
    if (kind == u"webkassa")
        std::printf("WebKassa: login %s, password %s, cash box %s\n", qPrintable(webkassa_demo_login),
                    qPrintable(webkassa_demo_password), qPrintable(webkassa_demo_cashbox));
    else
        std::printf("iKKM: web-api key %s\n", qPrintable(ikkm_demo_key));
    std::printf("tape: %s\n", qPrintable(service->tape_file()));
    std::printf("listening on http://127.0.0.1:%d\n", port);
    // Flushed so a launcher reading stdout through a pipe sees these lines at once.
    std::fflush(stdout);
    // Written only after listening has started, so whoever reads the file can connect right away;
    // a file that cannot be opened is silently skipped.
    if (parser.isSet(port_file_option)) {
        QFile file(parser.value(port_file_option));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(port) + '\n');
    }
    // The main thread just waits here, and the Qt event loop never runs; stop shuts the server
    // down and joins its thread before the program exits.
    int signal = 0;
    sigwait(&stop_signals, &signal);
    service->stop();
    return 0;
}
