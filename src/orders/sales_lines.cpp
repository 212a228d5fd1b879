// The sales screen's scanned and typed items and the changes of the lines already in the order: quantity, price,
// repeat and delete.

#include "base/barcode.h"
#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "orders/sales_model.h"

namespace velmora {

using db::to_int;

namespace {

// Upper limit for a typed or scanned quantity and for a typed price. A count of 1000000 passes and
// 1000000.5 is refused, and the callers below refuse it without any message.
constexpr double max_count = 1000000;

// Characters no scanner sends: a code holding one was typed or read wrong.
bool has_special_characters(const QString &code)
{
    // Static, so the set is built once; a character counts if it appears anywhere in this set.
    static const QString special = QStringLiteral("\\/!@#$%^&*");
    // The first hit ends the scan: "12#45" returns true at the '#'.
    for (const QChar c : code) {
        if (special.contains(c))
            return true;
    }
    return false;
}

// A whole number as typed (codes and PLU numbers are compared as numbers); nothing otherwise.
std::optional<qint64> whole_number(const QString &text)
{
    // ok stays false for text that is not a whole number, such as "12a" or "1.5", and the result
    // is then nullopt.
    bool ok = false;
    // Surrounding spaces are dropped first, so " 0012 " gives 12.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// Passes at once when the point's warning setting is off or the stock left covers the count.
// Otherwise the point either forbids the sale or lets the cashier decide. Example: left 2 and
// count 3 with the ban on shows a message and returns false; with the ban off, the yes/no answer
// decides.
bool SalesModel::stock_allows(const QString &item_name, double count, double left)
{
    if (m_point.warn_about_remains != 1 || left >= count)
        return true;
    const QString name = u'"' + item_name + u'"';
    // This refuses without asking, and the message says where the ban is switched off.
    if (m_point.not_allow_negative_remains_sale == 1) {
        m_prompts.show_message(name + QStringLiteral(" нехватает на складе! Функцию запрета продажи можно "
                                                     "выключить в управленческой части системы, в торговой "
                                                     "точке!"),
                               {}, false, sound_warning);
        return false;
    }
    return m_prompts.ask_yes_no(name + QStringLiteral(" выбрали (") + number_text(count) +
                                QStringLiteral(") больше чем есть на складе (") + number_text(left) +
                                QStringLiteral(") ... Хотите продолжить?"));
}

// nullopt means there was no connection or a query failed (already logged and shown); an empty
// vector means nothing matched. A decoded scale barcode is searched by PLU or by item code, as the
// point setting says. A non-barcode type is searched by item code only. A plain barcode is
// searched by main barcode, then by package barcode.
std::optional<std::vector<int>> SalesModel::items_of_code(const QString &code, const QString &type_,
                                                          const std::optional<ScaleBarcode> &scale)
{
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return std::nullopt;
    std::vector<int> items;
    // Runs one query and appends the first column of each row, skipping ids it already holds. An
    // item found by both its main barcode and a package barcode is therefore listed once. It
    // returns false after logging and showing a query error.
    const auto collect = [&](const QString &sql, const QVariantList &params) {
        const auto r = c->query(sql, params);
        if (!r.ok) {
            m_base.log().log_line(QStringLiteral("Ошибка при поиске товара по штрих-коду... ") + r.error);
            m_prompts.show_message(r.error);
            return false;
        }
        for (const auto &row : r.rows) {
            const int id = to_int(row.value(0));
            if (std::find(items.begin(), items.end(), id) == items.end())
                items.push_back(id);
        }
        return true;
    };
    // Item codes and PLU numbers are numbers on every database kind: "00012" from a label is item 12.
    if (scale) {
        // The column name comes from one of two fixed literals; only the code value is bound as a
        // parameter.
        const QString column = m_point.search_by_plu == 1 ? QStringLiteral("plu") : QStringLiteral("idout");
        if (!collect(QStringLiteral("SELECT id FROM s_items WHERE ") + column + QStringLiteral("=? and isgroup=0"),
                     {scale->item_code}))
            return std::nullopt;
        return items;
    }
    // For a typed code that is not a whole number, no query runs, and the empty list later reads
    // as "not found".
    if (type_ != u"barcode") {
        const auto number = whole_number(code);
        if (number && !collect(QStringLiteral("SELECT id FROM s_items WHERE idout=? and isgroup=0"), {*number}))
            return std::nullopt;
        return items;
    }
    // The item's main barcode, then the extra barcodes of its packages.
    if (!collect(QStringLiteral("SELECT id FROM s_items WHERE mainShtrih=? and isgroup=0"), {code}) ||
        !collect(QStringLiteral("SELECT itemid FROM s_shtrih WHERE shtrih=?"), {code}))
        return std::nullopt;
    return items;
}

// Rejects empty and malformed codes, checks that a line may be added, and decodes weighed-item
// barcodes. It then resolves item ids, loads their sale data, lets the user pick when several
// match, and passes the chosen entry to add_scanned_item. Every refusal returns false.
bool SalesModel::item_bar_code(const QString &bar_code, const QString &type_)
{
    const QString code = bar_code.trimmed();
    if (code.isEmpty())
        return false;
    if (has_special_characters(code)) {
        const QString why = QStringLiteral(", присутствуют специальные символы! Проверьте правильность штрих-кода!");
        m_prompts.show_message(QStringLiteral("В штрихкоде ") + u'"' + code + u'"' + why, {}, false, sound_warning);
        return false;
    }
    // The text checks come first, so a malformed code is reported even where adding lines is not
    // permitted.
    if (!may_change(OrderChange::add_line))
        return false;
    std::optional<ScaleBarcode> scale;
    if (type_ == u"barcode") {
        QString error;
        // Only the barcode type is decoded, and any error text stops the scan. When scale comes
        // back empty without an error, items_of_code treats the code as a plain barcode.
        scale = decode_scale_barcode(code, m_point.prefix_w, m_point.prefix_c, &error);
        if (!error.isEmpty()) {
            m_prompts.show_message(QStringLiteral("Ошибка при считывании штрих-кода для супермаркета ") + error, {},
                                   false, sound_warning);
            return false;
        }
    }
    const auto ids = items_of_code(code, type_, scale);
    if (!ids)
        return false;

    menu_store_type found;
    if (!ids->empty()) {
        // In menu mode, prices and positions come from the point's menu, and the menu's name is
        // used when the item's own name is empty. Otherwise they come from the item catalogue.
        // Both forms join stock from temp_remains.
        const bool with_menu = !m_point.no_menu && m_point.menu_id != 0;
        QString marks;
        QVariantList params;
        // The menu id binds to the first placeholder, so it goes in before the item ids. Example:
        // ids {3,7} in menu mode give marks "?,?" and params [menu_id,3,7].
        if (with_menu)
            params << m_point.menu_id;
        for (const int id : *ids) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
            params << id;
        }
        const QString sql =
            with_menu
                ? QStringLiteral("SELECT tmi.id as pos_id,tmi.itemid as item_id,"
                                 "COALESCE(NULLIF(si.name,''),tmi.name) as item_name,tmi.price as price,"
                                 "tmi.printer as division_id,si.weight as weight,si.complex as complex,"
                                 "si.isservice as isservice,tr.quantity as rq FROM t_menu_items as tmi "
                                 "LEFT JOIN s_items as si ON si.id=tmi.itemid "
                                 "LEFT JOIN temp_remains as tr ON tr.item_id=si.id "
                                 "WHERE tmi.menuid=? and tmi.mark_deleted=0 and tmi.isgroup=0 and si.mark_deleted=0 "
                                 "and si.id IN (") +
                      marks + QStringLiteral(") ORDER BY tmi.name")
                : QStringLiteral("SELECT si.id as pos_id,si.id as item_id,si.name as item_name,si.price as price,"
                                 "si.i_printer as division_id,si.weight as weight,si.complex as complex,"
                                 "si.isservice as isservice,tr.quantity as rq FROM s_items as si "
                                 "LEFT JOIN temp_remains as tr ON tr.item_id=si.id "
                                 "WHERE si.mark_deleted=0 and si.id IN (") +
                      marks + QStringLiteral(") ORDER BY si.name");
        // Deleted items drop out here, and in menu mode so do items outside the menu. found can
        // therefore be empty even though ids was not.
        const auto r = m_base.dbConnect()->query(sql, params);
        if (!r.ok) {
            m_base.log().log_line(QStringLiteral("Ошибка при поиске товара по штрих-коду... ") + r.error);
            m_prompts.show_message(r.error);
            return false;
        }
        for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
            menu_struct entry;
            entry.pos_id = to_int(r.value(i, u"pos_id"));
            entry.item_id = to_int(r.value(i, u"item_id"));
            entry.name = r.value(i, u"item_name").toString();
            entry.price = r.value(i, u"price").toDouble();
            entry.division_id = to_int(r.value(i, u"division_id"));
            entry.weight = to_int(r.value(i, u"weight"));
            entry.complex = to_int(r.value(i, u"complex"));
            entry.isservice = to_int(r.value(i, u"isservice"));
            entry.remain_count = r.value(i, u"rq").toDouble();
            found.push_back(entry);
        }
    }
    if (found.empty()) {
        m_prompts.show_message(u'"' + code + QStringLiteral("\" - товар НЕ найден!"), {}, false, sound_warning);
        return false;
    }
    // A single match is taken without asking. With several, the user's row index points into
    // found, which keeps the order of the query's ORDER BY.
    std::size_t pick = 0;
    if (found.size() > 1) {
        Prompts::RowChoice choice;
        choice.headers = {QStringLiteral("Товар"), QStringLiteral("Цена")};
        for (const menu_struct &entry : found)
            choice.rows.push_back({entry.name, number_text_fixed(entry.price, 2)});
        const auto picked = m_prompts.choose_row(choice);
        if (!picked)
            return false;
        pick = static_cast<std::size_t>(*picked);
    }
    // Only a scale barcode carries a quantity; otherwise add_scanned_item settles it.
    return add_scanned_item(found[pick], scale ? std::optional<double>(scale->quantity) : std::nullopt);
}

// Settles the count (given, asked for, or 1), checks its range and stock, and settles the price.
// It then appends the line, selects it and shows it on the display.
bool SalesModel::add_scanned_item(const menu_struct &entry, std::optional<double> quantity)
{
    double count = 1;
    // A weighed-item barcode's quantity is used without asking.
    if (quantity) {
        count = *quantity;
    } else if (m_point.askCount == 1 || entry.weight == 1) {
        // A cancelled question sells one.
        if (const auto typed =
                m_prompts.ask_value(QString(), false, QStringLiteral("Введите количество"), entry.weight == 1)) {
            bool ok = false;
            // Unparseable text cancels the add instead of falling back to one.
            count = parse_decimal(*typed, &ok);
            if (!ok)
                return false;
        }
    }
    if (count > max_count)
        return false;
    if (count <= 0) {
        m_prompts.show_message(QStringLiteral("Нельзя добавить нулевое количество товара!"), {}, false, sound_warning);
        return false;
    }
    // Services skip the stock check; remain_count is the figure read during the lookup.
    if (entry.isservice != 1 && !stock_allows(entry.name, count, entry.remain_count))
        return false;

    double price = entry.price;
    // With front price types on, the user picks only when there are at least two choices; with
    // fewer, the looked-up price stands. Otherwise the order's price type overrides the price
    // whenever it returns a row for the item.
    if (m_point.choose_price_type_front == 1) {
        const std::vector<PriceChoice> choices = price_choices(entry.item_id, entry.price);
        if (choices.size() >= 2) {
            Prompts::RowChoice choice;
            choice.caption = entry.name;
            choice.headers = {QStringLiteral("Тип цены"), QStringLiteral("Цена")};
            for (const PriceChoice &p : choices)
                choice.rows.push_back({p.name, number_text_fixed(p.price, 2)});
            const auto picked = m_prompts.choose_row(choice);
            if (!picked)
                return false;
            price = choices[static_cast<std::size_t>(*picked)].price;
        }
    } else if (const auto typed = m_work.prices_of_type(order_header.type_price_id, {entry.item_id});
               typed && !typed->empty()) {
        // Rows come oldest first: the last is the price in force now.
        price = typed->back().second;
    }
    // This check runs after every price source, so a zero from any of them is caught.
    if (m_point.block_zero_sale == 1 && price == 0) {
        m_prompts.show_message(QStringLiteral("Нельзя совершить продажу по цене НОЛЬ (0)!"), {}, false, sound_warning);
        return false;
    }

    order_table_struct line;
    line.pos_id = entry.pos_id;
    line.item_id = entry.item_id;
    line.item_name = entry.name;
    line.prot_item_name = entry.name;
    line.division_id = entry.division_id;
    line.count = count;
    line.remain_count = entry.remain_count;
    line.price = price;
    // The product is taken in long double, then narrowed: count 0.5 at price 120 gives a sum of
    // 60.
    line.sum = static_cast<double>(static_cast<long double>(count) * price);
    line.weight = entry.weight;
    line.isservice = entry.isservice;
    order_table.push_back(std::move(line));
    recalc();
    was_modyfied_t = true;
    // The new line becomes the selected one: with three lines the index is 2.
    selected_line = static_cast<int>(order_table.size()) - 1;
    const order_table_struct &added = order_table.back();
    show_on_display(added.item_name, number_text_fixed(added.count, 2) + u'x' + number_text(added.price) + u'=' +
                                         number_text_fixed(added.sum, 2));
    return true;
}

// Returns a pointer into order_table for the selected line. If nothing valid is selected, it shows
// "no position selected" and returns nullptr.
order_table_struct *SalesModel::selected_order_line()
{
    if (order_table.empty() || selected_line < 0 || selected_line >= static_cast<int>(order_table.size())) {
        m_prompts.show_message(QStringLiteral("Не выбрана позиция!"));
        return nullptr;
    }
    return &order_table[static_cast<std::size_t>(selected_line)];
}

// Changes the quantity of the selected unsaved, non-combo line. The line's sum is not set here;
// recalc runs after the new count is stored.
bool SalesModel::btn_change_countClick()
{
    if (!may_change(OrderChange::line_change))
        return false;
    order_table_struct *line = selected_order_line();
    if (!line)
        return false;
    // A nonzero status is refused as a saved line.
    if (line->status != 0) {
        m_prompts.show_message(QStringLiteral("Нельзя изменит количество у сохраненного товара!"));
        return false;
    }
    if (line->complex == 1) {
        m_prompts.show_message(QStringLiteral("Нельзя изменять количество у комбо блюда! Количество выбирается при "
                                              "формировании кобмо-заказа с помощью кнопки \"Количество\""));
        return false;
    }
    // The prompt is prefilled with the current count, and the last argument follows whether the
    // item is weighed.
    const auto typed =
        m_prompts.ask_value(number_text(line->count), false, QStringLiteral("Введите кол-во"), line->weight == 1);
    if (!typed)
        return false;
    bool ok = false;
    const double count = parse_decimal(*typed, &ok);
    // Zero, negative and over-limit counts are refused without a message.
    if (!ok || count <= 0 || count > max_count)
        return false;
    if (line->isservice != 1 && !stock_allows(line->item_name, count, line->remain_count))
        return false;
    line->count = count;
    was_modyfied_t = true;
    recalc();
    return true;
}

// Needs, in order: the point's change-price setting, permission to change lines, an unsaved line,
// and the pwdChangePrice check. A failed step or a cancelled prompt returns false.
bool SalesModel::btn_change_priceClick()
{
    if (m_point.useChangePrice != 1 || !may_change(OrderChange::line_change))
        return false;
    order_table_struct *line = selected_order_line();
    if (!line)
        return false;
    if (line->status != 0) {
        m_prompts.show_message(QStringLiteral("Нельзя изменить цену у сохраненного товара!"));
        return false;
    }
    if (!m_work.get_pwd_result(QStringLiteral("pwdChangePrice"), QStringLiteral("\"Изменение цены\"")))
        return false;
    const auto typed =
        m_prompts.ask_value(number_text(line->price), false, QStringLiteral("Введите цену"), /*weighed=*/true);
    if (!typed)
        return false;
    bool ok = false;
    const double price = parse_decimal(*typed, &ok);
    // Unlike a count, a zero price passes here and is left to the block_zero_sale rule below.
    if (!ok || price < 0 || price > max_count)
        return false;
    if (m_point.block_zero_sale == 1 && price == 0) {
        m_prompts.show_message(QStringLiteral("Нельзя совершить продажу по цене НОЛЬ (0)!"), {}, false, sound_warning);
        return false;
    }
    line->price = price;
    was_modyfied_t = true;
    recalc();
    return true;
}

// A saved line is repeated as a new line that copies its item data with the typed count, while an
// unsaved line simply gets the typed count added. The cashier and hall-admin interfaces cannot
// repeat lines, and neither certificate lines nor combos can be repeated.
bool SalesModel::btn_repeatClick()
{
    const InterfaceType type = m_work.interface_type();
    if (type == InterfaceType::cashier || type == InterfaceType::hall_admin)
        return false;
    order_table_struct *line = selected_order_line();
    if (!line || line->certificate_id >= 1 || line->complex == 1)
        return false;
    // Repeating a saved line adds a line, so it needs the add permission; an unsaved line is
    // changed in place.
    if (!may_change(line->status != 0 ? OrderChange::add_line : OrderChange::line_change))
        return false;
    const auto typed =
        m_prompts.ask_value(QString(), false, QStringLiteral("Введите повторяемое количество"), line->weight == 1);
    if (!typed)
        return false;
    bool ok = false;
    const double count = parse_decimal(*typed, &ok);
    if (!ok || count <= 0 || count > max_count)
        return false;
    if (line->status != 0) {
        order_table_struct repeated;
        repeated.pos_id = line->pos_id;
        repeated.item_id = line->item_id;
        repeated.division_id = line->division_id;
        repeated.item_name = line->item_name;
        repeated.prot_item_name = line->prot_item_name;
        repeated.price = line->price;
        repeated.weight = line->weight;
        repeated.note = line->note;
        repeated.measure_id = line->measure_id;
        repeated.isservice = line->isservice;
        // Stock for the new line is read again rather than copied from the saved one.
        repeated.remain_count = get_remain_count(line->item_id);
        repeated.count = count;
        repeated.sum = static_cast<double>(static_cast<long double>(count) * repeated.price);
        // The name is taken before the move, since repeated is moved from on the next line.
        const QString name = repeated.prot_item_name;
        order_table.push_back(std::move(repeated));
        selected_line = static_cast<int>(order_table.size()) - 1;
        m_base.journal(QStringLiteral("Повтор позиции ") + name + QStringLiteral(" в количестве ") +
                           number_text(count) + QStringLiteral(" в счете №") + QString::number(order_header.id) +
                           QStringLiteral(" - ") + employee_caption(),
                       5);
    } else {
        // The stock check uses the combined total: count 2 plus 1.5 gives 3.5, checked against
        // remain_count.
        const double total = static_cast<double>(static_cast<long double>(line->count) + count);
        if (line->isservice != 1 && !stock_allows(line->item_name, total, line->remain_count))
            return false;
        line->count = total;
    }
    was_modyfied_t = true;
    recalc();
    return true;
}

// Lets the choose_materials callback pick materials for the selected unsaved service line. The
// line then becomes a combo holding them as parts, and their names are appended to its name:
// "Service" with parts A and B becomes "Service(A,B)".
bool SalesModel::btn_materialsClick()
{
    if (order_table.empty() || selected_line < 0 || selected_line >= static_cast<int>(order_table.size()))
        return false;
    if (!may_change(OrderChange::line_change))
        return false;
    order_table_struct &line = order_table[static_cast<std::size_t>(selected_line)];
    if (line.complex != 0) {
        m_prompts.show_message(QStringLiteral("Вы пытаетесь добавить материалы в комбо позицию..."));
        return false;
    }
    if (line.isservice != 1) {
        m_prompts.show_message(QStringLiteral("Материалы можно добавить только в услугу..."));
        return false;
    }
    if (line.status != 0) {
        // Components go into the order with their line; a stored line's are stored already.
        m_prompts.show_message(QStringLiteral("Позиция сохранена, добавить материалы невозможно!"));
        return false;
    }
    // With no chooser set, the user gets a not-yet-available notice.
    if (!choose_materials) {
        m_prompts.show_later_version(QStringLiteral("Выбор материалов"), Prompts::Agreement::masculine);
        return false;
    }
    const auto materials = choose_materials(line);
    // A cancelled or empty selection leaves the line as it was.
    if (!materials || materials->empty())
        return false;
    // The dialog may have run a while: the line is looked up again.
    order_table_struct &target = order_table[static_cast<std::size_t>(selected_line)];
    // Once complex is 1, count changes, repeats and further materials are refused for this line.
    target.complex = 1;
    target.complex_array = *materials;
    QStringList names;
    for (std::size_t i = 0; i < target.complex_array.size(); ++i) {
        complex_array &m = target.complex_array[i];
        // Parts are renumbered by position (0, 1, ...), with no parent and nothing printed.
        m.pos_id = static_cast<int>(i);
        m.parent_id = 0;
        m.printed = 0;
        m.complex = 0;
        names << m.item_name;
    }
    target.item_name += QStringLiteral("(") + names.join(u',') + u')';
    target.prot_item_name = target.item_name;
    recalc();
    was_modyfied_t = true;
    const order_table_struct &shown = order_table[static_cast<std::size_t>(selected_line)];
    show_on_display(shown.item_name, number_text_fixed(shown.count, 2) + u'x' + number_text(shown.price) + u'=' +
                                         number_text_fixed(shown.sum, 2));
    return true;
}

// Returns false with nothing reported when there is no connection, and after logging and showing
// the error when the delete fails.
bool SalesModel::Delete_item_row(int tmp_order_id, const order_table_struct &line)
{
    // Only the rows this line stands for: a combo's own row with its parts, or the rows of the same item, price,
    // note and unit that the line sums up. Another line of the same item stays.
    db::Connection *c = m_base.dbConnect();
    if (!c)
        return false;
    const auto r =
        line.complex == 1
            ? c->query(QStringLiteral("DELETE FROM t_order_temp WHERE orderid=? and (id=? or parentid=?)"),
                       {tmp_order_id, line.pos_id, line.pos_id})
            : c->query(QStringLiteral("DELETE FROM t_order_temp WHERE orderid=? and parentid=0 and itemid=? and "
                                      "price=? and COALESCE(note,'')=? and COALESCE(measure_id,0)=?"),
                       {tmp_order_id, line.item_id, line.price, line.note, line.measure_id});
    if (!r.ok) {
        m_base.log().log_line(r.error);
        m_prompts.show_message(QStringLiteral("Произошла ошибка при удалении позиции в отложенном счете... ") +
                               r.error);
        return false;
    }
    return true;
}

// Removes the line at index from the in-memory order, which the caller must keep in range. The
// journal entry is written before the erase; recalc runs after it, and then an audit record with
// the item id and the order's total as text.
void SalesModel::delete_from_order_store(int index)
{
    // A copy, because the erase destroys the element while the audit below still reads it.
    const order_table_struct line = order_table[static_cast<std::size_t>(index)];
    m_base.journal(QStringLiteral("Удаление позиции ") + line.prot_item_name + QStringLiteral(" в счете №") +
                       QString::number(order_header.id) + QStringLiteral(" - ") + employee_caption(),
                   5);
    order_table.erase(order_table.begin() + index);
    was_modyfied_t = true;
    recalc();
    // order_header.total_sum is read after recalc has run.
    m_base.audit(7, order_header.id, line.item_id, number_text(order_header.total_sum));
}

} // namespace velmora
