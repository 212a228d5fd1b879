/*
 * Fills PointConfig from the point's s_automated_point row, the settings store and c_base, then
 * creates the device drivers those values call for. read_values reads the values, and make_devices
 * runs only after a read that succeeded. load_point_config shows problems to the operator.
 * reload_point_config reads into a copy, compares it with operator==, and only on a difference
 * moves the copy into config and calls make_devices, logging problems only. The copy carries the
 * device pointers, so devices already held survive a reload.
 */
#include "db/point_config.h"

#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "db/tdm_base.h"
#include "platform/drivers.h"
#include "platform/fiscal_drivers.h"
#include "platform/settings_store.h"

namespace velmora {

namespace {

// The aliases are the names read_values looks the columns up by. The single placeholder is bound
// to base.idap(). The LEFT JOIN still returns the point's row when it has no cash client;
// cash_client_name then comes back empty.
const QString point_query = QStringLiteral(
    "SELECT ap.useFR as use_FR,ap.menuid as menu_id,ap.cashid as cash_id, ap.slipid as slip_id,"
    "ap.cashclientid as cash_client_id,cl.name as cash_client_name,ap.slipclientid as slip_client_id,"
    "ap.servicepercent as service_percent,ap.useservicepercent as use_service_percent,ap.printsubord,"
    "ap.printsubordinfastfood,ap.printorder,ap.printorderpay,ap.zreportonclose,ap.doNotUseMenuDesign,ap.askCount,"
    "ap.pwdexit,ap.uselocation as use_location,ap.usechoosetable as use_choose_table,"
    "ap.askguestcount as ask_guset_count,ap.waitercantakepayment,ap.useCumulativeSystem,ap.useChangePrice,"
    "ap.delete_orders,ap.useTableDesign,ap.SearchInMenu as search_in_menu,ap.warehouseid,ap.with_gifts,"
    "ap.giftpaytype,ap.warn_about_remains,ap.blockZeroSale as block_zero_sale,ap.alwaysUseNote,ap.old_price_id,"
    "ap.jTimeStart,ap.jTimeEnd,ap.useURV,ap.idpointurv,ap.sell_price_id,ap.buy_price_id,ap.rememberAboutDiscount,"
    "ap.switchOffCompAfterClose,ap.cash_can_change_order,ap.defaultFolderDuringAddClient,"
    "ap.choose_price_type_front,ap.not_allow_negative_remains_sale "
    "FROM s_automated_point ap LEFT JOIN s_clients cl ON cl.id=ap.cashclientid WHERE ap.id=?");

// The hour of a date-time or a time of day; 0 when there is none.
int hour_of(const QString &text)
{
    // A full date-time is tried first. Otherwise the first eight characters are read as hh:mm:ss,
    // so "08:30:00" gives 8. An empty or unreadable text gives 0, the same value as midnight.
    if (const auto dt = parse_datetime(text))
        return dt->time().hour();
    const QTime t = QTime::fromString(text.left(8), QStringLiteral("hh:mm:ss"));
    return t.isValid() ? t.hour() : 0;
}

// Typed access to the settings store. Only integer() logs, and only for a stored text that is not
// empty yet does not parse as a number, and only when a failure text is given.
class Reader
{
public:
    Reader(SettingsStore &settings, DiagnosticLog &log) : m_settings(settings), m_log(log) {}

