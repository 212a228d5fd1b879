#pragma once

// TFM_LOCAL_SETTINGS ("Настройки Velmora - фронт офис"): the technician's screen of one workstation. A column of
// pages on the left; every check box writes its key when it changes (nothing when the screen opens or closes),
// fields write with their "Сохранить", and every device test runs the code the sale runs.

#include "settings/local_settings.h"

#include <QDialog>
#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace velmora {

class AppContext;

class TFM_LOCAL_SETTINGS : public QDialog
{
    Q_OBJECT
public:
    // What the screen asks of the main screen: start a synchronisation now, and whether one runs; the label
    // scales' upload screens, which live in a library above this one (unset: not in this build).
    struct Hooks
    {
        std::function<bool()> start_sync;
        std::function<bool()> sync_running;
        std::function<void(QWidget *parent)> open_shtrih_print_upload;
        std::function<void(QWidget *parent)> open_massa_k_upload;
    };
    TFM_LOCAL_SETTINGS(AppContext &context, Hooks hooks, QWidget *parent = nullptr);

    static const QString caption;
    // Page captions in the order of the left column.
    QStringList page_captions() const;
    void show_page(const QString &caption);
    QString current_page() const;

    // The hot-key page's form and the key pressed on it (a Windows virtual-key code), as a key press gives them.
    void rebind_selected(int key_code);
    void fill_key_bindings();
    void fill_logs();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVBoxLayout *add_page(const QString &caption);
    void add_checks(QVBoxLayout *layout, const QString &page);
    QCheckBox *add_check(QVBoxLayout *layout, const QString &caption, const QString &key, settings::KeyStore store);
    QPushButton *add_button(QVBoxLayout *layout, const QString &caption, const std::function<void()> &action);
    // A label, a field and "Сохранить" on one row; the field is returned.
    QLineEdit *add_field(QVBoxLayout *layout, const QString &label, const QString &text,
                         const std::function<void(const QString &)> &save);
    // After a write: the point configuration read again, so the process uses the new value at once.
    void written(settings::WriteResult result, const QString &key);
    void say(const QString &text);

    void build_general();
    void build_sync();
    void build_receipts();
    void build_password();
    void build_hot_keys();
    void build_remote();
    void build_logs();
    void build_account();
    void build_look();
    void build_fiscal();
    void build_scales();
    void build_display();
    void build_lights();
    void build_video();
    void build_camera();
    void build_plugins();

    AppContext &m_context;
    Hooks m_hooks;
    settings::LocalSettings m_settings;
    QStackedWidget *m_pages = nullptr;
    QVBoxLayout *m_page_buttons = nullptr;
    std::map<QString, QWidget *> m_page_by_caption;
    QStringList m_captions;
    QComboBox *m_key_form = nullptr;
    QTableWidget *m_key_grid = nullptr;
    QDateEdit *m_log_date = nullptr;
    QComboBox *m_log_type = nullptr;
    QLineEdit *m_log_search = nullptr;
    QTableWidget *m_log_grid = nullptr;
    QListWidget *m_sync_tables = nullptr;
    QLabel *m_unsent = nullptr;
    QComboBox *m_fiscal_kind = nullptr;
};

// Opens the screen modally.
void open_local_settings(AppContext &context, TFM_LOCAL_SETTINGS::Hooks hooks, QWidget *parent);

} // namespace velmora
