/*
 * Builds the demo café inside a BackOfficeStore. seed_demo_venue parses the menu text into folders
 * and items, then in one transaction writes the account meta, two workplaces and the rows for
 * points, reference tables, menu, clients and discounts, staff and stock remains, and finally
 * marks the store as seeded so that later calls do nothing. Item ids come from the order of the
 * menu lines, so the seeders look items up by exact name through Menu::item rather than by id.
 * demo_venue_info holds the logins, codes, deposits and certificates that both the seeders and
 * demo_sign_in_text read. generate_large_venue adds a requested number of generated goods and
 * clients in folders of 100.
 */
#include "backoffice/demo_venue.h"

#include "backoffice/backoffice_store.h"
#include "backoffice/return_endpoint.h"
#include "backoffice/sync_tables.h"
#include "backoffice/wire_format.h"
#include "base/number_text.h"
#include "db/schema.h"

#include <QDate>
#include <QStringList>

namespace velmora::backoffice {

namespace {

// The café's menu, one item per line: name | price | flags | description. A line "# id name | subdivision"
// opens a folder. Flags: w weighed (price per kg), s service, c combo set, b bottled (has a barcode),
// v a drink sold in several sizes, x gift certificate (face value = price), d withdrawn (marked deleted).
const char16_t menu_text[] = uR"(
# 1 Салаты | 2
Цезарь с курицей | 450 | | Курица гриль, салат романо, пармезан, соус «Цезарь»
Цезарь с креветками | 590 | | Тигровые креветки, салат романо, пармезан
Греческий | 390 | | Томаты, огурцы, перец, маслины, сыр фета
Оливье | 320 | |
Винегрет | 210.50 | |
Сельдь под шубой | 280 | |
Салат из свежих овощей | 250 | |
Тёплый салат с говядиной | 520 | | Говядина, руккола, томаты черри; соус терияки
Крабовый | 299.90 | |
Витаминный | 189.90 | |
Мимоза | 260 | d | Снят с продажи
# 2 Холодные закуски | 2
Ассорти мясное | 690 | |
Сырная тарелка | 750 | | Пять сортов сыра, мёд, орехи
Сало с чесноком и чёрным хлебом | 310 | |
Селёдочка с отварным картофелем | 340 | |
Соленья ассорти | 290 | |
Рулетики из баклажанов | 360 | |
Брускетта с томатами | 270 | |
Бутерброд с красной икрой | 199.50 | |
# 3 Супы | 1
Борщ с пампушками | 350 | | Подаётся со сметаной
Солянка сборная мясная | 390 | |
Куриный суп с лапшой | 260 | |
Уха по-царски | 480 | |
Грибной крем-суп | 330 | |
Окрошка на квасе | 290 | |
Лагман | 370 | |
Шурпа | 420 | |
# 4 Горячие блюда | 1
Бефстроганов с пюре | 560 | |
Котлета по-киевски | 490 | |
Плов по-узбекски | 420 | |
Манты (4 шт.) | 380 | |
Бешбармак | 690 | |
Куриное филе на гриле | 470 | |
Свиная отбивная | 520 | |
Стейк из сёмги | 890 | |
Пельмени домашние | 340 | | Со сметаной
Вареники с картофелем | 290 | |
Голубцы | 360 | |
Жаркое по-домашнему | 450 | |
# 5 Шашлык и гриль | 1
Шашлык из свинины | 2890 | w | Цена за 1 кг
Шашлык из баранины | 3490 | w | Цена за 1 кг
Шашлык куриный | 1990 | w | Цена за 1 кг
Рёбрышки свиные BBQ | 2490 | w | Цена за 1 кг
Люля-кебаб из говядины | 420 | |
Овощи на мангале | 350 | |
# 6 Гарниры | 1
Картофель фри | 190 | |
Картофельное пюре | 150 | |
Рис с овощами | 160 | |
Гречка с маслом | 140 | |
Овощи на пару | 210 | |
Картофель по-деревенски | 220 | |
# 7 Выпечка | 4
Самса с говядиной | 180 | |
Беляш | 120 | |
Пирожок с капустой | 79.90 | |
Пирожок с вишней | 89.90 | |
Хачапури по-аджарски | 450 | |
Лепёшка тандырная | 90 | |
Баурсаки | 890 | w | Цена за 1 кг
# 8 Десерты | 4
Чизкейк «Нью-Йорк» | 320 | |
Медовик | 290 | |
Наполеон | 280 | |
Тирамису | 350 | |
Мороженое пломбир (шарик) | 99.50 | |
Панакота с ягодами | 260 | |
Штрудель яблочный | 310 | | С шариком мороженого
Конфеты шоколадные | 1290 | w | Цена за 1 кг
# 9 Горячие напитки | 3
Эспрессо | 150 | |
Американо | 180 | v |
Капучино | 220 | v |
Латте | 240 | v |
Раф ванильный | 290 | |
Какао | 200 | |
Чай чёрный (чайник) | 250 | |
Чай зелёный с жасмином (чайник) | 270 | |
Чай с облепихой и мёдом | 320 | |
Глинтвейн безалкогольный | 310 | |
Горячий шоколад | 260 | |
# 10 Холодные напитки | 3
Морс клюквенный 1 л | 390 | |
Морс клюквенный (стакан) | 130 | |
Лимонад домашний 1 л | 450 | |
Компот из сухофруктов (стакан) | 90.50 | |
Квас 0,5 л | 150 | |
Айран | 120 | |
Coca-Cola 0,5 л | 159.90 | b |
Fanta 0,5 л | 159.90 | b |
Sprite 0,5 л | 159.90 | b |
Вода «Боржоми» 0,5 л | 189.90 | b |
Вода негазированная 0,5 л | 89.90 | b |
Сок яблочный 0,2 л | 120 | b |
Сок апельсиновый свежевыжатый | 390 | |
Милкшейк шоколадный | 330 | |
# 11 Пиво и закуски к пиву | 3
Пиво разливное светлое | 290 | v | Кружка 0,5 л
Пиво разливное тёмное | 320 | |
Пиво «Балтика 7» 0,5 л | 210 | b |
Пиво «Жигулёвское» 0,5 л | 180 | b |
Пиво безалкогольное 0,5 л | 220 | b |
Гренки чесночные | 180 | |
Фисташки солёные | 2990 | w | Цена за 1 кг
Арахис солёный | 990 | w | Цена за 1 кг
# 12 Крепкие напитки | 3
Водка «Русский стандарт» 50 мл | 190 | |
Водка «Белуга» 50 мл | 390 | |
Коньяк «Арарат» 5* 50 мл | 420 | |
Виски Jameson 50 мл | 490 | |
Ром Bacardi 50 мл | 350 | |
Текила Olmeca 50 мл | 380 | |
# 13 Вино | 3
Вино красное сухое (бокал) | 390 | |
Вино белое полусладкое (бокал) | 360 | |
Шампанское «Абрау-Дюрсо» | 1890 | b | Бутылка 0,75 л
Вино «Киндзмараули» | 2990 | b | Бутылка 0,75 л
# 14 Бизнес-ланч | 1
Бизнес-ланч | 450 | c | Салат, суп, горячее и напиток на выбор; с 12:00 до 16:00
# 15 Детское меню | 1
Куриные наггетсы с картофелем фри | 290 | |
Мини-пицца | 260 | |
Макароны с сыром | 190 | |
Сырники со сметаной | 240 | |
Каша овсяная с ягодами | 180 | |
# 16 Услуги | 0
Бильярд русский (час) | 1500 | s |
Бильярд пул (час) | 1200 | s |
Аренда кия | 200 | s |
Обслуживание банкета | 5000 | s |
Доставка | 300 | s |
Пакет фирменный | 15 | |
Подарочный сертификат 3000 | 3000 | x |
Подарочный сертификат 5000 | 5000 | x |
# 17 Салон красоты | 0
Стрижка женская | 3500 | s |
Окрашивание волос | 8000 | s |
Маникюр | 2500 | s |
# 18 Материалы салона | 0
Шампунь профессиональный (порция) | 300 | |
Краска для волос (туба) | 1800 | |
Перчатки (пара) | 50 | |
)";

// One menu line after parsing. The id comes from its position, group and subdivision are copied
// from the folder line above it, and flags keeps the raw letters of the third column.
struct MenuItem
{
    qint64 id = 0;
    qint64 group = 0;
    int subdivision = 0;
    QString name;
    double price = 0;
    QString flags;
    QString description;
};

// A folder line: id and name come from the head, subdivision from the second column. Items inherit
// the subdivision, and the seeders write it as the printer or production point.
struct MenuGroup
{
    qint64 id = 0;
    QString name;
    int subdivision = 0;
};

// The parsed menu in text order. item() returns the first match, so names must be unique for
// lookups to hit the intended line.
struct Menu
{
    std::vector<MenuGroup> groups;
    std::vector<MenuItem> items;

