#pragma once

// TFM_COOK, the kitchen display of the cook interface, and TFM_COOCKED, the ready-dish board the main screen opens
// beside whatever runs. Both show KitchenModel's dishes grouped by order, coloured by their rules.

#include "kitchen/kitchen_model.h"

#include <QDialog>
#include <QSet>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora {

class AppContext;

namespace kitchen {

// A column of a dish list: its caption, the share of the width (0: an equal part of what is left) and its text.
struct DishColumn
{
    QString caption;
    double share = 0;
    std::function<QString(const DishRow &)> text;
};

// The dishes grouped by order, one group row per order; the selected group and the groups closed by hand stay as
// they were across a refresh.
class DishTree
{
public:
    DishTree(QTreeWidget *tree, std::vector<DishColumn> columns, int group_points);

    void fill(const std::vector<DishRow> &rows, const std::function<Colours(const DishRow &)> &colours);
    void set_all_open(bool open);
    void lay_out();
    // The dish of a tree row; null for a group row.
    const DishRow *dish(QTreeWidgetItem *item) const;
    const std::vector<DishRow> &rows() const { return m_rows; }

private:
    QTreeWidget *m_tree;
    std::vector<DishColumn> m_columns;
    int m_group_points;
    std::vector<DishRow> m_rows;
    QSet<QString> m_closed;
};

class TFM_COOK : public QDialog
{
    Q_OBJECT
public:
    static constexpr int refresh_ms = 30000;

    explicit TFM_COOK(AppContext &context, QWidget *parent = nullptr);
    ~TFM_COOK() override;

    // On activation: the list tab, no stage, the settings, the divisions, then the tab change.
    void init_form_cook();
    void showDivisions();
    void showOrdersList(int status);
    void btn_status_click(int tag);

    int stage() const { return m_stage; }
    QTreeWidget *grid() const { return m_grid; }
    QTabWidget *tabs() const { return m_tabs; }
    QListWidget *divisions() const { return m_divisions; }
    QTimer *refresh_timer() const { return m_refresh; }
    QPushButton *button(const QString &text) const;
    QCheckBox *check(const QString &text) const;
    const DishTree &dishes() const { return *m_tree; }
    // A double click on a tree row (the group rows open and close).
    void grid_double_click(QTreeWidgetItem *item);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void tab_changed(int index);
    void division_clicked(QListWidgetItem *item);
    void paint_stage_buttons();
    void refresh();

    AppContext &m_context;
    KitchenModel m_model;
    int m_stage = no_stages;
    bool m_use_stages = false;
    QLabel *m_employee;
    QLabel *m_time;
    QTabWidget *m_tabs;
    QTreeWidget *m_grid;
    std::unique_ptr<DishTree> m_tree;
    QListWidget *m_divisions;
    QList<QPushButton *> m_stage_buttons;
    QList<QPushButton *> m_buttons;
    QCheckBox *m_personal;
    QCheckBox *m_stages;
    QCheckBox *m_closed;
    QTimer *m_refresh;
    QTimer *m_clock;
    bool m_filling = false;
};

class TFM_COOCKED : public QDialog
{
    Q_OBJECT
public:
    static constexpr int refresh_ms = 60000;

    explicit TFM_COOCKED(AppContext &context, QWidget *parent = nullptr);
    ~TFM_COOCKED() override;

    void showCoockedItems(int status);
    int stage() const { return m_stage; }
    QTreeWidget *grid() const { return m_grid; }
    QTimer *refresh_timer() const { return m_refresh; }
    QPushButton *button(const QString &text) const;
    const DishTree &dishes() const { return *m_tree; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paint_stage_buttons();

    AppContext &m_context;
    KitchenModel m_model;
    int m_stage = stage_new;
    QLabel *m_time;
    QTreeWidget *m_grid;
    std::unique_ptr<DishTree> m_tree;
    QList<QPushButton *> m_stage_buttons;
    QList<QPushButton *> m_buttons;
    QTimer *m_refresh;
    QTimer *m_clock;
};

// The cook interface: the kitchen display until "Выход".
void open_cook_screen(AppContext &context, QWidget *parent = nullptr);
// The ready-dish board beside the main screen (one at a time); returns it.
TFM_COOCKED *open_coocked_board(AppContext &context, QWidget *parent);

} // namespace kitchen
} // namespace velmora
