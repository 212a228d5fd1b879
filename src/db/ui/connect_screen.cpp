/*
 * Builds and runs the database connection dialog: a kind selector, a block of MySQL fields shown
 * only for the MySQL kind, a help label, and connect, exit and two auto-setup buttons. The
 * constructor loads the stored values through fill, and fill keeps the selector, the field block's
 * visibility and the help text in step by calling show_kind itself. connectForm is the start-up
 * entry: it tries the stored values without showing anything and runs the dialog only when that
 * fails or no kind is stored. Every attempt goes through TDM_BASE::try_connect, and the selector
 * index is then saved in the settings.
 */
#include "db/ui/connect_screen.h"

#include "base/prompts.h"
#include "db/tdm_base.h"
#include "platform/settings_store.h"
#include "platform/system_services.h"
#include "ui/accessible_names.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

const QString sqlite_help = QStringLiteral(
    "SQLite - файл базы данных в папке программы. Подходит для одного рабочего места и для знакомства с программой.");
const QString mysql_help = QStringLiteral(
    "MySQL/MariaDB - сервер базы данных, общий для всех рабочих мест заведения. Укажите имя базы, пользователя, "
    "пароль, адрес сервера и порт или воспользуйтесь автоматической настройкой.");

// Creates a labelled line edit in the given form. The label's buddy ties its text to the edit, and
// both widgets get parent, so Qt deletes them with it.
QLineEdit *add_field(QFormLayout *form, const QString &caption, const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    auto *label = new QLabel(caption, parent);
    label->setBuddy(edit);
    form->addRow(label, edit);
    return edit;
}

} // namespace

// Every widget is created as a child of the dialog or of m_mysql_box, so Qt owns and deletes them;
// the pointer fields only refer to them.
TFM_CONNECT::TFM_CONNECT(TDM_BASE &base, SystemServices &services, QWidget *parent)
    : QDialog(parent), m_db(base), m_services(services)
{
    setObjectName(QStringLiteral("TFM_CONNECT"));
    setWindowTitle(QStringLiteral("Подключение к базе данных"));
    auto *layout = new QVBoxLayout(this);

    // The item order must match sqlite_index (0) and mysql_index (1), because the rest of the
    // class turns the current index into the kind by comparing it with those constants.
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cmb_kind"));
    m_kind->addItem(QStringLiteral("SQLite - Не рекомендуется (Для ознакомления с программой)"));
    m_kind->addItem(QStringLiteral("MySQL - Рекомендуется №1 (Автоматически настраивается)"));
    auto *kind_label = new QLabel(QStringLiteral("Тип базы данных"), this);
    kind_label->setBuddy(m_kind);
    layout->addWidget(kind_label);
    layout->addWidget(m_kind);

    // Everything MySQL-specific sits in this one widget, so show_kind can hide all of it with a
    // single call for SQLite.
    m_mysql_box = new QWidget(this);
    m_mysql_box->setObjectName(QStringLiteral("mysql_layout"));
    auto *form = new QFormLayout(m_mysql_box);
    m_base_name = add_field(form, QStringLiteral("База данных"), QStringLiteral("edt_base"), m_mysql_box);
    m_user = add_field(form, QStringLiteral("Пользователь"), QStringLiteral("edt_user"), m_mysql_box);
    m_pass = add_field(form, QStringLiteral("Пароль"), QStringLiteral("edt_pass"), m_mysql_box);
    m_pass->setEchoMode(QLineEdit::Password);
    m_server = add_field(form, QStringLiteral("Сервер"), QStringLiteral("edt_server"), m_mysql_box);
    m_port = add_field(form, QStringLiteral("Порт"), QStringLiteral("edt_port"), m_mysql_box);
    auto *auto_row = new QHBoxLayout;
    m_auto_mysql = new QPushButton(QStringLiteral("Авто - настройка MySQL"), m_mysql_box);
    m_auto_mysql->setObjectName(QStringLiteral("btn_auto_mysql"));
    m_auto_mariadb = new QPushButton(QStringLiteral("Авто - настройка MariaDB"), m_mysql_box);
    m_auto_mariadb->setObjectName(QStringLiteral("btn_auto_mariadb"));
    auto_row->addWidget(m_auto_mysql);
    auto_row->addWidget(m_auto_mariadb);
    form->addRow(auto_row);
    layout->addWidget(m_mysql_box);

    m_help = new QLabel(this);
    m_help->setObjectName(QStringLiteral("lbl_help"));
    m_help->setWordWrap(true);
    layout->addWidget(m_help);

    auto *buttons = new QHBoxLayout;
    m_connect = new QPushButton(QStringLiteral("Подключиться"), this);
    m_connect->setObjectName(QStringLiteral("btn_connect"));
    m_exit = new QPushButton(QStringLiteral("Выход"), this);
    m_exit->setObjectName(QStringLiteral("btn_exit"));
    for (QPushButton *b : {m_connect, m_exit})
        b->setMinimumSize(180, 60);
    buttons->addStretch();
    buttons->addWidget(m_connect);
    buttons->addWidget(m_exit);
    layout->addLayout(buttons);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &TFM_CONNECT::show_kind);
    // The dialog closes only on success; a failed attempt leaves it open with the values as typed,
    // so they can be corrected and tried again.
    connect(m_connect, &QPushButton::clicked, this, [this] {
        if (try_connect())
            accept();
    });
    connect(m_auto_mysql, &QPushButton::clicked, this, [this] { auto_setup(false); });
    connect(m_auto_mariadb, &QPushButton::clicked, this, [this] { auto_setup(true); });
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);

    // fill calls show_kind directly because setCurrentIndex emits no signal when the index stays
    // at 0. Without that call, a stored SQLite kind would leave the help text empty.
    fill(m_db.stored_fields());
    ui::name_controls_by_text(this);
}

