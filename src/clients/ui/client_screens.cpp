/*
 * Provides the Qt dialogs for choosing, adding and photographing clients, topping up a deposit,
 * choosing gifts and checking a certificate, plus the settings panel and help pages for the
 * loyalty library. Each dialog only shows and collects input. The work goes to ClientDirectory and
 * ClientSelection (listing and taking clients), ClientCloud (adding clients, photos, deposits,
 * certificates) and GiftModel, which the dialog owns or builds per call. The free functions run a
 * dialog modally and return what it gathered. attach_client_screens and register_client_screens
 * store callbacks that capture the AppContext by reference, so the context must outlive the sales
 * screen and the settings panel.
 */
#include "clients/ui/client_screens.h"

#include "base/number_text.h"
#include "clients/loyalty_plugin.h"
#include "orders/sales_model.h"
#include "orders/ui/select_employee_screen.h"
#include "shell/app_context.h"
#include "shell/sign_in.h"
#include "ui/accessible_names.h"
#include "ui/helper_popup.h"
#include "ui/touch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Builds a read-only table with one selected row at a time. Clicks therefore only select, and the
// handlers read the row number. The accessible name joins the headers; for example the level grid
// is named "Группа, Стоимость".
QTableWidget *make_grid(const QStringList &headers, const QString &name, QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->setColumnCount(int(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    grid->setAccessibleName(headers.join(u", "_s));
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setFont(ui::sized(grid->font(), 14));
    return grid;
}

// The grid takes ownership of the new item and deletes any item already in that cell, so redraws
// can overwrite cells freely.
void set_cell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->setItem(row, column, new QTableWidgetItem(text));
}

// Puts the caption in column 0 and the edit in column 1 of the given row. The label text is also
// the edit's accessible name, which the on-screen keyboard in TFM_ADD_CLIENT uses as its prompt
// title.
QLineEdit *field(const QString &label, const QString &name, QGridLayout *layout, int row, QWidget *parent)
{
    auto *caption = new QLabel(label, parent);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    edit->setMinimumHeight(40);
    edit->setFont(ui::sized(edit->font(), 14));
    caption->setBuddy(edit);
    layout->addWidget(caption, row, 0);
    layout->addWidget(edit, row, 1);
    return edit;
}

// Only the exact stored text "1" turns this on; an empty or any other value leaves it off.
bool show_in_default(AppContext &context)
{
    return context.settings().get_setting(u"show_client_in_def"_s) == u"1";
}

} // namespace

// An empty result means either a cancelled picker or success; only a non-empty text is an error.
// Any picture QImage can read is saved again as JPEG at photo_file. A cancel leaves that file
// untouched.
QString PictureFileCamera::getPhotoForm(int client_id, const QString &photo_file)
{
    const QString chosen = QFileDialog::getOpenFileName(
        m_parent, u"Фотография клиента № "_s + QString::number(client_id), QString(),
        u"Изображения (*.jpg *.jpeg *.png *.bmp)"_s, nullptr, QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty())
        return {};
    const QImage image(chosen);
    if (image.isNull())
        return u"не удалось прочитать файл "_s + QFileInfo(chosen).fileName();
    if (!image.save(photo_file, "JPG"))
        return u"не удалось записать "_s + photo_file;
    return {};
}

// -- TFM_SELECT_CLIENT