    // A linear search by exact name. A missing name throws SqlError, which leaves in_transaction
    // without committing, so renaming a menu line means renaming every lookup of it as well.
    const MenuItem &item(const QString &name) const
    {
        for (const MenuItem &i : items)
            if (i.name == name)
                return i;
        throw SqlError(QString(QStringLiteral("demo menu has no item ") + name));
    }
};

// Lines are split on '|', so a name or description must not contain one; a semicolon or a
// guillemet is fine.
Menu parse_menu()
{
    Menu menu;
    // Item ids run from 101 in line order across all folders, so the first salad is 101 and the
    // next line is 102. Inserting a line shifts every later id and every id-based reference.
    qint64 next_item = 101;
    for (const QString &raw : QString::fromUtf16(menu_text).split(QLatin1Char('\n'))) {
        // Trimming drops the indentation and also the blank first and last lines of the raw
        // string.
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('|'));
        // A folder head such as "# 3 Супы | 1" gives id 3, name "Супы" (everything after the first
        // space) and subdivision 1.
        if (line.startsWith(QLatin1Char('#'))) {
            const QString head = parts[0].mid(1).trimmed();
            MenuGroup group;
            group.id = head.section(QLatin1Char(' '), 0, 0).toLongLong();
            group.name = head.section(QLatin1Char(' '), 1);
            // value() gives an empty string for a missing column, which converts to 0, so a head
            // without a second column gets subdivision 0.
            group.subdivision = parts.value(1).trimmed().toInt();
            menu.groups.push_back(group);
            continue;
        }
        MenuItem item;
        item.id = next_item++;
        // back() needs a folder before the first item. The text opens with "# 1", so groups is
        // never empty when an item is read.
        item.group = menu.groups.back().id;
        item.subdivision = menu.groups.back().subdivision;
        item.name = parts[0].trimmed();
        // Prices use a dot as the decimal separator; a missing or non-numeric price reads as 0.
        item.price = parts.value(1).trimmed().toDouble();
        item.flags = parts.value(2).trimmed();
        item.description = parts.value(3).trimmed();
        menu.items.push_back(item);
    }
    return menu;
}

// EAN-13 with its check digit, from twelve digits.
QString ean13(const QString &twelve)
{
    // Weights of 1 and 3 alternate starting from the first digit. For 123456789012 the weighted
    // sum is 92, so the check digit is (10 - 2) % 10 = 8, giving 1234567890128. The outer % 10
    // turns a remainder of 0 into check digit 0 rather than 10. The argument must hold at least
    // twelve digits.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += twelve[i].digitValue() * (i % 2 ? 3 : 1);
    return twelve + QString::number((10 - sum % 10) % 10);
}

Value I(qint64 v)
{
    return Value(v);
}
Value D(double v)
{
    return Value(v);
}
Value S(const QString &v)
{
    return Value(v);
}
// A default-constructed Value, written where an item has no description or barcode, a client no
// info or birthday, or a gift level no item.
const Value null_value;

// Builds a Row in the listed column order and stores it. The first pair must be the table's first
// column, and put_row throws SqlError for an unknown table or column, which stops the whole
// seeding before its commit.
void put(BackOfficeStore &store, const char *table, std::initializer_list<std::pair<const char *, Value>> cells)
{
    Row row;
    for (const auto &[column, value] : cells)
        row.emplace_back(QString::fromLatin1(column), value);
    store.put_row(QString::fromLatin1(table), row);
}

// Short alias the seeders use for the shared venue data.
const DemoVenueInfo &info()
{
    return demo_venue_info();
}

// Ids follow the array order, and later rows rely on them. Subdivisions 1 to 4 match the folders'
// subdivision column, units 7 to 12 are the sizes that seed_menu's specifications use, and
// location 3 with objects 21 to 23 is the games room that the tariffs attach to.
void seed_reference(BackOfficeStore &store)
{
    // Units, warehouses, payment types and cash operations.
    // After the plain units, the sizes that specifications sell: cups of coffee and tea, glasses of beer.
    const char16_t *units[] = {u"шт",     u"кг",     u"л",      u"порц",  u"час",   u"мл",
                               u"250 мл", u"350 мл", u"450 мл", u"0,3 л", u"0,5 л", u"1 л"};
    // The loop bound must equal the array length; the units take ids 1 to 12.
    for (int i = 0; i < 12; ++i)
        put(store, "s_units_of_measurement", {{"id", I(i + 1)}, {"name", S(QString::fromUtf16(units[i]))}});
    put(store, "s_warehouse", {{"id", I(1)}, {"name", S(QStringLiteral("Основной склад"))}});
    put(store, "s_warehouse", {{"id", I(2)}, {"name", S(QStringLiteral("Склад бара"))}});
    // Payment type 3 is what demo_sign_in_text calls deposit payment, and type 5 is the point's
    // giftpaytype in seed_point.
    const char16_t *payments[] = {u"Наличные", u"Банковская карта", u"Депозит", u"Сертификат", u"Подарок"};
    for (int i = 0; i < 5; ++i)
        put(store, "s_types_of_payment", {{"id", I(i + 1)}, {"name", S(QString::fromUtf16(payments[i]))}});
    const char16_t *inout[] = {u"Внесение размена", u"Инкассация", u"Оплата поставщику", u"Выдача зарплаты"};
    for (int i = 0; i < 4; ++i)
        put(store, "s_type_inout", {{"id", I(i + 1)}, {"name", S(QString::fromUtf16(inout[i]))}});
    // Request statuses take ids 1 to 6; delivery requests refer to them through status_id.
    const char16_t *statuses[] = {u"Новая", u"Принята", u"Готовится", u"В пути", u"Доставлена", u"Отменена"};
    for (int i = 0; i < 6; ++i)
        put(store, "s_request_status", {{"id", I(i + 1)}, {"name", S(QString::fromUtf16(statuses[i]))}});
    // Price type 1 is retail. Type 2 is the banquet type that seed_menu prices at 110 percent and
    // that client 18 is linked to.
    put(store, "s_prices_types", {{"id", I(1)}, {"name", S(QStringLiteral("Розничная"))}});
    put(store, "s_prices_types", {{"id", I(2)}, {"name", S(QStringLiteral("Банкетная"))}});
    put(store, "s_email_report",
        {{"id", I(1)},
         {"name", S(QStringLiteral("Отчёт о закрытии смены"))},
         {"email", S(QStringLiteral("manager@velmora-demo.ru"))},
         {"mark_deleted", I(0)}});

    // Kitchen: printers and subdivisions (production points).
    put(store, "s_printers",
        {{"id", I(1)}, {"name", S(QStringLiteral("Принтер кухни"))}, {"sysname", S(QStringLiteral("KITCHEN-80"))}});
    put(store, "s_printers",
        {{"id", I(2)}, {"name", S(QStringLiteral("Принтер бара"))}, {"sysname", S(QStringLiteral("BAR-58"))}});
    // Each subdivision prints on one of the two printers: the kitchens on printer 1, the bar on
    // printer 2.
    put(store, "s_subdivision", {{"id", I(1)}, {"name", S(QStringLiteral("Горячий цех"))}, {"printerid", I(1)}});
    put(store, "s_subdivision", {{"id", I(2)}, {"name", S(QStringLiteral("Холодный цех"))}, {"printerid", I(1)}});
    put(store, "s_subdivision", {{"id", I(3)}, {"name", S(QStringLiteral("Бар"))}, {"printerid", I(2)}});
    put(store, "s_subdivision", {{"id", I(4)}, {"name", S(QStringLiteral("Кондитерский цех"))}, {"printerid", I(1)}});

    // Hall: two locations with their tables, and the games room with three tables rented by the minute (their
    // lights on relay channels 0 to 2).
    put(store, "s_location", {{"id", I(1)}, {"name", S(QStringLiteral("Основной зал"))}, {"pointid", I(1)}});
    put(store, "s_location", {{"id", I(2)}, {"name", S(QStringLiteral("Летняя веранда"))}, {"pointid", I(1)}});
    put(store, "s_location", {{"id", I(3)}, {"name", S(QStringLiteral("Бильярдная"))}, {"pointid", I(1)}});
    // Hall tables 1 to 10 carry no service percent. Veranda tables 11 to 16 are numbered 1 to 6
    // within the veranda and add 5 percent.
    for (int i = 1; i <= 10; ++i)
        put(store, "s_objects",
            {{"id", I(i)},
             {"name", S(QStringLiteral("Стол %1").arg(i))},
             {"locationid", I(1)},
             {"servicepercent", D(0)},
             {"pos_port", I(0)}});
    for (int i = 11; i <= 16; ++i)
        put(store, "s_objects",
            {{"id", I(i)},
             {"name", S(QStringLiteral("Веранда, стол %1").arg(i - 10))},
             {"locationid", I(2)},
             {"servicepercent", D(5)},
             {"pos_port", I(0)}});
    const std::pair<int, const char16_t *> games_room[] = {
        {21, u"Бильярд 1 (русский)"}, {22, u"Бильярд 2 (пул)"}, {23, u"Бильярд 3 (пул)"}};
    // pos_port is id - 21, so tables 21, 22 and 23 use relay channels 0, 1 and 2.
    for (const auto &[id, name] : games_room)
        put(store, "s_objects",
            {{"id", I(id)},
             {"name", S(QString::fromUtf16(name))},
             {"locationid", I(3)},
             {"servicepercent", D(0)},
             {"pos_port", I(id - 21)}});
    // Time-tracking point 1 sits in location 1; seed_point's idpointurv refers to this id.
    put(store, "s_pointurv", {{"id", I(1)}, {"id_location", I(1)}});

    // Ready-made kitchen remarks: for every item (0), for drinks (folders 9 and 10), for all (-2).
    const std::pair<int, const char16_t *> notes[] = {
        {0, u"Без лука"},
        {0, u"Поострее"},
        {0, u"Поменьше соли"},
        {0, u"С собой"},
        {-2, u"Подать одновременно"},
        {9, u"Без сахара"},
        {9, u"На кокосовом молоке"},
        {10, u"Без льда"},
    };
    // Note ids count from 1 in list order.
    int note_id = 1;
    for (const auto &[item, text] : notes)
        put(store, "s_note", {{"id", I(note_id++)}, {"itemid", I(item)}, {"name", S(QString::fromUtf16(text))}});
}

