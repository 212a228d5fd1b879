/*
 * Builds the label printing dialog and drives it: a catalogue search fills the item grid, the
 * current item fills the description and the barcode grid, and the chosen barcode is printed with
 * the chosen price type, label type, copies and printer. The query results are kept in q_items and
 * q_shtrih, so a grid row maps by index onto its result row. Each refill of the item grid is
 * followed by a refill of the barcode grid. The constructor only builds and wires widgets:
 * init_form must run before the dialog is shown, as open_label_printing does. The printer name is
 * stored under stickerPrinter and restored on the next opening.
 */
#include "labels/ui/label_printing_screen.h"

#include "base/prompts.h"
#include "db/point_config.h"
#include "platform/settings_store.h"
#include "print/tdm_print.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A read-only grid that selects one whole row at a time. The first column stretches to take the
// width the others leave, and rows are 40 pixels high for a finger. The parent owns it.
QTableWidget *grid(const QString &name, const QStringList &headers, QWidget *parent)
{
    auto *g = new QTableWidget(parent);
    g->setAccessibleName(name);
    g->setColumnCount(static_cast<int>(headers.size()));
    g->setHorizontalHeaderLabels(headers);
    g->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(40);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setFont(ui::sized(g->font(), 12));
    return g;
}

// A bold 11-point caption over a field.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::sized(label->font(), 11, true));
    return label;
}

} // namespace

