// Every working screen at the tills' common resolutions (1024×768, 1280×1024, 1366×768, 1920×1080), with a small
// café's demo order: each visible button, header and one-line caption lies inside its window and inside the panel
// that holds it, shows its whole text, and a pressable button is at least 48 px high. Each screen at each
// resolution is saved as a PNG in the build folder's "screenshots" to look through.

#include "cash/ui/cash_screen.h"
#include "cash/ui/open_orders_screen.h"
#include "chat/ui/chat_screen.h"
#include "delivery/ui/request_screens.h"
#include "hall/ui/object_design_screen.h"
#include "journal/ui/journal_screens.h"
#include "kitchen/ui/kitchen_screens.h"
#include "labels/ui/label_printing_screen.h"
#include "labels/ui/packing_screen.h"
#include "labels/ui/scales_upload_screens.h"
#include "orders/pay_form_model.h"
#include "orders/ui/combo_screen.h"
#include "orders/ui/objects_screen.h"
#include "orders/ui/pay_screen.h"
#include "orders/ui/sales_screen.h"
#include "reports/ui/report_screens.h"
#include "shell/ui/main_window.h"
#include "shift/ui/shift_screens.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;

// A till screen size in pixels that each screen is resized to.
struct Resolution
{
    int width, height;
};
// The four sizes each full screen is checked at. resolutions[0], 1024×768, also bounds the dialogs
// checked at their own size.
constexpr Resolution resolutions[] = {{1024, 768}, {1280, 1024}, {1366, 768}, {1920, 1080}};

// Builds the start of a fault message: class name, object name and up to 30 characters of a
// button's or label's text in quotes.
QString name_of(const QWidget *w)
{
    QString text;
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (const auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    // Widgets that are neither buttons nor labels show empty quotes.
    return QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() + u" \""_s + text.left(30) + u'"';
}

// The widest line of a text in the widget's font.
int text_width(const QWidget *w, const QString &text)
{
    // Each line is measured separately, so a caption of two lines with widths 120 and 200 px
    // counts as 200 px.
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// Whatever a person would see cut, outside, or too small to touch.
QStringList geometry_faults(QWidget *window)
{
    // One message per fault found; an empty list means the window passes, and the callers compare
    // against an empty list.
    QStringList faults;
    const QRect inside = window->rect();
    // findChildren is recursive, so controls nested in panels are checked too.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Skips widgets of other top-level windows, such as child dialogs, and anything not
        // visible relative to this window.
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        // The tab bar's own scroll arrows, and the pieces of item views, are not the screen's controls.
        if (qobject_cast<QTabBar *>(w->parentWidget()) || qobject_cast<QToolButton *>(w))
            continue;
        // Only buttons, header views and one-line plain labels are checked; other widgets are
        // skipped below.
        auto *button = qobject_cast<QAbstractButton *>(w);
        auto *header = qobject_cast<QHeaderView *>(w);
        auto *label = qobject_cast<QLabel *>(w);
        // One-line plain captions only; a tile's caption and badge are sized by the tile to fit.
        if (label && (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
                      !label->pixmap().isNull() || qobject_cast<QAbstractButton *>(w->parentWidget())))
            label = nullptr;
        if (!button && !header && !label)
            continue;
        // The widget's rectangle in window coordinates; contains() requires all of it to be
        // inside.
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        // The panel check runs only when the widget is inside the window and its parent is not the
        // window itself. The widget's geometry is then compared with the parent's own rectangle.
        if (!inside.contains(r))
            faults << name_of(w) + u" lies outside the window"_s;
        else if (w->parentWidget() != window && !w->parentWidget()->rect().contains(w->geometry()))
            faults << name_of(w) + u" runs past the edge of its panel"_s;
        if (auto *push = qobject_cast<QPushButton *>(w)) {
            // A badge on a table of the hall map sits inside the table's own button, which is the touch target.
            const bool nested = qobject_cast<QAbstractButton *>(push->parentWidget()) != nullptr;
            // Only enabled buttons must be at least 48 px high; a disabled one may be lower.
            if (push->isEnabled() && !nested && push->height() < 48)
                faults << name_of(w) + u" is " + QString::number(push->height()) + u" px high"_s;
            // A tile draws its text in captions of its own, sized to fit.
            const bool own_captions = !push->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).isEmpty();
            // Allows 8 px for the button's margins: a 100 px wide button fails once its widest
            // line exceeds 92 px.
            if (!own_captions && !push->text().isEmpty() && text_width(push, push->text()) + 8 > push->width())
                faults << name_of(w) + u" cuts its text"_s;
        } else if (button && !button->text().isEmpty() && button->sizeHint().width() > button->width()) {
            // Other buttons, such as check boxes and radio buttons, are judged by their size hint,
            // which includes the indicator, rather than by text width alone.
            faults << name_of(w) + u" cuts its text"_s;
        }
        // A label is measured against its contents rectangle, so its margins and frame count
        // against the text.
        if (label && text_width(label, label->text()) > label->contentsRect().width())
            faults << name_of(w) + u" cuts its text"_s;
        // Only horizontal headers have their section texts measured; vertical headers are checked
        // for position only.
        if (header && header->orientation() == Qt::Horizontal) {
            for (int section = 0; section < header->count(); ++section) {
                // Hidden columns are skipped.
                if (header->isSectionHidden(section))
                    continue;
                const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
                // A header that highlights the selected row's sections draws them in bold.
                QFont shown = header->font();
                // The text is measured in bold when the font is already bold or when the header
                // highlights sections, so the bold form must fit too.
                shown.setBold(shown.bold() || header->highlightSections());
                // Same 8 px allowance as buttons: 92 px of text fits a 100 px section, and 93 px
                // does not.
                if (QFontMetrics(shown).horizontalAdvance(text) + 8 > header->sectionSize(section))
                    faults << name_of(w) + u" cuts its column \""_s + text + u'"';
            }
        }
    }
    return faults;
}

