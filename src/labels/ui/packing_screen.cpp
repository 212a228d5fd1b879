/*
 * Builds the packing station: an item grid with search on the right, and four pages on the left
 * switched by checkable buttons. The pages are packing one weighed or counted item, a list of
 * shelf labels, the label printer, and a scanner stock count. All queries, sums and printing go
 * through m_station. The dialog keeps the grid rows in m_items, the item being packed in m_item
 * and the label list in m_print_list, and each grid is redrawn from these. A click on a grid row
 * depends on the page: a folder opens; on the packing page an item becomes m_item; on the other
 * pages the item is added to the label list after a count is asked. The constructor ends with
 * initFasofka, which selects the first page, restores the printer and loads the top level.
 */
#include "labels/ui/packing_screen.h"

#include "base/prompts.h"
#include "db/point_config.h"
#include "orders/scales_reading.h"
#include "platform/settings_store.h"
#include "print/tdm_print.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The grid's colours: folders grey, the way back and the path blue, items cream.
const QColor folder_colour(0x94, 0x94, 0x94);
const QColor path_colour(0x1C, 0x98, 0xCC);
const QColor item_colour(0xFF, 0xF8, 0xDC);

// A bold, word-wrapped label, 12 points unless given.
QLabel *heading(const QString &text, QWidget *parent, int points = 12)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::sized(label->font(), points, true));
    label->setWordWrap(true);
    return label;
}

} // namespace

