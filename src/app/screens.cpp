#include "app/screens.h"

#include "orders/tdm_work_base.h"
#include "orders/ui/sales_screen.h"
#include "shell/app_context.h"
#include "shell/ui/main_window.h"

namespace velmora {

void register_working_screens(TFM_MAIN &main_screen, AppContext &context)
{
    // Fast sales, and the waiter straight to the sales screen until the hall map and the open-orders board exist.
    for (const int value : {interface_type::fast_sales, interface_type::waiter}) {
        main_screen.register_interface(value, [&context, value](QWidget *main) {
            open_sales_screen(context, value, 0, 0, 0, main);
        });
    }
}

} // namespace velmora