// Writes each folder and item twice: as an s_items row and as a t_menu_items position in menu 1.
// It also writes barcodes, weighed PLUs, size specifications and two price types per item, then
// the banquet menu, the business-lunch combo with its timed price, the certificates and the
// billiard tariffs. Positions count from 1 over the folders first, so folder k takes position k;
// that is why an item's parentid can be its folder id.
void seed_menu(BackOfficeStore &store, const Menu &menu)
{
    put(store, "s_menu", {{"id", I(1)}, {"name", S(QStringLiteral("Основное меню"))}});
    put(store, "s_menu", {{"id", I(2)}, {"name", S(QStringLiteral("Банкетное меню"))}});
    qint64 position = 1;
    for (const MenuGroup &group : menu.groups) {
        // Folder rows carry price 0 and keep their subdivision in i_printer. idout equals the id
        // for folders, while items use 1000 + id.
        put(store, "s_items",
            {{"id", I(group.id)},
             {"idout", I(group.id)},
             {"parentid", I(0)},
             {"isgroup", I(1)},
             {"name", S(group.name)},
             {"price", D(0)},
             {"weight", I(0)},
             {"complex", I(0)},
             {"isservice", I(0)},
             {"i_printer", I(group.subdivision)},
             {"i_useInMenu", I(1)},
             {"mark_deleted", I(0)}});
        put(store, "t_menu_items",
            {{"id", I(position++)},
             {"menuid", I(1)},
             {"parentid", I(0)},
             {"isgroup", I(1)},
             {"itemid", I(group.id)},
             {"name", S(group.name)},
             {"price", D(0)},
             {"printer", I(group.subdivision)},
             {"plu", I(0)},
             {"weight", I(0)},
             {"mark_deleted", I(0)}});
    }
    // Menu positions of items follow the folders; a position's parent is the folder's position (= folder id).
    qint64 plu = 1;
    // Barcode numbers and s_shtrih ids are counted across the whole menu in line order, shared
    // between main barcodes and size rows.
    qint64 barcode_seq = 1;
    qint64 shtrih_id = 1;
    for (const MenuItem &item : menu.items) {
        const bool weighed = item.flags.contains(QLatin1Char('w'));
        const bool service = item.flags.contains(QLatin1Char('s'));
        const bool combo = item.flags.contains(QLatin1Char('c'));
        const bool deleted = item.flags.contains(QLatin1Char('d'));
        QString barcode;
        // Bottled items get consecutive codes: an eight-digit prefix, a four-digit sequence padded
        // with zeros, then ean13's check digit.
        if (item.flags.contains(QLatin1Char('b')))
            barcode =
                ean13(QStringLiteral("46070001") + QStringLiteral("%1").arg(barcode_seq++, 4, 10, QLatin1Char('0')));
        // Only weighed items take a PLU, numbered 1, 2, ... in menu order; every other item sends
        // 0.
        const qint64 item_plu = weighed ? plu++ : 0;
        // The unit text is kg for weighed items, "час" for services whose name contains it (the
        // billiard hours), and pieces otherwise.
        const QString unit = weighed                                                ? QStringLiteral("кг")
                             : service && item.name.contains(QStringLiteral("час")) ? QStringLiteral("час")
                                                                                    : QStringLiteral("шт");
        // Deleted items stay in s_items with mark_deleted 1 and i_useInMenu 0. cook_time is 20, 10
        // or 5 for subdivision 1, 2 or any other, and bottled goods get a critical minimum of 12.
        put(store, "s_items",
            {{"id", I(item.id)},
             {"idout", I(1000 + item.id)},
             {"parentid", I(item.group)},
             {"isgroup", I(0)},
             {"name", S(item.name)},
             {"price", D(item.price)},
             {"articul", S(QStringLiteral("ВМ-%1").arg(1000 + item.id))},
             {"description", item.description.isEmpty() ? null_value : S(item.description)},
             {"mainShtrih", barcode.isEmpty() ? null_value : S(barcode)},
             {"plu", I(item_plu)},
             {"weight", I(weighed ? 1 : 0)},
             {"complex", I(combo ? 1 : 0)},
             {"isservice", I(service ? 1 : 0)},
             {"i_printer", I(item.subdivision)},
             {"i_useInMenu", I(deleted ? 0 : 1)},
             {"measurement", S(unit)},
             {"cook_time", I(item.subdivision == 1   ? 20
                             : item.subdivision == 2 ? 10
                                                     : 5)},
             {"critical_min", D(item.flags.contains(QLatin1Char('b')) ? 12 : 0)},
             {"discountid", I(0)},
             {"mark_deleted", I(deleted ? 1 : 0)}});
        // The item's menu position points at its folder's position through parentid, which works
        // only because folder ids equal their positions.
        put(store, "t_menu_items",
            {{"id", I(position++)},
             {"menuid", I(1)},
             {"parentid", I(item.group)},
             {"isgroup", I(0)},
             {"itemid", I(item.id)},
             {"name", S(item.name)},
             {"price", D(item.price)},
             {"printer", I(item.subdivision)},
             {"plu", I(item_plu)},
             {"weight", I(weighed ? 1 : 0)},
             {"mark_deleted", I(deleted ? 1 : 0)}});
        // The s_items_plu row uses the PLU itself as its id.
        if (weighed)
            put(store, "s_items_plu", {{"id", I(item_plu)}, {"item_id", I(item.id)}, {"name", S(item.name)}});
        // The barcode row is marked main, measured in unit 1 and priced like the item.
        if (!barcode.isEmpty())
            put(store, "s_shtrih",
                {{"id", I(shtrih_id++)},
                 {"itemid", I(item.id)},
                 {"shtrih", S(barcode)},
                 {"mainShtrih", I(1)},
                 {"measureid", I(1)},
                 {"price", D(item.price)},
                 {"menuid", I(1)},
                 {"idout", I(1000 + item.id)},
                 {"mark_deleted", I(0)}});
        // A specification row has an empty barcode and mainShtrih 0; its measureid names the size
        // and its price overrides the item's.
        if (item.flags.contains(QLatin1Char('v'))) {
            // Specifications: an empty barcode names a size of the item with its own price.
            const bool beer = item.name.startsWith(QStringLiteral("Пиво"));
            // Three sizes at 0.7, 1 and 1.5 times the price, rounded to one decimal. A cappuccino
            // at 220 gives 154, 220 and 330 in units 7, 8 and 9. The draught beer at 290 gives
            // 203, 290 and 435 in units 10 to 12.
            const std::pair<int, double> sizes[] = {
                {beer ? 10 : 7, item.price * 0.7}, {beer ? 11 : 8, item.price}, {beer ? 12 : 9, item.price * 1.5}};
            for (const auto &[unit_id, price] : sizes)
                put(store, "s_shtrih",
                    {{"id", I(shtrih_id++)},
                     {"itemid", I(item.id)},
                     {"shtrih", S(QString())},
                     {"mainShtrih", I(0)},
                     {"measureid", I(unit_id)},
                     {"price", D(qRound64(price * 10) / 10.0)},
                     {"menuid", I(1)},
                     {"idout", I(1000 + item.id)},
                     {"mark_deleted", I(0)}});
        }
        // Every item gets retail price type 1 at its own price; these rows have no id of their
        // own.
        put(store, "r_prices_types",
            {{"itemid", I(item.id)},
             {"pricetypeid", I(1)},
             {"price", D(item.price)},
             {"dt", S(QStringLiteral("2026-01-01 00:00:00"))}});
        // Non-service items also get banquet price type 2 at 110 percent, rounded to two decimals
        // by qRound64(price * 110) / 100. For example, 299.90 becomes 329.89.
        if (!service)
            put(store, "r_prices_types",
                {{"itemid", I(item.id)},
                 {"pricetypeid", I(2)},
                 {"price", D(qRound64(item.price * 110) / 100.0)},
                 {"dt", S(QStringLiteral("2026-01-01 00:00:00"))}});
    }
    // A banquet menu with a few dishes of the main one.
    for (const char16_t *name : {u"Ассорти мясное", u"Сырная тарелка", u"Шашлык из баранины", u"Стейк из сёмги"}) {
        // Banquet positions continue the position numbering, sit at the root with parentid 0, and
        // carry the same 110 percent price.
        const MenuItem &item = menu.item(QString::fromUtf16(name));
        put(store, "t_menu_items",
            {{"id", I(position++)},
             {"menuid", I(2)},
             {"parentid", I(0)},
             {"isgroup", I(0)},
             {"itemid", I(item.id)},
             {"name", S(item.name)},
             {"price", D(qRound64(item.price * 110) / 100.0)},
             {"printer", I(item.subdivision)},
             {"plu", I(0)},
             {"weight", I(item.flags.contains(QLatin1Char('w')) ? 1 : 0)},
             {"mark_deleted", I(0)}});
    }

    // The business lunch: four groups to choose from.
    const MenuItem &lunch = menu.item(QStringLiteral("Бизнес-ланч"));
    // A component costs its group's share of the lunch: 490 + 590 + 990 + 320 = 2390.
    struct ComboGroup
    {
        const char16_t *name;
        double share;
        std::vector<const char16_t *> items;
    };
    const ComboGroup groups[] = {
        {u"Салат", 490, {u"Витаминный", u"Винегрет", u"Салат из свежих овощей"}},
        {u"Суп", 590, {u"Куриный суп с лапшой", u"Борщ с пампушками", u"Грибной крем-суп"}},
        {u"Горячее", 990, {u"Плов по-узбекски", u"Пельмени домашние", u"Котлета по-киевски", u"Куриное филе на гриле"}},
        {u"Напиток", 320, {u"Морс клюквенный (стакан)", u"Компот из сухофруктов (стакан)", u"Американо"}},
    };
    // Combo group ids and choice ids both run on across groups. Choices 1 to 3 belong to group 1,
    // 4 to 6 to group 2, 7 to 10 to group 3 and 11 to 13 to group 4, so the defaults are 1, 4, 7
    // and 11.
    qint64 group_id = 1;
    qint64 choice_id = 1;
    for (const ComboGroup &group : groups) {
        // The default is the group's first s_combo_items row (its id, not the item's).
        const qint64 first_choice = choice_id;
        // Each group asks for exactly one choice, since mincount and maxcount are both 1.
        put(store, "s_combo_groups",
            {{"id", I(group_id)},
             {"itemid", I(lunch.id)},
             {"name", S(QString::fromUtf16(group.name))},
             {"price", D(0)},
             {"mincount", I(1)},
             {"maxcount", I(1)},
             {"defaultitem", I(first_choice)}});
        for (const char16_t *name : group.items) {
            const MenuItem &choice = menu.item(QString::fromUtf16(name));
            // A choice prints at its own item's subdivision, so the soup goes to the hot kitchen
            // and the drink to the bar.
            put(store, "s_combo_items",
                {{"id", I(choice_id++)},
                 {"idcombogroup", I(group_id)},
                 {"itemid", I(choice.id)},
                 {"price", D(group.share)},
                 {"printer", I(choice.subdivision)}});
        }
        ++group_id;
    }
    // The lunch is sold at its price from 12:00 to 16:00 on weekdays.
    put(store, "s_time_price",
        {{"id", I(1)},
         {"datebegin", S(QStringLiteral("2026-01-01"))},
         {"dateend", S(QStringLiteral("2027-12-31"))},
         {"timestart", S(QStringLiteral("12:00:00"))},
         {"timeend", S(QStringLiteral("16:00:00"))},
         {"one", I(1)},
         {"two", I(1)},
         {"three", I(1)},
         {"four", I(1)},
         {"five", I(1)},
         {"six", I(0)},
         {"seven", I(0)}});
    put(store, "t_time_price_ap", {{"timepriceid", I(1)}, {"idautomatedpoint", I(1)}});
    // parentid 14 is the lunch's folder id. The timed price is 390, against the item's 450.
    put(store, "t_time_price_items",
        {{"id", I(1)},
         {"timepriceid", I(1)},
         {"itemid", I(lunch.id)},
         {"menuid", I(1)},
         {"menu_item_id", I(0)},
         {"parentid", I(14)},
         {"price", D(390)},
         {"i_useInMenu", I(1)},
         {"mark_deleted", I(0)}});

    // Gift certificates are sold as items.
    qint64 certificate_id = 1;
    // Certificate kinds are numbered in menu order of the x items, so kind 1 is the 3000
    // certificate and kind 2 the 5000 one, as demo_venue_info assumes.
    for (const MenuItem &item : menu.items)
        if (item.flags.contains(QLatin1Char('x')))
            put(store, "s_certificates", {{"id", I(certificate_id++)}, {"itemid", I(item.id)}, {"sum", D(item.price)}});

    // Billiard tariffs: day and evening rates, the weekend at the evening rate.
    const MenuItem &russian = menu.item(QStringLiteral("Бильярд русский (час)"));
    const MenuItem &pool = menu.item(QStringLiteral("Бильярд пул (час)"));
    // Tariff 1 uses the russian table's hourly item, and tariffs 2 and 3 use the pool item.
    // t_object_tarif later links object 20 + tariff, which gives tables 21 to 23.
    const std::pair<qint64, const MenuItem *> tariffs[] = {{1, &russian}, {2, &pool}, {3, &pool}};
    // Period ids run across all tariffs: tariff 1 takes 1 and 2, tariff 2 takes 3 and 4, and
    // tariff 3 takes 5, 6 and 7, with its happy hours first.
    qint64 period = 1;
    for (const auto &[tariff, item] : tariffs) {
        put(store, "s_tarifs",
            {{"id", I(tariff)},
             {"itemid", I(item->id)},
             {"dtstart", S(QStringLiteral("2026-01-01 00:00:00"))},
             {"interval_default", I(60)},
             {"price_default", D(item->price)}});
        // The third table has its happy hours on weekdays, 13:00 - 15:00 at half price; the first row found wins,
        // so they come before the day rate.
        if (tariff == 3)
            put(store, "t_tarifs",
                {{"id", I(period++)},
                 {"tarifid", I(tariff)},
                 {"timeStart_tar", S(QStringLiteral("13:00:00"))},
                 {"timeEnd_tar", S(QStringLiteral("15:00:00"))},
                 {"mon", I(1)},
                 {"tue", I(1)},
                 {"wed", I(1)},
                 {"thu", I(1)},
                 {"fri", I(1)},
                 {"sat", I(0)},
                 {"sun", I(0)},
                 {"interval", I(60)},
                 {"price", D(item->price * 0.5)}});
        // At 1500 an hour the russian table costs 1200 by day and 1800 in the evening. A pool
        // table at 1200 gives 960 and 1440, plus 600 in tariff 3's happy hours.
        const double day = item->price * 0.8;
        const double evening = item->price * 1.2;
        put(store, "t_tarifs",
            {{"id", I(period++)},
             {"tarifid", I(tariff)},
             {"timeStart_tar", S(QStringLiteral("10:00:00"))},
             {"timeEnd_tar", S(QStringLiteral("18:00:00"))},
             {"mon", I(1)},
             {"tue", I(1)},
             {"wed", I(1)},
             {"thu", I(1)},
             {"fri", I(1)},
             {"sat", I(0)},
             {"sun", I(0)},
             {"interval", I(60)},
             {"price", D(day)}});
        // The evening period ends at 02:00, earlier than its start, so it runs past midnight. It
        // is the only period with the weekend days set.
        put(store, "t_tarifs",
            {{"id", I(period++)},
             {"tarifid", I(tariff)},
             {"timeStart_tar", S(QStringLiteral("18:00:00"))},
             {"timeEnd_tar", S(QStringLiteral("02:00:00"))},
             {"mon", I(1)},
             {"tue", I(1)},
             {"wed", I(1)},
             {"thu", I(1)},
             {"fri", I(1)},
             {"sat", I(1)},
             {"sun", I(1)},
             {"interval", I(60)},
             {"price", D(evening)}});
        // Links object 21, 22 or 23 to tariff 1, 2 or 3; this row has no id of its own.
        put(store, "t_object_tarif", {{"idobject", I(20 + tariff)}, {"tarifid", I(tariff)}});
    }
}

