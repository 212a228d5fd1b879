#pragma once

// TFM_MULTIPLE_CHOOSE_DISC_ITEM: the row chooser of the order screens (discounts, price types, specifications,
// notes). Up to three columns, alternate rows white and light grey, the chosen row blue.

#include "base/prompts.h"

#include <QDialog>

class QTableWidget;

namespace velmora::ui {

class TFM_MULTIPLE_CHOOSE_DISC_ITEM : public QDialog
{
    Q_OBJECT
public:
    explicit TFM_MULTIPLE_CHOOSE_DISC_ITEM(const Prompts::RowChoice &choice, QWidget *parent = nullptr);

    QTableWidget *grid() const { return m_grid; }
    std::optional<int> result() const { return m_result; }
    void accept_current();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTableWidget *m_grid = nullptr;
    std::optional<int> m_result;
};

std::optional<int> choose_row_dialog(const Prompts::RowChoice &choice);

} // namespace velmora::ui
