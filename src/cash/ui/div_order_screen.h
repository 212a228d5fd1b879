#pragma once

// TFM_DIV_ORDER ("Разбиение счета"): the order on the left, the new order on the right; a click on a left row moves
// a quantity across, "Удалить" gives it back, "Стол" seats the new order, "Принять" stores both.

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace velmora {

class AppContext;
class DivOrder;

class TFM_DIV_ORDER : public QDialog
{
    Q_OBJECT
public:
    TFM_DIV_ORDER(AppContext &context, int order_id, QWidget *parent = nullptr);
    ~TFM_DIV_ORDER() override;

    // False when the order could not be read: the screen is not shown.
    bool loaded() const { return m_loaded; }
    DivOrder &model() { return *m_model; }
    QTableWidget *source_grid() const { return m_source; }
    QTableWidget *new_grid() const { return m_new; }
    QString labels_text() const;

public slots:
    void source_row_clicked(int row);
    void btn_deleteClick(); // "Удалить"
    void btn_objectClick(); // "Стол"
    void btn_acceptClick(); // "Принять"
    void btn_cancelClick(); // "Отмена"

private:
    void draw();

    AppContext &m_context;
    std::unique_ptr<DivOrder> m_model;
    bool m_loaded = false;
    QTableWidget *m_source = nullptr;
    QTableWidget *m_new = nullptr;
    QLabel *m_source_order = nullptr;
    QLabel *m_source_service = nullptr;
    QLabel *m_source_discount = nullptr;
    QLabel *m_source_total = nullptr;
    QLabel *m_source_object = nullptr;
    QLabel *m_new_service = nullptr;
    QLabel *m_new_discount = nullptr;
    QLabel *m_new_total = nullptr;
    QLineEdit *m_new_object = nullptr;
};

// Runs the division of the order; true when it was stored.
bool open_div_order(AppContext &context, int order_id, QWidget *parent);

} // namespace velmora