// Writes client folders 1 and 2, and till clients 3 and 4, which the point uses as its cash and
// card clients. Then come twelve named clients from id 10, their deposit and points movements, the
// demo certificates, the discounts with their clients and times, a price-type link and the gift
// levels. Later rows name clients by number, so the order of the clients array fixes who is who.
void seed_clients_and_discounts(BackOfficeStore &store, const Menu &menu)
{
    put(store, "s_clients",
        {{"id", I(1)},
         {"parentid", I(0)},
         {"isgroup", I(1)},
         {"name", S(QStringLiteral("Постоянные гости"))},
         {"mark_deleted", I(0)}});
    put(store, "s_clients",
        {{"id", I(2)},
         {"parentid", I(0)},
         {"isgroup", I(1)},
         {"name", S(QStringLiteral("Корпоративные клиенты"))},
         {"mark_deleted", I(0)}});
    put(store, "s_clients",
        {{"id", I(3)},
         {"parentid", I(0)},
         {"isgroup", I(0)},
         {"name", S(QStringLiteral("Гость (наличные)"))},
         {"mark_deleted", I(0)}});
    put(store, "s_clients",
        {{"id", I(4)},
         {"parentid", I(0)},
         {"isgroup", I(0)},
         {"name", S(QStringLiteral("Гость (карта)"))},
         {"mark_deleted", I(0)}});
    struct Client
    {
        const char16_t *name;
        const char *phone;
        const char16_t *address;
        const char *card;
        const char *birthday;
    };
    const Client clients[] = {
        {u"Смирнова Ольга Викторовна", "+7 701 555 12 34", u"г. Алматы, ул. Абая, 10, кв. 5", "2000000000015",
         "1988-03-14"},
        {u"Кузнецов Игорь Петрович", "+7 705 321 45 67", u"г. Алматы, пр. Достык, 43", "2000000000022", "1979-11-02"},
        {u"Ахметова Динара Серіковна", "+7 777 210 98 76", u"г. Астана, ул. Кенесары, 8", "2000000000039",
         "1992-07-21"},
        {u"Попов Андрей Сергеевич", "+7 916 123 45 67", u"г. Москва, ул. Тверская, 12, кв. 44", "2000000000046",
         "1985-01-30"},
        {u"Васильева Елена Игоревна", "+7 921 765 43 21", u"г. Санкт-Петербург, Невский пр., 28", "2000000000053",
         "1990-09-09"},
        {u"Нурланов Ерлан Маратович", "+7 702 444 55 66", u"г. Шымкент, ул. Тауке хана, 3", "2000000000060",
         "1983-05-17"},
        {u"Соколова Мария Андреевна", "+7 903 222 33 44", u"г. Москва, Ленинский пр., 70", "2000000000077",
         "1995-12-24"},
        {u"Морозов Дмитрий Олегович", "+7 701 999 00 11", u"г. Алматы, мкр. Самал-2, 58", "2000000000084",
         "1975-04-05"},
        {u"ТОО «Альфа-Трейд»", "+7 727 250 10 10", u"г. Алматы, ул. Фурманова, 240", "2000000000091", nullptr},
        {u"ООО «Северный ветер»", "+7 812 600 20 20", u"г. Санкт-Петербург, ул. Садовая, 5", "2000000000107", nullptr},
        {u"Иванов Иван (сотрудник)", "+7 700 100 20 30", u"", "2000000000114", "1998-02-11"},
        {u"Ким Светлана", "+7 771 303 40 50", u"г. Караганда, ул. Ерубаева, 35", "2000000000121", "1991-06-01"},
    };
    qint64 id = 10;
    for (const Client &client : clients) {
        // A client without a birthday is a company and goes into folder 2. Ids run from 10 to 21,
        // so the two companies are 18 and 19.
        const bool company = client.birthday == nullptr;
        // Only client 10 gets an info text, and it contains a line break.
        put(store, "s_clients",
            {{"id", I(id)},
             {"parentid", I(company ? 2 : 1)},
             {"isgroup", I(0)},
             {"name", S(QString::fromUtf16(client.name))},
             {"phone", S(QString::fromLatin1(client.phone))},
             {"address", S(QString::fromUtf16(client.address))},
             {"shtrih", S(QString::fromLatin1(client.card))},
             {"info", id == 10 ? S(QStringLiteral("Аллергия на орехи;\nпредпочитает стол у окна")) : null_value},
             {"birthday", company ? null_value : S(QString::fromLatin1(client.birthday))},
             {"mark_deleted", I(0)}});
        // Cumulative sums grow with the id as 1500 × (id − 9) + 0.5, so client 10 has 1500.5 and
        // client 21 has 18000.5.
        put(store, "r_client_sum", {{"clientid", I(id)}, {"idap", I(1)}, {"summa", D(1500.0 * double(id - 9) + 0.5)}});
        ++id;
    }
    // Deposits of the clients who pay with them (Смирнова's comes from the two movements below).
    qint64 movement = 4;
    // Movement ids start at 4 because ids 1 to 3 are written by hand below. Client 10 is skipped
    // because its balance comes from those rows: 10000 − 2350.5 = 7649.5, the deposit
    // demo_venue_info lists for it.
    for (const DemoDepositClient &client : info().deposit_clients) {
        if (client.client_id == 10)
            continue;
        // A deposit movement carries the same amount in deposit and value, with 0 points; clients
        // 11 and 17 get ids 4 and 5.
        put(store, "d_balance",
            {{"id", I(movement++)},
             {"clientid", I(client.client_id)},
             {"employeeid", I(1)},
             {"orderid", I(0)},
             {"points", D(0)},
             {"deposit", D(client.deposit)},
             {"value", D(client.deposit)},
             {"dt", S(QStringLiteral("2026-12-01 10:00:00"))}});
    }
    for (const DemoCertificate &certificate : info().certificates) {
        CertificateRecord record;
        record.id = certificate.id;
        record.kind = certificate.kind;
        record.bar_code = certificate.bar_code;
        // Sold and used states are kept as order keys. A sold or used certificate gets the key
        // "demo", while an unsold or unused one gets an empty key, which the store reads as not
        // sold or not used.
        record.sold_order = certificate.sold ? QStringLiteral("demo") : QString();
        record.used_order = certificate.used ? QStringLiteral("demo") : QString();
        store.add_certificate(record);
    }
    // Deposit and points movements of two guests.
    put(store, "d_balance",
        {{"id", I(1)},
         {"clientid", I(10)},
         {"employeeid", I(1)},
         {"orderid", I(0)},
         {"points", D(0)},
         {"deposit", D(10000)},
         {"value", D(10000)},
         {"dt", S(QStringLiteral("2026-11-01 12:00:00"))}});
    // A negative deposit movement is a spending; with id 1 it leaves client 10 at 7649.5.
    put(store, "d_balance",
        {{"id", I(2)},
         {"clientid", I(10)},
         {"employeeid", I(1)},
         {"orderid", I(0)},
         {"points", D(0)},
         {"deposit", D(-2350.5)},
         {"value", D(-2350.5)},
         {"dt", S(QStringLiteral("2026-11-15 19:40:00"))}});
    // Client 13 gets 250 points and no deposit, so value equals the points here.
    put(store, "d_balance",
        {{"id", I(3)},
         {"clientid", I(13)},
         {"employeeid", I(2)},
         {"orderid", I(0)},
         {"points", D(250)},
         {"deposit", D(0)},
         {"value", D(250)},
         {"dt", S(QStringLiteral("2026-12-01 14:10:00"))}});

    // Discounts: a guest card, the staff discount, happy hours, a cumulative card and a position discount.
    struct Discount
    {
        qint64 id;
        const char16_t *name;
        double percent;
        int cumulative;
        int position;
    };
    // Discount 4 is the only cumulative one, with a threshold of 3000. Discount 5 is the only
    // position discount; its own percent is 0, and the percent comes from its t_discount_items
    // row.
    const Discount discounts[] = {
        {1, u"Карта гостя 10%", 10, 0, 0},        {2, u"Скидка сотрудника 20%", 20, 0, 0},
        {3, u"Счастливые часы 15%", 15, 0, 0},    {4, u"Накопительная карта", 5, 1, 0},
        {5, u"Десерт в подарок к кофе", 0, 0, 1},
    };
    for (const Discount &d : discounts) {
        put(store, "s_discount",
            {{"id", I(d.id)},
             {"name", S(QString::fromUtf16(d.name))},
             {"percentvalue", D(d.percent)},
             {"servicepercent", D(0)},
             {"sumvalue", D(0)},
             {"usesumdiscount", I(0)},
             {"usePositionDiscount", I(d.position)},
             {"usecertificates", I(0)},
             {"certificateid", I(0)},
             {"useCumulativeDiscount", I(d.cumulative)},
             {"sumForCumulativeDiscount", D(d.cumulative ? 3000 : 0)},
             {"useCumulativeSystemInCafe", I(d.cumulative)},
             {"useCumulativeSystemInFastFood", I(d.cumulative)},
             {"usediscountsincafe", I(1)},
             {"usediscountsinfastfood", I(1)},
             {"useserviceincafe", I(1)},
             {"useserviceinfastfood", I(0)},
             {"usegiftsincafe", I(0)},
             {"usegiftsinfastfood", I(0)},
             {"usebalanceincafe", I(1)},
             {"usebalanceinfastfood", I(1)}});
        // Every discount is enabled at point 1.
        put(store, "t_discount_ap", {{"discountid", I(d.id)}, {"apid", I(1)}});
    }
    // Discount 1 goes to clients 10 and 13, staff discount 2 to client 20, and cumulative 4 to
    // clients 11 and 17, matching the deposit clients in demo_venue_info.
    put(store, "t_discount_clients", {{"discountid", I(1)}, {"clientid", I(10)}});
    put(store, "t_discount_clients", {{"discountid", I(1)}, {"clientid", I(13)}});
    put(store, "t_discount_clients", {{"discountid", I(2)}, {"clientid", I(20)}});
    put(store, "t_discount_clients", {{"discountid", I(3)}, {"clientid", I(-1)}});
    put(store, "t_discount_clients", {{"discountid", I(4)}, {"clientid", I(11)}});
    put(store, "t_discount_clients", {{"discountid", I(4)}, {"clientid", I(17)}});
    // Discount 3 applies only on weekdays from 15:00 to 18:00.
    put(store, "t_discount_time",
        {{"id", I(1)},
         {"discountid", I(3)},
         {"datebegin", S(QStringLiteral("2026-01-01"))},
         {"dateend", S(QStringLiteral("2027-12-31"))},
         {"timestart", S(QStringLiteral("15:00:00"))},
         {"timeend", S(QStringLiteral("18:00:00"))},
         {"one", I(1)},
         {"two", I(1)},
         {"three", I(1)},
         {"four", I(1)},
         {"five", I(1)},
         {"six", I(0)},
         {"seven", I(0)}});
    // itemid 8 is the id of the desserts folder row in s_items, discounted by 100 percent.
    put(store, "t_discount_items",
        {{"id", I(1)}, {"discountid", I(5)}, {"itemid", I(8)}, {"discountpercent", D(100)}, {"servicepercent", D(0)}});
    // Client 18, the first company, buys at price type 2, the banquet prices.
    put(store, "s_prices_types_link", {{"clientid", I(18)}, {"pricetypeid", I(2)}});

    // Gifts for points.
    const MenuItem &dessert = menu.item(QStringLiteral("Медовик"));
    // Level 1 has leveltype 1 and names its gift item in the level itself, as well as in s_gifts.
    put(store, "s_giftlevels",
        {{"id", I(1)},
         {"name", S(QStringLiteral("Десерт за 500 баллов"))},
         {"leveltype", I(1)},
         {"pointscount", D(500)},
         {"itemid", I(dessert.id)},
         {"itemcount", D(1)},
         {"leveldiscountid", I(0)}});
    put(store, "s_gifts", {{"levelid", I(1)}, {"itemid", I(dessert.id)}, {"quantity", D(1)}});
    // Gifts bought with points on the guest card: Попов (250 points) can afford the first two levels.
    const MenuItem &espresso = menu.item(QStringLiteral("Эспрессо"));
    const struct
    {
        qint64 id;
        const char16_t *name;
        double points;
        const MenuItem &item;
    } point_levels[] = {
        {2, u"Кофе за 100 баллов", 100, espresso},
        {3, u"Десерт за 200 баллов", 200, dessert},
        {4, u"Ужин за 1000 баллов", 1000, dessert},
    };
    // These levels use leveltype 0 and leave item and count empty, so their gift is named only in
    // s_gifts. All of them point at discount 1.
    for (const auto &level : point_levels) {
        put(store, "s_giftlevels",
            {{"id", I(level.id)},
             {"name", S(QString::fromUtf16(level.name))},
             {"leveltype", I(0)},
             {"pointscount", D(level.points)},
             {"itemid", null_value},
             {"itemcount", null_value},
             {"leveldiscountid", I(1)}});
        put(store, "s_gifts", {{"levelid", I(level.id)}, {"itemid", I(level.item.id)}, {"quantity", D(1)}});
    }
}

