// velmora_register_test: the serial register's test screen on its own, for a technician at the register: the port
// library of this build on the port and speed of the local settings (FR_PORT_COM, FR_PORT_BaudRate), the program
// folder from --dir or $VELMORA_PROGRAM_DIR (where the emulated register links its port).

#include "fiscal/ui/port_test_screen.h"
#include "platform/serial_port_library.h"
#include "platform/settings_store.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    using namespace velmora;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora_register_test"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Тест ФР ПОРТ: the serial register's test screen"));
    parser.addHelpOption();
    const QCommandLineOption dir_option(QStringList{QStringLiteral("d"), QStringLiteral("dir")},
                                        QStringLiteral("The workstation's program folder."), QStringLiteral("dir"));
    parser.addOption(dir_option);
    parser.process(app);
    QString dir = parser.value(dir_option);
    if (dir.isEmpty())
        dir = qEnvironmentVariable("VELMORA_PROGRAM_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();

    SettingsStore settings(SettingsStore::default_folder(qEnvironmentVariable("VELMORA_SETTINGS_DIR")));
    SerialPortLibrary library(dir);
    library.port_status();
    TFM_FR_PORT_TEST screen(library, settings);
    screen.resize(1024, 768);
    screen.show();
    return app.exec();
}