// Queries nothing: the price types, the grids and the printer list are filled by init_form.
TFM_PRINT_STICKER::TFM_PRINT_STICKER(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_catalogue(context.base(), context.point_config())
{
    setObjectName(QStringLiteral("TFM_PRINT_STICKER"));
    setWindowTitle(QStringLiteral("Печать этикеток"));
    resize(1000, 700);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setAccessibleName(QStringLiteral("Поиск"));
    m_search->setMinimumHeight(48);
    auto *find = ui::big_button(QStringLiteral("Поиск"), this, 0, 48);
    auto *keyboard = ui::big_button(QStringLiteral("Клавиатура"), this, 11, 48);
    m_price_types = new QComboBox(this);
    m_price_types->setAccessibleName(QStringLiteral("Тип цены"));
    m_price_types->setMinimumHeight(48);
    auto *search_bar = new QHBoxLayout;
    search_bar->addWidget(m_search, 1);
    search_bar->addWidget(find);
    search_bar->addWidget(keyboard);
    search_bar->addWidget(caption(QStringLiteral("Тип цены"), this));
    search_bar->addWidget(m_price_types);

    m_items_grid = grid(QStringLiteral("Товары"), {QStringLiteral("Наименование"), QStringLiteral("Цена")}, this);
    m_description = new QPlainTextEdit(this);
    m_description->setAccessibleName(QStringLiteral("Описание товара"));
    m_description->setReadOnly(true);
    m_description->setMaximumHeight(90);
    m_barcodes_grid = grid(QStringLiteral("Штрих-коды"), {QStringLiteral("Штрих-код"), QStringLiteral("Тип")}, this);

    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("printer"));
    m_printer->setAccessibleName(QStringLiteral("Принтер для печати"));
    m_printer->setEditable(true);
    m_printer->setMinimumHeight(48);
    m_label_type = new QComboBox(this);
    m_label_type->setAccessibleName(QStringLiteral("Тип этикетки"));
    m_label_type->setMinimumHeight(48);
    m_label_type->addItems(
        {QStringLiteral("Стандартная"), QStringLiteral("Старая\\Новая цена"), QStringLiteral("Уменьшенная")});
    m_copies = new QLineEdit(QStringLiteral("1"), this);
    m_copies->setObjectName(QStringLiteral("copies"));
    m_copies->setAccessibleName(QStringLiteral("Количество копий"));
    m_copies->setMinimumHeight(48);
    auto *pad = ui::big_button(QStringLiteral("Цифры"), this, 12, 48);
    auto *print = ui::big_button(QStringLiteral("Печатать выбранный штрих-код"), this);
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this);

    auto *right = new QVBoxLayout;
    right->addWidget(caption(QStringLiteral("Описание товара"), this));
    right->addWidget(m_description);
    right->addWidget(m_barcodes_grid, 1);
    right->addWidget(caption(QStringLiteral("Принтер для печати"), this));
    right->addWidget(m_printer);
    right->addWidget(caption(QStringLiteral("Тип этикетки"), this));
    right->addWidget(m_label_type);
    right->addWidget(caption(QStringLiteral("Количество копий"), this));
    auto *copies = new QHBoxLayout;
    copies->addWidget(m_copies, 1);
    copies->addWidget(pad);
    right->addLayout(copies);
    right->addWidget(print);
    right->addWidget(close);
    auto *body = new QHBoxLayout;
    body->addWidget(m_items_grid, 3);
    body->addLayout(right, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(search_bar);
    layout->addLayout(body, 1);

    connect(find, &QPushButton::clicked, this, &TFM_PRINT_STICKER::search_now);
    // Enter searches and then empties the field, so the next scan or typed word starts clean; the
    // Search button keeps the text.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        search_now();
        m_search->clear();
    });
    // The prompt opens with the current text. Cancelling leaves both the field and the grid as
    // they were.
    connect(keyboard, &QPushButton::clicked, this, [this] {
        if (const auto text = m_context.prompts().ask_text(QStringLiteral("Поиск"), m_search->text())) {
            m_search->setText(*text);
            search_now();
        }
    });
    // The prices shown depend on the price type, so a new type repeats the search with the current
    // text.
    connect(m_price_types, &QComboBox::currentIndexChanged, this, &TFM_PRINT_STICKER::search_now);
    // The item grid's own moves refresh the barcodes. show_items fills the grid with its signals
    // blocked, so its setCurrentCell does not reach this handler.
    connect(m_items_grid, &QTableWidget::currentCellChanged, this, [this] { show_barcodes(); });
    // Cancelling keeps the old count. Anything that is not a whole number above zero becomes "1":
    // "3" stays "3", while "0" or "2.5" gives "1".
    connect(pad, &QPushButton::clicked, this, [this] {
        const auto value = m_context.prompts().ask_value(m_copies->text(), false, QStringLiteral("Введите Кол-во"));
        if (!value)
            return;
        bool ok = false;
        const int copies = value->toInt(&ok);
        m_copies->setText(ok && copies > 0 ? QString::number(copies) : QStringLiteral("1"));
    });
    connect(print, &QPushButton::clicked, this, &TFM_PRINT_STICKER::print_selected);
    connect(close, &QPushButton::clicked, this, [this] { done(close_result); });
    // Each non-blank change is stored, typed edits included; a blank field leaves the stored
    // printer as it was.
    connect(m_printer, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        if (!name.trimmed().isEmpty())
            m_context.settings().set_setting(QStringLiteral("stickerPrinter"), name.trimmed());
    });
    // Enter in the search field searches; no button of the form takes it.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    ui::name_controls_by_text(this);
}

// Loads the price types with signals blocked, so that clearing and adding them does not run a
// search for each one. The first type becomes current without a signal, and show_items then uses
// it.
void TFM_PRINT_STICKER::init_form()
{
    {
        const QSignalBlocker quiet(m_price_types);
        m_price_types->clear();
        for (const auto &[id, name] : m_catalogue.price_types())
            m_price_types->addItem(name, id);
    }
    show_items({});
    show_barcodes();
    // Blocked so that setting the list and the default does not write them back to stickerPrinter.
    // A stored name that is in the list is selected, one with a ':' is typed back, and any other
    // leaves the default shown.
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
    }
}

// The barcodes are refreshed here because show_items fills the item grid with signals blocked.
void TFM_PRINT_STICKER::search_now()
{
    show_items(m_search->text().trimmed());
    show_barcodes();
}