// The page builders run inside the pages array and store their widgets in members. So m_barcode
// and the other fields exist before any handler below can use them.
TFM_FASOFKA::TFM_FASOFKA(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_station(context.base(), context.work_base(), context.point_config(), context.prompts(), context.print())
{
    setObjectName(QStringLiteral("TFM_FASOFKA"));
    setWindowTitle(QStringLiteral("Фасовка"));
    setWindowFlag(Qt::FramelessWindowHint);
    resize(800, 600);

    // The four tabs as big buttons on the left: a finger finds them.
    m_tabs = new QStackedWidget(this);
    // Each button's id is its page's index in the stack, so a toggled id is the page to show.
    m_tab_buttons = new QButtonGroup(this);
    auto *tab_column = new QVBoxLayout;
    // This order fixes the stack indices: 0 packing, 1 label, 2 printer, 3 count. itemClick,
    // grid_clicked and the currentChanged handler test 0 and 3.
    const std::pair<QString, QWidget *> pages[] = {{QStringLiteral("Фасовка"), packing_tab()},
                                                   {QStringLiteral("Этикетка"), label_tab()},
                                                   {QStringLiteral("Принтер"), printer_tab()},
                                                   {QStringLiteral("Инвентаризация"), count_tab()}};
    for (const auto &[title, page] : pages) {
        const int index = m_tabs->addWidget(page);
        auto *tab = ui::big_button(title, this, 11, 64);
        tab->setCheckable(true);
        m_tab_buttons->addButton(tab, index);
        tab_column->addWidget(tab);
    }
    tab_column->addStretch(1);
    // Toggled, not clicked: assistive technology checks a tab without clicking it.
    connect(m_tab_buttons, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        if (checked)
            m_tabs->setCurrentIndex(index);
    });
    // Keeps the buttons in step when the page is changed from code. Checking a button that is
    // already checked emits nothing, so the two handlers do not loop. The group is exclusive by
    // default, so checking one unchecks the rest.
    connect(m_tabs, &QStackedWidget::currentChanged, this, [this](int index) {
        if (QAbstractButton *tab = m_tab_buttons->button(index))
            tab->setChecked(true);
        // The stock count takes the scanner's input at once.
        if (index == 3)
            m_barcode->setFocus();
    });

    // The item grid and its search bar.
    auto *search_bar = new QHBoxLayout;
    search_bar->addWidget(heading(QStringLiteral("Поиск:"), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setAccessibleName(QStringLiteral("Поиск:"));
    m_search->setMinimumHeight(48);
    search_bar->addWidget(m_search, 1);
    auto *keyboard = ui::big_button(QStringLiteral("Клавиатура"), this, 11, 48);
    auto *clear = ui::big_button(QStringLiteral("Х"), this, 14, 48);
    search_bar->addWidget(keyboard);
    search_bar->addWidget(clear);
    auto *choices = new QHBoxLayout;
    choices->addWidget(heading(QStringLiteral("Тип цены:"), this, 10));
    m_price_types = new QComboBox(this);
    m_price_types->setAccessibleName(QStringLiteral("Тип цены:"));
    m_price_types->setMinimumHeight(48);
    // Filled before the currentIndexChanged handler is connected, so adding the types runs no
    // search; the first type becomes current.
    for (const auto &[id, name] : m_station.price_types())
        m_price_types->addItem(name, id);
    choices->addWidget(m_price_types, 1);
    choices->addWidget(heading(QStringLiteral("Тип поиска"), this, 10));
    m_search_type = new QComboBox(this);
    m_search_type->setAccessibleName(QStringLiteral("Тип поиска"));
    m_search_type->setMinimumHeight(48);
    // This order maps onto search_type(): 0 name, 1 barcode, 2 PLU, 3 item code.
    m_search_type->addItems({QStringLiteral("Наименование"), QStringLiteral("Штрих-код"), QStringLiteral("PLU-код"),
                             QStringLiteral("Код товара")});
    choices->addWidget(m_search_type, 1);

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("items"));
    m_grid->setAccessibleName(QStringLiteral("Товары"));
    m_grid->setColumnCount(3);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Товар"), QStringLiteral("Цена"), QStringLiteral("Штрих-код")});
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(44);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFont(ui::sized(m_grid->font(), 12));

    auto *right = new QVBoxLayout;
    right->addLayout(search_bar);
    right->addLayout(choices);
    right->addWidget(m_grid, 1);
    auto *body = new QHBoxLayout;
    body->addLayout(tab_column);
    body->addWidget(m_tabs, 2);
    body->addLayout(right, 3);
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this);
    connect(close, &QPushButton::clicked, this, [this] { done(close_result); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(close);

    // Each keystroke or new search type reloads the top level (parent 0) with the filter.
    connect(m_search, &QLineEdit::textChanged, this, [this] { sqlItems(0); });
    connect(m_search_type, &QComboBox::currentIndexChanged, this, [this] { sqlItems(0); });
    connect(keyboard, &QPushButton::clicked, this, [this] {
        if (const auto text = m_context.prompts().ask_text(QStringLiteral("Поиск:"), m_search->text()))
            m_search->setText(*text);
    });
    // Emptying the field fires textChanged, which reloads the unfiltered top level.
    connect(clear, &QPushButton::clicked, m_search, &QLineEdit::clear);
    // The search is emptied with its signals blocked, so the clear does not start a second reload.
    // The list is reloaded once, without a filter, at the new price type.
    connect(m_price_types, &QComboBox::currentIndexChanged, this, [this] {
        const QSignalBlocker quiet(m_search);
        m_search->clear();
        sqlItems(0);
    });
    // The column widths follow the viewport's size; see eventFilter.
    m_grid->viewport()->installEventFilter(this);
    // A row opens only on a click. Keyboard moves and the selectRow in sqlItems do not call
    // itemClick.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) { grid_clicked(row); });
    // Enter belongs to the fields (the barcode, the quantity): no button of the form takes it.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // Called last: it needs every widget and the handlers already connected.
    initFasofka();
    ui::name_controls_by_text(this);
}

QWidget *TFM_FASOFKA::packing_tab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_item_label = heading(QStringLiteral("Товар: "), page, 14);
    m_quantity_label = heading(QStringLiteral("Вес:"), page);
    m_quantity = new QLineEdit(page);
    m_quantity->setObjectName(QStringLiteral("quantity"));
    m_quantity->setAccessibleName(QStringLiteral("Вес или количество"));
    m_quantity->setMinimumHeight(56);
    m_quantity->setFont(ui::sized(m_quantity->font(), 18, true));
    auto *pad = ui::big_button(QStringLiteral("Цифры"), page, 12);
    auto *field = new QHBoxLayout;
    field->addWidget(m_quantity, 1);
    field->addWidget(pad);
    m_auto_weight = new QCheckBox(QStringLiteral("Получать вес автоматически"), page);
    m_auto_weight->setMinimumHeight(48);
    auto *weigh = ui::big_button(QStringLiteral("Вес"), page);
    m_price_label = heading(QStringLiteral("Цена:"), page);
    m_sum_label = heading(QStringLiteral("Сумма:"), page, 16);
    auto *print = ui::big_button(QStringLiteral("Печать этикетки"), page);
    layout->addWidget(m_item_label);
    layout->addWidget(m_quantity_label);
    layout->addLayout(field);
    layout->addWidget(m_auto_weight);
    layout->addWidget(weigh);
    layout->addWidget(m_price_label);
    layout->addWidget(m_sum_label);
    layout->addStretch(1);
    layout->addWidget(print);

    // Every edit of the quantity recomputes the price and sum lines.
    connect(m_quantity, &QLineEdit::textChanged, this, &TFM_FASOFKA::show_price_and_sum);
    // Enter in the quantity prints the label, which is why no button keeps Enter as default.
    connect(m_quantity, &QLineEdit::returnPressed, this, &TFM_FASOFKA::printSticker);
    connect(weigh, &QPushButton::clicked, this, &TFM_FASOFKA::read_weight);
    // The prompt starts at "0" and is told whether the current item is weighed. Cancelling keeps
    // the field.
    connect(pad, &QPushButton::clicked, this, [this] {
        const bool weighed = m_item && m_item->is_weighed();
        if (const auto value = m_context.prompts().ask_value(QStringLiteral("0"), false,
                                                             QStringLiteral("Введите количество"), weighed))
            m_quantity->setText(*value);
    });
    connect(print, &QPushButton::clicked, this, &TFM_FASOFKA::printSticker);
    return page;
}

QWidget *TFM_FASOFKA::label_tab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_print_grid = new QTableWidget(page);
    m_print_grid->setObjectName(QStringLiteral("print_list"));
    m_print_grid->setAccessibleName(QStringLiteral("Список этикеток"));
    m_print_grid->setColumnCount(3);
    m_print_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Наименование"), QStringLiteral("Кол-во"), QStringLiteral("Штрих-код")});
    m_print_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_print_grid->verticalHeader()->hide();
    m_print_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_print_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_print_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_label_type = new QComboBox(page);
    m_label_type->setAccessibleName(QStringLiteral("Тип этикетки"));
    m_label_type->setMinimumHeight(48);
    m_label_type->addItems(
        {QStringLiteral("Стандартная"), QStringLiteral("Старая\\Новая цена"), QStringLiteral("Уменьшенная")});
    auto *remove = ui::big_button(QStringLiteral("Удалить"), page);
    auto *print = ui::big_button(QStringLiteral("Печать"), page);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(print);
    layout->addWidget(m_print_grid, 1);
    layout->addWidget(m_label_type);
    layout->addLayout(buttons);
    // Erases the current row from m_print_list and redraws the grid from it. With no row selected
    // nothing happens.
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = m_print_grid->currentRow();
        if (row < 0 || row >= static_cast<int>(m_print_list.size()))
            return;
        m_print_list.erase(m_print_list.begin() + row);
        fill_print_list();
    });
    connect(print, &QPushButton::clicked, this, &TFM_FASOFKA::print_shelf_labels);
    return page;
}

