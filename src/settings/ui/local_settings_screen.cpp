/*
 * Builds the workstation's settings dialog: a fixed left column of page buttons and a stack of
 * scrollable pages, one per build_* method, each registered by add_page under its caption. Check
 * boxes come from the check_settings table through add_checks, and typed values from add_field
 * with their own Save buttons. Every successful write goes through written(), which reports
 * failures, mirrors off_sync into the start flags, warns when a restart is needed and reloads the
 * point configuration while the database is connected. The Hooks supply starting and polling the
 * synchronisation and the scale uploads, and may be empty. open_local_settings runs the dialog
 * modally.
 */
#include "settings/ui/local_settings_screen.h"

#include "base/diagnostic_log.h"
#include "base/prompts.h"
#include "clients/ui/client_screens.h"
#include "cloud/program_files.h"
#include "cloud/tdm_sync.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "fiscal/fiscal_registers.h"
#include "hall/games.h"
#include "hall/ui/object_design_screen.h"
#include "orders/scales_reading.h"
#include "orders/ui/reload_order_screen.h"
#include "platform/relay.h"
#include "platform/relay_library.h"
#include "platform/settings_store.h"
#include "print/devices.h"
#include "print/printer_output.h"
#include "settings/key_rebinding.h"
#include "settings/maintenance.h"
#include "shell/app_context.h"
#include "shell/settings_password.h"
#include "shell/sign_in.h"
#include "ui/accessible_names.h"
#include "ui/order_grids.h"
#include "ui/touch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace velmora {

using namespace Qt::StringLiterals;
using settings::KeyStore;
using settings::WriteResult;

namespace {

// Minimum height of every button, box, combo and field, so each can be hit with a finger.
constexpr int control_height = 48;

// An order grid with 40-pixel rows and room for about six of them.
QTableWidget *make_grid(const QStringList &headers, QWidget *parent, const QString &name)
{
    QTableWidget *grid = ui::make_order_grid(headers, parent, name);
    grid->verticalHeader()->setDefaultSectionSize(40);
    grid->setMinimumHeight(240);
    return grid;
}

// The report templates a technician may open, by the caption of their button.
const std::pair<const char16_t *, const char16_t *> template_buttons[] = {
    {u"Акт реализации", u"act.xml"},
    {u"Счет на оплату", u"schet.xml"},
    {u"Подзаказник", u"subschet.xml"},
    {u"Итоговый отчет", u"total_report.xml"},
    {u"Счет об оплате", u"fiscschet.xml"},
    {u"Этикетка", u"sticker.xml"},
    {u"Материальная вед.", u"material_report.xml"},
    {u"Остатки на складе", u"remains_report.xml"},
    {u"Этикетка стар. нов. цена", u"sticker_desc_price.xml"},
    {u"Салон", u"salon_report.xml"},
    {u"Касса", u"cash_report.xml"},
    {u"Этикетка мал.", u"sticker_small.xml"},
};

} // namespace

// Shown as the window title.
const QString TFM_LOCAL_SETTINGS::caption = u"Настройки Velmora - фронт офис"_s;

// The build_* calls run in a fixed order, which is the order of the page buttons and of
// page_captions(); controls read their stored values while being built.
TFM_LOCAL_SETTINGS::TFM_LOCAL_SETTINGS(AppContext &context, Hooks hooks, QWidget *parent)
    : QDialog(parent), m_context(context), m_hooks(std::move(hooks)), m_settings(context.settings(), context.base())
{
    setWindowTitle(caption);
    setObjectName(u"TFM_LOCAL_SETTINGS"_s);
    // Boxes a finger can tick.
    setStyleSheet(u"QCheckBox::indicator { width: 28px; height: 28px; } QCheckBox { spacing: 12px; }"_s);
    resize(1100, 760);
    auto *root = new QHBoxLayout(this);
    auto *left = new QScrollArea(this);
    left->setWidgetResizable(true);
    left->setFixedWidth(320);
    left->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *left_body = new QWidget(left);
    m_page_buttons = new QVBoxLayout(left_body);
    left->setWidget(left_body);
    root->addWidget(left);
    auto *right = new QVBoxLayout;
    m_pages = new QStackedWidget(this);
    right->addWidget(m_pages, 1);
    // Close only accepts the dialog: values are already written when a box changes or a Save
    // button is pressed, so closing writes nothing more.
    QPushButton *close_button = ui::big_button(u"Закрыть"_s, this);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    right->addWidget(close_button);
    root->addLayout(right, 1);

    build_general();
    build_sync();
    build_receipts();
    build_password();
    build_hot_keys();
    build_remote();
    build_logs();
    build_account();
    build_look();
    build_fiscal();
    build_scales();
    build_display();
    build_lights();
    build_video();
    build_camera();
    build_plugins();
    // The stretch after the last page button keeps the buttons packed at the top of the column.
    m_page_buttons->addStretch(1);
    // Runs after every page exists, so the controls of all pages are covered.
    ui::name_controls_by_text(this);
}

// The captions in the order their pages were added.
QStringList TFM_LOCAL_SETTINGS::page_captions() const
{
    return m_captions;
}

// An unknown caption is ignored and the current page stays.
void TFM_LOCAL_SETTINGS::show_page(const QString &caption_)
{
    const auto found = m_page_by_caption.find(caption_);
    if (found == m_page_by_caption.end())
        return;
    m_pages->setCurrentWidget(found->second);
    // The hot keys page gives focus to the dialog itself so that keyPressEvent receives the key
    // the technician presses.
    if (caption_ == u"Горячие клавиши")
        setFocus();
    // The journal is reread each time its page is shown, not only when its filters change.
    if (caption_ == u"Логи")
        fill_logs();
}

// Looks up the caption whose page is the stack's current widget; empty when none matches.
QString TFM_LOCAL_SETTINGS::current_page() const
{
    for (const auto &[name, page] : m_page_by_caption)
        if (page == m_pages->currentWidget())
            return name;
    return {};
}