// Writes the interface list. Then, for each demo employee, it writes an s_employee row with the
// keyed code, one link row per interface, one workplace link and, except for the pure cook, a
// rights row over every column that schema::front_right_columns lists. It finishes with two
// employees who never sign in, a service percent and a welcome chat message.
void seed_staff(BackOfficeStore &store, const Menu &menu)
{
    const std::pair<int, const char16_t *> interfaces[] = {
        {2, u"Кассир"},  {3, u"Официант"},          {4, u"Быстрые продажи"}, {5, u"Администратор зала"},
        {6, u"Салон"},   {7, u"Регистрация чеков"}, {8, u"Повар"},           {11, u"Контролёр тарифов"},
        {12, u"Заявки"}, {14, u"Упаковка"},
    };
    for (const auto &[value, name] : interfaces)
        put(store, "s_interfaces", {{"id", I(value)}, {"name", S(QString::fromUtf16(name))}, {"value", I(value)}});

    const QStringList rights = schema::front_right_columns();
    // Interface link ids run on across all employees.
    qint64 link = 1;
    for (const DemoEmployee &employee : info().employees) {
        // An employee with salon interface 6 gets an item percent of 40. The password column holds
        // employee_code_key of the sign-in code, not the code itself.
        put(store, "s_employee",
            {{"id", I(employee.id)},
             {"name", S(employee.name)},
             {"password", S(employee_code_key(employee.code))},
             {"isuser", I(1)},
             {"mark_deleted", I(0)},
             {"e_servicepercent", D(0)},
             {"e_itempercent", D(employee.interfaces.contains(6) ? 40 : 0)},
             {"e_itemservicepercent", D(0)}});
        for (int value : employee.interfaces)
            put(store, "t_employee_interface",
                {{"id", I(link++)}, {"employeeid", I(employee.id)}, {"rollid", I(value)}});
        // The workplace link reuses the employee id as its own id, so each employee has exactly
        // one, at workplace 1.
        put(store, "t_employee_workplace",
            {{"id", I(employee.id)}, {"employeeid", I(employee.id)}, {"wpid", I(info().workplace_id)}});
        // The cook has no rights row: the point's passwords decide for him.
        if (employee.interfaces == QList<int>{8})
            continue;
        // Manager means more than two interfaces, which in the demo data is only employee 1;
        // employee 5, with two, is not one. Cashier means interface 2 or 4.
        const bool manager = employee.interfaces.size() > 2;
        const bool cashier = employee.interfaces.contains(2) || employee.interfaces.contains(4);
        Row row{{QStringLiteral("empid"), I(employee.id)}};
        for (const QString &right : rights) {
            // Managers get every right. Cashiers get every right except the object-design ones and
            // view_akt. Everyone else gets only four: change note, view client, move items and
            // print label.
            bool granted = manager;
            if (!manager && cashier)
                granted = !right.startsWith(QLatin1String("can_object_design")) && right != QLatin1String("view_akt");
            if (!manager && !cashier)
                granted = right == QLatin1String("can_change_note") || right == QLatin1String("can_view_client") ||
                          right == QLatin1String("can_move_items") || right == QLatin1String("can_print_label");
            row.emplace_back(right, I(granted ? 1 : 0));
        }
        // The row starts with empid and then follows the schema's column order, so a right added
        // to the schema is granted or refused by these rules with no change here.
        store.put_row(QStringLiteral("t_employee_front_rights"), row);
    }
    // A former waiter kept for history, and a back-office user who never signs in at the workstation.
    put(store, "s_employee",
        {{"id", I(90)},
         {"name", S(QStringLiteral("Фёдоров Павел (уволен)"))},
         {"password", S(employee_code_key(QStringLiteral("9090")))},
         {"isuser", I(1)},
         {"mark_deleted", I(1)}});
    // Id 91 has an empty password and isuser 0. Id 90 above keeps a code but is marked deleted.
    put(store, "s_employee",
        {{"id", I(91)},
         {"name", S(QStringLiteral("Бухгалтер Орлова Н. В."))},
         {"password", S(QString())},
         {"isuser", I(0)},
         {"mark_deleted", I(0)}});

    // The salon master's percent on services.
    const MenuItem &banquet = menu.item(QStringLiteral("Обслуживание банкета"));
    // Employee 6 is the salon master; the 30 percent is bound to the banquet service item.
    put(store, "t_employee_item_service", {{"empid", I(6)}, {"itemid", I(banquet.id)}, {"percent", D(30)}});

    // The welcome message has from_ap and from_employee 0, goes to point 1 and starts unread.
    // Later messages get their ids from add_chat_message.
    put(store, "chat",
        {{"id", I(1)},
         {"from_ap", I(0)},
         {"from_employee", I(0)},
         {"to_ap", I(1)},
         {"to_employee", I(0)},
         {"msg", S(QStringLiteral("Добро пожаловать! С понедельника в меню новые десерты."))},
         {"dt", S(QStringLiteral("2026-12-01 09:00:00"))},
         {"viewed", I(0)}});
}