QWidget *TFM_FASOFKA::printer_tab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("Принтер для печати этикеток"), page));
    // Editable: our own outputs ("pdf:label.pdf", "tcp://host:9100") are typed by name.
    m_printer = new QComboBox(page);
    m_printer->setObjectName(QStringLiteral("printer"));
    m_printer->setAccessibleName(QStringLiteral("Принтер"));
    m_printer->setEditable(true);
    m_printer->setMinimumHeight(48);
    layout->addWidget(m_printer);
    layout->addStretch(1);
    // Stores each non-blank change, typed edits included. initFasofka blocks this signal while it
    // fills the list.
    connect(m_printer, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        if (!name.trimmed().isEmpty())
            m_context.settings().set_setting(QStringLiteral("stickerPrinter"), name.trimmed());
    });
    return page;
}

QWidget *TFM_FASOFKA::count_tab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("Штрих-код:"), page));
    m_barcode = new QLineEdit(page);
    m_barcode->setObjectName(QStringLiteral("barcode"));
    m_barcode->setAccessibleName(QStringLiteral("Штрих-код"));
    m_barcode->setMinimumHeight(56);
    m_barcode->setFont(ui::sized(m_barcode->font(), 16));
    m_count_label = heading(QString(), page, 13);
    m_count_label->setObjectName(QStringLiteral("count_result"));
    m_count_label->setMinimumHeight(120);
    auto *plus = ui::big_button(QStringLiteral("+"), page, 20);
    auto *minus = ui::big_button(QStringLiteral("-"), page, 20);
    auto *steps = new QHBoxLayout;
    steps->addWidget(plus);
    steps->addWidget(minus);
    auto *send = ui::big_button(QStringLiteral("Отправить данные"), page);
    auto *view = ui::big_button(QStringLiteral("Просмотреть данные"), page);
    layout->addWidget(m_barcode);
    layout->addWidget(m_count_label);
    layout->addLayout(steps);
    layout->addStretch(1);
    layout->addWidget(view);
    layout->addWidget(send);
    // The whole field is sent when the scanner ends with Enter; after_scan ignores a blank field.
    connect(m_barcode, &QLineEdit::returnPressed, this, [this] { after_scan(m_barcode->text()); });
    connect(plus, &QPushButton::clicked, this, [this] { quantity_operation(+1); });
    connect(minus, &QPushButton::clicked, this, [this] { quantity_operation(-1); });
    // Shows the counted rows one per line, or a note when nothing was scanned. If the station
    // returns no result, nothing is shown.
    connect(view, &QPushButton::clicked, this, [this] {
        if (const auto rows = m_station.counted_rows())
            m_context.prompts().show_message(rows->isEmpty() ? QStringLiteral("Ничего не отсканировано")
                                                             : rows->join(u'\n'));
    });
    // The count stays on this workstation: the back office takes no stock counts from it.
    connect(send, &QPushButton::clicked, this, [this] {
        m_context.prompts().show_later_version(QStringLiteral("\"Отправить данные\""), Prompts::Agreement::neuter);
    });
    return page;
}