class ScreenGeometry : public test::ContextFixture
{
protected:
    void SetUp() override
    {
        // Builds the context; a failed or skipped context stops the setup before any row is
        // inserted.
        make_context();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Point 1 with menu 1, cash client 3 and cash 1; the rows below and the configuration at
        // the end refer to these ids.
        run(u"INSERT INTO s_automated_point (id, name, menuid, cashclientid, SearchInMenu, cashid, useFR) VALUES "
            "(1, 'Кафе на Абая', 1, 3, 1, 1, 0)"_s);
        run(u"INSERT INTO s_clients (id, name) VALUES (3, 'Гость (наличные)')"_s);
        // Employee 4 is a user, is linked to workplace 1 below and has an open shift (closed = 0)
        // at point 1.
        run(u"INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (4, 'Ким Алина', 1, 0)"_s);
        run(u"INSERT INTO t_employee_workplace (employeeid, wpid) VALUES (4, 1)"_s);
        run(u"INSERT INTO d_changes (id, dtopen, closed, employeeid, idautomated_point) VALUES "
            "(1, '2026-12-14 08:00:00', 0, 4, 1)"_s);
        // Two payment types, 1 and 2.
        run(u"INSERT INTO s_types_of_payment (id, name) VALUES (1, 'Наличные'), (2, 'Банковская карта')"_s);
        // Tables 5–8. Table 5 has a 10 percent service charge, and the stored order uses table 5.
        run(u"INSERT INTO s_objects (id, name, servicepercent) VALUES (5, 'Стол 5', 10), (6, 'Стол 6', 0), "
            "(7, 'Веранда 1', 0), (8, 'Барная стойка', 0)"_s);
        // Employee 4 gets each of the listed front rights, each set to 1.
        run(u"INSERT INTO t_employee_front_rights (empid, can_discount, can_service, can_refuse_row, "
            "can_change_note, can_view_client, can_delete_row) VALUES (4, 1, 1, 1, 1, 1, 1)"_s);
        // A menu as a café has one: drinks, soups and desserts, a folder that is only a menu row, a business lunch.
        const QStringList names = {u"Капучино"_s,        u"Латте"_s,
                                   u"Американо"_s,       u"Раф ванильный"_s,
                                   u"Чай зеленый"_s,     u"Борщ с пампушками"_s,
                                   u"Солянка сборная"_s, u"Котлета по-киевски"_s,
                                   u"Медовик"_s,         u"Чизкейк Нью-Йорк"_s,
                                   u"Морс клюквенный"_s, u"Бизнес-ланч"_s};
        // Item i gets id i + 1 and price 180 + 40·i. Example: i = 11 gives id 12 and price 620.
        // Only that last item has complex = 1, and its search name is the name in upper case.
        for (int i = 0; i < names.size(); ++i) {
            run(u"INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, weight, i_printer, "
                "i_useInMenu, mark_deleted, complex) VALUES (?, 0, 0, ?, ?, ?, 0, 1, 1, 0, ?)"_s,
                {i + 1, names[i], names[i].toUpper(), 180 + 40 * i, i == 11 ? 1 : 0});
            // Menu row ids are 100 + i in menu 1, each pointing at item i + 1 with the same price.
            run(u"INSERT INTO t_menu_items (id, menuid, parentid, isgroup, itemid, name, price, printer, "
                "mark_deleted) VALUES (?, 1, 0, 0, ?, ?, ?, 1, 0)"_s,
                {100 + i, i + 1, names[i], 180 + 40 * i});
        }
        // A folder row: isgroup 1, no item, no price.
        run(u"INSERT INTO t_menu_items (id, menuid, parentid, isgroup, itemid, name, price, printer, mark_deleted) "
            "VALUES (200, 1, 0, 1, 0, 'Завтраки', 0, 0, 0)"_s);
        // Three combo groups on item 12, each with min and max 1. The defaults 101 and 201 are ids
        // of the combo items below; the third group has default 0.
        run(u"INSERT INTO s_combo_groups (id, itemid, name, price, mincount, maxcount, defaultitem) VALUES "
            "(1, 12, 'Суп', 0, 1, 1, 101), (2, 12, 'Горячее', 0, 1, 1, 201), (3, 12, 'Напиток', 0, 1, 1, 0)"_s);
        // Group 1 offers items 6 and 7, group 2 item 8, group 3 items 11 and 5.
        run(u"INSERT INTO s_combo_items (id, idcombogroup, itemid, price, printer) VALUES (101, 1, 6, 0, 1), "
            "(102, 1, 7, 0, 1), (201, 2, 8, 0, 1), (301, 3, 11, 0, 1), (302, 3, 5, 0, 1)"_s);
        // The base takes the same point, workplace and employee as the rows above.
        TDM_BASE &base = m_context->base();
        base.set_idap(1);
        base.set_wpid(1);
        base.set_employee(4);
        // The point configuration mirrors the s_automated_point row: menu 1, cash client 3, cash
        // 1, search in menu on.
        PointConfig &point = m_context->point_config();
        point.menu_id = 1;
        point.no_menu = false;
        point.cash_client_id = 3;
        point.cash_id = 1;
        point.search_in_menu = 1;
        point.waitercantakepayment = 1;
        // The stored order's id, used by the sales and pay screens.
        m_order = stored_order();
    }

