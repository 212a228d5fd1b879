#include "app/screens.h"

#include "cash/ui/cash_screen.h"
#include "cash/ui/more_options_screen.h"
#include "cash/ui/open_orders_screen.h"
#include "chat/ui/chat_screen.h"
#include "clients/ui/client_screens.h"
#include "delivery/ui/request_screens.h"
#include "hall/ui/object_design_screen.h"
#include "journal/ui/journal_screens.h"
#include "kitchen/ui/kitchen_screens.h"
#include "labels/ui/packing_screen.h"
#include "labels/ui/scales_upload_screens.h"
#include "orders/tdm_work_base.h"
#include "orders/ui/reload_order_screen.h"
#include "orders/ui/sales_screen.h"
#include "settings/ui/local_settings_screen.h"
#include "shell/app_context.h"
#include "shell/ui/main_window.h"
#include "shift/ui/shift_screens.h"

namespace velmora {

void register_working_screens(TFM_MAIN &main_screen, AppContext &context)
{
    // The cashier's "Дополнительные опции" open the hall map's designer, which lives above the cash desk.
    set_object_designer([](AppContext &c, QWidget *parent) { open_object_design(c, MapMode::create, 0, 0, parent); });
    // The technician's tools behind the settings password.
    main_screen.add_settings_tool(QStringLiteral("Перезагрузить счет"),
                                  [&context](QWidget *main) { TFM_RELOAD_ORDER::Open(context, main); });
    // The settings screen's label scales buttons open their upload screens.
    main_screen.set_settings_screen([&context, &main_screen](QWidget *main) {
        TFM_LOCAL_SETTINGS::Hooks hooks;
        hooks.start_sync = [&main_screen] { return main_screen.start_sync(); };
        hooks.sync_running = [&main_screen] { return main_screen.sync_running(); };
        hooks.open_shtrih_print_upload = [&context](QWidget *parent) { open_shtrih_print_upload(context, parent); };
        hooks.open_massa_k_upload = [&context](QWidget *parent) { open_massa_k_upload(context, parent); };
        open_local_settings(context, std::move(hooks), main);
    });
    // The packer weighs, labels and counts goods.
    main_screen.register_interface(InterfaceType::packing, [&context](QWidget *main) {
        context.work_base().set_interface_type(InterfaceType::packing);
        open_packing_station(context, main);
        context.work_base().set_interface_type(InterfaceType::none);
    });
    main_screen.register_interface(InterfaceType::fast_sales, [&context](QWidget *main) {
        open_sales_screen(context, InterfaceType::fast_sales, 0, 0, 0, main);
    });
    // The salon sells as fast sales does, with its masters and the salon's buttons.
    main_screen.register_interface(InterfaceType::salon, [&context](QWidget *main) {
        open_sales_screen(context, InterfaceType::salon, 0, 0, 0, main);
    });
    // Waiters work from the open-orders board when the point has no hall map, from the map when it has one.
    main_screen.register_interface(InterfaceType::waiter, [&context](QWidget *main) {
        if (context.point_config().useTableDesign == 0)
            open_of_screen(context, main);
        else
            open_object_design(context, MapMode::of, 0, 0, main);
    });
    // The tariff operator runs the timed games on the map.
    main_screen.register_interface(InterfaceType::tariff, [&context](QWidget *main) {
        context.work_base().set_interface_type(InterfaceType::tariff);
        open_object_design(context, MapMode::game, 0, 0, main);
    });
    // With the hall map the sales screen picks its table on the map.
    context.pick_table_on_map = [&context](QWidget *parent, int order_id, int object_id) {
        return open_object_design(context, MapMode::use, order_id, object_id, parent);
    };
    // The client list, gifts and the loyalty library on the sales screens; the deposit top-up in the cash menu.
    register_client_screens(context);
    // The main screen's 15 s table-lights timer keeps the lights of running games on.
    main_screen.register_feature(TFM_MAIN::feature_table_lights, table_lights_keeper(context));
    main_screen.register_interface(InterfaceType::cashier,
                                   [&context](QWidget *main) { open_cash_screen(context, true, main); });
    main_screen.register_interface(InterfaceType::hall_admin,
                                   [&context](QWidget *main) { open_cash_screen(context, false, main); });
    // The main screen's "Смена": the shift menu (open, cash in and out, X, reports, note, working time, close with
    // Z) for whoever types a code, beside the cashier screen.
    main_screen.register_feature(TFM_MAIN::feature_shift,
                                 [&context, &main_screen] { open_shift_menu(context, &main_screen); });
    // The cook works on the kitchen display; waiters see the ready dishes from the main screen, beside it.
    main_screen.register_interface(InterfaceType::cook,
                                   [&context](QWidget *main) { kitchen::open_cook_screen(context, main); });
    main_screen.register_feature(TFM_MAIN::feature_ready_dishes,
                                 [&context, &main_screen] { kitchen::open_coocked_board(context, &main_screen); });
    // Delivery requests: their list, and the reminder of new ones on the main screen's timer.
    main_screen.register_interface(InterfaceType::requests, [&context](QWidget *main) {
        context.work_base().set_interface_type(InterfaceType::requests);
        delivery::open_request_list(context, main);
        context.work_base().set_interface_type(InterfaceType::none);
    });
    // The booking journal of the salon and of the hall map; the salon register of the masters.
    context.open_journal = [&context](QWidget *parent, const QString &type) {
        return journal::open_journal(context, type, parent);
    };
    main_screen.register_interface(InterfaceType::receipt_registration,
                                   [&context](QWidget *main) { journal::open_salon_register(context, main); });
    // The chat window beside the main screen.
    main_screen.register_feature(TFM_MAIN::feature_chat,
                                 [&context, &main_screen] { chat::open_chat(context, &main_screen); });
    main_screen.register_feature(TFM_MAIN::feature_request_watcher, [&context, &main_screen] {
        delivery::remind_new_requests(context, &main_screen);
        main_screen.tmr_requests().start();
    });
}

} // namespace velmora