    // An integer setting; def when absent or not a number. A stored text that is no number is logged.
    int integer(const QString &key, int def, const QString &failure = {})
    {
        const QString text = m_settings.get_setting(key).trimmed();
        bool ok = false;
        // The text is trimmed before parsing, so padding around a number still parses.
        const int v = text.toInt(&ok);
        if (ok)
            return v;
        if (!text.isEmpty() && !failure.isEmpty())
            m_log.log_line(failure);
        return def;
    }
    QString text(const QString &key, const QString &def = {}) { return m_settings.get_setting(key, def); }
    // Only the exact text "1" counts as set; "true" or "yes" read as false.
    bool one(const QString &key) { return m_settings.get_setting(key) == u"1"; }

private:
    SettingsStore &m_settings;
    DiagnosticLog &m_log;
};

// How a problem of the load reaches people: at start-up the operator sees it; a reload after a synchronisation runs
// under whatever screen is open, every two minutes, so it only logs.
enum class Problems { shown, logged };

// In shown mode the message goes to a prompt with the error sound and is not logged here; in
// logged mode it goes only to the log.
void report(TDM_BASE &base, Problems problems, const QString &text)
{
    if (problems == Problems::shown)
        base.prompts().show_message(text, {}, false, sound_error);
    else
        base.log().log_line(text);
}

// The driver of the kind that config already holds, if any. A second object for the same register would open it
// again under the cashier, so a reload keeps the one there is.
bool have_fiscal_driver(const PointConfig &config, int kind)
{
    // The fiscal_shtrih kind needs the held driver to carry shtrih_driver_name, because
    // fiscal_driver can hold a driver of another kind. For fiscal_serial_library, any held fiscal
    // driver counts. Both alternative kinds look at atol_driver, which can exist even when it only
    // prints.
    switch (kind) {
    case fiscal_shtrih:
        return config.fiscal_driver && config.fiscal_driver->driver_name() == shtrih_driver_name;
    case fiscal_serial_library:
        return config.fiscal_driver != nullptr;
    case fiscal_atol:
    case fiscal_atol_alt:
        return config.atol_driver != nullptr;
    default:
        return false;
    }
}

// Every value of the configuration, devices aside.
QString read_values(TDM_BASE &base, PointConfig &config, Problems problems)
{
    // Without a connection the function returns before touching config.
    db::Connection *c = base.dbConnect();
    if (!c)
        return QStringLiteral("Нет подключения к базе");
    DiagnosticLog &log = base.log();
    SettingsStore &settings = base.settings();

    // Who synchronises this database: the first workplace that loads the configuration, unless one is named.
    const QString wpid = QString::number(base.wpid());
    const auto who =
        c->query(QStringLiteral("SELECT key_value FROM c_base WHERE key_name=?"), {QStringLiteral("who_sync")});
    // An empty answer makes this workplace the synchroniser and records its wpid. If the query
    // fails, is_sync_workplace keeps its previous value.
    if (who.ok && who.empty()) {
        base.set_option(QStringLiteral("who_sync"), wpid);
        config.is_sync_workplace = true;
    } else if (who.ok) {
        config.is_sync_workplace = who.first_text() == wpid;
    }

    const auto r = c->query(point_query, {base.idap()});
    // On failure every field from the row keeps its previous value and the query's error text is
    // returned.
    if (!r.ok) {
        log.log_line(QStringLiteral("Ошибка загрузки конфигураций программы. Возможна нужна синхронизация. ") +
                     r.error);
        return r.error;
    }
    // A missing row sets config_missing and returns a non-empty text. The rest of config stays as
    // it was.
    if (r.empty()) {
        config.config_missing = true;
        return QStringLiteral("Данные отсутствуют.");
    }
    // Both helpers read row 0 by the alias used in point_query.
    const auto i = [&r](const char16_t *name) { return r.value(0, QStringView(name)).toLongLong(); };
    const auto s = [&r](const char16_t *name) { return r.value(0, QStringView(name)).toString(); };

    config.use_FR = int(i(u"use_FR"));
    config.menu_id = i(u"menu_id");
    // no_menu is derived, not stored: a menu id of 0 means no menu.
    config.no_menu = config.menu_id == 0;
    config.cash_id = i(u"cash_id");
    config.slip_id = i(u"slip_id");
    config.cash_client_id = i(u"cash_client_id");
    config.cash_client_name = s(u"cash_client_name");
    config.slip_client_id = i(u"slip_client_id");
    config.service_percent = int(i(u"service_percent"));
    config.use_service_percent = int(i(u"use_service_percent"));
    config.printsubord = int(i(u"printsubord"));
    config.printsubordinfastfood = int(i(u"printsubordinfastfood"));
    config.printorder = int(i(u"printorder"));
    config.printorderpay = int(i(u"printorderpay"));
    config.zreportonclose = int(i(u"zreportonclose"));
    config.doNotUseMenuDesign = int(i(u"doNotUseMenuDesign"));
    config.askCount = int(i(u"askCount"));
    config.pwdexit = s(u"pwdexit");
    config.use_location = int(i(u"use_location"));
    config.use_choose_table = int(i(u"use_choose_table"));
    config.ask_guset_count = int(i(u"ask_guset_count"));
    config.waitercantakepayment = int(i(u"waitercantakepayment"));
    config.useCumulativeSystem = int(i(u"useCumulativeSystem"));
    config.useChangePrice = int(i(u"useChangePrice"));
    config.delete_orders = int(i(u"delete_orders"));
    config.useTableDesign = int(i(u"useTableDesign"));
    config.search_in_menu = int(i(u"search_in_menu"));
    config.warehouseid = i(u"warehouseid");
    config.with_gifts = int(i(u"with_gifts"));
    config.giftpaytype = i(u"giftpaytype");
    config.warn_about_remains = int(i(u"warn_about_remains"));
    config.block_zero_sale = int(i(u"block_zero_sale"));
    config.alwaysUseNote = int(i(u"alwaysUseNote"));
    config.old_price_id = i(u"old_price_id");
    config.jTimeStart = s(u"jTimeStart");
    config.jTimeEnd = s(u"jTimeEnd");
    // The hours are derived from the journal start and end values; for example, "2024-01-01
    // 09:00:00" gives 9.
    config.jtime_start_hour = hour_of(config.jTimeStart);
    config.jtime_end_hour = hour_of(config.jTimeEnd);
    config.useURV = int(i(u"useURV"));
    config.idpointurv = i(u"idpointurv");
    // A negative price type id is clamped to 0, so -1 becomes 0.
    config.sell_price_id = qMax<qint64>(0, i(u"sell_price_id"));
    config.buy_price_id = i(u"buy_price_id");
    config.rememberAboutDiscount = int(i(u"rememberAboutDiscount"));
    config.switchOffCompAfterClose = int(i(u"switchOffCompAfterClose"));
    config.cash_can_change_order = int(i(u"cash_can_change_order"));
    config.defaultFolderDuringAddClient = i(u"defaultFolderDuringAddClient");
    config.choose_price_type_front = int(i(u"choose_price_type_front"));
    config.not_allow_negative_remains_sale = int(i(u"not_allow_negative_remains_sale"));

    Reader read(settings, log);
    // Switching off after close is set either by the point's row or by the local offComp setting.
    config.switch_off_after_close = config.switchOffCompAfterClose == 1 || read.one(QStringLiteral("offComp"));
    config.cash_control_ip = read.text(QStringLiteral("cash_control_ip"));
    config.cash_control_port = read.text(QStringLiteral("cash_control_port"));
    // The two prefixes default to "22" and "21" when the setting is absent.
    config.prefix_w = read.text(QStringLiteral("prefix_w"), QStringLiteral("22"));
    config.prefix_c = read.text(QStringLiteral("prefix_c"), QStringLiteral("21"));
    config.print_tax = read.integer(QStringLiteral("print_tax"), 0);
    config.tax_percent = read.integer(QStringLiteral("tax_percent"), 0);
    config.btn_h = read.integer(QStringLiteral("btn_h"), 80);
    config.btn_w = read.integer(QStringLiteral("btn_w"), 125);
    config.btn_size = read.integer(QStringLiteral("btn_size"), 12);
    config.btn_font = read.text(QStringLiteral("btn_font"), QStringLiteral("Times New Roman"));

    const auto urv =
        c->query(QStringLiteral("SELECT id_location as urv_location,id as urv_point_location FROM s_pointurv "
                                "WHERE id=?"),
                 {config.idpointurv});
    // If the working-time query fails, the feature is turned off (useURV 0) and both location ids
    // are zeroed, so nothing uses stale ids.
    if (urv.ok) {
        config.urv_location = urv.value(0, u"urv_location").toLongLong();
        config.urv_point_location = urv.value(0, u"urv_point_location").toLongLong();
    } else {
        config.urv_location = 0;
        config.urv_point_location = 0;
        config.useURV = 0;
        report(base, problems, QStringLiteral("Ошибка при загрузке параметров учета рабочего времени... ") + urv.error);
    }

    config.which_fr_use = read.integer(QStringLiteral("which_fr_use"), 0);
    const QString uds = read.text(QStringLiteral("udsgame")).trimmed().toLower();
    config.udsgame = uds == u"1" || uds == u"true";

    // The domain is refreshed only when use_FR is 1. Otherwise it keeps its previous value, which
    // is the struct default on a first load.
    if (config.use_FR == 1)
        config.web_kassa_domen = base.get_option(QStringLiteral("web_kassa_domen"), default_web_kassa_domen);
    config.useFRLikePrinter = base.get_option(QStringLiteral("useFRLikePrinter"), QStringLiteral("0"));

    config.round_sale = read.integer(QStringLiteral("round_sale"), 0);
    // These five keys pass a failure text, so a stored value that is no number is logged and 0 is
    // used.
    config.slim = read.integer(QStringLiteral("slim"), 0,
                               QStringLiteral("Не удалось загрузить флаг использования весов Штрих-СЛИМ!"));
    config.slim_massa = read.integer(QStringLiteral("slim_massa"), 0,
                                     QStringLiteral("Не удалось загрузить флаг использования весов MACCA-K!"));
    config.frac_count = read.integer(QStringLiteral("frac_count"), 0,
                                     QStringLiteral("Не удалось загрузить флаг дробного количества вручную!"));
    config.displ_b = read.integer(QStringLiteral("displ_b"), 0,
                                  QStringLiteral("Не удалось загрузить флаг использования дисплея Покупателя!"));
    config.print_guest_count =
        read.integer(QStringLiteral("print_guest_count"), 0,
                     QStringLiteral("Не удалось загрузить флаг использования печать кол-ва гостей!"));

    const auto divide =
        c->query(QStringLiteral("SELECT allowdividepaytype FROM s_automated_point WHERE id=?"), {base.idap()});
    // This column is also in the point's table but is read by its own query. If that query fails
    // the value reads 0 and nothing is reported.
    config.allowdividepaytype = divide.ok ? int(divide.value(0, u"allowdividepaytype").toLongLong()) : 0;

    config.search_by_plu =
        read.integer(QStringLiteral("search_by_plu"), 0, QStringLiteral("Не удалось загрузить флаг поиска по PLU!"));
    config.few_orders = read.integer(QStringLiteral("few_orders"), 0);
    config.use_posua = read.integer(QStringLiteral("use_posua"), 0);
    config.chat = read.one(QStringLiteral("chat"));
    config.paper_58 = read.one(QStringLiteral("paper_58"));
    config.print_note_in_order = read.one(QStringLiteral("print_note_in_order"));
    config.not_print_combo_staff = read.one(QStringLiteral("not_print_combo_staff"));
    config.not_print_precheck_ff = read.one(QStringLiteral("not_print_precheck_ff"));
    config.preorder_client_inf = read.one(QStringLiteral("preorder_client_inf"));
    config.preorder_client_sum = read.one(QStringLiteral("preorder_client_sum"));
    config.sub_order_emp_client = read.one(QStringLiteral("sub_order_emp_client"));
    config.client_photo = read.one(QStringLiteral("client_photo"));
    config.tarif_end_session_message = read.one(QStringLiteral("tarif_end_session_message"));
    config.print_barcode_session = read.one(QStringLiteral("print_barcode_session"));
    config.HideBarcode = read.one(QStringLiteral("HideBarcode"));
    config.HideGuest = read.one(QStringLiteral("HideGuest"));
    config.HideObject = read.one(QStringLiteral("HideObject"));
    config.HideService = read.one(QStringLiteral("HideService"));
    config.HideDiscount = read.one(QStringLiteral("HideDiscount"));
    config.showModal = read.one(QStringLiteral("showModal"));
    config.default_printer = read.text(QStringLiteral("default_printer"));
    config.default_printer_final = read.text(QStringLiteral("default_printer_final"));
    config.default_printer_sub = read.text(QStringLiteral("default_printer_sub"));
    config.menuType = read.integer(QStringLiteral("menuType"), 0);

    const auto remains = c->query(QStringLiteral("SELECT key_value FROM c_base WHERE key_name=?"),
                                  {QStringLiteral("is_remains_actual")});
    // A missing row gives "0". A value that is no number also reads 0. A failed query reads 0 and
    // is logged, even at start-up.
    if (remains.ok) {
        bool ok = false;
        const int v = remains.first_text(QStringLiteral("0")).toInt(&ok);
        config.is_remains_actual = ok ? v : 0;
    } else {
        config.is_remains_actual = 0;
        log.log_line(QStringLiteral("Ошибка при загрузке флага актуальных остатков...\r\n") + remains.error);
    }
    // Cleared only after every step above, so a successful read removes an earlier missing-row
    // state.
    config.config_missing = false;
    return {};
}

// The devices the values call for: the register driver, the ATOL driver that only prints, the Massa-K scales. One
// that config holds already is kept.
void make_devices(TDM_BASE &base, DriverFactory &drivers, PointConfig &config, Problems problems)
{
    DiagnosticLog &log = base.log();
    // The two alternative kinds share one driver object between atol_driver and fiscal_driver.
    const bool atol_kind = config.which_fr_use == fiscal_atol || config.which_fr_use == fiscal_atol_alt;
    // In shown mode a failure is both shown and logged; in logged mode it is only logged. The
    // message text is the same for every driver kind.
    const auto driver_failed = [&](const QString &error) {
        if (problems == Problems::shown)
            base.prompts().show_message(QStringLiteral("Не удалось загрузить драйвер Штрих-Light-ФР-К") + error, {},
                                        false, sound_error);
        log.log_line(QStringLiteral("Не удалось загрузить драйвер Штрих-Light-ФР-К, AddIn.DrvFR!") + error);
    };
    // which_fr_use must lie numerically between fiscal_shtrih and fiscal_atol_alt, inclusive, for
    // a register driver to be considered.
    if (config.use_FR == 1 && config.which_fr_use >= fiscal_shtrih && config.which_fr_use <= fiscal_atol_alt) {
        if (have_fiscal_driver(config, config.which_fr_use)) {
            // A kept alternative driver is pointed to again by fiscal_driver, so that both fields
            // hold the same object.
            if (atol_kind)
                config.fiscal_driver = config.atol_driver;
        } else {
            QString error;
            std::shared_ptr<FiscalDriver> driver = drivers.create_fiscal_driver(config.which_fr_use, &error);
            if (!driver) {
                driver_failed(error);
            } else if (atol_kind) {
                // Both fields get the same object, so the register is opened only once.
                config.atol_driver = driver;
                config.fiscal_driver = driver;
            } else {
                config.fiscal_driver = driver;
                // For the serial library kind, port_status is called once right after creation,
                // and its result is not used.
                if (config.which_fr_use == fiscal_serial_library)
                    driver->port_status();
            }
        }
    }
    // The print-only driver is made whenever useFRLikePrinter is "1" and the kind is an
    // alternative one, even when use_FR is not 1. It is never made twice.
    if (config.useFRLikePrinter == u"1" && atol_kind && !config.atol_driver) {
        QString error;
        config.atol_driver = drivers.create_fiscal_driver(config.which_fr_use, &error);
        if (!config.atol_driver)
            driver_failed(error);
    }
    // The scales are created at most once. A failure is only logged, with the error text after a
    // space.
    if (config.slim_massa == 1 && !config.massa_k_scales) {
        QString error;
        config.massa_k_scales = drivers.create_massa_k_scales(&error);
        if (!config.massa_k_scales)
            log.log_line(QStringLiteral("Не удалось загрузить флаг использования весов MACCA-K!") + u' ' + error);
    }
}

} // namespace

// Devices are made only after the values were read without error. The error text is returned
// unchanged, and is empty on success.
QString load_point_config(TDM_BASE &base, DriverFactory &drivers, PointConfig &config)
{
    const QString error = read_values(base, config, Problems::shown);
    if (error.isEmpty())
        make_devices(base, drivers, config, Problems::shown);
    return error;
}

PointConfigReload reload_point_config(TDM_BASE &base, DriverFactory &drivers, PointConfig &config)
{
    // Reading into a copy leaves config untouched when the read fails. The copy also brings the
    // device pointers, so make_devices finds them and keeps them.
    PointConfig fresh = config;
    const QString error = read_values(base, fresh, Problems::logged);
    if (!error.isEmpty())
        return {error, false};
    // The comparison covers every field, device pointers included. No difference gives an empty
    // error and changed false.
    if (fresh == config)
        return {};
    config = std::move(fresh);
    // make_devices runs on the new values with the devices already held, so it creates only the
    // ones that are missing.
    make_devices(base, drivers, config, Problems::logged);
    return {{}, true};
}

} // namespace velmora