TFM_SELECT_CLIENT::TFM_SELECT_CLIENT(AppContext &context, bool select_only, QWidget *parent)
    : QDialog(parent), m_context(context), m_select_only(select_only)
{
    setObjectName(u"TFM_SELECT_CLIENT"_s);
    setWindowTitle(u"Выбор клиента"_s);
    const PointConfig &point = context.point_config();
    // The start folder comes from defaultFolderDuringAddClient, the same setting TFM_ADD_CLIENT
    // reads.
    m_directory = std::make_unique<ClientDirectory>(context.base(), show_in_default(context),
                                                    int(point.defaultFolderDuringAddClient));
    m_selection = std::make_unique<ClientSelection>(*m_directory, context.prompts(), context.clock());
    // The callback captures this, so it is valid only while this dialog lives. m_selection is
    // owned by the dialog, which keeps the two lifetimes together.
    m_selection->check_certificate = [this](int kind) {
        return velmora::check_certificate(m_context, u"use"_s, kind, this);
    };
    m_cloud = std::make_unique<ClientCloud>(context.base(), context.http(), context.prompts());

    auto *type_label = new QLabel(u"Тип поиска"_s, this);
    m_type = new QComboBox(this);
    m_type->setObjectName(u"cmb_search_type"_s);
    // The item order must match the filters table in fill_clients_grid: index 0 name, 1 card, 2
    // phone. Reordering these items would search the wrong field.
    m_type->addItems({u"Имя"_s, u"Карта"_s, u"Телефон"_s});
    m_type->setAccessibleName(u"Тип поиска"_s);
    m_type->setMinimumHeight(48);
    type_label->setBuddy(m_type);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"edt_search"_s);
    m_search->setAccessibleName(u"Поиск клиента"_s);
    m_search->setMinimumHeight(48);
    m_search->setFont(ui::sized(m_search->font(), 14));
    auto *find = ui::big_button(u"Поиск"_s, this);
    auto *clear = ui::big_button(u"Х"_s, this);
    auto *search_row = new QHBoxLayout;
    search_row->addWidget(type_label);
    search_row->addWidget(m_type);
    search_row->addWidget(m_search, 1);
    search_row->addWidget(find);
    search_row->addWidget(clear);

    m_grid = make_grid({u"Клиент"_s}, u"grid_clients"_s, this);
    m_grid->setStyleSheet(u"QTableWidget::item:selected { background: rgb(28,152,204); color: white; }"_s);
    auto *details = new QVBoxLayout;
    // The six detail labels are created through pointers to their members, so show_details can
    // clear exactly the same set.
    for (QLabel **label : {&m_phone, &m_address, &m_birthday, &m_purchases, &m_points, &m_deposit}) {
        *label = new QLabel(this);
        (*label)->setWordWrap(true);
        (*label)->setFont(ui::sized((*label)->font(), 13));
        details->addWidget(*label);
    }
    m_photo = new QLabel(this);
    m_photo->setObjectName(u"img_photo"_s);
    m_photo->setAccessibleName(u"Фотография клиента"_s);
    m_photo->setFixedSize(200, 200);
    m_photo->setAlignment(Qt::AlignCenter);
    details->addWidget(m_photo);
    m_change_photo = ui::big_button(u"Изменить фотографию"_s, this);
    details->addWidget(m_change_photo);
    // The photo widgets exist either way, but they are shown only with client_photo. show_details
    // checks the same flag before loading a picture.
    m_change_photo->setVisible(point.client_photo);
    m_photo->setVisible(point.client_photo);
    details->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_grid, 2);
    middle->addLayout(details, 1);

    auto *select = ui::big_button(u"Выбрать"_s, this);
    select->setObjectName(u"btn_select"_s);
    auto *add = ui::big_button(u"Добавить клиента"_s, this);
    auto *close = ui::big_button(u"Закрыть"_s, this);
    // The key bindings of "client_form" press these.
    select->setProperty(key_action_property, u"btn_ok_select_clientClick"_s);
    close->setProperty(key_action_property, u"btn_cancel_select_clientClick"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(select);
    buttons->addWidget(add);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(search_row);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);

    // Each keystroke or change of search type refills the grid within the current group, m_group.
    connect(m_search, &QLineEdit::textChanged, this, &TFM_SELECT_CLIENT::edt_searchChange);
    connect(m_type, &QComboBox::currentIndexChanged, this, &TFM_SELECT_CLIENT::edt_searchChange);
    // The name search opens the text keyboard; card and phone use the value pad. Setting the text
    // fires textChanged, which refills the grid.
    connect(find, &QPushButton::clicked, this, [this] {
        const int type = m_type->currentIndex();
        const std::optional<QString> text =
            type == 0 ? m_context.prompts().ask_text(u"Введите имя клиента"_s, m_search->text())
                      : m_context.prompts().ask_value(m_search->text(), false,
                                                      type == 1 ? u"Введите код карты"_s : u"Введите телефон"_s);
        if (text)
            m_search->setText(*text);
    });
    connect(clear, &QPushButton::clicked, m_search, &QLineEdit::clear);
    // A single click on a group row (isgroup 1) opens that group, using the row's client_id as the
    // group id. A click on a client only shows details.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row >= 0 && row < int(m_rows.size()) && m_rows[std::size_t(row)].isgroup == 1) {
            fill_clients_grid(m_rows[std::size_t(row)].client_id);
            return;
        }
        show_details(row);
    });
    // Keeps the details in step when the current row moves by keyboard or by the refill in
    // fill_clients_grid.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { show_details(row); });
    // In select-only mode the current row is used; the click has already made it current.
    // Otherwise take_row opens a group or takes the client.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (m_select_only)
            btn_select_onlyClick();
        else
            take_row(row);
    });
    // The mode fixed at construction decides which handler the select button gets: returning an id
    // only, or taking the client through ClientSelection.
    connect(select, &QPushButton::clicked, this,
            m_select_only ? &TFM_SELECT_CLIENT::btn_select_onlyClick : &TFM_SELECT_CLIENT::btn_selectClick);
    connect(add, &QPushButton::clicked, this, &TFM_SELECT_CLIENT::btn_add_clientClick);
    connect(m_change_photo, &QPushButton::clicked, this, &TFM_SELECT_CLIENT::btn_photoClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_photo, &QLabel::linkActivated, this, [] {});

    resize(1000, 700);
    ui::name_controls_by_text(this);
    // This runs last because fill_clients_grid reads m_type and writes m_grid and the detail
    // labels, which must already exist.
    fill_clients_grid(m_directory->start_folder());
}

TFM_SELECT_CLIENT::~TFM_SELECT_CLIENT() = default;

// The "client_form" key bindings are tried first. A non-empty result counts as handled and skips
// QDialog's own keys, such as Escape closing the dialog. Without a database connection, keys fall
// through to QDialog.
void TFM_SELECT_CLIENT::keyPressEvent(QKeyEvent *event)
{
    db::Connection *c = m_context.base().dbConnect();
    if (c && !run_key_binding(*c, m_context.log(), u"client_form"_s, key_binding_code(event->key()), this).isEmpty())
        return;
    QDialog::keyPressEvent(event);
}