    // A waiter's order of three lines, one of them with a discount.
    int stored_order()
    {
        TDM_WORK_BASE &work = m_context->work_base();
        // Set to waiter before the header is created.
        work.set_interface_type(InterfaceType::waiter);
        order_header_struct header = work.new_order_header();
        header.object_id = 5;
        order_table_type lines;
        // Each tuple is item id, name, count, price and discount percent. Only the cutlet carries
        // a discount, 10 percent.
        for (const auto &[id, name, count, price, discount] :
             {std::tuple{6, u"Борщ с пампушками"_s, 2.0, 380.0, 0},
              std::tuple{8, u"Котлета по-киевски"_s, 1.0, 460.0, 10}, std::tuple{1, u"Капучино"_s, 3.0, 180.0, 0}}) {
            order_table_struct line;
            // pos_id and item_id both take the item id, and both name fields take the name.
            line.pos_id = line.item_id = id;
            line.item_name = line.prot_item_name = name;
            line.division_id = 1;
            line.count = count;
            line.price = price;
            line.discount_percent = discount;
            lines.push_back(line);
        }
        // Returns the id of the new order, which SetUp keeps in m_order.
        return save_order(header, lines);
    }

    // Shows the screen at each resolution, checks it and saves its picture.
    void look_at(QWidget &screen, const QString &name)
    {
        const QDir folder(QStringLiteral(VELMORA_SCREENSHOT_DIR));
        // Creates the screenshot folder if it is missing.
        folder.mkpath(u"."_s);
        for (const Resolution &r : resolutions) {
            const QString size = QString::number(r.width) + u'x' + QString::number(r.height);
            // Adds the screen and the size, such as "pay_form 1366x768", to every failure reported
            // in this pass.
            SCOPED_TRACE(QString(name + u' ' + size).toStdString());
            // The till's screen: a maximised window takes the platform's screen instead, so it is asked not to be.
            screen.setWindowState(Qt::WindowNoState);
            screen.resize(r.width, r.height);
            screen.show();
            // A failure returns from look_at, so the remaining sizes of this screen go unchecked.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
            // Lets pending events run, so the layout has settled before anything is measured.
            QApplication::processEvents();
            EXPECT_EQ(screen.size(), QSize(r.width, r.height)) << "the screen fits the till";
            // Comparing with an empty list prints every fault found when the check fails.
            EXPECT_EQ(geometry_faults(&screen), QStringList());
            // Saved as, for example, pay_form_1366x768.png.
            screen.grab().save(folder.filePath(name + u'_' + size + u".png"_s));
        }
        // Hidden once, after all four sizes.
        screen.hide();
    }

