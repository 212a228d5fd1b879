// The workstation as a child process for the crash tests: it starts on the given program and settings folders as
// the program does (database, back-office login, point configuration), signs in the fast-sales cashier, sells two
// espressos for cash (or from a client's deposit) and stops dead (SIGKILL, no clean-up of any kind) when the payment
// reaches the named step:
//   payment_child <program folder> <settings folder> <step|none> [deposit]
// the steps being prepared, after_cloud_call, before_register, register_ok, before_commit and after_commit.
// Exit 0: the payment went through without reaching the step; 1: it failed; 2: the workstation did not start.

#include "app/screens.h"
#include "base/clock.h"
#include "fakes/fake_services.h"
#include "fakes/scripted_prompts.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "orders/sales_model.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"
#include "shell/ui/main_window.h"

#include <QApplication>
#include <csignal>
#include <cstdio>

using namespace velmora;

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: payment_child <program folder> <settings folder> <step> [deposit]\n");
        return 2;
    }
    const bool deposit = argc == 5 && QString::fromLocal8Bit(argv[4]) == u"deposit";
    const QString program_dir = QString::fromLocal8Bit(argv[1]);
    const QString stop_at = QString::fromLocal8Bit(argv[3]);

    ContextParts parts;
    parts.clock = std::make_unique<SystemClock>();
    parts.drivers = std::make_unique<emulated::EmulatedDriverFactory>(
        emulated::EmulatedDriverFactory::folder_in(program_dir), *parts.clock);
    parts.settings = std::make_unique<SettingsStore>(QString::fromLocal8Bit(argv[2]));
    parts.prompts = std::make_unique<velmora::testing::ScriptedPrompts>();
    parts.make_services = [](Prompts &) { return std::make_unique<velmora::testing::FakeServices>(); };
    parts.program_dir = program_dir;
    AppContext context(std::move(parts));
    TFM_MAIN main_screen(context);
    register_working_screens(main_screen, context);
    main_screen.prepare();
    if (!main_screen.run_start_sequence())
        return 2;

    context.fiscal().payment_step = [&](const QString &step) {
        if (step == stop_at) {
            std::fprintf(stderr, "stopping at %s\n", qPrintable(step));
            std::fflush(stderr);
            std::raise(SIGKILL);
        }
    };
    // The fast-sales cashier of the demo venue, as the sign-in leaves the workstation.
    context.base().set_employee(4);
    context.work_base().set_interface_type(InterfaceType::fast_sales);
    SalesModel model(context.base(), context.work_base(), context.point_config(), context.prompts(), context.clock());
    model.set_payment_parts(&context.fiscal(), &context.loyalty());
    model.show_pay_form = [deposit](order_header_struct &header, const QString &) {
        header.payment_id = deposit ? 3 : 1; // the demo's deposit pay type, or cash; the exact amount
        header.sum_from_client = header.total_sum;
        return true;
    };
    model.init_order();
    if (deposit) {
        // Кузнецов's card: his discount lets him pay from his deposit in fast sales.
        model.order_header.client_id = 11;
        model.order_header.discount_id = 4;
    }
    model.menu_sql(0, QStringLiteral("эспрессо"));
    if (!model.add_to_order_table(0, 2, {}, 150, 0, 0, {}))
        return 1;
    const int paid = model.btn_payClick();
    const auto &messages = static_cast<velmora::testing::ScriptedPrompts &>(context.prompts()).message_texts();
    if (!messages.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(messages.join(u'\n')));
    return paid ? 0 : 1;
}
