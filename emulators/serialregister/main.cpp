// velmora_serial_register: the emulated Shtrih-M register on a serial line, as a program a technician (or the demo)
// starts. It answers on a pseudo-terminal, links it as <program folder>/fiscal/COM<N> so the workstation's
// FR_PORT_COM setting "N" finds it, and keeps its memory, tape and control files in the program folder's "fiscal"
// folder (port.state.json, port.tape.txt, port.control). Stops with Ctrl+C or SIGTERM.

#include "base/clock.h"
#include "fiscal/emulated/serial_register.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <pthread.h>

using namespace velmora;

int main(int argc, char **argv)
{
    // Blocked before any other thread exists, so threads started later inherit the mask and only
    // sigwait below receives Ctrl+C or SIGTERM, letting the line stop and the link be removed.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora_serial_register"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Emulated Shtrih-M register on a serial line (pseudo-terminal)"));
    parser.addHelpOption();
    const QCommandLineOption dir_option(QStringList{QStringLiteral("d"), QStringLiteral("dir")},
                                        QStringLiteral("The workstation's program folder."), QStringLiteral("dir"));
    const QCommandLineOption com_option(QStringLiteral("com"),
                                        QStringLiteral("Port number to link the line as (fiscal/COM<N>)."),
                                        QStringLiteral("n"), QStringLiteral("6"));
    const QCommandLineOption device_file_option(QStringLiteral("device-file"),
                                                QStringLiteral("Write the device's path to this file once ready."),
                                                QStringLiteral("file"));
    parser.addOptions({dir_option, com_option, device_file_option});
    parser.process(app);

    // An empty or missing --dir falls back to the VELMORA_PROGRAM_DIR environment variable; with
    // neither, the exit code is 2.
    QString dir = parser.value(dir_option);
    if (dir.isEmpty())
        dir = qEnvironmentVariable("VELMORA_PROGRAM_DIR");
    if (dir.isEmpty()) {
        std::fprintf(stderr, "velmora_serial_register: --dir <program folder> is needed\n");
        return 2;
    }
    // The model's state, tape and control files live in this fiscal folder, created here if
    // missing.
    const QString folder = QDir(dir).absoluteFilePath(QStringLiteral("fiscal"));
    QDir().mkpath(folder);
    // The clock is declared before the model it is given to, so it outlives the model.
    SystemClock clock;
    // "port" is the stem of the model's file names, as in port.state.json and port.tape.txt.
    auto model = std::make_shared<emulated::RegisterModel>(folder, QStringLiteral("port"),
                                                           QStringLiteral("ПОРТ ФР-300 ЭМУЛЯТОР"), clock);
    // The line shares the model through the shared pointer; main keeps its own copy to print the
    // tape and control paths.
    emulated::SerialRegister line(model);
    QString error;
    // start() runs before link_as(); a failure of either ends the program with exit code 1 and the
    // reason on stderr.
    if (!line.start(&error)) {
        std::fprintf(stderr, "velmora_serial_register: %s\n", qPrintable(error));
        return 1;
    }
    // The --com value is appended as given, so the default 6 yields fiscal/COM6, which FR_PORT_COM
    // "6" finds.
    const QString link = QDir(folder).filePath(QStringLiteral("COM") + parser.value(com_option));
    if (!line.link_as(link, &error)) {
        std::fprintf(stderr, "velmora_serial_register: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("device: %s\n", qPrintable(line.device()));
    std::printf("port: %s (FR_PORT_COM %s)\n", qPrintable(link), qPrintable(parser.value(com_option)));
    std::printf("tape: %s\n", qPrintable(model->tape_path()));
    std::printf("control: %s\n", qPrintable(model->control_path()));
    // The "ready" line is printed last and flushed, so a reader of standard output can wait for
    // it.
    std::printf("ready\n");
    std::fflush(stdout);
    // The device file is written only after the link exists; a file that cannot be opened is
    // skipped silently.
    if (parser.isSet(device_file_option)) {
        QFile file(parser.value(device_file_option));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(line.device().toUtf8() + '\n');
    }
    // After a stop signal the line is stopped and the link removed, so no COM link is left
    // pointing at a closed device.
    int signal = 0;
    sigwait(&stop_signals, &signal);
    line.stop();
    QFile::remove(link);
    return 0;
}