// Writes the two points. Point 1, the café, gets its full settings and the hashed passwords from
// demo_venue_info. Point 2, the delivery kitchen, gets only the few columns listed, on the same
// menu, cash desk and till clients.
void seed_point(BackOfficeStore &store)
{
    Row row = {
        {QStringLiteral("id"), I(1)},
        {QStringLiteral("name"), S(QStringLiteral("Кафе «Велмора» на Абая"))},
        {QStringLiteral("menuid"), I(1)},
        {QStringLiteral("cashid"), I(1)},
        {QStringLiteral("slipid"), I(2)},
        {QStringLiteral("cashclientid"), I(3)},
        {QStringLiteral("slipclientid"), I(4)},
        {QStringLiteral("servicepercent"), D(10)},
        {QStringLiteral("useservicepercent"), I(0)},
        // Receipts go to the workstation's emulated Shtrih-M register (docs/fiscal.md).
        {QStringLiteral("useFR"), I(1)},
        {QStringLiteral("printorder"), I(1)},
        {QStringLiteral("printorderpay"), I(1)},
        {QStringLiteral("printsubord"), I(1)},
        {QStringLiteral("printsubordinfastfood"), I(1)},
        {QStringLiteral("zreportonclose"), I(1)},
        {QStringLiteral("doNotUseMenuDesign"), I(0)},
        {QStringLiteral("askCount"), I(0)},
        {QStringLiteral("uselocation"), I(1)},
        {QStringLiteral("usechoosetable"), I(1)},
        {QStringLiteral("askguestcount"), I(1)},
        {QStringLiteral("waitercantakepayment"), I(0)},
        {QStringLiteral("useCumulativeSystem"), I(1)},
        {QStringLiteral("useChangePrice"), I(1)},
        {QStringLiteral("delete_orders"), I(0)},
        {QStringLiteral("useTableDesign"), I(1)},
        {QStringLiteral("SearchInMenu"), I(1)},
        {QStringLiteral("warehouseid"), I(1)},
        {QStringLiteral("with_gifts"), I(1)},
        {QStringLiteral("giftpaytype"), I(5)},
        {QStringLiteral("warn_about_remains"), I(1)},
        {QStringLiteral("blockZeroSale"), I(1)},
        {QStringLiteral("alwaysUseNote"), I(0)},
        {QStringLiteral("old_price_id"), I(0)},
        {QStringLiteral("jTimeStart"), S(QStringLiteral("09:00:00"))},
        {QStringLiteral("jTimeEnd"), S(QStringLiteral("23:00:00"))},
        {QStringLiteral("useURV"), I(1)},
        {QStringLiteral("idpointurv"), I(1)},
        {QStringLiteral("sell_price_id"), I(1)},
        {QStringLiteral("buy_price_id"), I(0)},
        {QStringLiteral("rememberAboutDiscount"), I(1)},
        {QStringLiteral("switchOffCompAfterClose"), I(0)},
        {QStringLiteral("cash_can_change_order"), I(1)},
        {QStringLiteral("defaultFolderDuringAddClient"), I(1)},
        {QStringLiteral("choose_price_type_front"), I(0)},
        {QStringLiteral("not_allow_negative_remains_sale"), I(0)},
        {QStringLiteral("allowdividepaytype"), I(1)},
        {QStringLiteral("cumulativeTypePay"), I(3)},
        {QStringLiteral("nameForPrint"), S(QStringLiteral("ТОО «Велмора Фуд»"))},
        {QStringLiteral("infostring"), S(QStringLiteral("Спасибо за визит!\nWi-Fi: velmora_guest"))},
        {QStringLiteral("organisation"), S(QStringLiteral("ТОО «Велмора Фуд», БИН 123456789012"))},
    };
    // Point passwords are kept hashed; the ones the demo leaves unset are empty or the text "Null".
    for (const DemoPointPassword &password : info().point_passwords)
        row.emplace_back(password.column, S(point_password_hash(password.password)));
    // Both unset forms are written, the text "Null" and an empty string, so the workstation
    // receives each of them.
    row.emplace_back(QStringLiteral("pwdStopList"), S(QStringLiteral("Null")));
    row.emplace_back(QStringLiteral("pwdclient"), S(QString()));
    // The point's row must start with its id and hold only its own columns; put_row checks the rest.
    store.put_row(QStringLiteral("s_automated_point"), row);
    // The delivery kitchen of the same account: the café's requests can be sent there, on the same menu.
    store.put_row(QStringLiteral("s_automated_point"),
                  {{QStringLiteral("id"), I(2)},
                   {QStringLiteral("name"), S(QStringLiteral("Доставка «Велмора»"))},
                   {QStringLiteral("menuid"), I(1)},
                   {QStringLiteral("cashid"), I(1)},
                   {QStringLiteral("slipid"), I(2)},
                   {QStringLiteral("cashclientid"), I(3)},
                   {QStringLiteral("slipclientid"), I(4)},
                   {QStringLiteral("servicepercent"), D(0)},
                   {QStringLiteral("useFR"), I(1)},
                   {QStringLiteral("printorder"), I(1)},
                   {QStringLiteral("printorderpay"), I(1)},
                   {QStringLiteral("printsubord"), I(1)},
                   {QStringLiteral("useTableDesign"), I(0)}});
}