// m_group is stored before the query. Later search refills then stay in this group even when this
// query fails, and on failure the previous rows stay on screen. A positive client_id ignores the
// search text, so a newly added client is found whatever filter is typed.
void TFM_SELECT_CLIENT::fill_clients_grid(int group_id, int client_id)
{
    static const ClientFilter filters[] = {ClientFilter::fio, ClientFilter::card, ClientFilter::tel};
    m_group = group_id;
    QString error;
    // std::max turns a -1 index (empty combo) into the name filter, so the table is never read out
    // of bounds.
    const auto rows = m_directory->fill_clients_grid(group_id, filters[std::max(0, m_type->currentIndex())], client_id,
                                                     client_id > 0 ? QString() : m_search->text(), &error);
    if (!rows) {
        m_context.prompts().show_message(u"Произошла ошибка при выборе клиента... "_s + error);
        return;
    }
    m_rows = *rows;
    m_grid->setRowCount(int(m_rows.size()));
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const ClientRow &r = m_rows[std::size_t(i)];
        auto *item = new QTableWidgetItem(r.client_name);
        if (r.isgroup == 1)
            item->setBackground(QColor(192, 192, 192));
        m_grid->setItem(i, 0, item);
    }
    // The first row becomes current. With no rows, nothing is current and show_details only clears
    // the panel.
    if (!m_rows.empty())
        m_grid->setCurrentCell(0, 0);
    show_details(m_grid->currentRow());
}

// Clearing comes first, so a client without a photo or details never shows the previous client's.
void TFM_SELECT_CLIENT::show_details(int row)
{
    const bool valid = row >= 0 && row < int(m_rows.size());
    for (QLabel *label : {m_phone, m_address, m_birthday, m_purchases, m_points, m_deposit})
        label->clear();
    m_photo->clear();
    if (!valid)
        return;
    const ClientDetails d = m_directory->client_details(m_rows[std::size_t(row)]);
    m_phone->setText(d.phone_line);
    m_address->setText(d.address_line);
    m_birthday->setText(d.birthday_line);
    m_purchases->setText(d.purchases_line());
    m_points->setText(d.points_line());
    m_deposit->setText(d.deposit_line());
    if (m_context.point_config().client_photo && !d.photo.isEmpty() && QFileInfo::exists(d.photo))
        m_photo->setPixmap(QPixmap(d.photo).scaled(m_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFM_SELECT_CLIENT::edt_searchChange()
{
    fill_clients_grid(m_group);
}

// The row is copied, not referenced, because opening a group replaces m_rows. When ClientSelection
// refuses the client, m_chosen stays empty and the dialog stays open.
void TFM_SELECT_CLIENT::take_row(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    const ClientRow client = m_rows[std::size_t(row)];
    if (client.isgroup == 1) {
        fill_clients_grid(client.client_id);
        return;
    }
    m_chosen = m_selection->take(client);
    if (m_chosen)
        accept();
}

void TFM_SELECT_CLIENT::btn_selectClick()
{
    take_row(m_grid->currentRow());
}

// Group rows and an empty selection do nothing. Otherwise only the id is kept, without going
// through ClientSelection.
void TFM_SELECT_CLIENT::btn_select_onlyClick()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= int(m_rows.size()) || m_rows[std::size_t(row)].isgroup == 1)
        return;
    m_selected_id = m_rows[std::size_t(row)].client_id;
    accept();
}

// Needs the can_add_client right and an internet connection. This dialog hides while the add
// dialog, parented to this dialog's parent, is open. After an add, the grid is refilled for the
// new id alone, so row 0 is the new client. It is then returned or taken just as the select button
// would.
void TFM_SELECT_CLIENT::btn_add_clientClick()
{
    if (!check_right(m_context.base(), m_context.work_base(), u"can_add_client"_s))
        return;
    if (!m_context.http().check_internet_connection()) {
        m_context.prompts().show_message(
            u"Отсутствует интернет подключение!\r\n Проверьте кабель и повторите попытку!"_s);
        return;
    }
    hide();
    TFM_ADD_CLIENT add(m_context, m_group, parentWidget());
    add.exec();
    show();
    if (!add.added())
        return;
    fill_clients_grid(0, *add.added());
    if (m_select_only)
        btn_select_onlyClick();
    else
        take_row(0);
}

// Only for a client row. After take_photo the details are reloaded, so the new picture shows at
// once.
void TFM_SELECT_CLIENT::btn_photoClick()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= int(m_rows.size()) || m_rows[std::size_t(row)].isgroup == 1)
        return;
    if (!m_context.prompts().ask_yes_no(u"Изменить фотографию?"_s))
        return;
    PictureFileCamera camera(this);
    m_cloud->take_photo(m_rows[std::size_t(row)].client_id, &camera, true);
    show_details(row);
}

// -- TFM_ADD_CLIENT