    // A dialog as the program shows it: at its own size, over the screen that opened it.
    void look_at_own_size(QWidget &dialog, const QString &name)
    {
        const QDir folder(QStringLiteral(VELMORA_SCREENSHOT_DIR));
        folder.mkpath(u"."_s);
        SCOPED_TRACE(name.toStdString());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::processEvents();
        // A dialog must fit the smallest till screen, 1024×768.
        EXPECT_LE(dialog.width(), resolutions[0].width);
        EXPECT_LE(dialog.height(), resolutions[0].height);
        EXPECT_EQ(geometry_faults(&dialog), QStringList());
        // The file name ends in "_own_size", so it does not overwrite a full-screen picture of the
        // same name.
        dialog.grab().save(folder.filePath(name + u"_own_size.png"_s));
        dialog.hide();
    }

    // Zero until SetUp stores the order.
    int m_order = 0;
};

TEST_P(ScreenGeometry, TheSalesScreenAsEachInterfaceOpensIt)
{
    // The interface type is set before each sales screen is built; each screen lives in its own
    // block and is destroyed before the next one.
    m_context->work_base().set_interface_type(InterfaceType::fast_sales);
    {
        TFM_SALES fast(*m_context, InterfaceType::fast_sales);
        // The same screen is checked after init_form(false) and again after init_form(true).
        fast.init_form(false);
        look_at(fast, u"sales_fast_list"_s);
        fast.init_form(true);
        look_at(fast, u"sales_fast_tiles"_s);
    }
    m_context->work_base().set_interface_type(InterfaceType::waiter);
    {
        TFM_SALES waiter(*m_context, InterfaceType::waiter);
        // The waiter screen opens the stored order for editing; if that fails the test stops here.
        ASSERT_TRUE(waiter.init_form_show(m_order, order_view::edit));
        look_at(waiter, u"sales_waiter_order"_s);
    }
    // Resets the interface type once both screens are gone.
    m_context->work_base().set_interface_type(InterfaceType::none);
}

TEST_P(ScreenGeometry, TheCashDeskTheBoardAndThePayForm)
{
    {
        TFM_CASH cash(*m_context, true);
        look_at(cash, u"cash_full"_s);
    }
    {
        TFM_OF board(*m_context);
        board.init_of_interface();
        look_at(board, u"open_orders_board"_s);
    }
    order_header_struct header;
    // The pay form is built from the stored order's header; the model is loaded with the cashier
    // interface and "pay".
    ASSERT_TRUE(m_context->work_base().load_order_header(m_order, header));
    PayFormModel model(m_context->base(), m_context->point_config(), m_context->prompts(), nullptr,
                       InterfaceType::cashier);
    ASSERT_TRUE(model.load(header, u"pay"_s));
    TFM_PAY_FORM pay(model, header, m_context->prompts(), model.pay_types, 1);
    look_at(pay, u"pay_form"_s);
}

