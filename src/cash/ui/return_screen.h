#pragma once

// TFM_RETURN: page one asks for the paid order (its day, number and, when known, the time); page two shows the
// order as the back office has it on the left and the return on the right; ">" and "<" move quantities,
// "Принять" pays the return back and registers its receipt.

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;

namespace velmora {

class AppContext;
class ReturnOrder;
class SalesModel;

class TFM_RETURN : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_RETURN(AppContext &context, QWidget *parent = nullptr);
    ~TFM_RETURN() override;

    ReturnOrder &model() { return *m_model; }
    QLineEdit *date_field() const { return m_date; }
    QLineEdit *number_field() const { return m_number; }
    QLineEdit *hours_field() const { return m_hours; }
    QLineEdit *minutes_field() const { return m_minutes; }
    QTableWidget *source_grid() const { return m_source; }
    QTableWidget *return_grid() const { return m_return; }
    int page() const;
    QString labels_text() const;
    int return_id() const { return m_return_id; }

public slots:
    void btn_nextClick();   // "Далее"
    void btn_moveClick();   // ">"
    void btn_backClick();   // "<"
    void btn_prevClick();   // "Назад"
    void btn_acceptClick(); // "Принять"

private:
    void ask_into(QLineEdit *field, const QString &caption, bool two_digits);
    void draw();

    AppContext &m_context;
    std::unique_ptr<SalesModel> m_sales;
    std::unique_ptr<ReturnOrder> m_model;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_hours = nullptr;
    QLineEdit *m_minutes = nullptr;
    QTableWidget *m_source = nullptr;
    QTableWidget *m_return = nullptr;
    QLabel *m_order = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_service = nullptr;
    QLabel *m_discount = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_return_service = nullptr;
    QLabel *m_return_discount = nullptr;
    QLabel *m_return_total = nullptr;
    QWidget *m_accept = nullptr;
    int m_return_id = 0;
};

} // namespace velmora