// If the query fails, the message is shown and the previous rows and grid stay. The grid takes
// ownership of each new cell, and setItem replaces the old ones.
void TFM_PRINT_STICKER::show_items(const QString &search)
{
    QString error;
    const auto items = m_catalogue.show_items(search, m_price_types->currentData().toLongLong(), &error);
    if (!items) {
        m_context.prompts().show_message(error);
        return;
    }
    q_items = *items;
    const QSignalBlocker quiet(m_items_grid);
    m_items_grid->setRowCount(static_cast<int>(q_items.size()));
    for (int r = 0; r < static_cast<int>(q_items.size()); ++r) {
        m_items_grid->setItem(r, 0, new QTableWidgetItem(q_items[static_cast<std::size_t>(r)].name));
        m_items_grid->setItem(r, 1, new QTableWidgetItem(q_items[static_cast<std::size_t>(r)].price));
    }
    // With no rows the grid has no current row (-1), and show_barcodes then clears the right side.
    if (!q_items.empty())
        m_items_grid->setCurrentCell(0, 0);
}

// A current row of -1, or one past q_items, leaves the description and the barcode grid empty. A
// query error shows its message and also leaves the grid empty, since q_shtrih was cleared first.
void TFM_PRINT_STICKER::show_barcodes()
{
    const int row = m_items_grid->currentRow();
    q_shtrih.clear();
    m_description->clear();
    if (row >= 0 && row < static_cast<int>(q_items.size())) {
        const labels::StickerItem &item = q_items[static_cast<std::size_t>(row)];
        m_description->setPlainText(item.descr);
        QString error;
        const auto barcodes = m_catalogue.show_barcodes(item.id, &error);
        if (!barcodes)
            m_context.prompts().show_message(error);
        else
            q_shtrih = *barcodes;
    }
    m_barcodes_grid->setRowCount(static_cast<int>(q_shtrih.size()));
    for (int r = 0; r < static_cast<int>(q_shtrih.size()); ++r) {
        m_barcodes_grid->setItem(r, 0, new QTableWidgetItem(q_shtrih[static_cast<std::size_t>(r)].barcode));
        m_barcodes_grid->setItem(r, 1, new QTableWidgetItem(q_shtrih[static_cast<std::size_t>(r)].table_type));
    }
    if (!q_shtrih.empty())
        m_barcodes_grid->setCurrentCell(0, 0);
}

// Prints nothing without a selected barcode. The copies must parse as a positive integer after
// trimming: " 2 " prints 2, while "0" or "abc" resets the field to "1" with a message.
void TFM_PRINT_STICKER::print_selected()
{
    const int row = m_barcodes_grid->currentRow();
    if (row < 0 || row >= static_cast<int>(q_shtrih.size())) {
        m_context.prompts().show_message(QStringLiteral("Выберите штрих-код!"));
        return;
    }
    bool ok = false;
    const int copies = m_copies->text().trimmed().toInt(&ok);
    if (!ok || copies <= 0) {
        m_copies->setText(QStringLiteral("1"));
        m_context.prompts().show_message(QStringLiteral("Количество копий должно быть целым числом больше нуля!"));
        return;
    }
    const labels::StickerBarcode &barcode = q_shtrih[static_cast<std::size_t>(row)];
    // The label type is passed as the combo's index: 0 standard, 1 old/new price, 2 reduced.
    m_context.print().print_sticker(barcode.b_id, barcode.table_type, m_price_types->currentData().toLongLong(), copies,
                                    m_label_type->currentIndex(), m_printer->currentText().trimmed());
}

// The dialog lives on the stack for the time it is shown. init_form fills it before show_and_wait.
void open_label_printing(AppContext &context, QWidget *parent)
{
    TFM_PRINT_STICKER form(context, parent);
    form.init_form();
    show_and_wait(&form, true, true, context.settings());
}

} // namespace velmora
