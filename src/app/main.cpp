// Velmora FrontOffice: the program entry. One copy per executable name, the context, the main screen.

#include "app/screens.h"
#include "base/clock.h"
#include "cloud/ui/check_files_screen.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/ui/emulator_properties.h"
#include "orders/scales_reading.h"
#include "platform/settings_store.h"
#include "platform/single_instance.h"
#include "print/ui/customer_display_window.h"
#include "print/ui/system_printers.h"
#include "shell/app_context.h"
#include "shell/ui/gui_prompts.h"
#include "shell/ui/main_window.h"
#include "shell/ui/splash.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    using namespace velmora;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora FrontOffice"));

    // The environment a demo, a test or a technician sets for this run; read here only.
    const bool headless_messages = qEnvironmentVariableIsSet("VELMORA_HEADLESS_MESSAGES");
    // The program folder holds the database files; a demo or a test may point it elsewhere.
    QString program_dir = qEnvironmentVariable("VELMORA_PROGRAM_DIR");
    if (program_dir.isEmpty())
        program_dir = QCoreApplication::applicationDirPath();
    // One copy per program folder given (each workstation of a demo or a test keeps its own), otherwise one per
    // executable name for the user.
    SingleInstance instance(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                            qEnvironmentVariableIsSet("VELMORA_PROGRAM_DIR") ? program_dir : QString());
    switch (instance.acquire()) {
    case SingleInstance::Result::acquired:
        break;
    case SingleInstance::Result::already_running:
        show_system_error(QStringLiteral("Программа уже запущена"), headless_messages);
        return 0;
    case SingleInstance::Result::cannot_create:
        show_system_error(QStringLiteral("Невозможно создать мьютекс"), headless_messages);
        return 1;
    }

    ContextParts parts;
    parts.clock = std::make_unique<SystemClock>();
    // The fiscal registers of this build are emulated; their state, tape and control files live in the program
    // folder's "fiscal" folder (docs/fiscal.md).
    auto drivers = std::make_unique<emulated::EmulatedDriverFactory>(
        emulated::EmulatedDriverFactory::folder_in(program_dir), *parts.clock);
    install_properties_dialog(*drivers);
    parts.drivers = std::move(drivers);
    parts.settings =
        std::make_unique<SettingsStore>(SettingsStore::default_folder(qEnvironmentVariable("VELMORA_SETTINGS_DIR")));
    auto prompts = std::make_unique<GuiPrompts>(headless_messages);
    GuiPrompts *gui_prompts = prompts.get();
    parts.prompts = std::move(prompts);
    parts.printers = std::make_unique<print::QtPrinterSystem>(print::spool_folder_in(program_dir));
    parts.program_dir = program_dir;
    parts.may_set_clock = qEnvironmentVariable("VELMORA_SET_SYSTEM_CLOCK") == u"1";
    parts.log_to_stderr = qEnvironmentVariableIsSet("VELMORA_LOG_STDERR");
    AppContext context(std::move(parts));
    // The number pad's scales key reads the counter scales the workplace's settings name.
    gui_prompts->set_scales_reader([&context] {
        return read_scales_weight(context.point_config(), context.drivers(), context.prompts(),
                                  {context.settings().get_setting(QStringLiteral("massa_k_com")), 3000});
    });

    // The emulated customer display shows its two rows in a small window of its own.
    CustomerDisplayWindow customer_display(context.customer_display(), context.log());

    TFM_MAIN main_screen(context);
    register_working_screens(main_screen, context);
    // The files the program needs (the report templates) are fetched at start when missing.
    main_screen.set_files_step([&context, &main_screen] {
        return check_program_files_screen(context.start().program_dir, program_file_host(context.settings()), {},
                                          &main_screen);
    });
    main_screen.prepare();
    TFM_LOGO splash;
    main_screen.set_splash(&splash);
    QObject::connect(&main_screen, &TFM_MAIN::start_failed, &app, [](int code) { QApplication::exit(code); });
    QObject::connect(&main_screen, &TFM_MAIN::exit_requested, &app, [](int code) { QApplication::exit(code); });
    // The person chose to close the program when the database could not be reached.
    QObject::connect(&context.base(), &TDM_BASE::terminate_requested, &app, [] { QApplication::exit(1); });

    splash.show();
    main_screen.show();
    const int code = app.exec();
    // The workplace reads as closed to the other workstations of a shared database.
    if (context.base().is_connected()) {
        context.base().kill_workplace_session();
        context.base().disconnectDB();
    }
    return code;
}
