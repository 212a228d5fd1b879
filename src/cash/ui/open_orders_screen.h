#pragma once

// TFM_OF: the waiter's open orders when the point does not use the hall map. The signed-in waiter's unpaid orders
// of the shift, with their items in the extended mode; "Новый счет" and "Просмотр" open the sales screen.

#include "cash/open_orders.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace velmora {

class AppContext;

class TFM_OF : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_OF(AppContext &context, QWidget *parent = nullptr);

    // The employee, the grid and the clock; on every activation.
    void init_of_interface();
    void fill_of_grid();
    void resizeGrid();

    const std::vector<OpenOrderRow> &rows() const { return m_rows; }
    QTableWidget *grid() const { return m_grid; }
    QCheckBox *chk_full_mode() const { return m_full; }
    QLabel *lbl_employee() const { return m_employee; }
    QLabel *lbl_time() const { return m_time; }
    QPushButton *button(const QString &text) const;

public slots:
    void btn_new_order_ofClick();
    void btn_show_order_ofClick();
    void btn_close_ofClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void open_sales(int mode, int order_id);
    void tick_clock();

    AppContext &m_context;
    std::vector<OpenOrderRow> m_rows;
    QLabel *m_employee;
    QLabel *m_time;
    QCheckBox *m_full;
    QTableWidget *m_grid;
    QTimer *m_clock;
    QList<QPushButton *> m_buttons;
    bool m_in_sales = false;
};

// Shows the board and returns when it closes: true when it closed with OK.
bool open_of_screen(AppContext &context, QWidget *parent = nullptr);

// The board's readiness marks are written with the colour names of the original screens ("clGreen", "clRed"); the
// text as a rich-text cell draws it.
QString of_cell_html(const QString &item_name);

} // namespace velmora
