#include "app/screens.h"

#include "orders/tdm_work_base.h"
#include "orders/ui/sales_screen.h"
#include "shell/app_context.h"
#include "shell/ui/main_window.h"
#include "shift/ui/shift_screens.h"

namespace velmora {

void register_working_screens(TFM_MAIN &main_screen, AppContext &context)
{
    // Fast sales, and the waiter straight to the sales screen until the hall map and the open-orders board exist.
    for (const int value : {interface_type::fast_sales, interface_type::waiter}) {
        main_screen.register_interface(value, [&context, value](QWidget *main) {
            open_sales_screen(context, value, 0, 0, 0, main);
        });
    }
    // The main screen's "Смена": the shift menu (open, cash in and out, X, reports, note, working time, close with
    // Z) until the cashier screen takes these over.
    main_screen.register_feature(TFM_MAIN::feature_shift, [&context, &main_screen] {
        open_shift_menu(context, &main_screen);
    });
}

} // namespace velmora
