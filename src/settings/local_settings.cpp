/*
 * Holds the settings page's checkboxes as a fixed table of group heading, caption and key, with
 * one entry naming the base store explicitly. LocalSettings reads and writes each key either
 * through the device's SettingsStore or as an option in the base, depending on the KeyStore given.
 * Writes compare with the stored value first, so an unchanged value is reported as such and not
 * written again. Venue presets turn a point type into a set of interface keys plus pointType, and
 * apply_venue_preset writes them through the same write path. whole_number parses bounded integer
 * input from text fields.
 */
#include "settings/local_settings.h"

#include "db/tdm_base.h"
#include "platform/settings_store.h"

namespace velmora::settings {

namespace {

// Entries are grouped by their first field in the order the page shows them; only useFRLikePrinter
// names KeyStore::base here, and every other entry takes CheckSetting's default store.
constexpr CheckSetting check_table[] = {
    {u"Общие настройки", u"Не поверх других окон", u"no_on_top"},
    {u"Общие настройки", u"Дробное количество можно вводить вручную", u"frac_count"},
    {u"Общие настройки", u"Кассир оплачивает чек салона красоты", u"master_print_order"},
    {u"Общие настройки", u"Вводить примечание к блюду вручную", u"manual_note"},
    {u"Общие настройки", u"EMAIL - рассылка", u"email_bot"},
    {u"Общие настройки", u"Автозапуск программы", u"auto_run"},
    {u"Общие настройки", u"Выключать компьютер", u"offComp"},
    {u"Общие настройки", u"Учёт рабочего времени", u"changes"},
    {u"Общие настройки", u"Информация о готовности блюд", u"cook_ready"},
    {u"Общие настройки", u"Расширенные данные по блюдам в интерфейсе официанта(совместно с интерфейсом \"Повар\")",
     u"more_data_in_of"},
    {u"Общие настройки", u"Уведомление о заявке на достаку", u"RequestListMessage"},
    {u"Общие настройки", u"Не закрывать форму официанта при нажатии на кнопку \"Печать\", \"Оплата\"",
     u"dont_close_waiter_form"},
    {u"Общие настройки", u"Заявка на склад (кнопка в режиме продаж)", u"doc_request"},
    {u"Общие настройки", u"Чат", u"chat"},
    {u"Общие настройки", u"Округлять сумму чека", u"round_sale"},
    {u"Общие настройки", u"Поле \"штрихкод\" для поиска клиентов", u"search_client_by_bc"},
    {u"Общие настройки", u"Отображать клиентов только в папке по умолчанию", u"show_client_in_def"},
    {u"Общие настройки", u"Отложенные счета", u"few_orders"},
    {u"Общие настройки", u"Оконный режим программы", u"windowed"},
    {u"Синхронизация", u"Выключить синхронизацию", u"off_sync"},
    {u"Чеки и Отчеты", u"Использовать 58мм бумагу", u"paper_58"},
    {u"Чеки и Отчеты", u"На подзаказнике печатать вместо сотрудника имя клиента", u"sub_order_emp_client"},
    {u"Чеки и Отчеты", u"Печатать количество гостей в чеках", u"print_guest_count"},
    {u"Чеки и Отчеты", u"Печатать в счете на оплату информацию о клиенте", u"preorder_client_inf"},
    {u"Чеки и Отчеты", u"Печатать примечание к блюду в счете на\\об оплате", u"print_note_in_order"},
    {u"Чеки и Отчеты", u"Печатать в счете на оплату сумму покупок клиента", u"preorder_client_sum"},
    {u"Чеки и Отчеты", u"Сервер печати для андриода", u"print_serv_android"},
    {u"Чеки и Отчеты", u"Не печатать комбо состав в чеках для клиента", u"not_print_combo_staff"},
    {u"Чеки и Отчеты", u"Не печатать пречек в режиме продаж", u"not_print_precheck_ff"},
    {u"Чеки и Отчеты", u"Печатать штрихкод при открытии сессии", u"print_barcode_session"},
    {u"Чеки и Отчеты", u"Использовать ФР как простой принтер (только АТОЛ драйвер)", u"useFRLikePrinter",
     KeyStore::base},
    {u"Настройки аккаунта", u"Отключить HTTPS соединение", u"NoUseHTTPS"},
    {u"Вид программы", u"Скрыть \"ШТРИХКОД\"", u"HideBarcode"},
    {u"Вид программы", u"Скрыть \"ГОСТЕЙ\"", u"HideGuest"},
    {u"Вид программы", u"Скрыть \"СТОЛ\"", u"HideObject"},
    {u"Вид программы", u"Скрыть \"СКИДКА\"", u"HideDiscount"},
    {u"Вид программы", u"Скрыть \"ОБСЛУЖИВАНИЕ\"", u"HideService"},
    {u"Вид программы", u"Системный показ форм (ShowModal)", u"showModal"},
    {u"Фискальные принтеры", u"НДС включен на ШТРИХ ФР", u"tax_shtrih"},
    {u"Фискальные принтеры", u"Использовать Микро-Ф, без печати содержания", u"micro-F"},
    {u"Фискальные принтеры", u"ЭЛВИС МИКРО - делить сумму чека на 100", u"elvis_div_sum"},
    {u"Фискальные принтеры", u"Открывать денежный ящик", u"open_money_box"},
    {u"Весы", u"Использовать весы ШТРИХ-Slim", u"slim"},
    {u"Весы", u"Использовать весы МАССА-К", u"slim_massa"},
    {u"Весы", u"Поиск по PLU коду (при сканировании этикетки)", u"search_by_plu"},
    {u"Дисплей покупателя", u"Использовать дисплей покупателя", u"displ_b"},
    {u"Управление светом (POSUA)", u"Использовать POSUA устройство", u"use_posua"},
    {u"Камера", u"Фотографии у клиентов", u"client_photo"},
};

} // namespace

std::span<const CheckSetting> check_settings()
{
    return check_table;
}

LocalSettings::LocalSettings(SettingsStore &settings, TDM_BASE &base) : m_settings(settings), m_base(base) {}

QString LocalSettings::value(const QString &key, KeyStore store, const QString &def) const
{
    // The store decides which backend answers; def is passed through to it unchanged.
    if (store == KeyStore::base)
        return m_base.get_option(key, def);
    return m_settings.get_setting(key, def);
}

bool LocalSettings::checked(const QString &key, KeyStore store) const
{
    // Only the exact text "1" counts as ticked; an empty or absent value, "0", or any other text
    // reads as unticked.
    return value(key, store) == u"1";
}

WriteResult LocalSettings::write(const QString &key, const QString &value_, KeyStore store)
{
    if (store == KeyStore::base) {
        // c_base holds texts of at most 50 characters; a longer one would be cut by MariaDB, refused by nothing.
        if (value_.size() > 50)
            return WriteResult::failed;
        // Using a control character as the default means a missing option never equals value_, not
        // even an empty one, so writing "" to an absent key still writes it.
        if (m_base.get_option(key, QStringLiteral("\x01")) == value_)
            return WriteResult::unchanged;
        return m_base.set_option(key, value_) ? WriteResult::written : WriteResult::failed;
    }
    if (m_settings.get_setting(key) == value_)
        return WriteResult::unchanged;
    return m_settings.set_setting(key, value_) ? WriteResult::written : WriteResult::failed;
}

WriteResult LocalSettings::write_check(const QString &key, bool on, KeyStore store)
{
    // Example: ticking a box whose stored value is "1" reaches write, which finds the values equal
    // and returns unchanged; ticking one stored as "" writes "1".
    const QString stored = value(key, store);
    // An absent key reads as "0": clearing a box that was never ticked writes nothing.
    if (!on && (stored.isEmpty() || stored == u"0"))
        return WriteResult::unchanged;
    return write(key, on ? QStringLiteral("1") : QStringLiteral("0"), store);
}

std::vector<std::pair<QString, QString>> LocalSettings::venue_preset(int point_type)
{
    const QString zero = QStringLiteral("0"), one = QStringLiteral("1");
    // Every key starts at "0", so applying a preset also clears flags an earlier preset set to
    // "1".
    std::vector<std::pair<QString, QString>> keys = {
        {QStringLiteral("HideBarcode"), zero}, {QStringLiteral("HideGuest"), zero},
        {QStringLiteral("HideObject"), zero},  {QStringLiteral("HideDiscount"), zero},
        {QStringLiteral("HideService"), zero}, {QStringLiteral("menuType"), zero},
    };
    // Overwrites the value of a key already present in the list; a key not in the list is silently
    // ignored, so every key a case sets must appear above.
    const auto set = [&keys](const QString &key, const QString &value) {
        for (auto &[k, v] : keys)
            if (k == key)
                v = value;
    };
    // Example: type 3 yields HideGuest, HideObject, HideService and menuType as "1", HideBarcode
    // and HideDiscount as "0", then pointType "3". No case sets HideDiscount, and any type not
    // listed keeps all six at "0".
    switch (point_type) {
    case 1: // restaurant, café
    case 5: // billiards, karaoke, bath house
        set(QStringLiteral("HideBarcode"), one);
        break;
    case 2: // fast food, canteen
        for (const char16_t *key : {u"HideBarcode", u"HideGuest", u"HideObject", u"HideService"})
            set(QString::fromUtf16(key), one);
        break;
    case 3: // retail shop
        for (const char16_t *key : {u"HideGuest", u"HideObject", u"HideService"})
            set(QString::fromUtf16(key), one);
        set(QStringLiteral("menuType"), one);
        break;
    default:
        break;
    }
    keys.emplace_back(QStringLiteral("pointType"), QString::number(point_type));
    return keys;
}

bool LocalSettings::apply_venue_preset(int point_type)
{
    // Rejects a point type outside the range of venue_types before any key is written.
    if (point_type < 0 || point_type >= venue_types.size())
        return false;
    bool ok = true;
    for (const auto &[key, value_] : venue_preset(point_type))
        ok = write(key, value_) != WriteResult::failed && ok;
    return ok;
}

std::optional<int> whole_number(const QString &text, int min, int max)
{
    bool ok = false;
    // Surrounding spaces are trimmed before parsing, and toInt rejects fractions and other
    // non-integer text. Example: " 42 " with bounds 1 to 100 gives 42, while "4.5" gives nullopt.
    const int n = text.trimmed().toInt(&ok);
    // Both bounds are inclusive.
    if (!ok || n < min || n > max)
        return std::nullopt;
    return n;
}

} // namespace velmora::settings
