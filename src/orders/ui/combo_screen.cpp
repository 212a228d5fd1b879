/*
 * A modal dialog in which the operator builds a combo item from its groups of components; all of
 * the choice state lives in m_model. open_for loads the item's groups and lets the model make its
 * automatic choices. After that, every click changes the model first and then calls refresh, which
 * rebuilds the group list, the current group's items, the captions, the chosen lines and the total
 * from the model. Принять and Количество both close the dialog as accepted once the model agrees.
 * choose_combo then reads the components, unit price and count from the model.
 */
#include "orders/ui/combo_screen.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "ui/accessible_names.h"
#include "ui/touch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

} // namespace

TFM_COMBO::TFM_COMBO(TDM_BASE &base, Prompts &prompts, const QString &item_name, QWidget *parent)
    : QDialog(parent), m_prompts(prompts), m_model(base, prompts)
{
    setObjectName(QStringLiteral("TFM_COMBO"));
    setWindowTitle(QStringLiteral("Выбор комбо элементов для товара: ") + item_name);
    // Below the title there are three columns, stretched 3:4:4: the groups, the current group's
    // items under the count captions, and the chosen lines above the total.
    resize(1100, 680);
    auto *root = new QVBoxLayout(this);
    auto *title = new QLabel(windowTitle(), this);
    title->setFont(ui::sized(font(), 15, true));
    root->addWidget(title);

    auto *columns = new QHBoxLayout;
    m_groups = new QListWidget(this);
    m_groups->setObjectName(QStringLiteral("list_groups"));
    m_groups->setAccessibleName(QStringLiteral("Группы"));
    m_items = new QListWidget(this);
    m_items->setObjectName(QStringLiteral("list_items"));
    m_items->setAccessibleName(QStringLiteral("Товары группы"));
    for (QListWidget *list : {m_groups, m_items}) {
        list->setFont(ui::sized(list->font(), 14));
        list->setSpacing(4);
        list->setStyleSheet(QStringLiteral("QListWidget::item { min-height: 44px; } QListWidget::item:selected { "
                                           "background: rgb(28,152,204); color: white; }"));
    }
    m_store = new QTableWidget(0, 2, this);
    m_store->setObjectName(QStringLiteral("grid_store"));
    m_store->setAccessibleName(QStringLiteral("Выбрано"));
    m_store->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Цена")});
    m_store->verticalHeader()->hide();
    m_store->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_store->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_store->setSelectionMode(QAbstractItemView::SingleSelection);
    m_store->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_store->setFont(ui::sized(m_store->font(), 13));
    m_store->verticalHeader()->setDefaultSectionSize(42);

    auto *middle = new QVBoxLayout;
    auto *labels = new QHBoxLayout;
    m_need = new QLabel(this);
    m_may = new QLabel(this);
    m_chosen = new QLabel(this);
    m_chosen->setObjectName(QStringLiteral("lbl_chosen"));
    for (QLabel *l : {m_need, m_may, m_chosen}) {
        l->setFont(ui::sized(l->font(), 12, true));
        labels->addWidget(l);
    }
    middle->addLayout(labels);
    middle->addWidget(m_items, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(m_store, 1);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("lbl_total"));
    m_total->setFont(ui::sized(font(), 18, true));
    m_total->setAlignment(Qt::AlignRight);
    right->addWidget(m_total);
    columns->addWidget(m_groups, 3);
    columns->addLayout(middle, 4);
    columns->addLayout(right, 4);
    root->addLayout(columns, 1);

    auto *buttons = new QHBoxLayout;
    auto add = [&](const QString &text, void (TFM_COMBO::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setMinimumHeight(60);
        b->setFont(ui::sized(b->font(), 14, true));
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
        // A null slot leaves the button unconnected; Отмена is wired to reject below.
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    add(QStringLiteral("Принять"), &TFM_COMBO::btn_acceptClick)
        ->setStyleSheet(QStringLiteral("background: rgb(76,160,80); color: white;"));
    add(QStringLiteral("Количество"), &TFM_COMBO::btn_countClick);
    add(QStringLiteral("Удалить"), &TFM_COMBO::btn_deleteClick);
    add(QStringLiteral("Примечание"), &TFM_COMBO::btn_noteClick);
    QPushButton *cancel = add(QStringLiteral("Отмена"), nullptr);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    root->addLayout(buttons);

    connect(m_groups, &QListWidget::currentRowChanged, this, [this](int row) {
        // refresh refills this list under a signal blocker, so this handler runs only for the
        // operator's own selection. The bounds check still guards rows outside the model's groups.
        if (row < 0 || row >= static_cast<int>(m_model.groups().size()))
            return;
        const int id = m_model.groups()[static_cast<std::size_t>(row)].group_id;
        // Picking the group that is already current does nothing, which avoids a needless rebuild.
        if (id != m_model.current_group()) {
            m_model.set_current_group(id);
            refresh();
        }
    });
    connect(m_items, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // choose_item gets the clicked row index and says whether anything changed; only then is
        // the screen rebuilt.
        if (m_model.choose_item(m_items->row(item)))
            refresh();
    });
    connect(m_store, &QTableWidget::cellClicked, this, [this](int row) {
        const auto &store = m_model.store();
        if (row >= 0 && row < static_cast<int>(store.size()) &&
            store[static_cast<std::size_t>(row)].group_id != m_model.current_group()) {
            m_model.set_current_group(store[static_cast<std::size_t>(row)].group_id);
            refresh();
            // After the rebuild, the clicked line is selected again, so it stays the target of
            // Удалить and Примечание.
            m_store->selectRow(row);
        }
    });
    // Runs last, so every control made above, the buttons included, is named from its text.
    ui::name_controls_by_text(this);
}

bool TFM_COMBO::open_for(int item_id)
{
    // If the groups cannot be loaded, choose_combo returns nothing and never shows the dialog.
    if (!m_model.select_combo_groups(item_id))
        return false;
    // auto_fill runs before the first refresh, so the screen opens showing the model's preset
    // choices.
    m_model.auto_fill();
    refresh();
    return true;
}

void TFM_COMBO::refresh()
{
    // Without the blocker, clearing the list and calling setCurrentRow would fire
    // currentRowChanged and call back into the model in the middle of the rebuild.
    const QSignalBlocker block(m_groups);
    m_groups->clear();
    // Row 0 is selected when the current group is not in the list.
    int current_row = 0;
    for (std::size_t i = 0; i < m_model.groups().size(); ++i) {
        const ComboGroup &g = m_model.groups()[i];
        // Each group shows how many items are chosen against its maximum; a group with one of two
        // chosen reads "name (1 из 2)".
        m_groups->addItem(g.group_name + QStringLiteral(" (") + QString::number(m_model.get_group_count(g.group_id)) +
                          QStringLiteral(" из ") + QString::number(g.max_count) + u')');
        if (g.group_id == m_model.current_group())
            current_row = static_cast<int>(i);
    }
    m_groups->setCurrentRow(current_row);
    m_items->clear();
    for (const ComboItem &item : m_model.items())
        m_items->addItem(item.price > 0 ? item.item_name + QStringLiteral("  ") + number_text_fixed(item.price, 2)
                                        : item.item_name);
    m_need->setText(m_model.caption_need());
    m_may->setText(m_model.caption_may());
    m_chosen->setText(m_model.caption_chosen());
    // Read before the row count changes, so the selection can be restored below.
    const int selected = m_store->currentRow();
    const auto &store = m_model.store();
    m_store->setRowCount(static_cast<int>(store.size()));
    for (int row = 0; row < m_store->rowCount(); ++row) {
        const complex_array &c = store[static_cast<std::size_t>(row)];
        m_store->setItem(row, 0, new QTableWidgetItem(c.item_name));
        auto *price = new QTableWidgetItem(number_text_fixed(c.price, 2));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_store->setItem(row, 1, price);
    }
    if (m_store->rowCount() > 0)
        m_store->selectRow(std::clamp(selected, 0, m_store->rowCount() - 1));
    m_total->setText(QStringLiteral("Итого: ") + number_text_fixed(m_model.get_store_sum_C(), 2));
}

void TFM_COMBO::btn_acceptClick()
{
    if (m_model.accept())
        accept();
}

void TFM_COMBO::btn_countClick()
{
    // The count cannot be set while any group is below its minimum; here the model's message is
    // only tested for being empty.
    if (!m_model.short_groups_message().isEmpty()) {
        m_prompts.show_message(QStringLiteral("В какой то из групп не выбрано товара на минимальное количество!"));
        return;
    }
    const auto typed = m_prompts.ask_value(QStringLiteral("1"), false, QStringLiteral("Введите количество"));
    if (!typed)
        return;
    bool ok = false;
    const double count = parse_decimal(*typed, &ok);
    // Text that does not parse, or a count the model rejects, leaves the dialog open with nothing
    // changed.
    if (!ok || !m_model.set_count(count))
        return;
    refresh();
    // An accepted count also closes the dialog as accepted, just as Принять does.
    accept();
}

void TFM_COMBO::btn_deleteClick()
{
    // currentRow is -1 when no line is selected; the model receives that value unchanged.
    m_model.delete_from_combo_store(m_store->currentRow());
    refresh();
}

void TFM_COMBO::btn_noteClick()
{
    const int row = m_store->currentRow();
    if (row < 0)
        return;
    const QStringList notes = m_model.notes_for(row);
    if (notes.isEmpty()) {
        m_prompts.show_message(QStringLiteral("Нет примечаний!"));
        return;
    }
    Prompts::RowChoice choice;
    choice.caption = QStringLiteral("Примечание");
    choice.headers = {QStringLiteral("Примечание"), QStringLiteral("№")};
    // The second column numbers the notes from 1, while the picked index points into notes itself.
    for (int i = 0; i < notes.size(); ++i)
        choice.rows.push_back({notes[i], QString::number(i + 1)});
    if (const auto picked = m_prompts.choose_row(choice)) {
        m_model.set_note(row, notes[*picked]);
        refresh();
    }
}

std::optional<ComboResult> choose_combo(TDM_BASE &base, Prompts &prompts, int item_id, const QString &item_name,
                                        QWidget *parent)
{
    // The dialog lives on the stack, so its model is read after exec returns and before the dialog
    // is destroyed.
    TFM_COMBO dialog(base, prompts, item_name, parent);
    if (!dialog.open_for(item_id))
        return std::nullopt;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ComboResult{dialog.model().result_components(), dialog.model().unit_price(), dialog.model().count()};
}

} // namespace velmora