// Any index other than mysql_index, including -1 for an empty selector, is treated as SQLite.
void TFM_CONNECT::show_kind(int index)
{
    m_mysql_box->setVisible(index == mysql_index);
    m_help->setText(index == mysql_index ? mysql_help : sqlite_help);
}

// The password is the only field that is not trimmed, so leading or trailing spaces in it reach
// the connection as typed.
ConnectFields TFM_CONNECT::fields() const
{
    ConnectFields f;
    f.base_type = m_kind->currentIndex() == mysql_index ? QStringLiteral("mysql") : QStringLiteral("sqlite");
    f.base_name = m_base_name->text().trimmed();
    f.user_name = m_user->text().trimmed();
    f.user_pass = m_pass->text();
    f.server = m_server->text().trimmed();
    f.port = m_port->text().trimmed();
    return f;
}

void TFM_CONNECT::fill(const ConnectFields &f)
{
    m_base_name->setText(f.base_name);
    m_user->setText(f.user_name);
    m_pass->setText(f.user_pass);
    m_server->setText(f.server);
    m_port->setText(f.port);
    // An empty base_type always selects SQLite, whatever normalized_kind returns for it; any other
    // value selects MySQL only when it normalizes to "mysql".
    const int index =
        TDM_BASE::normalized_kind(f.base_type) == u"mysql" && !f.base_type.isEmpty() ? mysql_index : sqlite_index;
    m_kind->setCurrentIndex(index);
    show_kind(index);
}

// The selector index is stored whether the attempt succeeds or fails, so the setting always holds
// the kind last tried from the screen.
bool TFM_CONNECT::try_connect()
{
    const bool ok = m_db.try_connect(fields());
    m_db.settings().set_setting(QStringLiteral("base_type_index"), QString::number(m_kind->currentIndex()));
    return ok;
}

// fill runs first so that a dialog shown after a failed silent attempt opens on the stored values,
// and so that the index saved after a silent success is the stored kind.
bool TFM_CONNECT::connectForm()
{
    const ConnectFields stored = m_db.stored_fields();
    fill(stored);
    // A blank stored kind skips the silent attempt, so the dialog is shown. exec returns Accepted
    // only through the connect and auto-setup paths, which call accept after a successful
    // try_connect; Exit rejects.
    if (!stored.base_type.trimmed().isEmpty() && m_db.try_connect(stored)) {
        m_db.settings().set_setting(QStringLiteral("base_type_index"), QString::number(m_kind->currentIndex()));
        return true;
    }
    return exec() == QDialog::Accepted;
}

void TFM_CONNECT::auto_setup(bool mariadb)
{
    Prompts &prompts = m_db.prompts();
    // Only a service named "MySQL" is checked, for both installers; when it is running, nothing is
    // installed or changed.
    if (m_services.is_service_running({}, QStringLiteral("MySQL"))) {
        prompts.show_message(QStringLiteral("Служба \"MySQL\" - уже запущена!"));
        return;
    }
    const QString package = mariadb ? QStringLiteral("mariaDB.msi") : QStringLiteral("mysql5.5.msi");
    const QString script = mariadb ? QStringLiteral("mInstall.bat") : QStringLiteral("mysql5.5Install.bat");
    const QDir dir(m_db.program_dir());
    // The program file updater fetches missing installers; until it is there the files must be put in place.
    for (const QString &file : {package, script}) {
        if (!QFile::exists(dir.filePath(file))) {
            prompts.show_message(QStringLiteral("Не найден файл установки ") + file, {}, false, sound_warning);
            return;
        }
    }
    // A failed or refused elevated run leaves the fields and files untouched. On success the
    // script is deleted, and the fields are filled with local server defaults and the root
    // password kept under setting_mysql_setup_root_pass.
    if (!m_services.run_elevated(dir.filePath(script), {}))
        return;
    QFile::remove(dir.filePath(script));
    ConnectFields f;
    f.base_type = QStringLiteral("mysql");
    f.base_name = QStringLiteral("velmora");
    f.user_name = QStringLiteral("root");
    f.user_pass = m_db.settings().get_setting(setting_mysql_setup_root_pass, default_mysql_setup_root_pass);
    f.server = QStringLiteral("localhost");
    f.port = QStringLiteral("3306");
    // fill switches the selector to MySQL, so the attempt below uses these values and stores the
    // MySQL index; the dialog closes only if the connection succeeds.
    fill(f);
    if (try_connect())
        accept();
}

} // namespace velmora
