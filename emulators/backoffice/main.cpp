// velmora_backoffice: the back-office emulator as a program. Serves the demo café (and, when asked, a large
// generated venue) on loopback until stopped with Ctrl+C or SIGTERM.

#include "backoffice/backoffice_server.h"
#include "backoffice/backoffice_store.h"
#include "backoffice/demo_venue.h"
#include "backoffice/tls_certificate.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>

using namespace velmora::backoffice;

// Reads the options, opens and seeds the store, and starts one listener, or two with --tls-port.
// It then prints the sign-in text and the port, waits in sigwait for SIGINT or SIGTERM, and stops
// the servers. Usage errors return 2, and start failures and exceptions return 1.
int main(int argc, char **argv)
{
    // No thread may take the stop signals (they are blocked before any thread starts); this one waits for them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Blocked here, before QCoreApplication or any server can start threads, so every thread
    // inherits the mask. The signals then stay pending for the sigwait at the end instead of
    // ending the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora_backoffice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Back-office emulator of Velmora FrontOffice"));
    parser.addHelpOption();
    const QCommandLineOption data_option(QStringList{QStringLiteral("d"), QStringLiteral("data")},
                                         QStringLiteral("Data folder of the emulator's store."), QStringLiteral("dir"));
    const QCommandLineOption port_option(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                         QStringLiteral("Port to listen on; 0 picks a free one."),
                                         QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption host_option(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                         QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port_file_option(QStringLiteral("port-file"),
                                              QStringLiteral("Write the port to this file once listening."),
                                              QStringLiteral("file"));
    const QCommandLineOption large_option(QStringLiteral("large"),
                                          QStringLiteral("Add a large generated venue (50000 items, 20000 clients)."));
    const QCommandLineOption items_option(QStringLiteral("items"), QStringLiteral("Items of the large venue."),
                                          QStringLiteral("count"), QStringLiteral("50000"));
    const QCommandLineOption clients_option(QStringLiteral("clients"), QStringLiteral("Clients of the large venue."),
                                            QStringLiteral("count"), QStringLiteral("20000"));
    const QCommandLineOption tls_option(QStringLiteral("tls"),
                                        QStringLiteral("Serve HTTPS with the data folder's own certificate "
                                                       "(tls-cert.pem, made on first use; give it to the "
                                                       "workstation as its CA file)."));
    const QCommandLineOption row_ids_option(QStringLiteral("row-ids"),
                                            QStringLiteral("Serve the tables the workstation keeps without an id "
                                                           "(t_discount_clients, r_client_sum, ...) with the back "
                                                           "office's own id column, in their structure and rows."));
    const QCommandLineOption files_option(QStringLiteral("files"),
                                          QStringLiteral("The program files served under /front/local_exe/ with "
                                                         "their manifest (default: <data>/local_exe)."),
                                          QStringLiteral("dir"));
    const QCommandLineOption tls_port_option(QStringLiteral("tls-port"),
                                             QStringLiteral("Also serve HTTPS on this port, with the data folder's "
                                                            "own certificate (tls-cert.pem)."),
                                             QStringLiteral("port"));
    parser.addOptions({data_option, port_option, host_option, port_file_option, large_option, items_option,
                       clients_option, tls_option, row_ids_option, files_option, tls_port_option});
    // process handles --help itself and ends the program on options it does not know.
    parser.process(app);

    // The store has no default folder, so the data folder must be given.
    if (!parser.isSet(data_option)) {
        std::fprintf(stderr, "velmora_backoffice: --data <dir> is needed\n");
        return 2;
    }
    bool port_ok = false;
    const int port = parser.value(port_option).toInt(&port_ok);
    // 0 passes and lets the server pick a free port, which is reported later as bound.
    if (!port_ok || port < 0 || port > 65535) {
        std::fprintf(stderr, "velmora_backoffice: bad port\n");
        return 2;
    }

    try {
        // A relative --data is resolved against the current directory once, here, and the store
        // gets the absolute path.
        BackOfficeStore store(QDir(parser.value(data_option)).absolutePath());
        // Missing tables are only warned about, and the emulator keeps running without serving
        // them.
        for (const QString &table : store.missing_tables())
            std::fprintf(stderr, "warning: the local schema has no table %s; it is not served\n", qPrintable(table));
        // seed_demo_venue writes only into an empty store, so a reused data folder keeps its state
        // and nothing is printed.
        if (seed_demo_venue(store))
            std::printf("Demo venue written to %s\n", qPrintable(store.file()));
        if (parser.isSet(row_ids_option))
            store.set_row_ids(true);
        // Generation runs only while the store's large_venue meta value is empty.
        if (parser.isSet(large_option) && store.meta(QStringLiteral("large_venue")).isEmpty()) {
            // toInt yields 0 for text that is not a number, and that 0 is passed on unchecked.
            const int items = parser.value(items_option).toInt();
            const int clients = parser.value(clients_option).toInt();
            std::printf("Generating a large venue: %d items, %d clients...\n", items, clients);
            // Flushed so the message appears before a possibly long generation even when stdout is
            // a pipe.
            std::fflush(stdout);
            generate_large_venue(store, items, clients);
        }

        std::optional<TlsFiles> tls;
        // Either HTTPS option needs the certificate and key files, and ensure_tls_certificate must
        // succeed before any server starts.
        if (parser.isSet(tls_option) || parser.isSet(tls_port_option)) {
            const QDir data(parser.value(data_option));
            tls = TlsFiles{data.absoluteFilePath(QStringLiteral("tls-cert.pem")),
                           data.absoluteFilePath(QStringLiteral("tls-key.pem"))};
            QString error;
            if (!ensure_tls_certificate(tls->certificate, tls->key, &error)) {
                std::fprintf(stderr, "velmora_backoffice: %s\n", qPrintable(error));
                return 1;
            }
            std::printf("HTTPS certificate (the workstation's CA file): %s\n", qPrintable(tls->certificate));
        }
        // The first server serves TLS only with --tls. With just --tls-port it stays plain HTTP,
        // and tls goes to the second server alone.
        BackOfficeServer server(store, parser.isSet(tls_option) ? tls : std::nullopt);
        if (parser.isSet(files_option))
            server.set_program_files(QDir(parser.value(files_option)).absolutePath());
        // start returns the port it listens on, or a negative number on failure. With port 0, that
        // is the picked port.
        const int bound = server.start(parser.value(host_option), port);
        if (bound < 0) {
            std::fprintf(stderr, "velmora_backoffice: cannot listen on %s:%d\n", qPrintable(parser.value(host_option)),
                         port);
            return 1;
        }
        std::printf("%s", qPrintable(demo_sign_in_text()));
        // A second listener for HTTPS beside plain HTTP: the program files' manifest is read over HTTPS only.
        std::unique_ptr<BackOfficeServer> secure;
        // The second server shares the same store and, when given, the same program files folder.
        if (parser.isSet(tls_port_option)) {
            secure = std::make_unique<BackOfficeServer>(store, tls);
            if (parser.isSet(files_option))
                secure->set_program_files(QDir(parser.value(files_option)).absolutePath());
            const int tls_port = parser.value(tls_port_option).toInt();
            const int secure_bound = secure->start(parser.value(host_option), tls_port);
            if (secure_bound < 0) {
                std::fprintf(stderr, "velmora_backoffice: cannot listen on %s:%d\n",
                             qPrintable(parser.value(host_option)), tls_port);
                return 1;
            }
            // Reports the secure port as bound, which differs from the option when the option is
            // 0.
            std::printf("HTTPS on https://%s:%d\n", qPrintable(parser.value(host_option)), secure_bound);
        }
        // The printed scheme and port are those of the first server only.
        const char *scheme = parser.isSet(tls_option) ? "https" : "http";
        std::printf("Control endpoints: %s://%s:%d/__emulator/ (requests, fault, faults, state, ...)\n", scheme,
                    qPrintable(parser.value(host_option)), bound);
        std::printf("listening on %s://%s:%d\n", scheme, qPrintable(parser.value(host_option)), bound);
        std::fflush(stdout);
        // Written after all listeners are up, so a waiting test can connect once the file appears.
        // A file that cannot be opened is skipped without a message.
        if (parser.isSet(port_file_option)) {
            QFile file(parser.value(port_file_option));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(QByteArray::number(bound) + '\n');
        }

        int signal = 0;
        // Blocks this thread until a stop signal arrives. The Qt event loop is never entered here.
        sigwait(&stop_signals, &signal);
        std::printf("stopping\n");
        // Both servers are stopped while the store they use is still alive inside the try block.
        server.stop();
        if (secure)
            secure->stop();
    } catch (const std::exception &e) {
        // Any std::exception thrown in the block, from opening the store onward, ends the program
        // with status 1.
        std::fprintf(stderr, "velmora_backoffice: %s\n", e.what());
        return 1;
    }
    return 0;
}
