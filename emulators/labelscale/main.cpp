// velmora_labelscale: the emulated label scale as a program, on a UDP port until stopped with Ctrl+C or SIGTERM;
// --show prints the PLU table of a folder and ends.

#include "labelscale/label_scale.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <pthread.h>

using velmora::labelscale::LabelScale;

int main(int argc, char **argv)
{
    // SIGINT and SIGTERM are blocked before the application and the scale's thread exist, so every
    // later thread inherits the mask and the signals wait for sigwait below instead of ending the
    // process before stop() runs.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora_labelscale"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Emulated label scale of Velmora FrontOffice"));
    parser.addHelpOption();
    const QCommandLineOption data_option(QStringList{QStringLiteral("d"), QStringLiteral("data")},
                                         QStringLiteral("Folder of the scale's PLU table, log and control file."),
                                         QStringLiteral("dir"));
    const QCommandLineOption host_option(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                         QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port_option(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                         QStringLiteral("UDP port; 0 picks a free one."), QStringLiteral("port"),
                                         QStringLiteral("1111"));
    const QCommandLineOption port_file_option(QStringLiteral("port-file"),
                                              QStringLiteral("Write the port to this file once listening."),
                                              QStringLiteral("file"));
    const QCommandLineOption show_option(QStringLiteral("show"), QStringLiteral("Print the PLU table and end."));
    parser.addOptions({data_option, host_option, port_option, port_file_option, show_option});
    // process() itself handles --help and unknown options and ends the program there.
    parser.process(app);

    // Exit code 2 marks a usage error, 1 a failure to listen.
    if (!parser.isSet(data_option)) {
        std::fprintf(stderr, "velmora_labelscale: --data <dir> is needed\n");
        return 2;
    }
    // A relative --data folder is made absolute against the current directory once, here.
    LabelScale scale(QDir(parser.value(data_option)).absolutePath());
    // --show only reads the table file and never listens, so it can print the table of a folder
    // another running scale is serving; the count is of the lines printed.
    if (parser.isSet(show_option)) {
        const QStringList lines = LabelScale::table_lines(scale.table());
        for (const QString &line : lines)
            std::printf("%s\n", qPrintable(line));
        std::printf("%lld PLU\n", static_cast<long long>(lines.size()));
        return 0;
    }
    // A --port that is not a number converts to 0, which picks a free port.
    const int port = scale.start(parser.value(host_option), parser.value(port_option).toInt());
    if (port < 0) {
        std::fprintf(stderr, "velmora_labelscale: cannot listen\n");
        return 1;
    }
    // Flushed so a parent reading a pipe sees the paths and port at once rather than at exit.
    std::printf("PLU table: %s\ncontrol: %s\n", qPrintable(scale.table_file()), qPrintable(scale.control_file()));
    std::printf("listening on udp://%s:%d\n", qPrintable(parser.value(host_option)), port);
    std::fflush(stdout);
    // The port file appears only once the socket listens, which lets a script using port 0 wait
    // for it; a file that cannot be opened is skipped silently.
    if (parser.isSet(port_file_option)) {
        QFile file(parser.value(port_file_option));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(port) + '\n');
    }
    // Waits until one of the blocked signals arrives, then stops the scale's thread before scale
    // goes out of scope.
    int signal = 0;
    sigwait(&stop_signals, &signal);
    scale.stop();
    return 0;
}