void TFM_FASOFKA::initFasofka()
{
    m_tabs->setCurrentIndex(0);
    // Checked directly: the stack is already at 0 after the first addWidget, so setCurrentIndex(0)
    // emits no currentChanged.
    m_tab_buttons->button(0)->setChecked(true);
    // The system's printers with the default one's name shown; the stored label printer chosen when it is one of
    // them, or typed back when it is one of our own outputs.
    const QSignalBlocker quiet(m_printer);
    m_printer->clear();
    m_printer->addItems(m_context.print().list_prn());
    m_printer->setCurrentText(m_context.print().startup_default_printer());
    const QString stored = m_context.settings().get_setting(QStringLiteral("stickerPrinter"));
    if (!stored.isEmpty()) {
        const int index = m_printer->findText(stored);
        if (index >= 0)
            m_printer->setCurrentIndex(index);
        else if (stored.contains(u':'))
            m_printer->setCurrentText(stored);
        else
            m_printer->setCurrentText(QString());
    }
    sqlItems(0);
}

// The price type's id is stored as the combo item's data.
qint64 TFM_FASOFKA::price_type() const
{
    return m_price_types->currentData().toLongLong();
}

labels::SearchType TFM_FASOFKA::search_type() const
{
    switch (m_search_type->currentIndex()) {
    case 1:
        return labels::SearchType::barcode;
    case 2:
        return labels::SearchType::plu;
    case 3:
        return labels::SearchType::item_code;
    default:
        return labels::SearchType::name;
    }
}

