#pragma once

// TFM_COMBO: choosing the components of a combo set. Groups on the left, the group's items in the middle, the
// chosen components with their total on the right.

#include "orders/combo_model.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QTableWidget;

namespace velmora {

class TFM_COMBO : public QDialog
{
    Q_OBJECT
public:
    TFM_COMBO(TDM_BASE &base, Prompts &prompts, const QString &item_name, QWidget *parent = nullptr);

    ComboModel &model() { return m_model; }
    // Fills the dialog for the combo item; false when it has no groups (nothing is shown then).
    bool open_for(int item_id);

    QListWidget *list_groups() const { return m_groups; }
    QListWidget *list_items() const { return m_items; }
    QTableWidget *grid_store() const { return m_store; }
    QLabel *lbl_total() const { return m_total; }
    QLabel *lbl_chosen() const { return m_chosen; }

    void btn_acceptClick();
    void btn_countClick();
    void btn_deleteClick();
    void btn_noteClick();

private:
    void refresh();

    Prompts &m_prompts;
    ComboModel m_model;
    QListWidget *m_groups = nullptr;
    QListWidget *m_items = nullptr;
    QTableWidget *m_store = nullptr;
    QLabel *m_need = nullptr;
    QLabel *m_may = nullptr;
    QLabel *m_chosen = nullptr;
    QLabel *m_total = nullptr;
};

// choose_combo: the components, unit price and count of an accepted combo; nothing when cancelled or impossible.
struct ComboResult
{
    complex_array_type components;
    double price = 0;
    double count = 0;
};
std::optional<ComboResult> choose_combo(TDM_BASE &base, Prompts &prompts, int item_id, const QString &item_name,
                                        QWidget *parent = nullptr);

} // namespace velmora
