/*
 * Builds three label-scales dialogs, each over its own labels::ScalesUpload.
 * TFM_UPLOAD_SHTRIH_PRINT lists goods, runs load and clear with callbacks that append each
 * progress line to its log box, and exports the PLU list. TFM_SLIM_IP edits the address rows,
 * writing every cell change back at once and reloading after each add or delete.
 * TFM_UPLOAD_MASSA_K lists goods, writes a CSV and starts the external program. Both upload
 * dialogs restore and store their PLU-kind choice under separate settings keys. The open_*
 * functions run each dialog modally, and the two upload dialogs open maximised.
 */
#include "labels/ui/scales_upload_screens.h"

#include "base/prompts.h"
#include "db/connection.h"
#include "db/tdm_base.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"
#include "ui/window_mode.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Each upload dialog keeps its PLU-kind choice under its own key, so a choice made on one screen
// never changes the other.
const QString shtrih_plu_setting = QStringLiteral("shtrih_print_which_plu");
const QString massa_plu_setting = QStringLiteral("massa_print_which_plu");

// Returns a read-only grid that selects whole rows. Column 3 is the one that stretches, which is
// the name column in both callers' header lists, so every header list needs at least four entries.
QTableWidget *goods_table(QWidget *parent, const QStringList &headers)
{
    auto *g = new QTableWidget(parent);
    g->setAccessibleName(QStringLiteral("Товары"));
    g->setColumnCount(static_cast<int>(headers.size()));
    g->setHorizontalHeaderLabels(headers);
    g->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    g->verticalHeader()->hide();
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

// Refills the grid in the fixed column order plu, plu2, id, name, price, weight, with descr as a
// seventh column when with_descr is set. This order must match the headers passed to goods_table.
// setRowCount trims rows left over from a longer list, and setItem replaces any item already in a
// cell.
void fill_goods(QTableWidget *grid, const std::vector<labels::ScalesGoods> &goods, bool with_descr)
{
    grid->setRowCount(static_cast<int>(goods.size()));
    for (int r = 0; r < static_cast<int>(goods.size()); ++r) {
        const labels::ScalesGoods &g = goods[static_cast<std::size_t>(r)];
        QStringList cells{g.plu, g.plu2, g.id, g.name, g.price, g.weight};
        if (with_descr)
            cells << g.descr;
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

// Index 0 stands for PluChoice::plu and index 1 for PluChoice::plu2. Every reader and writer of
// this box maps the values in that order.
QComboBox *plu_box(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setAccessibleName(QStringLiteral("Выбор типа PLU кода"));
    box->setMinimumHeight(44);
    box->addItems({QStringLiteral("plu (из таблицы PLU кодов)"), QStringLiteral("plu2 (из справочника товаров)")});
    return box;
}

// The validator limits typed text to 0 through 999999999 but still lets the field be empty.
// Readers use text().toInt(), which turns empty text into 0.
QLineEdit *number_field(const QString &name, const QString &value, QWidget *parent)
{
    auto *field = new QLineEdit(value, parent);
    field->setAccessibleName(name);
    field->setValidator(new QIntValidator(0, 999999999, field));
    field->setMinimumHeight(48);
    return field;
}

// An empty factory falls back to udp_label_scales_factory(), so the scales driver changes only
// when a caller passes a factory of its own.
labels::ScalesUpload make_upload(AppContext &context, labels::LabelScalesFactory factory)
{
    return labels::ScalesUpload(context.base(), context.point_config(), context.settings(), context.prompts(),
                                context.base().program_dir(),
                                factory ? std::move(factory) : labels::udp_label_scales_factory());
}

} // namespace

// -- TFM_UPLOAD_SHTRIH_PRINT

TFM_UPLOAD_SHTRIH_PRINT::TFM_UPLOAD_SHTRIH_PRINT(AppContext &context, labels::LabelScalesFactory factory,
                                                 QWidget *parent)
    : QDialog(parent), m_context(context), m_upload(make_upload(context, std::move(factory)))
{
    setObjectName(QStringLiteral("TFM_UPLOAD_SHTRIH_PRINT"));
    setWindowTitle(QStringLiteral("Прогрузить весы Штрих-Принт"));
    m_goods_grid = goods_table(this, {QStringLiteral("plu"), QStringLiteral("plu2"), QStringLiteral("id"),
                                      QStringLiteral("name"), QStringLiteral("price"), QStringLiteral("weight")});
    // Only the password starts from a stored value. The two ports and the timeout start at fixed
    // defaults each time the dialog opens.
    m_password = number_field(QStringLiteral("Пароль"), QString::number(m_upload.stored_password()), this);
    auto *addresses = ui::big_button(QStringLiteral("..."), this, 0, 48);
    addresses->setToolTip(QStringLiteral("IP - адреса весов"));
    m_remote_port = number_field(QStringLiteral("UDP-порт получателя"), QStringLiteral("1111"), this);
    m_local_port = number_field(QStringLiteral("UDP-порт отправителя"), QStringLiteral("2000"), this);
    m_timeout = number_field(QStringLiteral("Таймаут UDP"), QStringLiteral("500"), this);
    m_plu_choice = plu_box(this);
    m_only_weighed = new QCheckBox(QStringLiteral("Только весовые"), this);
    auto *load = ui::big_button(QStringLiteral("Прогрузить весы"), this);
    auto *clear = ui::big_button(QStringLiteral("Очистить весы"), this);
    auto *plu_list = ui::big_button(QStringLiteral("Печать PLU кодов"), this);
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this);
    m_log = new QPlainTextEdit(this);
    m_log->setAccessibleName(QStringLiteral("Журнал загрузки"));
    m_log->setReadOnly(true);

    auto *form = new QFormLayout;
    auto *password = new QHBoxLayout;
    password->addWidget(m_password, 1);
    password->addWidget(addresses);
    form->addRow(QStringLiteral("Пароль"), password);
    form->addRow(QStringLiteral("UDP-порт получателя"), m_remote_port);
    form->addRow(QStringLiteral("UDP-порт отправителя"), m_local_port);
    form->addRow(QStringLiteral("Таймаут UDP"), m_timeout);
    form->addRow(QStringLiteral("Выбор типа PLU кода"), m_plu_choice);
    auto *side = new QVBoxLayout;
    side->addLayout(form);
    side->addWidget(m_only_weighed);
    side->addWidget(load);
    side->addWidget(clear);
    side->addWidget(plu_list);
    side->addWidget(m_log, 1);
    side->addWidget(close);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_goods_grid, 3);
    layout->addLayout(side, 2);

    {
        // Signals are blocked while the stored choice is restored, so setting the box here does
        // not fire the handler below and write the same value back.
        const QSignalBlocker quiet(m_plu_choice);
        m_plu_choice->setCurrentIndex(m_upload.plu_choice(shtrih_plu_setting) == labels::PluChoice::plu2 ? 1 : 0);
    }
    // Every later change of the box is stored at once, not when the dialog closes.
    connect(m_plu_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_upload.store_plu_choice(shtrih_plu_setting, index == 1 ? labels::PluChoice::plu2 : labels::PluChoice::plu);
    });
    // Toggling the filter reloads the goods list right away, keeping only weighed goods when the
    // box is checked.
    connect(m_only_weighed, &QCheckBox::toggled, this, &TFM_UPLOAD_SHTRIH_PRINT::get_data);
    connect(addresses, &QPushButton::clicked, this, [this] { open_scales_addresses(m_context, this); });
    connect(load, &QPushButton::clicked, this, &TFM_UPLOAD_SHTRIH_PRINT::load);
    connect(clear, &QPushButton::clicked, this, &TFM_UPLOAD_SHTRIH_PRINT::clear);
    connect(plu_list, &QPushButton::clicked, this, &TFM_UPLOAD_SHTRIH_PRINT::export_plu_codes);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Runs after every widget exists, because get_data fills m_goods_grid and reads
    // m_only_weighed.
    get_data();
    // With autoDefault off on every button, pressing Enter in a field clicks no button, so it
    // cannot start a load or a clear by accident.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    ui::name_controls_by_text(this);
}