// Each counted item gets a remains line in warehouse 1, with its folder as parent_id. n counts
// only those items, so the first counted item, id 101, gets 24 and the next gets 30, rising by 6;
// a weighed item gets 3.25 + n instead, for example 8.25 when n is 5.
void seed_remains(BackOfficeStore &store, const Menu &menu)
{
    qint64 n = 0;
    for (const MenuItem &item : menu.items) {
        // Goods and dishes are counted; services, combos, certificates and deleted items are not.
        if (item.flags.contains(QLatin1Char('s')) || item.flags.contains(QLatin1Char('c')) ||
            item.flags.contains(QLatin1Char('x')) || item.flags.contains(QLatin1Char('d')))
            continue;
        store.add_remains(item.id, item.flags.contains(QLatin1Char('w')) ? 3.25 + double(n) : double(24 + 6 * n), 1,
                          item.group);
        ++n;
    }
}

} // namespace

// Built once, on the first call, by a lambda in a function-local static, so every caller gets the
// same object; the seeders and the sign-in text read identical logins, codes and balances.
const DemoVenueInfo &demo_venue_info()
{
    static const DemoVenueInfo venue = [] {
        DemoVenueInfo v;
        v.account_name = QStringLiteral("demo");
        v.account_id = 1001;
        v.point_id = 1;
        v.workplace_id = 1;
        v.workplace_login = QStringLiteral("kassa1.demo");
        v.workplace_password = QStringLiteral("demo2026");
        // Each employee holds an id, a name, a sign-in code, and the interface values that
        // seed_staff links and grants rights from.
        v.employees = {
            {1,
             QStringLiteral("Администратор Соколов А. В."),
             QStringLiteral("1111"),
             {2, 3, 4, 5, 6, 7, 8, 11, 12, 14}},
            {2, QStringLiteral("Кассир Иванова Анна"), QStringLiteral("2222"), {2}},
            {3, QStringLiteral("Официант Петров Сергей"), QStringLiteral("3333"), {3}},
            {4, QStringLiteral("Кассир фаст-фуда Ким Алина"), QStringLiteral("4444"), {4}},
            {5, QStringLiteral("Администратор зала Орлова Мария"), QStringLiteral("5555"), {5, 3}},
            {6, QStringLiteral("Мастер салона Белова Ирина"), QStringLiteral("6666"), {6}},
            {7, QStringLiteral("Регистратор чеков Ахметов Руслан"), QStringLiteral("7777"), {7}},
            {8, QStringLiteral("Повар Кузьмин Олег"), QStringLiteral("8888"), {8}},
            {11, QStringLiteral("Контролёр бильярда Лебедев Игорь"), QStringLiteral("1100"), {11}},
            {12, QStringLiteral("Оператор заявок Жукова Дарья"), QStringLiteral("1200"), {12}},
            {14, QStringLiteral("Упаковщик Сидоров Максим"), QStringLiteral("1400"), {14}},
        };
        // Each entry is a point column and its plain password. seed_point stores the hash and
        // demo_sign_in_text prints the plain text. One code can open several columns: 7070 opens
        // refuse, return and unlock.
        v.point_passwords = {
            {QStringLiteral("pwdexit"), QStringLiteral("0000")},
            {QStringLiteral("pwdDiscount"), QStringLiteral("5050")},
            {QStringLiteral("pwdrefuse"), QStringLiteral("7070")},
            {QStringLiteral("pwdreturn"), QStringLiteral("7070")},
            {QStringLiteral("pwdorderunlock"), QStringLiteral("7070")},
            {QStringLiteral("pwdReportRemains"), QStringLiteral("5050")},
            {QStringLiteral("pwdReportMaterial"), QStringLiteral("5050")},
            {QStringLiteral("pwdChangePrice"), QStringLiteral("5050")},
        };
        // Discount 4 ("Накопительная карта") lets a client pay from his deposit in table service and fast sales;
        // the guest card (discount 1) does not, though Смирнова has money on hers.
        v.deposit_clients = {
            {11, QStringLiteral("Кузнецов Игорь Петрович"), QStringLiteral("2000000000022"), 4, 5000},
            {17, QStringLiteral("Морозов Дмитрий Олегович"), QStringLiteral("2000000000084"), 4, 300},
            {10, QStringLiteral("Смирнова Ольга Викторовна"), QStringLiteral("2000000000015"), 1, 7649.5},
        };
        // Kind 1 is the 3000 certificate, kind 2 the 5000 one.
        v.certificates = {
            {101, 1, QStringLiteral("2990000001012"), false, false},
            {102, 1, QStringLiteral("2990000001029"), false, false},
            {103, 2, QStringLiteral("2990000001036"), true, false},
            {104, 2, QStringLiteral("2990000001043"), true, true},
        };
        return v;
    }();
    return venue;
}

// Returns false without writing when the meta flag demo_venue is already "1"; otherwise it seeds
// and returns true. The flag is written inside the same transaction as the rows, so it is
// committed only together with them.
bool seed_demo_venue(BackOfficeStore &store)
{
    if (store.meta(QStringLiteral("demo_venue")) == QLatin1String("1"))
        return false;
    // The menu is parsed before the lock is taken; its ids are needed inside the transaction and
    // again for the sold orders afterwards.
    const Menu menu = parse_menu();
    store.in_transaction([&] {
        const DemoVenueInfo &v = info();
        store.set_meta(QStringLiteral("account_id"), QString::number(v.account_id));
        store.set_meta(QStringLiteral("account_name"), v.account_name);
        store.set_meta(QStringLiteral("server_version"), QStringLiteral("4.12.3"));
        // The cash desk of the demo workplaces: its name and what lay in it when the demo began.
        store.set_meta(QStringLiteral("cash_name_1"), QStringLiteral("Основная касса"));
        store.set_meta(QStringLiteral("cash_start_1"), QStringLiteral("50000"));
        Workplace workplace;
        workplace.id = v.workplace_id;
        workplace.login = v.workplace_login;
        workplace.name = QStringLiteral("Касса 1");
        workplace.point_id = v.point_id;
        workplace.cash_id = 1;
        workplace.bank_id = 2;
        workplace.type_inout_id = 1;
        store.add_workplace(workplace, v.workplace_password);
        // The delivery workplace copies workplace 1's cash, bank and in/out settings and its
        // password, changing only id, login, name and point.
        Workplace delivery = workplace;
        delivery.id = 2;
        delivery.login = QStringLiteral("dostavka.demo");
        delivery.name = QStringLiteral("Доставка");
        delivery.point_id = 2;
        store.add_workplace(delivery, v.workplace_password);
        seed_point(store);
        seed_reference(store);
        seed_menu(store, menu);
        seed_clients_and_discounts(store, menu);
        seed_staff(store, menu);
        seed_remains(store, menu);
        store.set_meta(QStringLiteral("demo_venue"), QStringLiteral("1"));
    });
    // Two orders paid the day before the venue was made, as its cash desk uploaded them: what a return finds.
    const QDate day = QDate::currentDate().addDays(-1);
    // The sold orders come after the commit and are dated yesterday, as read from the clock at
    // seeding time; demo_sold_day keeps that day as dd.MM.yyyy. They are added only on the first
    // seeding, because a seeded store returns earlier.
    store.set_meta(QStringLiteral("demo_sold_day"), day.toString(QStringLiteral("dd.MM.yyyy")));
    const qint64 espresso = menu.item(QStringLiteral("Эспрессо")).id;
    const qint64 cappuccino = menu.item(QStringLiteral("Капучино")).id;
    const qint64 cola = menu.item(QStringLiteral("Coca-Cola 0,5 л")).id;
    // Order 9001 holds two cappuccinos at 220 and one cola at 159.9, 599.9 in all. Order 9002
    // holds an espresso and a cappuccino, 370 in all. demo_sign_in_text describes the first as
    // paid in cash and the second by card.
    add_sold_order(store, {900001,
                           QStringLiteral("9001"),
                           QDateTime(day, QTime(12, 30)),
                           1,
                           0,
                           {{cappuccino, 220, 2}, {cola, 159.9, 1}}});
    add_sold_order(store, {900002,
                           QStringLiteral("9002"),
                           QDateTime(day, QTime(19, 5)),
                           2,
                           0,
                           {{espresso, 150, 1}, {cappuccino, 220, 1}}});
    return true;
}

