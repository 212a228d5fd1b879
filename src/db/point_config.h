#pragma once

// point_config: the process-wide configuration of the sales point and this workplace, loaded from the point's
// s_automated_point row, the settings store and c_base. Written only by load_point_config and reload_point_config on
// the user-interface thread; read everywhere.

#include <QString>
#include <memory>

namespace velmora {

class DiagnosticLog;
class DriverFactory;
class FiscalDriver;
class Prompts;
class Scales;
class SettingsStore;
class TDM_BASE;

inline const QString default_web_kassa_domen = QStringLiteral("https://kkm.webkassa.kz/");

struct PointConfig
{
    // from the point's row
    int use_FR = 0;
    qint64 menu_id = 0;
    bool no_menu = true;
    qint64 cash_id = 0;
    qint64 slip_id = 0;
    qint64 cash_client_id = 0;
    QString cash_client_name;
    qint64 slip_client_id = 0;
    int service_percent = 0;
    int use_service_percent = 0;
    int printsubord = 0;
    int printsubordinfastfood = 0;
    int printorder = 0;
    int printorderpay = 0;
    int zreportonclose = 0;
    int doNotUseMenuDesign = 0;
    int askCount = 0;
    QString pwdexit;
    int use_location = 0;
    int use_choose_table = 0;
    int ask_guset_count = 0;
    int waitercantakepayment = 0;
    int useCumulativeSystem = 0;
    int useChangePrice = 0;
    int delete_orders = 0;
    int useTableDesign = 0;
    int search_in_menu = 0;
    qint64 warehouseid = 0;
    int with_gifts = 0;
    qint64 giftpaytype = 0;
    int warn_about_remains = 0;
    int block_zero_sale = 0;
    int alwaysUseNote = 0;
    qint64 old_price_id = 0;
    QString jTimeStart;
    QString jTimeEnd;
    int jtime_start_hour = 0;
    int jtime_end_hour = 0;
    int useURV = 0;
    qint64 idpointurv = 0;
    qint64 sell_price_id = 0;
    qint64 buy_price_id = 0;
    int rememberAboutDiscount = 0;
    int switchOffCompAfterClose = 0;
    bool switch_off_after_close = false;
    int cash_can_change_order = 0;
    qint64 defaultFolderDuringAddClient = 0;
    int choose_price_type_front = 0;
    int not_allow_negative_remains_sale = 0;
    int allowdividepaytype = 0;
    // working-time point
    qint64 urv_location = 0;
    qint64 urv_point_location = 0;

    // from the settings store
    QString cash_control_ip;
    QString cash_control_port;
    QString prefix_w = QStringLiteral("22");
    QString prefix_c = QStringLiteral("21");
    int print_tax = 0;
    int tax_percent = 0;
    int btn_h = 80;
    int btn_w = 125;
    int btn_size = 12;
    QString btn_font = QStringLiteral("Times New Roman");
    int which_fr_use = 0;
    bool udsgame = false;
    int round_sale = 0;
    int slim = 0;
    int slim_massa = 0;
    int frac_count = 0;
    int displ_b = 0;
    int print_guest_count = 0;
    int search_by_plu = 0;
    int few_orders = 0;
    int use_posua = 0;
    bool chat = false;
    bool paper_58 = false;
    bool print_note_in_order = false;
    bool not_print_combo_staff = false;
    bool not_print_precheck_ff = false;
    bool preorder_client_inf = false;
    bool preorder_client_sum = false;
    bool sub_order_emp_client = false;
    bool client_photo = false;
    bool tarif_end_session_message = false;
    bool print_barcode_session = false;
    bool HideBarcode = false;
    bool HideGuest = false;
    bool HideObject = false;
    bool HideService = false;
    bool HideDiscount = false;
    bool showModal = false;
    QString default_printer;
    QString default_printer_final;
    QString default_printer_sub;
    int menuType = 0;

    // from c_base
    QString web_kassa_domen = default_web_kassa_domen;
    QString useFRLikePrinter = QStringLiteral("0");
    int is_remains_actual = 0;

    bool is_sync_workplace = false;
    bool config_missing = false;

    // devices created at load
    std::shared_ptr<FiscalDriver> fiscal_driver; // the register of which_fr_use when use_FR is 1
    std::shared_ptr<FiscalDriver> atol_driver;   // the ATOL driver, also when it only prints
    std::shared_ptr<Scales> massa_k_scales;

    // Devices compare by the object held, so a reload that keeps them compares equal on them.
    bool operator==(const PointConfig &) const = default;
};

// Fills config; an empty text on success, the error text when the point query failed (everything read from the
// row keeps its previous value), or "Данные отсутствуют." when the point's row does not exist.
QString load_point_config(TDM_BASE &base, DriverFactory &drivers, PointConfig &config);

struct PointConfigReload
{
    QString error;        // the load's error text; config is then left exactly as it was
    bool changed = false; // a value differs from what config held, and config now holds the new values
};

// Reads the configuration again after a synchronisation, under whatever screen is open. The values are taken only
// when one of them changed; the devices config holds are kept, never created again, and a device only the new
// values call for is created. Problems are logged, never shown: a box every two minutes would stop the cashier.
PointConfigReload reload_point_config(TDM_BASE &base, DriverFactory &drivers, PointConfig &config);

} // namespace velmora
