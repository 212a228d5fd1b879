#pragma once

// The delivery request screens: Tfm_request_list (the requests interface), TFM_REQUEST (a new or an existing
// request) and TFM_REQUEST_LIST_THREAD (the main screen's reminder of new requests).

#include "delivery/request_wire.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace velmora {

class AppContext;

namespace delivery {

// An item of the target point's menu as the request form offers it.
struct RequestMenuItem
{
    int item_id = 0;
    QString name;
    double price = 0;
    bool stopped = false;
    bool weighed = false;
};

class Tfm_request_list : public QDialog
{
    Q_OBJECT
public:
    static constexpr int refresh_ms = 60000;

    explicit Tfm_request_list(AppContext &context, QWidget *parent = nullptr);

    // Refetches the list; with sound, a changed number of rows beeps four times.
    void get_list(bool sound);
    void btn_filterClick(ListFilter filter);
    void btn_newClick();
    void btn_viewClick();
    void btn_deleteClick();

    ListFilter filter() const { return m_filter; }
    const std::vector<RequestListRow> &rows() const { return m_rows; }
    QTableWidget *grid() const { return m_grid; }
    QComboBox *status_list() const { return m_status; }
    QDateEdit *date_picker() const { return m_date; }
    QTimer *refresh_timer() const { return m_refresh; }
    QPushButton *button(const QString &text) const;
    int beeps() const { return m_beeps; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fill_grid();
    void lay_out();
    void beep(int times);
    // Shows a failure unless its message was shown already (no internet, no login).
    void show_failure(const QString &error);

    AppContext &m_context;
    ListFilter m_filter = ListFilter::unprocessed;
    std::vector<RequestListRow> m_rows;
    QLabel *m_employee;
    QLabel *m_time;
    QLabel *m_wait;
    QComboBox *m_status;
    QDateEdit *m_date;
    QTableWidget *m_grid;
    QList<QPushButton *> m_filters;
    QList<QPushButton *> m_buttons;
    QTimer *m_refresh;
    QTimer *m_clock;
    bool m_shown_once = false;
    int m_beeps = 0;
};

class TFM_REQUEST : public QDialog
{
    Q_OBJECT
public:
    // request_id 0: a new request.
    TFM_REQUEST(AppContext &context, int request_id, QWidget *parent = nullptr);

    // Reads an existing request; false when there is nothing to show (the form then closes).
    bool load();
    void btn_createClick();
    void btn_changeClick();
    void btn_orderClick();
    void btn_deleteClick();
    void choose_client();
    void choose_point();
    void choose_status();
    void ask_phone();
    void ask_note();
    // Tapping an item of the menu.
    void item_click(int index);

    request_header_type &header() { return m_header; }
    std::vector<RequestLine> &lines() { return m_lines; }
    const std::vector<RequestMenuItem> &menu() const { return m_menu; }
    QPushButton *button(const QString &text) const;
    QLineEdit *address() const { return m_address; }
    QDateTimeEdit *date() const { return m_dt; }
    QTableWidget *grid() const { return m_grid; }
    bool read_only() const { return m_read_only; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show_header();
    void show_lines();
    void lay_out_lines();
    void load_menu();
    void show_menu_page();
    void apply_mode();
    bool send_and_close(bool create);

    AppContext &m_context;
    request_header_type m_header;
    std::vector<RequestLine> m_lines;
    std::vector<RequestMenuItem> m_menu;
    int m_page = 0;
    bool m_read_only = false;
    QPushButton *m_client;
    QPushButton *m_point;
    QLineEdit *m_address;
    QPushButton *m_phone;
    QPushButton *m_status;
    QPushButton *m_note;
    QDateTimeEdit *m_dt;
    QTableWidget *m_grid;
    QLabel *m_total;
    QGridLayout *m_menu_grid;
    QList<QPushButton *> m_item_buttons;
    QPushButton *m_down;
    QPushButton *m_up;
    QList<QPushButton *> m_buttons;
};

class TFM_REQUEST_LIST_THREAD : public QDialog
{
    Q_OBJECT
public:
    TFM_REQUEST_LIST_THREAD(int count, QWidget *parent = nullptr);
    QLabel *text() const { return m_text; }

private:
    QLabel *m_text;
};

// The target point's menu (t_menu_items of its menu, or every item used in menus when it has none), with the
// point's stop list marked.
std::vector<RequestMenuItem> request_menu(AppContext &context, int point_id);

// The requests interface: the list until "Выход".
void open_request_list(AppContext &context, QWidget *parent = nullptr);
// The main screen's reminder: counts this point's new requests and shows the window when there are any.
void remind_new_requests(AppContext &context, QWidget *parent);

} // namespace delivery
} // namespace velmora