// Parent 0 is the top level, filtered by the search text. Any other parent is that folder's
// contents, and the filter is ignored there. If the station reports failure, m_items and the grid
// are left as they were.
void TFM_FASOFKA::sqlItems(qint64 parent)
{
    const QString text = parent == 0 ? m_search->text().trimmed() : QString();
    if (!m_station.sqlItems(parent, m_items, text, search_type(), price_type()))
        return;
    repaintGrid();
    if (!m_items.empty())
        m_grid->selectRow(0);
}

// A path row is coloured as a path even when it is also a folder, because is_path is tested first.
// The text is set to black because each background is set by hand.
void TFM_FASOFKA::repaintGrid()
{
    m_grid->setRowCount(static_cast<int>(m_items.size()));
    for (int r = 0; r < static_cast<int>(m_items.size()); ++r) {
        const labels::PackingItem &item = m_items[static_cast<std::size_t>(r)];
        const QColor colour = item.is_path() ? path_colour : item.is_folder() ? folder_colour : item_colour;
        const QStringList cells{item.name, item.price, item.barcode};
        for (int c = 0; c < cells.size(); ++c) {
            auto *cell = new QTableWidgetItem(cells[c]);
            cell->setBackground(colour);
            cell->setForeground(Qt::black);
            m_grid->setItem(r, c, cell);
        }
    }
}

// For example, a viewport 601 pixels wide gives each column 601*30/100 = 180 pixels, truncated.
bool TFM_FASOFKA::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's own size, once the layout gave it: each of the three columns takes 30 % of it.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize) {
        const int width = m_grid->viewport()->width();
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnWidth(c, width * 30 / 100);
    }
    return QDialog::eventFilter(watched, event);
}

// The row is copied because sqlItems refills m_items, which would invalidate a reference. A folder
// opens by its id; any other row goes to itemClick. On the packing page, focus then moves to the
// quantity so that Enter prints.
void TFM_FASOFKA::grid_clicked(int row)
{
    if (row < 0 || row >= static_cast<int>(m_items.size()))
        return;
    const labels::PackingItem item = m_items[static_cast<std::size_t>(row)];
    if (item.is_folder()) {
        sqlItems(item.id.toLongLong());
        return;
    }
    itemClick(row);
    if (m_tabs->currentIndex() == 0)
        m_quantity->setFocus();
}

// Reads the scales on the port stored as massa_k_com. If no weight comes back, it returns the
// current quantity text, so the field keeps its value.
QString TFM_FASOFKA::weight_from_scales()
{
    const std::optional<QString> weight =
        read_scales_weight(m_context.point_config(), m_context.drivers(), m_context.prompts(),
                           {m_context.settings().get_setting(QStringLiteral("massa_k_com")), 3000});
    return weight.value_or(m_quantity->text());
}

// On the packing page the row becomes m_item. The quantity is taken from the scales for a weighed
// item with auto-weight checked, and is "1" otherwise. The price and sum are refreshed explicitly,
// since setText emits nothing when the text is already "1". On the other pages, the count asked
// for is stored as typed with the item's id, name and barcode; cancelling adds nothing.
void TFM_FASOFKA::itemClick(int row)
{
    if (row < 0 || row >= static_cast<int>(m_items.size()))
        return;
    const labels::PackingItem &item = m_items[static_cast<std::size_t>(row)];
    if (m_tabs->currentIndex() == 0) {
        m_item = item;
        m_item_label->setText(QStringLiteral("Товар: ") + item.name);
        m_quantity_label->setText(item.is_weighed() ? QStringLiteral("Вес:") : QStringLiteral("Кол-во:"));
        if (m_auto_weight->isChecked() && item.is_weighed())
            m_quantity->setText(weight_from_scales());
        else
            m_quantity->setText(QStringLiteral("1"));
        show_price_and_sum();
        return;
    }
    const auto count =
        m_context.prompts().ask_value(QStringLiteral("0"), false, QStringLiteral("Введите количество этикеток"));
    if (!count)
        return;
    m_print_list.push_back({item.itemid, item.name, *count, item.barcode});
    fill_print_list();
}

