#pragma once

// The hall map's small dialogs: TFM_OBJECT_SIZE ("Настройки стола"), TFM_SELECT_GAME_EVENT ("Выберите действие")
// and TFM_TARIF_WAS_END ("Тарификатор", the reminder of an ended game).

#include "hall/games.h"
#include "hall/hall_map.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace velmora {

class AppContext;

class TFM_OBJECT_SIZE : public QDialog
{
    Q_OBJECT
public:
    TFM_OBJECT_SIZE(Prompts &prompts, const ObjectSize &initial, QWidget *parent = nullptr);

    ObjectSize result_size() const { return m_size; }
    QPushButton *height_field() const { return m_height; }
    QPushButton *width_field() const { return m_width; }
    QPushButton *port_field() const { return m_port; }
    QComboBox *shape() const { return m_shape; }
    QWidget *preview() const { return m_preview; }

private:
    void ask(QPushButton *field, const QString &caption, int &value);
    void refresh();

    Prompts &m_prompts;
    ObjectSize m_size;
    QPushButton *m_height;
    QPushButton *m_width;
    QPushButton *m_port;
    QComboBox *m_shape;
    QWidget *m_preview;
};

// The settings of an object: what the operator confirmed with "Добавить", nothing on "Отмена".
std::optional<ObjectSize> ask_object_size(Prompts &prompts, const ObjectSize &initial, QWidget *parent);

class TFM_SELECT_GAME_EVENT : public QDialog
{
    Q_OBJECT
public:
    TFM_SELECT_GAME_EVENT(AppContext &context, QWidget *parent = nullptr);
    // -1 closed, 0 a new order, otherwise the id of the chosen order.
    int choice() const { return m_choice; }

private:
    void add_to_order();

    AppContext &m_context;
    int m_choice = -1;
};

int select_game_event(AppContext &context, QWidget *parent);

class TFM_TARIF_WAS_END : public QDialog
{
    Q_OBJECT
public:
    enum Result { closed = 0, open_order = 1, read = 2 };
    TFM_TARIF_WAS_END(Prompts &prompts, Games &games, const FinishedGame &game, QWidget *parent = nullptr);
    QLabel *text() const { return m_text; }
    static QString reminder_text(const FinishedGame &game);

private:
    QLabel *m_text;
};

} // namespace velmora