TEST_P(ScreenGeometry, TheKitchenAndDeliveryScreens)
{
    // the stages on, so that their buttons are laid out too
    ASSERT_TRUE(m_context->base().set_option(u"statusInCook"_s, u"1"_s));
    // Subdivision 1 has the same id as the order lines' division_id.
    run(u"INSERT INTO s_subdivision (id, name, printerid) VALUES (1, 'Горячий цех', 1)"_s);
    {
        kitchen::TFM_COOK cook(*m_context);
        look_at(cook, u"kitchen_display"_s);
    }
    {
        kitchen::TFM_COOCKED board(*m_context);
        look_at(board, u"ready_dishes"_s);
    }
    {
        delivery::TFM_REQUEST form(*m_context, 0);
        look_at(form, u"request_form"_s);
    }
    {
        delivery::TFM_REQUEST_LIST_THREAD reminder(3);
        // The reminder is checked at its own size, not at the till sizes.
        look_at_own_size(reminder, u"request_reminder"_s);
    }
    // Without a back office the list says so and stays empty.
    delivery::Tfm_request_list list(*m_context);
    look_at(list, u"request_list"_s);
}

TEST_P(ScreenGeometry, TheJournalTheSalonRegisterAndTheChat)
{
    // Employees 21–23 are linked to workplace 1 and get role 7 in the two inserts below.
    run(u"INSERT INTO s_employee (id, name, isuser, mark_deleted) VALUES (21, 'Мастер Белова Ирина', 1, 0), "
        "(22, 'Мастер маникюра Нурланова Дина', 1, 0), (23, 'Мастер Ахметов Руслан', 1, 0)"_s);
    run(u"INSERT INTO t_employee_workplace (id, employeeid, wpid) VALUES (21, 21, 1), (22, 22, 1), (23, 23, 1)"_s);
    run(u"INSERT INTO t_employee_interface (id, employeeid, rollid) VALUES (21, 21, 7), (22, 22, 7), (23, 23, 7)"_s);
    // Journal hours from 09:00 to 21:00.
    m_context->point_config().jTimeStart = u"09:00:00"_s;
    m_context->point_config().jTimeEnd = u"21:00:00"_s;
    // Tomorrow by the context's clock, in the date format the journal rows use.
    const QString day = m_context->clock().now().date().addDays(1).toString(u"yyyy-MM-dd"_s);
    // One salon entry tomorrow from 14:00 to 15:30 for employee 22 and client 3.
    run(u"INSERT INTO s_journal (id, dtstart, dtend, authorid, employeeid, objectid, clientid, dt_j, note, color, "
        "idap) VALUES (1, ?, ?, 4, 22, -1, 3, ?, 'Френч, снять покрытие', 'clSkyBlue', 1)"_s,
        {QString(day + u" 14:00:00"_s), QString(day + u" 15:30:00"_s), QString(day + u" 00:00:00"_s)});
    {
        journal::TFM_JOURNAL journal(*m_context, journal::JournalType::bs);
        // The day field is set to tomorrow, the day of the entry.
        journal.day_field()->setDate(m_context->clock().now().date().addDays(1));
        look_at(journal, u"journal_salon"_s);
    }
    {
        journal::TFM_JOURNAL games(*m_context, journal::JournalType::game);
        look_at(games, u"journal_games"_s);
    }
    {
        // Record 1 of employee 22 tomorrow; the test stops if it cannot be loaded.
        journal::JournalRecord record(m_context->base(), m_context->prompts(), journal::JournalType::bs, 1, 22,
                                      m_context->clock().now().date().addDays(1), QTime(15, 30), QTime(14, 0));
        ASSERT_TRUE(record.load());
        journal::TFM_CREATE_JOURNAL_RECORD dialog(*m_context, record);
        look_at_own_size(dialog, u"journal_record"_s);
    }
    {
        journal::TFM_SALON_REGISTER salon(*m_context);
        look_at(salon, u"salon_register"_s);
    }
    // The chat has no parent. Its tree is built, and the account node under the employees root is
    // made current before the chat is checked at its own size.
    chat::TFM_CHAT chat(*m_context, nullptr);
    chat.build_tree_ap();
    chat.tree()->setCurrentItem(chat.node_item(chat::employees_root, chat::account_node));
    look_at_own_size(chat, u"chat"_s);
}

