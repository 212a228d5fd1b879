#pragma once

// TFM_PAY_FORM (the payment form) and TFM_DIVIDE_PAY (payment in several pay types). Both show their models from
// pay_form_model.h and forward the touches to them.

#include "orders/pay_form_model.h"

#include <QDialog>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class TFM_DIVIDE_PAY : public QDialog
{
    Q_OBJECT
public:
    TFM_DIVIDE_PAY(DividePayModel &model, Prompts &prompts, QWidget *parent = nullptr);

    DividePayModel &model() { return m_model; }
    QList<QPushButton *> type_buttons() const { return m_types; }
    QPushButton *btn_amount() const { return m_amount; }
    QLabel *lbl_change() const { return m_change; }
    void select(int index);
    void btn_addClick();
    void btn_resetClick();
    void btn_payClick();

private:
    void refresh();

    DividePayModel &m_model;
    Prompts &m_prompts;
    QList<QPushButton *> m_types;
    QPushButton *m_amount = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_remaining = nullptr;
    QLabel *m_change = nullptr;
    QLabel *m_from_client = nullptr;
    QLabel *m_selected = nullptr;
};

class TFM_PAY_FORM : public QDialog
{
    Q_OBJECT
public:
    TFM_PAY_FORM(PayFormModel &model, order_header_struct &header, Prompts &prompts, std::vector<PayType> split_types,
                 int cash_pay_type, QWidget *parent = nullptr);

    PayFormModel &model() { return m_model; }
    QList<QPushButton *> type_buttons() const { return m_types; }
    QLineEdit *edt_money() const { return m_money; }
    QLabel *lbl_change() const { return m_change; }
    QPushButton *button(const QString &text) const;
    void press(const QString &key);
    void select(int index);
    void btn_payClick();
    void btn_exactClick();
    void btn_splitClick();
    void btn_prepayClick();
    // The hot keys of "pay_form": INS pays the amount due without change, ESC cancels. Each acts as its button.
    Q_INVOKABLE void btn_pay_without_cashClick() { btn_exactClick(); }
    Q_INVOKABLE void btn_cancelClick() { reject(); }
    // Runs the key's binding; true when the key is bound. Unset: no hot keys.
    std::function<bool(int key_code)> run_key;
    // The split form; replaced in tests.
    std::function<std::optional<arr_pay_type>(double due)> divide;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    PayFormModel &m_model;
    order_header_struct &m_header;
    Prompts &m_prompts;
    QList<QPushButton *> m_types;
    QList<QPushButton *> m_actions;
    QList<QPushButton *> m_keys;
    QLineEdit *m_money = nullptr;
    QLabel *m_due = nullptr;
    QLabel *m_change = nullptr;
};

// show_pay_form: the form for the order; false when cancelled. An automatic payment (is_bot) shows no form and pays
// the amount due exactly.
bool show_pay_form(TDM_BASE &base, const PointConfig &point, Prompts &prompts, LoyaltyCalls *loyalty,
                   InterfaceType interface_type, order_header_struct &header, const QString &mode,
                   QWidget *parent = nullptr, bool is_bot = false);

} // namespace velmora
