#pragma once

// The screens of the cash shift (one header for the small screens of this subsystem): the cash operations menu
// TFM_CASH_OPERATIONS ("Кассовые операции"), the deposit and withdrawal dialog TFM_CASH_IN_OUT, the working-time
// check-in TFM_CHANGES, and the shift menu the main screen's "Смена" button opens.

#include "shift/tdm_shift.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class AppContext;

class TFM_CASH_OPERATIONS : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_CASH_OPERATIONS(AppContext &context, QWidget *parent = nullptr);
    QPushButton *btn_add() const { return m_add; }
    QPushButton *btn_take() const { return m_take; }
    QPushButton *btn_report() const { return m_report; }

private:
    AppContext &m_context;
    QPushButton *m_add;
    QPushButton *m_take;
    QPushButton *m_report;
};

// Opens the cash operation dialog of type_ ("add" or "take") when its preconditions hold; true when the operation
// was completed.
bool cash_operation(AppContext &context, const QString &type_, QWidget *parent);

class TFM_CASH_IN_OUT : public QDialog
{
    Q_OBJECT
public:
    TFM_CASH_IN_OUT(AppContext &context, const QString &type_, QWidget *parent = nullptr);
    CashForm form() const;
    QLineEdit *edt_sum() const { return m_sum; }
    QLineEdit *edt_comment() const { return m_comment; }
    QComboBox *cb_reason() const { return m_reason; }
    QPushButton *btn_accept() const { return m_accept; }
    void set_client(qint64 id, const QString &name);
    void btn_acceptClick();

private:
    void choose_client();
    AppContext &m_context;
    QString m_type;
    QComboBox *m_reason;
    QLineEdit *m_sum;
    QLineEdit *m_comment;
    QLabel *m_client;
    QPushButton *m_accept;
    qint64 m_client_id = 0;
    QString m_client_name;
};

class TFM_CHANGES : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_CHANGES(AppContext &context, QWidget *parent = nullptr);
    QLineEdit *edt_code() const { return m_code; }
    QLabel *lbl_name() const { return m_name; }
    void submit();

private:
    AppContext &m_context;
    QLineEdit *m_code;
    QLabel *m_name;
};

// The main screen's shift menu: asks the personal code, then opens the shift, the cash operations, the X report,
// the total and other reports, the shift note, working time, and closes the shift (with the Z report when the
// point says so).
void open_shift_menu(AppContext &context, QWidget *parent);

class TFM_SHIFT_MENU : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_SHIFT_MENU(AppContext &context, QWidget *parent = nullptr);
    QPushButton *button(const QString &text) const;
    void refresh();

private:
    AppContext &m_context;
    QLabel *m_period;
    QList<QPushButton *> m_buttons;
};

} // namespace velmora
