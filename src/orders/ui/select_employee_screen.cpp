/*
 * Builds the employee picker dialog and runs it. The constructor reads the workplace's employees
 * once into m_rows and fills a one-column grid in the same order, so a grid row indexes m_rows
 * directly. Selecting (button or double-click) copies the current row into m_chosen and accepts.
 * Closing clears it and rejects. Keys go to the "employee_form" bindings before the dialog's own
 * handling. select_employee shows nothing when loading failed.
 */
#include "orders/ui/select_employee_screen.h"

#include "shell/app_context.h"
#include "shell/sign_in.h"
#include "ui/accessible_names.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

using namespace Qt::StringLiterals;

TFM_SELECT_EMPLOYEE::TFM_SELECT_EMPLOYEE(AppContext &context, const QString &extra_condition,
                                         const QVariantList &extra_params, QWidget *parent)
    : QDialog(parent), m_context(context), m_grid(new QTableWidget(this)), m_select(new QPushButton(u"Выбрать"_s, this))
{
    setObjectName(u"TFM_SELECT_EMPLOYEE"_s);
    setWindowTitle(u"Выбор сотрудника"_s);
    m_grid->setObjectName(u"grid_employee"_s);
    m_grid->setAccessibleName(u"Сотрудники"_s);
    m_grid->setColumnCount(1);
    m_grid->setHorizontalHeaderLabels({u"Сотрудник"_s});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont big = m_grid->font();
    big.setPointSize(big.pointSize() + 6);
    m_grid->setFont(big);

    auto *close = new QPushButton(u"Закрыть"_s, this);
    // With no focus policy, clicking these buttons leaves keyboard focus on the grid.
    for (QPushButton *b : {m_select, close}) {
        b->setMinimumHeight(56);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_select);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    connect(m_select, &QPushButton::clicked, this, &TFM_SELECT_EMPLOYEE::btn_select_employeeClick);
    connect(close, &QPushButton::clicked, this, &TFM_SELECT_EMPLOYEE::btn_closeClick);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TFM_SELECT_EMPLOYEE::btn_select_employeeClick);

    QString error;
    db::Connection *c = context.base().dbConnect();
    // Without a connection no query runs, so the failure branch below is taken.
    const auto rows =
        c ? select_employee_rows(*c, context.base().wpid(), extra_condition, extra_params, &error) : std::nullopt;
    if (!rows) {
        context.prompts().show_message(error);
    } else {
        // Only this branch sets m_loaded, which select_employee checks before showing the dialog.
        m_loaded = true;
        m_rows = *rows;
        m_grid->setRowCount(static_cast<int>(m_rows.size()));
        for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
            m_grid->setItem(i, 0, new QTableWidgetItem(m_rows[static_cast<std::size_t>(i)].name));
        m_grid->resizeRowsToContents();
        // Starting on row 0 lets "Выбрать" work at once; an empty list leaves currentRow at -1,
        // which btn_select_employeeClick ignores.
        if (!m_rows.empty())
            m_grid->setCurrentCell(0, 0);
    }
    resize(520, 600);
    ui::name_controls_by_text(this);
}

void TFM_SELECT_EMPLOYEE::btn_select_employeeClick()
{
    const int row = m_grid->currentRow();
    // Guards against -1 (no current row) and any row beyond m_rows.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_chosen = m_rows[static_cast<std::size_t>(row)];
    accept();
}

void TFM_SELECT_EMPLOYEE::btn_closeClick()
{
    // Cleared so that chosen() reports no choice after a close.
    m_chosen.reset();
    reject();
}

void TFM_SELECT_EMPLOYEE::keyPressEvent(QKeyEvent *event)
{
    db::Connection *c = m_context.base().dbConnect();
    // A non-empty result means a binding handled the key, so QDialog's default Enter/Esc handling
    // is skipped for it.
    if (c && !run_key_binding(*c, m_context.log(), u"employee_form"_s, key_binding_code(event->key()), this).isEmpty())
        return;
    QDialog::keyPressEvent(event);
}

std::optional<EmployeeChoice> select_employee(AppContext &context, QWidget *parent, const QString &extra_condition,
                                              const QVariantList &extra_params)
{
    TFM_SELECT_EMPLOYEE picker(context, extra_condition, extra_params, parent);
    // The load error was already shown by the constructor, so the dialog is never executed.
    if (!picker.loaded())
        return std::nullopt;
    picker.exec();
    return picker.chosen();
}

} // namespace velmora