TEST_P(ScreenGeometry, TheShiftAndReportScreens)
{
    {
        // The shift menu and the reports screen are each checked at the till sizes and again at
        // their own size.
        TFM_SHIFT_MENU shift(*m_context);
        look_at(shift, u"shift_menu"_s);
    }
    TFM_REPORTS reports(*m_context);
    look_at(reports, u"reports"_s);
    {
        TFM_SHIFT_MENU shift(*m_context);
        look_at_own_size(shift, u"shift_menu"_s);
    }
    {
        TFM_CASH_OPERATIONS cash(*m_context);
        look_at_own_size(cash, u"cash_operations"_s);
    }
    {
        // The cash-in form is built with "add".
        TFM_CASH_IN_OUT cash_in(*m_context, u"add"_s);
        look_at_own_size(cash_in, u"cash_in"_s);
    }
    TFM_REPORTS own(*m_context);
    look_at_own_size(own, u"reports"_s);
}

TEST_P(ScreenGeometry, TheMainScreenTheComboAndTheTableList)
{
    {
        TFM_MAIN main_screen(*m_context);
        // The cloud login step is replaced by one that succeeds.
        main_screen.set_cloud_login_step([] { return true; });
        main_screen.prepare();
        ASSERT_TRUE(main_screen.run_start_sequence());
        // The widest bottom row a workstation shows: every feature, a sync running, both dates.
        for (const char *name : {"btn_changes", "btn_cook_ready", "btn_chat", "pb_sync", "lbl_sync"})
            main_screen.findChild<QWidget *>(QLatin1String(name))->setVisible(true);
        // A two-line caption, measured by its longer line.
        main_screen.findChild<QLabel *>(u"lbl_last_sync"_s)
            ->setText(u"Данные получены:    2026-12-15 08:24:31\nДанные отправлены: НЕТ ДАННЫХ"_s);
        look_at(main_screen, u"main_screen"_s);
    }
    {
        TFM_COMBO combo(m_context->base(), m_context->prompts(), u"Бизнес-ланч"_s);
        // The combo opens for item 12, the item with three combo groups; the test stops if it
        // cannot.
        ASSERT_TRUE(combo.open_for(12));
        look_at(combo, u"combo"_s);
    }
    TFM_OBJECTS tables(m_context->base(), false);
    look_at(tables, u"tables"_s);
}

TEST_P(ScreenGeometry, TheHallMapInEachMode)
{
    // Two locations at point 1; all tables move to location 1.
    run(u"INSERT INTO s_location (id, name, pointid) VALUES (1, 'Основной зал', 1), (2, 'Летняя веранда', 1)"_s);
    run(u"UPDATE s_objects SET locationid=1"_s);
    // Each mode gets a new map, built with 0 and 0, and is checked at every till size.
    for (const auto &[mode, name] :
         {std::pair{MapMode::use, u"hall_map_use"_s}, std::pair{MapMode::of, u"hall_map_of"_s},
          std::pair{MapMode::game, u"hall_map_game"_s}, std::pair{MapMode::create, u"hall_map_create"_s}}) {
        TFM_OBJECT_DESIGN map(*m_context, mode, 0, 0);
        look_at(map, name);
    }
}

TEST_P(ScreenGeometry, TheLabelScreens)
{
    {
        // The packing station and the scales address list are checked at their own size; the other
        // label screens at the till sizes.
        TFM_FASOFKA station(*m_context);
        look_at_own_size(station, u"packing_station"_s);
    }
    {
        TFM_PRINT_STICKER labels(*m_context);
        labels.init_form();
        look_at(labels, u"label_printing"_s);
    }
    {
        TFM_UPLOAD_SHTRIH_PRINT upload(*m_context);
        look_at(upload, u"shtrih_print_upload"_s);
    }
    {
        TFM_UPLOAD_MASSA_K upload(*m_context);
        look_at(upload, u"massa_k_upload"_s);
    }
    TFM_SLIM_IP addresses(*m_context);
    look_at_own_size(addresses, u"scales_addresses"_s);
}

// The geometry is the same on both kinds; the screens read their data from SQLite here.
INSTANTIATE_TEST_SUITE_P(SQLite, ScreenGeometry, ::testing::Values(db::Kind::sqlite), test::kind_label);

} // namespace
} // namespace velmora
