#pragma once

// The client screens: TFM_SELECT_CLIENT ("Выбор клиента", for an order or to pick a client id), TFM_ADD_CLIENT,
// TFM_CLIENT_ADD_DEPOSIT ("Пополнение депозита клиенту"), TFM_GIFT ("Выберите подарки") and TFM_CERTIFICATE_CHECK.
// Each gathers input and shows what the logic in clients/ decides.

#include "clients/client_cloud.h"
#include "clients/client_directory.h"
#include "clients/client_selection.h"
#include "clients/gift_model.h"

#include <QDialog>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velmora {

class AppContext;
class SalesModel;

// The camera stand-in: the operator chooses a picture file, which becomes the client's photo.
class PictureFileCamera final : public ClientCamera
{
public:
    explicit PictureFileCamera(QWidget *parent) : m_parent(parent) {}
    QString getPhotoForm(int client_id, const QString &photo_file) override;

private:
    QWidget *m_parent;
};

class TFM_SELECT_CLIENT : public QDialog
{
    Q_OBJECT
public:
    // select_only: the list with "Выбрать" that closes on the current row and asks nothing else.
    TFM_SELECT_CLIENT(AppContext &context, bool select_only, QWidget *parent = nullptr);
    ~TFM_SELECT_CLIENT() override;

    const std::optional<ChosenClient> &chosen() const { return m_chosen; }
    int selected_id() const { return m_selected_id; }
    QTableWidget *grid() const { return m_grid; }
    QLineEdit *search() const { return m_search; }

    void fill_clients_grid(int group_id, int client_id = 0);
    void show_details(int row);

public slots:
    void btn_selectClick();
    void btn_select_onlyClick();
    void btn_add_clientClick();
    void btn_photoClick();
    void edt_searchChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void take_row(int row);

    AppContext &m_context;
    bool m_select_only;
    std::unique_ptr<ClientDirectory> m_directory;
    std::unique_ptr<ClientSelection> m_selection;
    std::unique_ptr<ClientCloud> m_cloud;
    std::vector<ClientRow> m_rows;
    int m_group = 0;
    QComboBox *m_type;
    QLineEdit *m_search;
    QTableWidget *m_grid;
    QLabel *m_phone;
    QLabel *m_address;
    QLabel *m_birthday;
    QLabel *m_purchases;
    QLabel *m_points;
    QLabel *m_deposit;
    QLabel *m_photo;
    QPushButton *m_change_photo;
    std::optional<ChosenClient> m_chosen;
    int m_selected_id = 0;
};

class TFM_ADD_CLIENT : public QDialog
{
    Q_OBJECT
public:
    TFM_ADD_CLIENT(AppContext &context, int folder_id, QWidget *parent = nullptr);
    std::optional<int> added() const { return m_added; }

public slots:
    void btn_addClick();
    void btn_languageClick();

protected:
    void reject() override;

private:
    AppContext &m_context;
    ClientCloud m_cloud;
    int m_fixed_folder = 0;
    QComboBox *m_folder = nullptr;
    QLineEdit *m_fio;
    QLineEdit *m_card;
    QLineEdit *m_tel;
    QLineEdit *m_info;
    QLineEdit *m_address;
    QLineEdit *m_birthday;
    QPushButton *m_add;
    QPushButton *m_language;
    std::optional<int> m_added;
};

class TFM_CLIENT_ADD_DEPOSIT : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_CLIENT_ADD_DEPOSIT(AppContext &context, QWidget *parent = nullptr);

public slots:
    void img_clientClick();
    void img_sumClick();
    void btn_addClick();

private:
    void show_client();

    AppContext &m_context;
    ClientCloud m_cloud;
    int m_client = 0;
    double m_sum = 0;
    QLabel *m_client_name;
    QLineEdit *m_sum_edit;
    QPushButton *m_add;
};

class TFM_GIFT : public QDialog
{
    Q_OBJECT
public:
    TFM_GIFT(AppContext &context, QWidget *parent = nullptr);
    // False (after the message) when there is nothing to open.
    bool open(int client_id, int discount_id, int order_id);
    GiftModel &model() { return m_model; }

public slots:
    void btn_chooseClick();
    void btn_deleteClick();

private:
    void redraw();

    AppContext &m_context;
    GiftModel m_model;
    QTableWidget *m_levels;
    QTableWidget *m_items;
    QTableWidget *m_chosen;
    QLabel *m_panel;
};

class TFM_CERTIFICATE_CHECK : public QDialog
{
    Q_OBJECT
public:
    TFM_CERTIFICATE_CHECK(AppContext &context, const QString &type, int certificate_kind, QWidget *parent = nullptr);
    std::optional<int> confirmed() const { return m_confirmed; }

public slots:
    void btn_acceptClick();

private:
    AppContext &m_context;
    ClientCloud m_cloud;
    QString m_type;
    int m_kind;
    QLineEdit *m_bar_code;
    QPushButton *m_accept;
    std::optional<int> m_confirmed;
};

// The selection for an order (card code given: by card, without the list); nothing when cancelled.
std::optional<ChosenClient> select_client_for_order(AppContext &context, const QString &card_code, QWidget *parent);
// Select only: the client id, 0 when none.
int select_client_id(AppContext &context, QWidget *parent);
// The certificate check; the confirmed certificate's record id.
std::optional<int> check_certificate(AppContext &context, const QString &type, int certificate_kind, QWidget *parent);
// The gift dialog; true when gifts were stored.
bool open_gifts(AppContext &context, int client_id, int discount_id, int order_id, QWidget *parent);
void open_deposit_top_up(AppContext &context, QWidget *parent);
// The loyalty service's part of the settings screen (page "Плагины"): "Использовать UDSGame" writes the local
// setting udsgame and reads the flag back into the point configuration; "Тест подключения" runs the library's login.
QWidget *make_uds_settings(AppContext &context, QWidget *parent);
// The help pages of the loyalty service: on the settings screen (one page) and on the sales screen's mark (two).
QStringList uds_settings_help();
QStringList uds_sales_help();
// The client screens put on a sales screen's model (and the loyalty mark on its discount button when udsgame is on),
// and the cash menu's deposit top-up.
void attach_client_screens(AppContext &context, SalesModel &model, QWidget *screen);
void register_client_screens(AppContext &context);

} // namespace velmora