TFM_ADD_CLIENT::TFM_ADD_CLIENT(AppContext &context, int folder_id, QWidget *parent)
    : QDialog(parent), m_context(context), m_cloud(context.base(), context.http(), context.prompts())
{
    setObjectName(u"TFM_ADD_CLIENT"_s);
    setWindowTitle(u"Введите информацию о новом клиенте"_s);
    auto *grid = new QGridLayout;
    // A positive defaultFolderDuringAddClient fixes the folder. Only its name is shown, and
    // m_folder stays null, which btn_addClick checks.
    m_fixed_folder = int(context.point_config().defaultFolderDuringAddClient);
    if (m_fixed_folder > 0) {
        ClientDirectory directory(context.base(), false, 0);
        QString name;
        for (const auto &[id, folder] : directory.folders())
            if (id == m_fixed_folder)
                name = folder;
        grid->addWidget(new QLabel(u"Папка:  "_s + name, this), 0, 0, 1, 2);
    } else {
        auto *label = new QLabel(u"Группа:"_s, this);
        m_folder = new QComboBox(this);
        m_folder->setObjectName(u"cmb_group"_s);
        m_folder->setAccessibleName(u"Группа:"_s);
        m_folder->setMinimumHeight(40);
        ClientDirectory directory(context.base(), false, 0);
        for (const auto &[id, name] : directory.folders()) {
            // Each folder's id is kept as item data. If folder_id matches none of them, the combo
            // keeps its first item, which QComboBox makes current when it is added.
            m_folder->addItem(name, id);
            if (id == folder_id)
                m_folder->setCurrentIndex(m_folder->count() - 1);
        }
        label->setBuddy(m_folder);
        grid->addWidget(label, 0, 0);
        grid->addWidget(m_folder, 0, 1);
    }
    m_fio = field(u"ФИО:"_s, u"edt_fio"_s, grid, 1, this);
    m_card = field(u"Код карты:"_s, u"edt_card"_s, grid, 2, this);
    m_tel = field(u"Телефон:"_s, u"edt_tel"_s, grid, 3, this);
    m_info = field(u"Доп. инф.:"_s, u"edt_info"_s, grid, 4, this);
    m_address = field(u"Адрес:"_s, u"edt_address"_s, grid, 5, this);
    m_birthday = field(u"День рожденья:"_s, u"edt_birthday"_s, grid, 6, this);
    m_birthday->setPlaceholderText(u"дд.мм.гггг"_s);
    m_language = ui::big_button(u"Сменить язык: РУССКИЙ"_s, this);
    auto *keyboard = ui::big_button(u"Клавиатура"_s, this);
    m_add = ui::big_button(u"Добавить"_s, this);
    auto *cancel = ui::big_button(u"Отмена"_s, this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_language, keyboard, m_add, cancel})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &TFM_ADD_CLIENT::btn_addClick);
    connect(cancel, &QPushButton::clicked, this, &TFM_ADD_CLIENT::reject);
    connect(m_language, &QPushButton::clicked, this, &TFM_ADD_CLIENT::btn_languageClick);
    // The text keyboard types into the field that has the focus.
    connect(keyboard, &QPushButton::clicked, this, [this] {
        auto *edit = qobject_cast<QLineEdit *>(focusWidget());
        if (!edit)
            edit = m_fio;
        if (const auto text = m_context.prompts().ask_text(edit->accessibleName(), edit->text()))
            edit->setText(*text);
    });
    keyboard->setFocusPolicy(Qt::NoFocus);
    m_language->setFocusPolicy(Qt::NoFocus);
    resize(760, 560);
    ui::name_controls_by_text(this);
}

// Only switches the button's caption between the two languages and keeps its accessible name in
// step.
void TFM_ADD_CLIENT::btn_languageClick()
{
    m_language->setText(m_language->text().endsWith(u"РУССКИЙ"_s) ? u"Сменить язык: АНГЛИСКИЙ"_s
                                                                  : u"Сменить язык: РУССКИЙ"_s);
    m_language->setAccessibleName(m_language->text());
}

// Escape and Отмена both come here. Once a client is added, the dialog closes without asking.
void TFM_ADD_CLIENT::reject()
{
    if (m_added || m_context.prompts().ask_yes_no(u"Хотите закрыть форму создания клиента?"_s))
        QDialog::reject();
}

void TFM_ADD_CLIENT::btn_addClick()
{
    NewClient client;
    // chosen is true when the folder is fixed or the combo has a current item, and it is handed to
    // add_client with the parent id.
    const bool chosen = m_fixed_folder > 0 || (m_folder && m_folder->currentIndex() >= 0);
    client.parent_id = m_fixed_folder > 0 ? m_fixed_folder : (m_folder ? m_folder->currentData().toInt() : 0);
    client.fio = m_fio->text().trimmed();
    client.card = m_card->text().trimmed();
    client.tel = m_tel->text().trimmed();
    client.sup_inf = m_info->text().trimmed();
    client.adr = m_address->text().trimmed();
    // Text not in dd.mm.yyyy form gives an invalid QDate rather than an error.
    client.dbir = QDate::fromString(m_birthday->text().trimmed(), u"dd.MM.yyyy"_s);
    // The button stays disabled during the cloud call, so a second press cannot add the same
    // client twice. m_added holds the new id only on success.
    m_add->setEnabled(false);
    m_added = m_cloud.add_client(client, chosen);
    m_add->setEnabled(true);
    if (!m_added)
        return;
    if (m_context.point_config().client_photo && m_context.prompts().ask_yes_no(u"Сфотографировать клиента?"_s)) {
        PictureFileCamera camera(this);
        m_cloud.take_photo(*m_added, &camera);
    }
    accept();
}