// Does nothing before an item is chosen. A piece item always gets "1".
void TFM_FASOFKA::read_weight()
{
    if (!m_item)
        return;
    m_quantity->setText(m_item->is_weighed() ? weight_from_scales() : QStringLiteral("1"));
}

void TFM_FASOFKA::show_price_and_sum()
{
    // With no item, or an empty quantity, only the bare captions are shown. Otherwise
    // PackingStation::sum_text works out the sum from the item and the typed quantity.
    if (!m_item || m_quantity->text().isEmpty()) {
        m_price_label->setText(QStringLiteral("Цена:"));
        m_sum_label->setText(QStringLiteral("Сумма:"));
        return;
    }
    m_price_label->setText(QStringLiteral("Цена: ") + m_item->price);
    m_sum_label->setText(QStringLiteral("Сумма: ") + labels::PackingStation::sum_text(*m_item, m_quantity->text()));
}

void TFM_FASOFKA::printSticker()
{
    if (!m_item) {
        m_context.prompts().show_message(QStringLiteral("Выберите товар!"));
        return;
    }
    // The quantity is cleared only when the station reports a printed label, so after a failure
    // the weight stays for a retry.
    if (m_station.printSticker(*m_item, m_quantity->text(), m_printer->currentText().trimmed()))
        m_quantity->clear();
}

// Rebuilds the whole grid from m_print_list, one row per entry in the same order.
void TFM_FASOFKA::fill_print_list()
{
    m_print_grid->setRowCount(static_cast<int>(m_print_list.size()));
    for (int r = 0; r < static_cast<int>(m_print_list.size()); ++r) {
        const labels::PrintListRow &row = m_print_list[static_cast<std::size_t>(r)];
        m_print_grid->setItem(r, 0, new QTableWidgetItem(row.name));
        m_print_grid->setItem(r, 1, new QTableWidgetItem(row.quantity));
        m_print_grid->setItem(r, 2, new QTableWidgetItem(row.barcode));
    }
}

// Passes the whole list with the price type, the label type index and the printer, then redraws
// the grid from m_print_list.
void TFM_FASOFKA::print_shelf_labels()
{
    m_station.print_shelf_labels(m_print_list, price_type(), m_label_type->currentIndex(),
                                 m_printer->currentText().trimmed());
    fill_print_list();
}

void TFM_FASOFKA::after_scan(const QString &barcode)
{
    if (barcode.trimmed().isEmpty())
        return;
    // The field is cleared only when the station accepts the barcode, so a rejected code stays
    // visible to correct.
    if (m_station.after_scan(barcode)) {
        refreshlbl();
        m_barcode->clear();
    }
}

void TFM_FASOFKA::quantity_operation(int delta)
{
    // The station applies +1 or -1, and the result line is redrawn.
    m_station.quantity_operation(delta);
    refreshlbl();
}

void TFM_FASOFKA::refreshlbl()
{
    m_count_label->setText(m_station.refreshlbl());
    // The accessible name copies the text, so a screen reader announces the new count.
    m_count_label->setAccessibleName(m_count_label->text());
}

void open_packing_station(AppContext &context, QWidget *parent)
{
    // No init call is needed: the constructor already ran initFasofka.
    TFM_FASOFKA form(context, parent);
    show_and_wait(&form, true, true, context.settings());
}

} // namespace velmora