// Each page is a scroll area holding a titled vertical layout; the caption becomes the map key,
// the list entry and the button that shows the page.
QVBoxLayout *TFM_LOCAL_SETTINGS::add_page(const QString &page_caption)
{
    auto *scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *layout = new QVBoxLayout(body);
    auto *title = new QLabel(page_caption, body);
    title->setFont(ui::sized(title->font(), 14, true));
    layout->addWidget(title);
    scroll->setWidget(body);
    m_pages->addWidget(scroll);
    m_page_by_caption[page_caption] = scroll;
    m_captions << page_caption;
    QPushButton *button = ui::big_button(page_caption, this, 0, control_height);
    // The size is read after the caption was appended, so the first page's button is "page_1", the
    // second "page_2".
    button->setObjectName(u"page_"_s + QString::number(m_captions.size()));
    connect(button, &QPushButton::clicked, this, [this, page_caption] { show_page(page_caption); });
    m_page_buttons->addWidget(button);
    return layout;
}

// A box showing a "1"/"0" key; its object name "chk_" plus the key lets other code find it
// (build_lights looks up "chk_use_posua"), and the "settings_key" property lets build_look reread
// it.
QCheckBox *TFM_LOCAL_SETTINGS::add_check(QVBoxLayout *layout, const QString &text, const QString &key, KeyStore store)
{
    auto *box = new QCheckBox(text, layout->parentWidget());
    box->setMinimumHeight(control_height);
    box->setChecked(m_settings.checked(key, store));
    box->setProperty("settings_key", key);
    box->setObjectName(u"chk_"_s + key);
    // Connected after the stored state is shown, so opening the screen writes nothing.
    connect(box, &QCheckBox::toggled, this,
            [this, key, store](bool on) { written(m_settings.write_check(key, on, store), key); });
    layout->addWidget(box);
    return box;
}

// Adds the table's boxes of one page in the table's order; a page without entries gets none.
void TFM_LOCAL_SETTINGS::add_checks(QVBoxLayout *layout, const QString &page)
{
    for (const settings::CheckSetting &check : settings::check_settings())
        if (QString::fromUtf16(check.page) == page)
            add_check(layout, QString::fromUtf16(check.caption), QString::fromUtf16(check.key), check.store);
}

// The button is returned so a caller can adjust it, as the hot keys page does with its focus
// policy.
QPushButton *TFM_LOCAL_SETTINGS::add_button(QVBoxLayout *layout, const QString &text,
                                            const std::function<void()> &action)
{
    QPushButton *button = ui::big_button(text, layout->parentWidget(), 0, control_height);
    connect(button, &QPushButton::clicked, this, action);
    layout->addWidget(button);
    return button;
}

// A labelled field; with no save callback no Save button is made and the caller reads the field
// itself. The callback gets the raw text, so callers trim it.
QLineEdit *TFM_LOCAL_SETTINGS::add_field(QVBoxLayout *layout, const QString &label, const QString &text,
                                         const std::function<void(const QString &)> &save)
{
    auto *row = new QHBoxLayout;
    auto *name = new QLabel(label, layout->parentWidget());
    auto *field = new QLineEdit(text, layout->parentWidget());
    field->setMinimumHeight(control_height);
    name->setBuddy(field);
    row->addWidget(name);
    row->addWidget(field, 1);
    layout->addLayout(row);
    if (save) {
        QPushButton *button = ui::big_button(u"Сохранить"_s, layout->parentWidget(), 0, control_height);
        connect(button, &QPushButton::clicked, this, [save, field] { save(field->text()); });
        row->addWidget(button);
    }
    return field;
}

// The shared follow-up of every write; failed and unchanged results stop here, so an unchanged
// value never triggers the reload below.
void TFM_LOCAL_SETTINGS::written(WriteResult result, const QString &key)
{
    if (result == WriteResult::failed) {
        say(u"Не удалось сохранить настройку "_s + key);
        return;
    }
    if (result == WriteResult::unchanged)
        return;
    // off_sync is copied into the start flags as a number ("1" gives 1) so the running program
    // sees it without a restart.
    if (key == u"off_sync")
        m_context.start().off_sync = m_settings.value(key).toInt();
    // These four keys only take effect at the next start, so the technician is told.
    if (key == u"windowed" || key == u"no_on_top" || key == u"showModal" || key == u"NoUseHTTPS")
        say(u"Изменение вступит в силу после перезапуска программы."_s);
    // The point configuration is reread only while the database is connected; a failed reread is
    // logged, not shown, since the value itself is already stored.
    if (m_context.base().is_connected()) {
        const PointConfigReload reload =
            reload_point_config(m_context.base(), m_context.drivers(), m_context.point_config());
        if (!reload.error.isEmpty())
            m_context.log().log_line(u"Настройки сохранены, конфигурация не перечитана: "_s + reload.error);
    }
}

void TFM_LOCAL_SETTINGS::say(const QString &text)
{
    m_context.prompts().show_message(text);
}

// The general page: the table's boxes, the quantity font size and the payment window size.
void TFM_LOCAL_SETTINGS::build_general()
{
    QVBoxLayout *page = add_page(u"Общие настройки"_s);
    add_checks(page, u"Общие настройки"_s);
    add_field(page, u"Размер шрифта количества"_s, m_settings.value(u"sales_quantity_size"_s, {}, u"10"_s),
              [this](const QString &text) {
                  // Sizes outside 6 to 72, fractions or letters are refused before anything is
                  // written; e.g. "80" is refused, " 14 " is stored as "14".
                  if (!settings::whole_number(text, 6, 72)) {
                      say(u"Размер шрифта - целое число от 6 до 72"_s);
                      return;
                  }
                  written(m_settings.write(u"sales_quantity_size"_s, text.trimmed()), u"sales_quantity_size"_s);
              });
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(u"Размер окна оплаты"_s, page->parentWidget());
    auto *size = new QComboBox(page->parentWidget());
    size->addItems({u"Нормальный"_s, u"Увеличенный"_s});
    size->setMinimumHeight(control_height);
    // Only a stored "1" selects the enlarged size; an absent or any other value shows the normal
    // one. The index is set before the connection below, so building writes nothing.
    size->setCurrentIndex(m_settings.value(u"pay_form_size"_s) == u"1" ? 1 : 0);
    label->setBuddy(size);
    // The stored value is the index as text: "0" normal, "1" enlarged.
    connect(size, &QComboBox::currentIndexChanged, this, [this](int index) {
        written(m_settings.write(u"pay_form_size"_s, QString::number(index)), u"pay_form_size"_s);
    });
    row->addWidget(label);
    row->addWidget(size, 1);
    page->addLayout(row);
    page->addStretch(1);
}

