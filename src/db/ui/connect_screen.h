#pragma once

// TFM_CONNECT: the connection screen (connect_screen.h). Chooses the database kind, edits the server values,
// connects through TDM_BASE and offers the automatic MySQL/MariaDB set-up.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace velmora {

class SystemServices;
class TDM_BASE;
struct ConnectFields;

class TFM_CONNECT : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sqlite_index = 0;
    static constexpr int mysql_index = 1;

    TFM_CONNECT(TDM_BASE &base, SystemServices &services, QWidget *parent = nullptr);

    // The entry used at start: connects with the stored values, or shows the screen until it connects or the
    // person leaves. False means the program stops.
    bool connectForm();
    // One attempt with what the screen shows (the "Подключиться" button).
    bool try_connect();
    // The automatic set-up buttons; mariadb picks the MariaDB installer.
    void auto_setup(bool mariadb);

    ConnectFields fields() const;
    void fill(const ConnectFields &fields);

    QComboBox *cmb_kind() const { return m_kind; }
    QLineEdit *edt_base() const { return m_base_name; }
    QLineEdit *edt_user() const { return m_user; }
    QLineEdit *edt_pass() const { return m_pass; }
    QLineEdit *edt_server() const { return m_server; }
    QLineEdit *edt_port() const { return m_port; }
    QPushButton *btn_connect() const { return m_connect; }
    QPushButton *btn_exit() const { return m_exit; }
    QLabel *lbl_help() const { return m_help; }
    QWidget *mysql_layout() const { return m_mysql_box; }

private:
    void show_kind(int index);

    TDM_BASE &m_db;
    SystemServices &m_services;
    QComboBox *m_kind = nullptr;
    QWidget *m_mysql_box = nullptr;
    QLineEdit *m_base_name = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_pass = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_port = nullptr;
    QLabel *m_help = nullptr;
    QPushButton *m_connect = nullptr;
    QPushButton *m_auto_mysql = nullptr;
    QPushButton *m_auto_mariadb = nullptr;
    QPushButton *m_exit = nullptr;
};

} // namespace velmora
