#pragma once

// TFM_SELECT_EMPLOYEE ("Выбор сотрудника"): the employees of the workplace in a grid, "БЕЗ СОТРУДНИКА" first.
// "Выбрать" (or ENTER) returns the current row, "Закрыть" (or ESC) cancels.

#include "orders/employee_choice.h"

#include <QDialog>
#include <optional>

class QPushButton;
class QTableWidget;

namespace velmora {

class AppContext;

class TFM_SELECT_EMPLOYEE : public QDialog
{
    Q_OBJECT
public:
    // extra_condition narrows the list (our own SQL fragment, values in extra_params).
    TFM_SELECT_EMPLOYEE(AppContext &context, const QString &extra_condition = {}, const QVariantList &extra_params = {},
                        QWidget *parent = nullptr);

    // False when the list could not be read (the error was shown).
    bool loaded() const { return m_loaded; }
    QTableWidget *grid() const { return m_grid; }
    QPushButton *btn_select() const { return m_select; }
    const std::optional<EmployeeChoice> &chosen() const { return m_chosen; }

public slots:
    void btn_select_employeeClick();
    void btn_closeClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    AppContext &m_context;
    QTableWidget *m_grid;
    QPushButton *m_select;
    std::vector<EmployeeChoice> m_rows;
    std::optional<EmployeeChoice> m_chosen;
    bool m_loaded = false;
};

// Runs the picker; the chosen employee, nothing when closed without a choice.
std::optional<EmployeeChoice> select_employee(AppContext &context, QWidget *parent, const QString &extra_condition = {},
                                              const QVariantList &extra_params = {});

} // namespace velmora