// -- TFM_CLIENT_ADD_DEPOSIT

TFM_CLIENT_ADD_DEPOSIT::TFM_CLIENT_ADD_DEPOSIT(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_cloud(context.base(), context.http(), context.prompts())
{
    setObjectName(u"TFM_CLIENT_ADD_DEPOSIT"_s);
    setWindowTitle(u"Пополнение депозита клиенту"_s);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(u"Клиент:"_s, this), 0, 0);
    m_client_name = new QLabel(this);
    m_client_name->setObjectName(u"lbl_client"_s);
    m_client_name->setFont(ui::sized(m_client_name->font(), 14, true));
    grid->addWidget(m_client_name, 0, 1);
    auto *pick = ui::big_button(u"Выбрать клиента"_s, this);
    grid->addWidget(pick, 0, 2);
    auto *sum_label = new QLabel(u"Сумма:"_s, this);
    m_sum_edit = new QLineEdit(u"0"_s, this);
    m_sum_edit->setObjectName(u"edt_sum"_s);
    m_sum_edit->setAccessibleName(u"Сумма:"_s);
    m_sum_edit->setMinimumHeight(48);
    m_sum_edit->setFont(ui::sized(m_sum_edit->font(), 16));
    sum_label->setBuddy(m_sum_edit);
    grid->addWidget(sum_label, 1, 0);
    grid->addWidget(m_sum_edit, 1, 1);
    auto *pad = ui::big_button(u"Ввести сумму"_s, this);
    grid->addWidget(pad, 1, 2);
    m_add = ui::big_button(u"Пополнить"_s, this);
    auto *close = ui::big_button(u"Закрыть"_s, this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(pick, &QPushButton::clicked, this, &TFM_CLIENT_ADD_DEPOSIT::img_clientClick);
    connect(pad, &QPushButton::clicked, this, &TFM_CLIENT_ADD_DEPOSIT::img_sumClick);
    // m_sum always follows the field: text that does not parse as a decimal makes it 0.
    connect(m_sum_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const double value = parse_decimal(text.trimmed(), &ok);
        m_sum = ok ? value : 0;
    });
    connect(m_add, &QPushButton::clicked, this, &TFM_CLIENT_ADD_DEPOSIT::btn_addClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    show_client();
    resize(640, 260);
    ui::name_controls_by_text(this);
    m_sum_edit->setFocus();
}

void TFM_CLIENT_ADD_DEPOSIT::show_client()
{
    // get_value_by_id falls back to "НЕ ВЫБРАНО" when it finds no name for m_client, which is what
    // shows before a client is picked.
    m_client_name->setText(m_context.work_base().get_value_by_id(u"name"_s, u"s_clients"_s, m_client, u"НЕ ВЫБРАНО"_s));
}

void TFM_CLIENT_ADD_DEPOSIT::img_clientClick()
{
    // The picker's result replaces m_client whatever it is, and the caption is refreshed from it.
    m_client = select_client_id(m_context, this);
    show_client();
}

// A valid typed value goes into the field, and its textChanged handler sets m_sum. Invalid text
// clears both the sum and the field and shows a message.
void TFM_CLIENT_ADD_DEPOSIT::img_sumClick()
{
    const auto typed = m_context.prompts().ask_value(m_sum_edit->text(), false, u"Введите сумму пополнения"_s);
    if (!typed)
        return;
    bool ok = false;
    parse_decimal(typed->trimmed(), &ok);
    if (!ok) {
        m_sum = 0;
        m_sum_edit->clear();
        m_context.prompts().show_message(u"Проверьте введеные данные"_s);
        return;
    }
    m_sum_edit->setText(typed->trimmed());
}

void TFM_CLIENT_ADD_DEPOSIT::btn_addClick()
{
    const QString name = m_client_name->text();
    // Without a client or a positive sum, the request still goes to add_deposit, but the form is
    // neither disabled nor reset.
    if (m_client <= 0 || !(m_sum > 0)) {
        m_cloud.add_deposit(m_client, name, m_sum, m_sum_edit->text());
        return;
    }
    m_add->setEnabled(false);
    const bool done = m_cloud.add_deposit(m_client, name, m_sum, m_sum_edit->text());
    // After a real attempt the client and sum are reset whatever the outcome. Only a successful
    // top-up closes the dialog.
    m_client = 0;
    m_sum_edit->setText(u"0"_s);
    show_client();
    m_add->setEnabled(true);
    if (done)
        accept();
}

// -- TFM_GIFT

TFM_GIFT::TFM_GIFT(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_model(context.base(), context.work_base(), context.http(), &context.fiscal(), context.point_config(),
              context.prompts(), context.clock())
{
    setObjectName(u"TFM_GIFT"_s);
    setWindowTitle(u"Выберите подарки"_s);
    // Maps the employee picker's result to the id the model needs; a cancelled picker gives
    // nothing.
    m_model.choose_employee = [this]() -> std::optional<int> {
        const auto chosen = select_employee(m_context, this);
        return chosen ? std::optional<int>(int(chosen->id)) : std::nullopt;
    };
    m_model.print_ord_pay = [this](int order_id, const QString &point_text) {
        return m_context.print().print_ord_pay(order_id, nullptr, false, point_text);
    };
    m_levels = make_grid({u"Группа"_s, u"Стоимость"_s}, u"grid_levels"_s, this);
    m_items = make_grid({u"Подарок"_s, u"Кол-во"_s}, u"grid_items"_s, this);
    m_chosen = make_grid({u"№"_s, u"Выбранные подарки"_s, u"Кол-во"_s}, u"grid_chosen"_s, this);
    m_chosen->setColumnWidth(0, 30);
    m_chosen->setColumnWidth(1, 140);
    m_panel = new QLabel(this);
    m_panel->setObjectName(u"pnl_points"_s);
    m_panel->setFont(ui::sized(m_panel->font(), 16, true));
    auto *columns = new QHBoxLayout;
    const std::pair<QString, QTableWidget *> parts[] = {
        {u"Уровень подарков"_s, m_levels}, {u"Элементы уровня"_s, m_items}, {u"Выбранные подарки"_s, m_chosen}};
    for (const auto &[title, grid] : parts) {
        auto *column = new QVBoxLayout;
        column->addWidget(new QLabel(title, this));
        column->addWidget(grid, 1);
        columns->addLayout(column, 1);
    }
    auto *remove = ui::big_button(u"Удалить"_s, this);
    auto *choose = ui::big_button(u"Выбрать"_s, this);
    auto *close = ui::big_button(u"Закрыть"_s, this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_panel, 1);
    for (QPushButton *b : {remove, choose, close})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    // A level click replaces the items column with that level's items. The whole dialog is redrawn
    // from the model.
    connect(m_levels, &QTableWidget::cellClicked, this, [this](int row) {
        m_model.show_level(row);
        redraw();
    });
    // Only a taken item changes the chosen list and the points panel, so a refusal needs no
    // redraw.
    connect(m_items, &QTableWidget::cellClicked, this, [this](int row) {
        if (m_model.take(row))
            redraw();
    });
    connect(remove, &QPushButton::clicked, this, &TFM_GIFT::btn_deleteClick);
    connect(choose, &QPushButton::clicked, this, &TFM_GIFT::btn_chooseClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(1000, 640);
    ui::name_controls_by_text(this);
}

bool TFM_GIFT::open(int client_id, int discount_id, int order_id)
{
    if (!m_model.open(client_id, discount_id, order_id))
        return false;
    // The cost column means something only when points are spent. It is hidden for gifts earned by
    // a paid order.
    m_levels->setColumnHidden(1, !m_model.spending_points());
    redraw();
    return true;
}

// Rebuilds all three grids and the panel from the model on every change, so the model stays the
// only state. Chosen lines are numbered from 1.
void TFM_GIFT::redraw()
{
    const auto &levels = m_model.levels();
    m_levels->setRowCount(int(levels.size()));
    for (int i = 0; i < int(levels.size()); ++i) {
        set_cell(m_levels, i, 0, levels[std::size_t(i)].levelname);
        set_cell(m_levels, i, 1, QString::number(levels[std::size_t(i)].points_count));
    }
    m_levels->setCurrentCell(m_model.current_level(), 0);
    const auto &items = m_model.items();
    m_items->setRowCount(int(items.size()));
    for (int i = 0; i < int(items.size()); ++i) {
        set_cell(m_items, i, 0, items[std::size_t(i)].item_name);
        set_cell(m_items, i, 1, number_text(items[std::size_t(i)].quantity));
    }
    const auto &chosen = m_model.chosen();
    m_chosen->setRowCount(int(chosen.size()));
    for (int i = 0; i < int(chosen.size()); ++i) {
        set_cell(m_chosen, i, 0, QString::number(i + 1));
        set_cell(m_chosen, i, 1, chosen[std::size_t(i)].item_name);
        set_cell(m_chosen, i, 2, number_text(chosen[std::size_t(i)].count));
    }
    m_panel->setText(m_model.panel_text());
}

void TFM_GIFT::btn_deleteClick()
{
    // With nothing selected, currentRow() is -1, and that value is passed on to the model as it
    // is.
    m_model.remove(m_chosen->currentRow());
    redraw();
}

void TFM_GIFT::btn_chooseClick()
{
    // Closes with OK only when the model stored the gift order; otherwise the dialog stays open.
    if (m_model.save())
        accept();
}

// -- TFM_CERTIFICATE_CHECK

TFM_CERTIFICATE_CHECK::TFM_CERTIFICATE_CHECK(AppContext &context, const QString &type, int certificate_kind,
                                             QWidget *parent)
    : QDialog(parent), m_context(context), m_cloud(context.base(), context.http(), context.prompts()), m_type(type),
      m_kind(certificate_kind)
{
    setObjectName(u"TFM_CERTIFICATE_CHECK"_s);
    setWindowTitle(u"Проверка сертификата"_s);
    auto *prompt = new QLabel(u"Введите или отсканируйте штрих-код сертификата"_s, this);
    prompt->setFont(ui::sized(prompt->font(), 14, true));
    m_bar_code = new QLineEdit(this);
    m_bar_code->setObjectName(u"edt_bar_code"_s);
    m_bar_code->setAccessibleName(u"Штрих-код сертификата"_s);
    m_bar_code->setMinimumHeight(48);
    m_bar_code->setFont(ui::sized(m_bar_code->font(), 16));
    prompt->setBuddy(m_bar_code);
    auto *pad = ui::big_button(u"Ввести штрих-код"_s, this);
    m_accept = ui::big_button(u"Принять"_s, this);
    auto *cancel = ui::big_button(u"Отмена"_s, this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pad);
    buttons->addWidget(m_accept);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_bar_code);
    layout->addLayout(buttons);
    connect(pad, &QPushButton::clicked, this, [this] {
        if (const auto typed =
                m_context.prompts().ask_value(m_bar_code->text(), false, u"Введите штрих-код сертификата"_s))
            m_bar_code->setText(*typed);
    });
    // Pressing Enter, for example at the end of a scanned barcode, accepts just like the button
    // does.
    connect(m_bar_code, &QLineEdit::returnPressed, this, &TFM_CERTIFICATE_CHECK::btn_acceptClick);
    connect(m_accept, &QPushButton::clicked, this, &TFM_CERTIFICATE_CHECK::btn_acceptClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(600, 220);
    ui::name_controls_by_text(this);
    m_bar_code->setFocus();
}

void TFM_CERTIFICATE_CHECK::btn_acceptClick()
{
    // The button is disabled during the check so a second press cannot send it twice. When the
    // answer does not close the dialog, the person can correct the code and try again. A closing
    // answer either keeps the confirmed id and accepts, or rejects.
    m_accept->setEnabled(false);
    const ClientCloud::CertificateAnswer answer = m_cloud.check_certificate(m_type, m_kind, m_bar_code->text());
    m_accept->setEnabled(true);
    if (!answer.close)
        return;
    if (answer.confirmed) {
        m_confirmed = answer.id;
        accept();
    } else {
        reject();
    }
}

// -- entries

std::optional<ChosenClient> select_client_for_order(AppContext &context, const QString &card_code, QWidget *parent)
{
    // With a card code no dialog is shown: the client is taken by the card. Any certificate prompt
    // is parented to the caller's widget.
    if (!card_code.isEmpty()) {
        ClientDirectory directory(context.base(), show_in_default(context),
                                  int(context.point_config().defaultFolderDuringAddClient));
        ClientSelection selection(directory, context.prompts(), context.clock());
        selection.check_certificate = [&](int kind) { return check_certificate(context, u"use"_s, kind, parent); };
        return selection.by_card(card_code);
    }
    TFM_SELECT_CLIENT screen(context, false, parent);
    screen.exec();
    return screen.chosen();
}

// Opens the list in select-only mode, where only an id is returned.
int select_client_id(AppContext &context, QWidget *parent)
{
    TFM_SELECT_CLIENT screen(context, true, parent);
    screen.exec();
    return screen.selected_id();
}

std::optional<int> check_certificate(AppContext &context, const QString &type, int certificate_kind, QWidget *parent)
{
    TFM_CERTIFICATE_CHECK screen(context, type, certificate_kind, parent);
    screen.exec();
    return screen.confirmed();
}

// Returns false without showing anything when the model cannot open. Otherwise the maximized
// dialog reports true only when the gift order was saved.
bool open_gifts(AppContext &context, int client_id, int discount_id, int order_id, QWidget *parent)
{
    TFM_GIFT screen(context, parent);
    if (!screen.open(client_id, discount_id, order_id))
        return false;
    screen.setWindowState(screen.windowState() | Qt::WindowMaximized);
    return screen.exec() == QDialog::Accepted;
}

void open_deposit_top_up(AppContext &context, QWidget *parent)
{
    TFM_CLIENT_ADD_DEPOSIT screen(context, parent);
    screen.exec();
}

namespace {

// Only the heading is escaped here; the body goes in as HTML. Callers escape their own text and
// add the markup.
QString help_page(const QString &heading, const QString &body)
{
    return u"<p><span style=\"color:#FF0000; font-size:12pt\">"_s + heading.toHtmlEscaped() + u"</span></p><hr/>"_s +
           body;
}

} // namespace

// A single page, explaining how to fill in the service's API key.
QStringList uds_settings_help()
{
    return {help_page(u"Заполнение API KEY"_s,
                      u"<p><a href=\"https://uds.app/\">Авторизация на сайте</a></p><p>"_s +
                          u"Выполнить авторизацию на сайте и заполнить API KEY в плагине. API KEY перегенерируется по "
                          u"нажатию соответсвующей кнопки на сайте."_s.toHtmlEscaped() +
                          u"</p>"_s)};
}

// Two pages, one for each step of the sales flow: entering the client's code and asking for the
// discount.
QStringList uds_sales_help()
{
    return {
        help_page(u"Ввод кода от клиента"_s,
                  u"<p>"_s +
                      u"Ввести одноразовый код, предоставленный клиентом. Отправить код на проверку"_s.toHtmlEscaped() +
                      u"</p>"_s),
        help_page(u"Запрос на получение скидки"_s,
                  u"<p>"_s +
                      u"Запросить скидку \"как есть\", либо дополнительно понизить при помощи имеющихся баллов."_s
                          .toHtmlEscaped() +
                      u"</p>"_s)};
}

// The checkbox starts from point_config().udsgame, and the test button is shown only while it is
// checked. The lambdas capture context by reference, so it must outlive the panel.
QWidget *make_uds_settings(AppContext &context, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(u"pnl_uds"_s);
    auto *box = new QCheckBox(u"Использовать UDSGame"_s, panel);
    box->setMinimumHeight(48);
    box->setObjectName(u"chk_uds"_s);
    auto *test = ui::big_button(u"Тест подключения"_s, panel);
    test->setObjectName(u"ButtonUDSTest"_s);
    auto *help = ui::big_button(u"?"_s, panel);
    help->setObjectName(u"ImageUDSHelp"_s);
    auto *layout = new QHBoxLayout(panel);
    layout->addWidget(box);
    layout->addWidget(test);
    layout->addWidget(help);
    layout->addStretch(1);
    box->setChecked(context.point_config().udsgame);
    test->setVisible(box->isChecked());
    // chk_udsClick: the setting written, the flag read back from it (anything but "1" is off).
    QObject::connect(box, &QCheckBox::clicked, panel, [&context, box, test] {
        // After writing the setting, the flag is read back from it, so anything stored other than
        // "1" leaves udsgame off.
        context.settings().set_setting(u"udsgame"_s, box->isChecked() ? u"1"_s : u"0"_s);
        test->setVisible(box->isChecked());
        context.point_config().udsgame = context.settings().get_setting(u"udsgame"_s) == u"1";
    });
    // ButtonUDSTestClick: the library's own dialogs are the test.
    QObject::connect(test, &QPushButton::clicked, panel, [test] {
        // Loads the library beside the running program and passes this window's native handle to
        // it for its login dialog.
        LoyaltyPlugin(uds_library_file(QCoreApplication::applicationDirPath()))
            .test_login(reinterpret_cast<void *>(test->window()->winId()));
    });
    auto *helper = new ui::THelper(panel);
    QObject::connect(help, &QPushButton::clicked, panel,
                     [help, helper] { helper->show_texts(uds_settings_help(), help->mapToGlobal(QPoint(0, 0))); });
    ui::name_controls_by_text(panel);
    return panel;
}

void attach_client_screens(AppContext &context, SalesModel &model, QWidget *screen)
{
    // FormShow: the loyalty mark on the discount button while udsgame is on; touching it explains the service.
    if (auto *discount = screen ? screen->findChild<QPushButton *>(u"btn_discount"_s) : nullptr) {
        // The mark is a child of the discount button at its top-left corner. Its visibility is set
        // once here from udsgame, so a later change in settings does not update a screen that is
        // already attached.
        auto *mark = new QPushButton(u"UDS"_s, discount);
        mark->setObjectName(u"ImageUDS"_s);
        mark->setFocusPolicy(Qt::NoFocus);
        mark->setFont(ui::sized(mark->font(), 8, true));
        mark->setStyleSheet(u"background: #1C98CC; color: white; border-radius: 4px;"_s);
        mark->setFixedSize(34, 20);
        mark->move(2, 2);
        mark->setAccessibleName(mark->text());
        mark->setVisible(context.point_config().udsgame);
        auto *helper = new ui::THelper(screen);
        // ImageUDSClick
        QObject::connect(mark, &QPushButton::clicked, mark,
                         [mark, helper] { helper->show_texts(uds_sales_help(), mark->mapToGlobal(QPoint(0, 24))); });
    }
    // Unpacks the chosen client and discount into the pair the sales model expects. A cancelled or
    // refused choice gives nothing.
    model.choose_client =
        [&context, screen](const QString &card_code) -> std::optional<std::pair<client_struct, discount_struct>> {
        const auto chosen = select_client_for_order(context, card_code, screen);
        if (!chosen)
            return std::nullopt;
        return std::make_pair(chosen->client, chosen->discount);
    };
    // The model passes order, client, discount; open_gifts takes client, discount, order. The
    // result of open_gifts is dropped.
    model.open_gifts = [&context, screen](int order_id, int client_id, int discount_id) {
        open_gifts(context, client_id, discount_id, order_id, screen);
    };
    model.loyalty_discount = [&context, screen](double total, int present) {
        // The library sits beside the running program.
        LoyaltyPlugin plugin(uds_library_file(QCoreApplication::applicationDirPath()));
        // Without a screen, the library gets a null window handle. The library is loaded and freed
        // again on every discount request.
        return plugin.discount_percent(total, present, context.prompts(),
                                       reinterpret_cast<void *>(screen ? screen->window()->winId() : 0));
    };
}

// Both callbacks capture context by reference, so the context must outlive every screen that calls
// them.
void register_client_screens(AppContext &context)
{
    context.attach_client_screens = [&context](SalesModel &model, QWidget *screen) {
        attach_client_screens(context, model, screen);
    };
    context.open_deposit_top_up = [&context](QWidget *parent) { open_deposit_top_up(context, parent); };
}

} // namespace velmora
