// velmora_settings: reads and writes the workstation's local settings store from a terminal, enciphering and
// deciphering as the workstation does. For technicians and scripts; prints nothing secret unless asked by name.
//
//   velmora_settings get NAME
//   velmora_settings set NAME VALUE
//   velmora_settings set-if-empty NAME VALUE

#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    velmora::SettingsStore store(velmora::SettingsStore::default_folder(qEnvironmentVariable("VELMORA_SETTINGS_DIR")));
    auto usage = [] {
        std::fprintf(stderr, "usage: velmora_settings get NAME | set NAME VALUE | set-if-empty NAME VALUE\n");
        return 2;
    };
    if (args.size() == 2 && args.at(0) == u"get") {
        std::printf("%s\n", store.get_setting(args.at(1)).toUtf8().constData());
        return 0;
    }
    if (args.size() == 3 && (args.at(0) == u"set" || args.at(0) == u"set-if-empty")) {
        if (args.at(0) == u"set-if-empty" && !store.get_setting(args.at(1)).isEmpty())
            return 0;
        if (!store.set_setting(args.at(1), args.at(2))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(store.file_for(args.at(1))));
            return 1;
        }
        return 0;
    }
    return usage();
}