// Adds the requested number of items and clients in one transaction. Folders and menu positions
// start at 100000, items at 200000 and clients at 100000, above the demo's small ids. No flag
// guards it: a second call with the same counts writes the same keys again, and put_row replaces
// such rows.
void generate_large_venue(BackOfficeStore &store, int items, int clients)
{
    static const char16_t *kinds[] = {u"Товар", u"Блюдо", u"Напиток", u"Закуска", u"Полуфабрикат"};
    const int per_folder = 100;
    store.in_transaction([&] {
        const qint64 first_folder = 100000;
        const qint64 first_item = 200000;
        qint64 position = 100000;
        for (int i = 0; i < items; ++i) {
            // Item i goes into folder 100000 + i / 100, and the folder's rows are written just
            // before its first item: i = 0 opens folder 100000 and i = 100 opens folder 100001.
            const qint64 folder = first_folder + i / per_folder;
            if (i % per_folder == 0) {
                const QString name = QStringLiteral("Склад, группа %1").arg(i / per_folder + 1);
                put(store, "s_items",
                    {{"id", I(folder)},
                     {"idout", I(folder)},
                     {"parentid", I(0)},
                     {"isgroup", I(1)},
                     {"name", S(name)},
                     {"price", D(0)},
                     {"mark_deleted", I(0)}});
                // Menu positions count from 100000 across folders and items alike.
                put(store, "t_menu_items",
                    {{"id", I(position++)},
                     {"menuid", I(1)},
                     {"parentid", I(0)},
                     {"isgroup", I(1)},
                     {"itemid", I(folder)},
                     {"name", S(name)},
                     {"price", D(0)},
                     {"printer", I(1)},
                     {"mark_deleted", I(0)}});
            }
            const qint64 id = first_item + i;
            const QString name = QStringLiteral("%1 №%2 «%3»")
                                     .arg(QString::fromUtf16(kinds[i % 5]))
                                     .arg(i + 1)
                                     .arg(QStringLiteral("Ассортимент; партия %1").arg(i % 37));
            // The price is 50 + (i × 37) mod 5000, plus 0.5 + (i mod 40) / 100 when i is not a
            // multiple of 3. For example, i = 0 costs 50 and i = 1 costs 87 + 0.51 = 87.51.
            const double price = double(50 + (i * 37) % 5000) + (i % 3 == 0 ? 0.0 : 0.5 + double(i % 40) / 100.0);
            // The 12-digit body is a 2 followed by the id padded to eleven digits, so id 200000
            // gives 200000200000 plus its check digit.
            const QString barcode = ean13(QStringLiteral("2%1").arg(id, 11, 10, QLatin1Char('0')));
            // Every 25th item, starting at i = 0, is weighed and measured in kg. Printers cycle
            // through 1 to 4.
            put(store, "s_items",
                {{"id", I(id)},
                 {"idout", I(id)},
                 {"parentid", I(folder)},
                 {"isgroup", I(0)},
                 {"name", S(name)},
                 {"price", D(price)},
                 {"articul", S(QStringLiteral("A%1").arg(id))},
                 {"mainShtrih", S(barcode)},
                 {"weight", I(i % 25 == 0 ? 1 : 0)},
                 {"complex", I(0)},
                 {"isservice", I(0)},
                 {"i_printer", I(1 + i % 4)},
                 {"i_useInMenu", I(1)},
                 {"measurement", S(i % 25 == 0 ? QStringLiteral("кг") : QStringLiteral("шт"))},
                 {"mark_deleted", I(0)}});
            put(store, "t_menu_items",
                {{"id", I(position++)},
                 {"menuid", I(1)},
                 {"parentid", I(folder)},
                 {"isgroup", I(0)},
                 {"itemid", I(id)},
                 {"name", S(name)},
                 {"price", D(price)},
                 {"printer", I(1 + i % 4)},
                 {"mark_deleted", I(0)}});
            // The barcode row reuses the item id as its own id.
            put(store, "s_shtrih",
                {{"id", I(id)},
                 {"itemid", I(id)},
                 {"shtrih", S(barcode)},
                 {"mainShtrih", I(1)},
                 {"measureid", I(1)},
                 {"price", D(price)},
                 {"menuid", I(1)},
                 {"idout", I(id)},
                 {"mark_deleted", I(0)}});
        }
        for (int i = 0; i < clients; ++i) {
            const qint64 id = 100000 + i;
            // Phone numbers are 7 followed by 100000000 + i. Card codes are 29 followed by i
            // padded to ten digits, with a check digit added.
            put(store, "s_clients",
                {{"id", I(id)},
                 {"parentid", I(1)},
                 {"isgroup", I(0)},
                 {"name", S(QStringLiteral("Клиент %1 Тестовый").arg(i + 1))},
                 {"phone", S(QStringLiteral("+7 7%1").arg(100000000 + i))},
                 {"address", S(QStringLiteral("г. Алматы, ул. Сатпаева, %1").arg(1 + i % 300))},
                 {"shtrih", S(ean13(QStringLiteral("29%1").arg(i, 10, 10, QLatin1Char('0'))))},
                 {"mark_deleted", I(0)}});
        }
        // The meta note records the counts of the last call only.
        store.set_meta(QStringLiteral("large_venue"), QStringLiteral("%1 items, %2 clients").arg(items).arg(clients));
    });
}

namespace {

// What each interface opens, as a newcomer to the demo reads it.
QString interface_title(int value)
{
    // Titles used by demo_sign_in_text; any value not listed prints as its bare number.
    switch (value) {
    case 2:
        return QStringLiteral("2 Кассир (cashier screen)");
    case 3:
        return QStringLiteral("3 Официант (waiter)");
    case 4:
        return QStringLiteral("4 Режим продаж (fast sales)");
    case 5:
        return QStringLiteral("5 Администратор зала (hall administrator)");
    case 6:
        return QStringLiteral("6 Салон (salon)");
    case 7:
        return QStringLiteral("7 Регистрация чеков (receipt registration)");
    case 8:
        return QStringLiteral("8 Повар (kitchen display)");
    case 11:
        return QStringLiteral("11 Тарификаторы (timed games)");
    case 12:
        return QStringLiteral("12 Заявки (delivery requests)");
    case 14:
        return QStringLiteral("14 Фасофка (packing)");
    default:
        return QString::number(value);
    }
}

} // namespace

// Builds plain text from demo_venue_info alone, without reading the store: logins, per-employee
// codes with their interfaces, point passwords, deposit clients, certificates and the two orders
// to return.
QString demo_sign_in_text()
{
    const DemoVenueInfo &v = info();
    QString text = QStringLiteral("Workplace login: %1  password: %2\n").arg(v.workplace_login, v.workplace_password);
    // The delivery login is written here as literal text, not read from demo_venue_info, so it
    // must match the one seed_demo_venue gives workplace 2.
    text += QStringLiteral("Delivery kitchen (point 2) login: dostavka.demo  password: %1\n").arg(v.workplace_password);
    text += QStringLiteral("Personal sign-in codes:\n");
    for (const DemoEmployee &employee : v.employees) {
        QStringList values;
        for (int value : employee.interfaces)
            values.append(interface_title(value));
        text += QStringLiteral("  %1  %2: %3\n").arg(employee.code, employee.name, values.join(QStringLiteral(", ")));
    }
    text += QStringLiteral("Point passwords:");
    for (const DemoPointPassword &password : v.point_passwords)
        text += QStringLiteral(" %1=%2").arg(password.column, password.password);
    text += QStringLiteral("\nClient cards with deposits (pay type 3):\n");
    // Only discount 4 allows paying from the deposit, so clients with any other discount are
    // marked as having no deposit payments.
    for (const DemoDepositClient &client : v.deposit_clients)
        text += QStringLiteral("  %1  %2, deposit %3, discount %4%5\n")
                    .arg(client.card, client.name, number_text(client.deposit), QString::number(client.discount_id),
                         client.discount_id == 4 ? QString() : QStringLiteral(" (no deposit payments)"));
    text += QStringLiteral("Gift certificates (id, kind, barcode, state):");
    // used is tested before sold, so a certificate that is both sold and used shows as used.
    for (const DemoCertificate &certificate : v.certificates)
        text += QStringLiteral("\n  %1  kind %2  %3  %4")
                    .arg(QString::number(certificate.id), QString::number(certificate.kind), certificate.bar_code,
                         certificate.used   ? QStringLiteral("used")
                         : certificate.sold ? QStringLiteral("sold")
                                            : QStringLiteral("not sold"));
    // These numbers and times are literal text and must match the add_sold_order calls in
    // seed_demo_venue.
    text += QStringLiteral("\nOrders to return (paid the day before the demo venue was made): № 9001 at 12:30 (cash), "
                           "№ 9002 at 19:05 (card)");
    return text + QLatin1Char('\n');
}

} // namespace velmora::backoffice