// Called from inside the upload's callbacks while load or clear is still running. The event pass
// skips user input, so clicks and keys wait until the run returns.
void TFM_UPLOAD_SHTRIH_PRINT::add_to_log(const QString &line)
{
    m_log->appendPlainText(line);
    // A load of many goods to several units takes a while: the box shows it as it goes.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Reads the form afresh on each call. Empty text in a field becomes 0 through toInt.
labels::UploadFields TFM_UPLOAD_SHTRIH_PRINT::fields() const
{
    labels::UploadFields f;
    f.password = m_password->text().toInt();
    f.remote_port = m_remote_port->text().toInt();
    f.local_port = m_local_port->text().toInt();
    f.timeout_ms = m_timeout->text().toInt();
    f.plu = m_plu_choice->currentIndex() == 1 ? labels::PluChoice::plu2 : labels::PluChoice::plu;
    return f;
}

// On failure the previous m_goods and grid are kept and only the error is shown. On success both
// are replaced.
void TFM_UPLOAD_SHTRIH_PRINT::get_data()
{
    QString error;
    const auto goods = m_upload.get_data(m_only_weighed->isChecked(), &error);
    if (!goods) {
        m_context.prompts().show_message(error);
        return;
    }
    m_goods = *goods;
    fill_goods(m_goods_grid, m_goods, false);
}

// A pass-through that sends the upload's progress lines to the log box. None of this dialog's
// buttons call it.
bool TFM_UPLOAD_SHTRIH_PRINT::connect_to_slim(const QString &host, int remote_port, int local_port, int TimeOut)
{
    return m_upload.connect_to_slim(host, remote_port, local_port, TimeOut,
                                    [this](const QString &line) { add_to_log(line); });
}

// The dialog is disabled only for the blocking run. The totals line is logged after re-enabling,
// for example "Весов загружено: 2, товаров загружено: 150, с ошибкой: 3". The goods list is then
// read again with the current filter.
void TFM_UPLOAD_SHTRIH_PRINT::load()
{
    setEnabled(false);
    const labels::LoadResult result =
        m_upload.load(fields(), m_only_weighed->isChecked(), [this](const QString &line) { add_to_log(line); });
    setEnabled(true);
    add_to_log(QStringLiteral("Весов загружено: %1, товаров загружено: %2, с ошибкой: %3")
                   .arg(result.units_loaded)
                   .arg(result.items_loaded)
                   .arg(result.items_failed));
    get_data();
}

// Uses only the password field, not the ports or timeout. Unlike load, it leaves the dialog
// enabled while it runs.
void TFM_UPLOAD_SHTRIH_PRINT::clear()
{
    m_upload.clear(m_password->text().toInt(), [this](const QString &line) { add_to_log(line); });
}

// Exports m_goods as last read by get_data, without reading it again, then shows either the saved
// path or the error text.
void TFM_UPLOAD_SHTRIH_PRINT::export_plu_codes()
{
    QString error;
    const auto path = m_upload.export_plu_codes(m_goods, &error);
    m_context.prompts().show_message(path ? QStringLiteral("Файл сохранен - ") + *path
                                          : QStringLiteral("Файл не сохранен: ") + error);
}

// -- TFM_SLIM_IP

TFM_SLIM_IP::TFM_SLIM_IP(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_upload(make_upload(context, {}))
{
    setObjectName(QStringLiteral("TFM_SLIM_IP"));
    setWindowTitle(QStringLiteral("IP - адреса весов"));
    resize(520, 420);
    m_grid = new QTableWidget(this);
    m_grid->setAccessibleName(QStringLiteral("IP - адреса весов"));
    m_grid->setColumnCount(3);
    // Column 0 holds the upload check box, column 1 the id and column 2 the address. reload,
    // delete_row and cell_changed all rely on these positions.
    m_grid->setHorizontalHeaderLabels({QStringLiteral("upload"), QStringLiteral("id"), QStringLiteral("ip")});
    m_grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    auto *add = ui::big_button(QStringLiteral("Добавить"), this);
    auto *remove = ui::big_button(QStringLiteral("Удалить"), this);
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &TFM_SLIM_IP::add_row);
    connect(remove, &QPushButton::clicked, this, &TFM_SLIM_IP::delete_row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Each edit to a cell goes to the store immediately through cell_changed. There is no separate
    // save step.
    connect(m_grid, &QTableWidget::cellChanged, this, &TFM_SLIM_IP::cell_changed);
    reload();
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    ui::name_controls_by_text(this);
}

// On a read failure this shows the error and leaves the grid as it was.
void TFM_SLIM_IP::reload()
{
    QString error;
    const auto rows = m_upload.addresses(&error);
    if (!rows) {
        m_context.prompts().show_message(error);
        return;
    }
    // cellChanged is blocked while the grid is refilled. Otherwise every setItem and setCheckState
    // would call cell_changed and write the row back.
    const QSignalBlocker quiet(m_grid);
    m_grid->setRowCount(static_cast<int>(rows->size()));
    for (int r = 0; r < static_cast<int>(rows->size()); ++r) {
        const labels::ScaleAddress &a = (*rows)[static_cast<std::size_t>(r)];
        auto *upload = new QTableWidgetItem;
        // The upload cell is checkable but not editable, so only its check state changes. A stored
        // 0 shows unchecked and any other value shows checked.
        upload->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        upload->setCheckState(a.upload != 0 ? Qt::Checked : Qt::Unchecked);
        auto *id = new QTableWidgetItem(QString::number(a.id));
        id->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The row's key is kept in Qt::UserRole, and the handlers read it from there rather than
        // from the shown text.
        id->setData(Qt::UserRole, a.id);
        m_grid->setItem(r, 0, upload);
        m_grid->setItem(r, 1, id);
        // The address cell keeps the default flags, so it is the only editable text cell.
        m_grid->setItem(r, 2, new QTableWidgetItem(a.ip));
    }
}

void TFM_SLIM_IP::add_row()
{
    QString error;
    // Adds a row with a loopback address and upload set to 1. The grid is reloaded and the last
    // row's address cell is selected even when the add fails.
    if (!m_upload.add_address(QStringLiteral("127.0.0.1"), 1, &error))
        m_context.prompts().show_message(error);
    reload();
    m_grid->setCurrentCell(m_grid->rowCount() - 1, 2);
}

void TFM_SLIM_IP::delete_row()
{
    // With no current row this does nothing. Otherwise it deletes by the key in column 1 and
    // reloads whether or not the delete worked.
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    QString error;
    if (!m_upload.delete_address(m_grid->item(row, 1)->data(Qt::UserRole).toLongLong(), &error))
        m_context.prompts().show_message(error);
    reload();
}

void TFM_SLIM_IP::cell_changed(int row, int)
{
    // Any column's change rewrites the whole row: its address text plus the check state as 1 or 0.
    // A row whose key reads as 0, or that lacks a cell, is skipped.
    const qint64 id = m_grid->item(row, 1) ? m_grid->item(row, 1)->data(Qt::UserRole).toLongLong() : 0;
    if (id == 0 || !m_grid->item(row, 0) || !m_grid->item(row, 2))
        return;
    QString error;
    // On failure the message is shown, but the grid keeps the edited value until the next reload.
    if (!m_upload.update_address(id, m_grid->item(row, 2)->text(),
                                 m_grid->item(row, 0)->checkState() == Qt::Checked ? 1 : 0, &error))
        m_context.prompts().show_message(error);
}

// -- TFM_UPLOAD_MASSA_K

TFM_UPLOAD_MASSA_K::TFM_UPLOAD_MASSA_K(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_upload(make_upload(context, {}))
{
    setObjectName(QStringLiteral("TFM_UPLOAD_MASSA_K"));
    setWindowTitle(QStringLiteral("Прогрузить весы МАССА-К"));
    // Uses the same columns as the other upload screen plus descr, matching fill_goods when
    // with_descr is true.
    m_goods_grid =
        goods_table(this, {QStringLiteral("plu"), QStringLiteral("plu2"), QStringLiteral("id"), QStringLiteral("name"),
                           QStringLiteral("price"), QStringLiteral("weight"), QStringLiteral("descr")});
    m_plu_choice = plu_box(this);
    m_text = new QPlainTextEdit(this);
    m_text->setAccessibleName(QStringLiteral("CSV файл"));
    m_text->setReadOnly(true);
    auto *csv = ui::big_button(QStringLiteral("Сформировать CSV файл"), this);
    auto *load = ui::big_button(QStringLiteral("Прогрузить весы"), this);
    auto *program = ui::big_button(QStringLiteral("Программа для формирования CSV"), this);
    auto *close = ui::big_button(QStringLiteral("Закрыть"), this);
    auto *side = new QVBoxLayout;
    side->addWidget(m_plu_choice);
    side->addWidget(csv);
    side->addWidget(load);
    side->addWidget(program);
    side->addWidget(m_text, 1);
    side->addWidget(close);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_goods_grid, 3);
    layout->addLayout(side, 2);
    {
        // Restores the stored choice without firing the store handler, as the other upload dialog
        // does, but under massa_plu_setting.
        const QSignalBlocker quiet(m_plu_choice);
        m_plu_choice->setCurrentIndex(m_upload.plu_choice(massa_plu_setting) == labels::PluChoice::plu2 ? 1 : 0);
    }
    connect(m_plu_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_upload.store_plu_choice(massa_plu_setting, index == 1 ? labels::PluChoice::plu2 : labels::PluChoice::plu);
    });
    connect(csv, &QPushButton::clicked, this, &TFM_UPLOAD_MASSA_K::make_csv);
    connect(load, &QPushButton::clicked, this, &TFM_UPLOAD_MASSA_K::load);
    connect(program, &QPushButton::clicked, this, &TFM_UPLOAD_MASSA_K::run_program);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Runs after the widgets exist, because open_goods fills m_goods_grid.
    open_goods();
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    ui::name_controls_by_text(this);
}

// On failure the previous goods and grid are kept.
void TFM_UPLOAD_MASSA_K::open_goods()
{
    QString error;
    const auto goods = m_upload.massa_k_goods(&error);
    if (!goods) {
        m_context.prompts().show_message(error);
        return;
    }
    m_goods = *goods;
    fill_goods(m_goods_grid, m_goods, true);
}

void TFM_UPLOAD_MASSA_K::make_csv()
{
    // Builds the lines from m_goods using the kind now in the box. The text is shown before the
    // file is written, so it stays visible even when the write fails.
    m_text->clear();
    const QStringList lines = labels::ScalesUpload::massa_k_csv(
        m_goods, m_plu_choice->currentIndex() == 1 ? labels::PluChoice::plu2 : labels::PluChoice::plu);
    m_text->setPlainText(lines.join(u'\n'));
    const QString error = m_upload.write_massa_k_csv(lines);
    if (!error.isEmpty())
        m_context.prompts().show_message(QStringLiteral("Файл не сохранен: ") + error);
}

void TFM_UPLOAD_MASSA_K::load()
{
    // Starts the program with WRITE, 1 and massa_k_csv_path(). This method writes no CSV itself,
    // so the program gets whatever file is at that path.
    const QString error =
        m_upload.run_massa_k_program({QStringLiteral("WRITE"), QStringLiteral("1"), m_upload.massa_k_csv_path()});
    if (!error.isEmpty())
        m_context.prompts().show_message(error);
}

void TFM_UPLOAD_MASSA_K::run_program()
{
    // Starts the same program with an empty argument list. Any error text it returns is shown.
    const QString error = m_upload.run_massa_k_program({});
    if (!error.isEmpty())
        m_context.prompts().show_message(error);
}

namespace {

// Maximised; without a window manager to do it, the screen's whole free area.
void show_maximised(QDialog &form)
{
    // The geometry is set to the screen's free area before the maximised state is requested. exec
    // then blocks until the dialog closes, and the dialog lives on the caller's stack.
    if (const QScreen *screen = form.screen())
        form.setGeometry(screen->availableGeometry());
    form.setWindowState(Qt::WindowMaximized);
    form.exec();
}

} // namespace

void open_shtrih_print_upload(AppContext &context, QWidget *parent)
{
    // Passing an empty factory makes the dialog use udp_label_scales_factory().
    TFM_UPLOAD_SHTRIH_PRINT form(context, {}, parent);
    show_maximised(form);
}

void open_massa_k_upload(AppContext &context, QWidget *parent)
{
    TFM_UPLOAD_MASSA_K form(context, parent);
    show_maximised(form);
}

void open_scales_addresses(AppContext &context, QWidget *parent)
{
    // Opens at its own size of 520 by 420, not maximised. The upload dialog's "..." button also
    // opens it, with that dialog as parent.
    TFM_SLIM_IP form(context, parent);
    form.exec();
}

} // namespace velmora
