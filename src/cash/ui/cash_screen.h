#pragma once

// TFM_CASH: the cash desk's screen. The orders of the current shift with the paid / unpaid / all filter, refreshed
// every 15 s; in full mode (the cashier) payment, prepayment, the shift's opening and closing and the X report, in
// view mode (the hall administrator) the list and the reports. The logic lives in CashModel.

#include "cash/cash_model.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace velmora {

class AppContext;

class TFM_CASH : public QDialog
{
    Q_OBJECT
public:
    TFM_CASH(AppContext &context, bool full_mode, QWidget *parent = nullptr);
    ~TFM_CASH() override;

    CashModel &model() { return *m_model; }

    // Buttons by state, captions, the list, the clock; on every activation and resize (keeping the filter in
    // force) and when the screen opens or the shift opened or closed (the unpaid filter).
    void init_cash_interface(bool keep_filter = false);
    void enable_disable_buttons();
    void show_orders(int filter_type);
    // The refresh timer's work: the filter whose button is selected, again.
    void tmr_refreshTimer();

    // -- controls, for the screen's own tests
    QTableWidget *grid_orders() const { return m_grid; }
    QLabel *lbl_employee() const { return m_employee; }
    QLabel *lbl_change() const { return m_change; }
    QLabel *lbl_time() const { return m_time; }
    QTimer *tmr_refresh() const { return m_refresh; }
    QPushButton *button(const QString &text) const;
    // The filter whose button carries the selected colour.
    int selected_filter() const { return m_filter; }

public slots:
    void filter_btn_click(int tag);
    void btn_pay_orderClick();
    void btnPrePayClick();
    void btn_show_orderClick();
    void btn_more_optionsClick();
    void btn_open_changeClick();
    void btn_close_changeClick();
    void btn_x_reportClick();
    void btn_z_reportClick();
    void btn_total_reportClick();
    void btn_other_reportsClick();
    void btn_cashClick();
    void pnl_change_noteClick();
    void btn_chatClick();
    void btn_exitClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void build();
    void draw_rows();
    void show_model();
    void size_columns();
    void tick_clock();
    // Runs a button's work with the refresh held off (message boxes and dialogs run their own event loops).
    void busy(const std::function<void()> &work);
    // The shift's buttons (the online service's Z report closes the shift too), then the shift's state again.
    void shift_action(bool (CashModel::*action)(), bool full_mode_only);
    QPushButton *add_button(QLayout *layout, const QString &text, const QString &name);

    AppContext &m_context;
    bool m_full = true;
    std::unique_ptr<CashModel> m_model;
    int m_filter = cash_filter::unpaid;
    bool m_busy = false;
    bool m_initialising = false;

    QLabel *m_employee = nullptr;
    QLabel *m_change = nullptr;
    QLabel *m_time = nullptr;
    QTableWidget *m_grid = nullptr;
    QTimer *m_refresh = nullptr;
    QTimer *m_clock = nullptr;
    QList<QPushButton *> m_buttons;
    QList<QPushButton *> m_filters;
};

// Shows the cashier screen (full mode for the cashier, view mode for the hall administrator) and returns when it
// closes: true when it closed with OK.
bool open_cash_screen(AppContext &context, bool full_mode, QWidget *parent = nullptr);

} // namespace velmora