// The synchronisation page: start a sync, mark tables for a full one, choose who synchronises,
// reload an order, reset the structure, count unsent orders and refresh search names.
void TFM_LOCAL_SETTINGS::build_sync()
{
    QVBoxLayout *page = add_page(u"Синхронизация"_s);
    add_button(page, u"Синх"_s, [this] {
        // A missing hook and a hook that returns false give the same message.
        if (!m_hooks.start_sync || !m_hooks.start_sync())
            say(u"Синхронизация не запущена: она уже идет, выключена или нет подключения к базе."_s);
    });
    m_sync_tables = new QListWidget(page->parentWidget());
    m_sync_tables->setAccessibleName(u"Таблицы для полной синхронизации"_s);
    m_sync_tables->setMinimumHeight(220);
    for (const QString &table : settings::full_sync_tables()) {
        auto *item = new QListWidgetItem(table, m_sync_tables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Double-clicking any table ticks them all.
    connect(m_sync_tables, &QListWidget::itemDoubleClicked, this, [this] {
        for (int i = 0; i < m_sync_tables->count(); ++i)
            m_sync_tables->item(i)->setCheckState(Qt::Checked);
    });
    page->addWidget(m_sync_tables);
    add_button(page, u"Полная синхронизация"_s, [this] {
        QStringList tables;
        for (int i = 0; i < m_sync_tables->count(); ++i)
            if (m_sync_tables->item(i)->checkState() == Qt::Checked)
                tables << m_sync_tables->item(i)->text();
        if (tables.isEmpty()) {
            say(u"Отметьте таблицы для полной синхронизации"_s);
            return;
        }
        // The ticks are cleared and a synchronisation is started even when some stamps could not
        // be emptied; only a message tells of the failure.
        if (!settings::mark_full_sync(m_context.base(), tables))
            say(u"Не удалось сбросить отметки синхронизации"_s);
        for (int i = 0; i < m_sync_tables->count(); ++i)
            m_sync_tables->item(i)->setCheckState(Qt::Unchecked);
        if (m_hooks.start_sync)
            m_hooks.start_sync();
    });
    auto *who = new QCheckBox(u"Этот компьютер синхронизирует"_s, page->parentWidget());
    who->setMinimumHeight(control_height);
    // The box shows the loaded point configuration, not a stored key.
    who->setChecked(m_context.point_config().is_sync_workplace);
    connect(who, &QCheckBox::toggled, this, [this](bool on) {
        if (!settings::set_sync_workplace(m_context.base(), on))
            say(u"Не удалось сохранить настройку who_sync"_s);
        // The in-memory flag follows the box even when the write failed.
        m_context.point_config().is_sync_workplace = on;
        // The result is passed as written so the point configuration is reread after the change.
        written(WriteResult::written, u"who_sync"_s);
    });
    page->addWidget(who);
    add_button(page, u"Перезагрузить счет"_s, [this] { TFM_RELOAD_ORDER::Open(m_context, this); });
    add_button(page, u"Обновить структуру"_s, [this] {
        // A missing sync_running hook counts as no synchronisation running.
        if (m_hooks.sync_running && m_hooks.sync_running()) {
            say(u"Дождитесь окончания синхронизации..."_s);
            return;
        }
        // A synchronisation is started only after a successful reset.
        if (!settings::reset_structure(m_context.base()))
            say(u"Не удалось сбросить версию структуры"_s);
        else if (m_hooks.start_sync)
            m_hooks.start_sync();
    });
    m_unsent = new QLabel(page->parentWidget());
    add_button(page, u"Не выгружено счетов и смен"_s, [this] {
        const auto count = settings::unsent_orders(m_context.base());
        // An empty optional shows the error text; a count of zero shows "Счетов: 0".
        m_unsent->setText(count ? u"Счетов: "_s + QString::number(*count) : u"Ошибка при подсчете счетов"_s);
    });
    page->addWidget(m_unsent);
    // The page's table boxes come after the buttons above.
    add_checks(page, u"Синхронизация"_s);
    add_button(page, u"Обновить имена товаров для поиска (SQLITE)"_s, [this] {
        const auto count = settings::refresh_item_search_names(m_context.base());
        say(count ? u"Имена для поиска обновлены: "_s + QString::number(*count)
                  : u"Не удалось обновить имена для поиска"_s);
    });
    page->addStretch(1);
}

// The receipts page: template buttons, the table's boxes, VAT printing and percent, the three
// default printers and a printer list.
void TFM_LOCAL_SETTINGS::build_receipts()
{
    QVBoxLayout *page = add_page(u"Чеки и Отчеты"_s);
    auto *templates = new QGridLayout;
    int n = 0;
    for (const auto &[text, file] : template_buttons) {
        QPushButton *button = ui::big_button(QString::fromUtf16(text), page->parentWidget(), 0, control_height);
        // The path is fixed when the page is built, from the program directory and the template's
        // file name.
        const QString path = QDir(m_context.base().program_dir()).filePath(u"reports/"_s + QString::fromUtf16(file));
        connect(button, &QPushButton::clicked, this, [this, path] {
            // The templates are text files of our own engine; the system's editor opens them.
            if (!QFileInfo::exists(path))
                say(u"Нет шаблона "_s + path);
            else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
                say(u"Не удалось открыть шаблон "_s + path);
        });
        // Three buttons per row: the fifth template (n = 4) goes to row 1, column 1, and the
        // twelve templates fill four rows.
        templates->addWidget(button, n / 3, n % 3);
        ++n;
    }
    page->addLayout(templates);
    add_checks(page, u"Чеки и Отчеты"_s);
    // This box is added here directly, not through the table.
    add_check(page, u"Печатать НДС в счете об оплате"_s, u"print_tax"_s, KeyStore::local);
    add_field(page, u"Процент НДС"_s, m_settings.value(u"tax_percent"_s, {}, u"12"_s), [this](const QString &text) {
        // Blank text, fractions, letters and numbers outside 0 to 100 are refused; e.g. "12" is
        // stored, "12.5" and "101" are not.
        if (!settings::whole_number(text, 0, 100) && text.trimmed() != u"0") {
            say(u"Процент НДС - целое число от 0 до 100"_s);
            return;
        }
        written(m_settings.write(u"tax_percent"_s, text.trimmed()), u"tax_percent"_s);
    });
    print::PrinterSystem &printers = m_context.printers();
    const QStringList names = printers.printers();
    for (const auto &[label, key] : {std::pair{u"Принтер документов"_s, u"default_printer"_s},
                                     {u"Принтер чеков"_s, u"default_printer_final"_s},
                                     {u"Принтер подзаказников"_s, u"default_printer_sub"_s}}) {
        auto *row = new QHBoxLayout;
        auto *name = new QLabel(label, page->parentWidget());
        auto *list = new QComboBox(page->parentWidget());
        list->setMinimumHeight(control_height);
        list->addItems(names);
        // An empty stored name shows the system's default printer; a name that is not in the list
        // leaves the combo on its first entry.
        const QString stored = m_settings.value(key);
        list->setCurrentText(stored.isEmpty() ? printers.default_printer() : stored);
        name->setBuddy(list);
        // textActivated comes only from the technician's choice, so showing the stored printer
        // writes nothing.
        connect(list, &QComboBox::textActivated, this,
                [this, key](const QString &printer) { written(m_settings.write(key, printer), key); });
        row->addWidget(name);
        row->addWidget(list, 1);
        page->addLayout(row);
    }
    // The system's printers are shown and logged in quotes; the database's s_printers rows (name -
    // sysname) go only to the log.
    add_button(page, u"Список принтеров"_s, [this] {
        QStringList os;
        for (const QString &printer : m_context.printers().printers())
            os << u'"' + printer + u'"';
        say(u"Список принтеров: "_s + u"OS\n"_s + os.join(u'\n'));
        m_context.log().log_line(u"OS\n"_s + os.join(u'\n'));
        m_context.log().log_line(u"Base"_s);
        if (db::Connection *c = m_context.base().dbConnect()) {
            const db::Result r = c->query(u"SELECT name,sysname FROM s_printers"_s);
            for (const QVariantList &row : r.rows)
                m_context.log().log_line(row.value(0).toString() + u" - "_s + row.value(1).toString());
        }
    });
    page->addStretch(1);
}

// The settings password page.
void TFM_LOCAL_SETTINGS::build_password()
{
    QVBoxLayout *page = add_page(u"Пароль для настроек"_s);
    QLineEdit *field = add_field(page, u"Новый пароль"_s, {}, {});
    field->setEchoMode(QLineEdit::Password);
    add_button(page, u"Сохранить"_s, [this, field] {
        // An empty field does nothing, so the password cannot be cleared from here.
        if (field->text().isEmpty())
            return;
        if (!set_settings_password(m_context.settings(), field->text())) {
            say(u"Не удалось сохранить пароль"_s);
            return;
        }
        // The field is emptied only after the password was stored.
        field->clear();
        say(u"Пароль был успешно изменен!"_s);
    });
    page->addStretch(1);
}

// The hot keys page: a form chooser, its bindings and a reset to defaults; the combo, grid and
// reset button take no focus so pressed keys reach the dialog.
void TFM_LOCAL_SETTINGS::build_hot_keys()
{
    QVBoxLayout *page = add_page(u"Горячие клавиши"_s);
    auto *hint = new QLabel(u"Выберите строку и нажмите новую клавишу на клавиатуре."_s, page->parentWidget());
    page->addWidget(hint);
    m_key_form = new QComboBox(page->parentWidget());
    m_key_form->setAccessibleName(u"Формы"_s);
    m_key_form->setMinimumHeight(control_height);
    m_key_form->setFocusPolicy(Qt::NoFocus);
    for (const settings::BoundForm &form : settings::bound_forms())
        m_key_form->addItem(form.caption, form.form);
    // Choosing another form refills the grid with that form's bindings.
    connect(m_key_form, &QComboBox::currentIndexChanged, this, &TFM_LOCAL_SETTINGS::fill_key_bindings);
    page->addWidget(m_key_form);
    m_key_grid = make_grid({u"Действие"_s, u"Клавиша"_s}, page->parentWidget(), u"Горячие клавиши формы"_s);
    m_key_grid->setFocusPolicy(Qt::NoFocus); // the keys go to the page, not to the grid's own navigation
    page->addWidget(m_key_grid, 1);
    add_button(page, u"По умолчанию"_s, [this] {
        // The grid is refilled only when the defaults were restored.
        if (settings::restore_default_keys(m_context.base(), m_context.prompts()))
            fill_key_bindings();
    })->setFocusPolicy(Qt::NoFocus);
    fill_key_bindings();
}

// Reloads the chosen form's bindings, storing each row's id in the action cell's UserRole for
// rebind_selected.
void TFM_LOCAL_SETTINGS::fill_key_bindings()
{
    const QString form = m_key_form->currentData().toString();
    const int keep = ui::selected_row(m_key_grid);
    const std::vector<settings::KeyBindingRow> rows = settings::key_bindings(m_context.base(), form);
    m_key_grid->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        auto *action = new QTableWidgetItem(rows[size_t(i)].action_name);
        action->setData(Qt::UserRole, rows[size_t(i)].id);
        m_key_grid->setItem(i, 0, action);
        m_key_grid->setItem(i, 1, new QTableWidgetItem(rows[size_t(i)].key));
    }
    // The previous row number is reselected only if it still exists; e.g. row 3 with two rows left
    // leaves no selection.
    if (keep >= 0 && keep < m_key_grid->rowCount())
        m_key_grid->selectRow(keep);
}

// Rebinds the selected action to the given key code; without a selected row or its action cell
// nothing happens.
void TFM_LOCAL_SETTINGS::rebind_selected(int key_code)
{
    const int row = ui::selected_row(m_key_grid);
    if (row < 0 || !m_key_grid->item(row, 0))
        return;
    const settings::Rebind result =
        settings::rebind_key(m_context.base(), m_context.prompts(), m_key_form->currentData().toString(),
                             m_key_grid->item(row, 0)->data(Qt::UserRole).toLongLong(), key_code);
    // Any message is shown whatever the outcome; the grid is refilled only after a rebind.
    if (!result.message.isEmpty())
        say(result.message);
    if (result.outcome == settings::RebindOutcome::rebound)
        fill_key_bindings();
}

// On the hot keys page a key with a label is taken as the new binding and consumed; every other
// key, and every key on other pages, goes to QDialog's own handling.
void TFM_LOCAL_SETTINGS::keyPressEvent(QKeyEvent *event)
{
    if (current_page() == u"Горячие клавиши") {
        const int code = key_binding_code(event->key());
        if (!settings::key_label(code).isEmpty()) {
            rebind_selected(code);
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

// The remote access page: each of the three buttons shows the same message and starts nothing.
void TFM_LOCAL_SETTINGS::build_remote()
{
    QVBoxLayout *page = add_page(u"Удаленный доступ"_s);
    for (const QString &tool : {u"Запустить teamviewer"_s, u"Запустить ammy"_s, u"Запустить supremo"_s})
        add_button(page, tool, [this] {
            say(u"Программы удаленного доступа этой сборке недоступны: подключитесь к рабочему месту средствами "
                "системы (SSH, VNC)."_s);
        });
    page->addStretch(1);
}

// The journal page: a date (today by the context's clock), a type, a search text and the grid of
// matching lines.
void TFM_LOCAL_SETTINGS::build_logs()
{
    QVBoxLayout *page = add_page(u"Логи"_s);
    auto *row = new QHBoxLayout;
    m_log_date = new QDateEdit(m_context.clock().now().date(), page->parentWidget());
    m_log_date->setCalendarPopup(true);
    m_log_date->setMinimumHeight(control_height);
    m_log_date->setAccessibleName(u"Дата"_s);
    // The date edit's inner line edit gets the same accessible name when it can be found.
    if (auto *field = m_log_date->findChild<QLineEdit *>())
        field->setAccessibleName(u"Дата"_s);
    m_log_type = new QComboBox(page->parentWidget());
    m_log_type->addItems(settings::journal_types());
    m_log_type->setMinimumHeight(control_height);
    m_log_type->setAccessibleName(u"Тип"_s);
    m_log_search = new QLineEdit(page->parentWidget());
    m_log_search->setPlaceholderText(u"Поиск"_s);
    m_log_search->setMinimumHeight(control_height);
    row->addWidget(m_log_date);
    row->addWidget(m_log_type);
    row->addWidget(m_log_search, 1);
    page->addLayout(row);
    m_log_grid = make_grid({u"Дата"_s, u"Описание"_s}, page->parentWidget(), u"Журнал"_s);
    m_log_grid->horizontalHeader()->resizeSection(0, 170);
    page->addWidget(m_log_grid, 1);
    // Changing the date, the type or any character of the search rereads the journal.
    connect(m_log_date, &QDateEdit::dateChanged, this, &TFM_LOCAL_SETTINGS::fill_logs);
    connect(m_log_type, &QComboBox::currentIndexChanged, this, &TFM_LOCAL_SETTINGS::fill_logs);
    connect(m_log_search, &QLineEdit::textChanged, this, &TFM_LOCAL_SETTINGS::fill_logs);
    // Double-clicking a line shows its time and full text in a message.
    connect(m_log_grid, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
        if (m_log_grid->item(r, 0) && m_log_grid->item(r, 1))
            say(m_log_grid->item(r, 0)->text() + u"\n\n"_s + m_log_grid->item(r, 1)->text());
    });
}

// The grid is emptied first, so a missing logs connection or a failed query leaves it empty.
void TFM_LOCAL_SETTINGS::fill_logs()
{
    m_log_grid->setRowCount(0);
    db::Connection *logs = m_context.base().dbLogs();
    if (!logs)
        return;
    // The type's combo index is the journal type number.
    const db::Result r =
        settings::journal_lines(*logs, m_log_type->currentIndex(), m_log_date->date(), m_log_search->text());
    if (!r.ok) {
        say(u"Ошибка при загрузке журнала: "_s + r.error);
        return;
    }
    m_log_grid->setRowCount(int(r.rows.size()));
    for (int i = 0; i < int(r.rows.size()); ++i) {
        m_log_grid->setItem(i, 0, new QTableWidgetItem(r.rows[size_t(i)].value(0).toString()));
        m_log_grid->setItem(i, 1, new QTableWidgetItem(r.rows[size_t(i)].value(1).toString()));
    }
}

// The account page: forced exit, program update, leaving the database or account, the log file,
// the SQLite dump, the table's boxes and the proxy URL.
void TFM_LOCAL_SETTINGS::build_account()
{
    QVBoxLayout *page = add_page(u"Настройки аккаунта"_s);
    // Exits the event loop with code 1 at once, without asking.
    add_button(page, u"Принудительный выход"_s, [] { QApplication::exit(1); });
    add_button(page, u"Обновить программу"_s, [this] {
        // The program files come with the package; what a start fetches are the templates and data files,
        // checked again at the next start.
        written(m_settings.write(u"local_version"_s, u"0"_s), u"local_version"_s);
        say(u"Перезапустите программу..."_s);
    });
    const auto leave = [this](bool account) {
        const QString refused =
            settings::leave_database(m_context, account, m_hooks.sync_running && m_hooks.sync_running());
        if (!refused.isEmpty()) {
            say(refused);
            return;
        }
        // The same executable is started again, detached, with the current arguments minus the
        // first one (the program path), before this instance exits with code 1.
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        QApplication::exit(1);
    };
    add_button(page, u"Сменить тип базы"_s, [leave] { leave(false); });
    add_button(page, u"Сменить аккаунт"_s, [leave] { leave(true); });
    add_button(page, u"Открыть лог"_s, [this] {
        const QString path = QDir(m_context.base().program_dir()).filePath(u"localLog.txt"_s);
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            say(u"Не удалось открыть "_s + path);
    });
    add_button(page, u"Дамп SQLITE"_s, [this] {
        const settings::DumpResult dump = settings::dump_database(m_context.base());
        say(dump.error.isEmpty() ? u"Дамп снят - "_s + dump.path : u"Дамп не снят: "_s + dump.error);
    });
    add_checks(page, u"Настройки аккаунта"_s);
    auto *proxies = new QComboBox(page->parentWidget());
    proxies->setEditable(true);
    proxies->setMinimumHeight(control_height);
    proxies->setAccessibleName(u"Прокси URL"_s);
    // The first entry is empty, so choosing it clears the proxy.
    proxies->addItems({QString(), u"https://eu.cloud.velmora.com"_s, u"https://ru.cloud.velmora.com"_s});
    // The combo is editable, so a stored URL not in the list is still shown.
    proxies->setCurrentText(m_settings.value(u"proxy_url"_s));
    page->addWidget(proxies);
    add_button(page, u"Сохранить Прокси URL"_s, [this, proxies] {
        const QString url = proxies->currentText().trimmed();
        const QUrl parsed(url);
        // An empty URL is allowed and clears the setting; otherwise it needs a host and the http
        // or https scheme, e.g. "eu.cloud.velmora.com" without a scheme has no host and is
        // refused.
        if (!url.isEmpty() && (!parsed.isValid() || parsed.host().isEmpty() ||
                               (parsed.scheme() != u"https" && parsed.scheme() != u"http"))) {
            say(u"Прокси URL должен начинаться с https:// или http:// и называть сервер"_s);
            return;
        }
        // This write bypasses written(), so no configuration reload follows, and an unchanged
        // value is also reported as saved.
        if (m_settings.write(u"proxy_url"_s, url) == WriteResult::failed)
            say(u"Не удалось сохранить настройку proxy_url"_s);
        else
            say(u"Прокси URL был сохранен! Перезапустите программу!"_s);
    });
    page->addStretch(1);
}

// The look page: button height and width, a sample button carrying the button font, the Hide
// boxes, the venue type and ShowModal.
void TFM_LOCAL_SETTINGS::build_look()
{
    QVBoxLayout *page = add_page(u"Вид программы"_s);
    QLineEdit *height = add_field(page, u"Высота кнопок"_s, m_settings.value(u"btn_h"_s, {}, u"80"_s), {});
    QLineEdit *width = add_field(page, u"Ширина кнопок"_s, m_settings.value(u"btn_w"_s, {}, u"125"_s), {});
    QPushButton *sample = ui::big_button(u"Образец"_s, page->parentWidget(), 0, control_height);
    QFont font(m_settings.value(u"btn_font"_s, {}, u"Times New Roman"_s));
    // A stored size that is not a positive number falls back to 12; e.g. "abc" converts to 0 and
    // gives 12.
    font.setPointSize(m_settings.value(u"btn_size"_s, {}, u"12"_s).toInt() > 0
                          ? m_settings.value(u"btn_size"_s, {}, u"12"_s).toInt()
                          : 12);
    sample->setFont(font);
    page->addWidget(sample);
    add_button(page, u"Шрифт"_s, [this, sample] {
        bool ok = false;
        // The chosen font only changes the sample; it is stored when Save is pressed.
        const QFont chosen = QFontDialog::getFont(&ok, sample->font(), this);
        if (ok)
            sample->setFont(chosen);
    });
    add_button(page, u"Сохранить"_s, [this, height, width, sample] {
        // Both values are checked before any write, so a bad width also keeps the height from
        // being stored.
        const auto h = settings::whole_number(height->text(), 30, 400);
        const auto w = settings::whole_number(width->text(), 30, 800);
        if (!h || !w) {
            say(u"Высота кнопок - целое число от 30 до 400, ширина - от 30 до 800"_s);
            return;
        }
        written(m_settings.write(u"btn_h"_s, QString::number(*h)), u"btn_h"_s);
        written(m_settings.write(u"btn_w"_s, QString::number(*w)), u"btn_w"_s);
        // Size and family are taken from the sample button, which holds either the stored font or
        // the one just chosen.
        written(m_settings.write(u"btn_size"_s, QString::number(sample->font().pointSize())), u"btn_size"_s);
        written(m_settings.write(u"btn_font"_s, sample->font().family()), u"btn_font"_s);
    });
    // Only the page's keys starting with "Hide" are added here and collected, so the venue preset
    // can redraw them.
    std::vector<QCheckBox *> hides;
    for (const settings::CheckSetting &check : settings::check_settings())
        if (QString::fromUtf16(check.page) == u"Вид программы" && QString::fromUtf16(check.key).startsWith(u"Hide"))
            hides.push_back(
                add_check(page, QString::fromUtf16(check.caption), QString::fromUtf16(check.key), check.store));
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(u"Тип заведения"_s, page->parentWidget());
    auto *type = new QComboBox(page->parentWidget());
    type->addItems(settings::venue_types);
    type->setMinimumHeight(control_height);
    // The stored pointType is clamped to the list's range: an absent value gives 0, "9" gives 5.
    type->setCurrentIndex(qBound(0, m_settings.value(u"pointType"_s).toInt(), int(settings::venue_types.size()) - 1));
    label->setBuddy(type);
    // activated comes only from the technician's choice, including choosing the same type again,
    // so building the page writes nothing.
    connect(type, &QComboBox::activated, this, [this, hides](int index) {
        if (!m_settings.apply_venue_preset(index))
            say(u"Не удалось сохранить тип заведения"_s);
        for (QCheckBox *box : hides) {
            // Blocking the box's signals keeps the redraw from writing the value back through
            // write_check.
            const QSignalBlocker quiet(box);
            box->setChecked(m_settings.checked(box->property("settings_key").toString()));
        }
        // The result is passed as written so the point configuration is reread after the preset.
        written(WriteResult::written, u"pointType"_s);
    });
    row->addWidget(label);
    row->addWidget(type, 1);
    page->addLayout(row);
    // ShowModal is added after the venue type; written() warns that it needs a restart.
    add_check(page, u"Системный показ форм (ShowModal)"_s, u"showModal"_s, KeyStore::local);
    page->addStretch(1);
}

// The fiscal page: the register kind, the iKKM address, key and test, a driver test, the table's
// boxes and a WebKassa test.
void TFM_LOCAL_SETTINGS::build_fiscal()
{
    QVBoxLayout *page = add_page(u"Фискальные принтеры"_s);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(u"Тип ФР"_s, page->parentWidget());
    m_fiscal_kind = new QComboBox(page->parentWidget());
    m_fiscal_kind->addItems({u"ШТРИХ-Light"_s, u"ПОРТ ФР-300"_s, u"АТОЛ"_s, u"ЭЛВИС-МИКРО-Ф"_s, u"iKKM"_s});
    m_fiscal_kind->setMinimumHeight(control_height);
    const int kind = m_settings.value(u"which_fr_use"_s, {}, u"0"_s).toInt();
    // Only stored values 0 to 4 select a kind; any other value leaves the combo with no selection.
    m_fiscal_kind->setCurrentIndex(kind >= 0 && kind <= 4 ? kind : -1);
    label->setBuddy(m_fiscal_kind);
    row->addWidget(label);
    row->addWidget(m_fiscal_kind, 1);
    page->addLayout(row);
    auto *ikkm_panel = new QWidget(page->parentWidget());
    auto *ikkm = new QVBoxLayout(ikkm_panel);
    ikkm->setContentsMargins(0, 0, 0, 0);
    // The iKKM fields show values of the base store but have no Save button; the test sends the
    // text as typed.
    QLineEdit *ip = add_field(ikkm, u"Адрес iKKM"_s, m_settings.value(u"iKKMip"_s, KeyStore::base), {});
    QLineEdit *key = add_field(ikkm, u"Ключ API iKKM"_s, m_settings.value(u"iKKMapiKey"_s, KeyStore::base), {});
    key->setEchoMode(QLineEdit::Password);
    add_button(ikkm, u"Тест iKKM"_s, [this, ip, key] { say(m_context.fiscal().test_ikkm(ip->text(), key->text())); });
    // The iKKM panel is visible only while that kind is chosen, both at build time and after each
    // choice.
    ikkm_panel->setVisible(kind == fiscal_ikkm);
    connect(m_fiscal_kind, &QComboBox::activated, this, [this, ikkm_panel](int index) {
        ikkm_panel->setVisible(index == fiscal_ikkm);
        written(m_settings.write(u"which_fr_use"_s, QString::number(index)), u"which_fr_use"_s);
    });
    add_button(page, u"Тест драйвера"_s, [this] {
        // The test uses the stored kind, which the combo writes as soon as it is chosen.
        const QString result = m_context.fiscal().test_driver(m_settings.value(u"which_fr_use"_s, {}, u"0"_s).toInt());
        say(result == u"ok" ? u"Драйвер отвечает."_s : result);
    });
    add_checks(page, u"Фискальные принтеры"_s);
    // The panel is placed below the table's boxes although it was made earlier.
    page->addWidget(ikkm_panel);
    add_button(page, u"Тест WebKassa"_s, [this] { say(m_context.fiscal().test_driver(fiscal_web_kassa)); });
    page->addStretch(1);
}

// The scales page: the table's boxes, the MASSA-K port and a weight test, the two barcode prefixes
// and the upload buttons.
void TFM_LOCAL_SETTINGS::build_scales()
{
    QVBoxLayout *page = add_page(u"Весы"_s);
    add_checks(page, u"Весы"_s);
    QLineEdit *port = add_field(page, u"Порт весов МАССА-К"_s, m_settings.value(u"massa_k_com"_s), {});
    add_button(page, u"тест"_s, [this, port] {
        ScalesReadingOptions options;
        // The test reads the port as typed, before it is saved.
        options.massa_k_port = port->text().trimmed();
        const auto weight =
            read_scales_weight(m_context.point_config(), m_context.drivers(), m_context.prompts(), options);
        // Nothing is shown for an empty or absent weight.
        if (weight && !weight->isEmpty())
            say(u"Вес: "_s + *weight);
    });
    QLineEdit *weight_prefix =
        add_field(page, u"Префикс весового товара"_s, m_settings.value(u"prefix_w"_s, {}, u"22"_s), {});
    QLineEdit *piece_prefix =
        add_field(page, u"Префикс штучного товара"_s, m_settings.value(u"prefix_c"_s, {}, u"21"_s), {});
    add_button(page, u"Сохранить"_s, [this, port, weight_prefix, piece_prefix] {
        const QString w = weight_prefix->text().trimmed(), c = piece_prefix->text().trimmed();
        const auto two_digits = [](const QString &p) {
            return p.size() == 2 && p.at(0).isDigit() && p.at(1).isDigit();
        };
        // Each prefix must be exactly two digits and the two must differ: "22" and "21" pass, "2"
        // or "22" twice are refused, and then the port is not stored either.
        if (!two_digits(w) || !two_digits(c) || w == c) {
            say(u"Префиксы - две разные цифры, например 22 и 21"_s);
            return;
        }
        written(m_settings.write(u"massa_k_com"_s, port->text().trimmed()), u"massa_k_com"_s);
        written(m_settings.write(u"prefix_w"_s, w), u"prefix_w"_s);
        written(m_settings.write(u"prefix_c"_s, c), u"prefix_c"_s);
    });
    // An upload with no hook shows a message instead of opening anything.
    const auto upload = [this](const std::function<void(QWidget *)> &open) {
        if (open)
            open(this);
        else
            say(u"Выгрузка в весы с печатью этикеток недоступна в этой сборке."_s);
    };
    add_button(page, u"Прогрузить весы МАССА-К"_s, [this, upload] { upload(m_hooks.open_massa_k_upload); });
    add_button(page, u"Прогрузить весы Штрих-Принт v.4.5"_s,
               [this, upload] { upload(m_hooks.open_shtrih_print_upload); });
    // This button only shows the same message.
    add_button(page, u"Тест драйвер ШТРИХ-слим"_s,
               [this] { say(u"Выгрузка в весы с печатью этикеток недоступна в этой сборке."_s); });
    page->addStretch(1);
}

// The customer display page: the table's boxes and the two default lines.
void TFM_LOCAL_SETTINGS::build_display()
{
    QVBoxLayout *page = add_page(u"Дисплей покупателя"_s);
    add_checks(page, u"Дисплей покупателя"_s);
    QLineEdit *up = add_field(page, u"Верхняя строка"_s, m_settings.value(u"up_default_display"_s), {});
    QLineEdit *down = add_field(page, u"Нижняя строка"_s, m_settings.value(u"down_default_display"_s), {});
    add_button(page, u"Сохранить"_s, [this, up, down] {
        written(m_settings.write(u"up_default_display"_s, up->text()), u"up_default_display"_s);
        written(m_settings.write(u"down_default_display"_s, down->text()), u"down_default_display"_s);
        print::EmulatedCustomerDisplay &display = m_context.customer_display();
        display.ClearDispl();
        display.FRunStr(up->text(), 1);
        display.FRunStr(down->text(), 2);
    });
    page->addStretch(1);
}

// The lights page: the table's boxes, the relay port and a channel check.
void TFM_LOCAL_SETTINGS::build_lights()
{
    QVBoxLayout *page = add_page(u"Управление светом (POSUA)"_s);
    add_checks(page, u"Управление светом (POSUA)"_s);
    // Switching the lights on or off fetches the relay's library when it is missing.
    if (QCheckBox *use = findChild<QCheckBox *>(u"chk_use_posua"_s))
        connect(use, &QCheckBox::toggled, this, [this] {
            // Any toggle, on or off, tries to fetch the relay library; a failure is only logged.
            const QString error = fetch_tool(m_context.base().program_dir(), program_file_host(m_context.settings()),
                                             m_context.prompts(), RelayLibrary::library_file_name());
            if (!error.isEmpty())
                m_context.log().log_line(u"Библиотека реле не загружена: "_s + error);
        });
    add_field(page, u"Порт POSUA"_s, m_settings.value(u"posua_port"_s), [this](const QString &text) {
        std::unique_ptr<RelayController> relay = make_relay(m_context);
        // The port is stored only when it opens; otherwise "0" is stored, which the channel check
        // treats as no port.
        if (relay->openPortN(text.trimmed())) {
            written(m_settings.write(u"posua_port"_s, text.trimmed()), u"posua_port"_s);
            say(u"Подключение успешно установлено..."_s);
        } else {
            written(m_settings.write(u"posua_port"_s, u"0"_s), u"posua_port"_s);
            const QString error = relay->last_error();
            say(u"Не удалось подключиться к устройству..."_s + (error.isEmpty() ? QString() : u"\n"_s + error));
        }
    });
    QLineEdit *channel = add_field(page, u"Канал"_s, u"1"_s, {});
    add_button(page, u"Проверить канал"_s, [this, channel] {
        const QString port = m_settings.value(u"posua_port"_s);
        // Both an empty port and the "0" stored after a failed open are refused.
        if (port.isEmpty() || port == u"0") {
            say(u"Укажите COM порт!"_s);
            return;
        }
        const auto number = settings::whole_number(channel->text(), 1, 64);
        if (!number) {
            say(u"Канал - целое число от 1 до 64"_s);
            return;
        }
        std::unique_ptr<RelayController> relay = make_relay(m_context);
        // The relay numbers channels from zero, so typed channel 1 is index 0 and 64 is index 63.
        if (!relay->openPortN(port) || !relay->setPWRStateN(*number - 1, true)) {
            say(u"Не удалось подключиться к устройству...\n"_s + relay->last_error());
            return;
        }
        m_context.prompts().show_wait_notice(u"Подождите идет проверка канала..."_s);
        // The channel stays on for two seconds while the wait notice shows; the dialog does not
        // respond during that time.
        QThread::msleep(2000);
        relay->setPWRStateN(*number - 1, false);
        m_context.prompts().close_wait_notice();
    });
    page->addStretch(1);
}

// The video control page: address and port, and a text to send to them.
void TFM_LOCAL_SETTINGS::build_video()
{
    QVBoxLayout *page = add_page(u"Видео контроль"_s);
    QLineEdit *ip = add_field(page, u"Адрес"_s, m_settings.value(u"cash_control_ip"_s), {});
    QLineEdit *port = add_field(page, u"Порт"_s, m_settings.value(u"cash_control_port"_s), {});
    add_button(page, u"Сохранить"_s, [this, ip, port] {
        // A blank port is accepted and stored as blank; any other port must be 1 to 65535.
        if (!port->text().trimmed().isEmpty() && !settings::whole_number(port->text(), 1, 65535)) {
            say(u"Порт - целое число от 1 до 65535"_s);
            return;
        }
        written(m_settings.write(u"cash_control_ip"_s, ip->text().trimmed()), u"cash_control_ip"_s);
        written(m_settings.write(u"cash_control_port"_s, port->text().trimmed()), u"cash_control_port"_s);
        say(u"Настройки сохранены..."_s);
    });
    QLineEdit *text = add_field(page, u"Текст"_s, {}, {});
    add_button(page, u"Отправить"_s, [this, text] {
        // Sending uses the stored address and port, not unsaved edits in the fields above.
        const auto port = settings::whole_number(m_settings.value(u"cash_control_port"_s), 1, 65535);
        const QString host = m_settings.value(u"cash_control_ip"_s);
        if (host.isEmpty() || !port) {
            say(u"Укажите адрес и порт видеоконтроля"_s);
            return;
        }
        QTcpSocket socket;
        socket.connectToHost(host, quint16(*port));
        if (!socket.waitForConnected(3000)) {
            say(u"Нет связи с видеоконтролем: "_s + socket.errorString());
            return;
        }
        // The text goes as UTF-8 followed by CR LF; connecting and writing each wait at most three
        // seconds.
        socket.write(text->text().toUtf8() + "\r\n");
        if (!socket.waitForBytesWritten(3000))
            say(u"Текст не отправлен: "_s + socket.errorString());
        socket.disconnectFromHost();
    });
    page->addStretch(1);
}

// The camera page: the button only explains where a client's photo comes from, followed by the
// table's boxes.
void TFM_LOCAL_SETTINGS::build_camera()
{
    QVBoxLayout *page = add_page(u"Камера"_s);
    add_button(page, u"Настроить камеру"_s,
               [this] { say(u"Фотография клиента берется из файла снимка, выбранного в карточке клиента."_s); });
    add_checks(page, u"Камера"_s);
    page->addStretch(1);
}

// The plugins page: the UDS settings widget and two boxes that each choose a plugin driver through
// the same which_fr_use key, each with a test button.
void TFM_LOCAL_SETTINGS::build_plugins()
{
    QVBoxLayout *page = add_page(u"Плагины"_s);
    page->addWidget(make_uds_settings(m_context, page->parentWidget()));
    const int kind = m_settings.value(u"which_fr_use"_s, {}, u"0"_s).toInt();
    for (const auto &[text, value] : {std::pair{u"Использовать драйвер печати"_s, int(fiscal_print_driver)},
                                      {u"Использовать webkassa.kz"_s, int(fiscal_web_kassa)}}) {
        auto *box = new QCheckBox(text, page->parentWidget());
        box->setMinimumHeight(control_height);
        // A box starts ticked only when the stored kind equals its value.
        box->setChecked(kind == value);
        connect(box, &QCheckBox::toggled, this, [this, v = value](bool on) {
            // Ticking stores the box's value; unticking stores "0", the first register kind.
            written(m_settings.write(u"which_fr_use"_s, on ? QString::number(v) : u"0"_s), u"which_fr_use"_s);
            const QSignalBlocker quiet(m_fiscal_kind);
            // The fiscal combo shows no selection while a plugin driver is chosen and the first
            // kind when unticked; its signals are blocked so this does not write again.
            m_fiscal_kind->setCurrentIndex(on ? -1 : 0);
        });
        page->addWidget(box);
        add_button(page, u"Тест: "_s + text, [this, v = value] { say(m_context.fiscal().test_driver(v)); });
    }
    page->addStretch(1);
}

// Builds the dialog on the stack and runs it modally; it is destroyed when exec returns.
void open_local_settings(AppContext &context, TFM_LOCAL_SETTINGS::Hooks hooks, QWidget *parent)
{
    TFM_LOCAL_SETTINGS screen(context, std::move(hooks), parent);
    screen.exec();
}

} // namespace velmora
