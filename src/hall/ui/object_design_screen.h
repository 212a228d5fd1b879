#pragma once

// TFM_OBJECT_DESIGN ("Дизайнер столов"): the hall map in its four modes: "create" (the table designer), "use"
// (the sales screen picks the order's table), "of" (the waiter's working screen) and "game" (timed games).

#include "hall/games.h"
#include "hall/hall_map.h"
#include "orders/interface_type.h"
#include "orders/object_links.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableWidget;
class QGroupBox;

namespace velmora {

class AppContext;
class RelayController;

class TFM_OBJECT_DESIGN : public QDialog
{
    Q_OBJECT
public:
    static constexpr int close_games_ms = 30000;
    static constexpr int reminders_ms = 30000;
    static constexpr int redraw_ms = 180000;
    static constexpr int status_ms = 60000;
    static constexpr int lights_ms = 15000;

    TFM_OBJECT_DESIGN(AppContext &context, MapMode mode, int order_id, int object_id, QWidget *parent = nullptr);
    ~TFM_OBJECT_DESIGN() override;

    MapMode mode() const { return m_mode; }
    // The object chosen in mode "use" (0: none) and what the caller gets back.
    PickedObject chosen() const { return cur_obj; }
    int selected_object() const { return m_selected; }
    bool design_mode() const { return m_design_mode; }

    // Controls by what they show, for the screen's tests and a person's tools.
    QPushButton *button(const QString &text) const;
    QPushButton *object_button(int object_id) const;
    QPushButton *badge(int object_id) const;
    QCheckBox *object_check(int object_id) const;
    QTabWidget *tabs() const { return m_tabs; }
    QTableWidget *orders_grid() const { return m_grid; }
    QPlainTextEdit *status_text() const { return m_status_text; }
    QCheckBox *chk_time() const { return m_time; }
    QLabel *lbl_sum() const { return m_sum; }
    QLabel *lbl_relay() const { return m_relay_label; }
    Games &games() { return *m_games; }
    HallMap &map() { return *m_map; }
    TableLights &lights() { return *m_lights; }

    void show_restaruant_map();
    void show_games();
    void show_status();

public slots:
    void object_clicked(int object_id);
    void badge_clicked(int object_id);
    void select_location(int location_id);
    void btn_designClick();
    void btn_placeClick();
    void btn_closeClick();
    void btn_start_gameClick();
    void btn_close_gameClick();
    void btn_close_plannedClick();
    void btn_extendClick();
    void btn_view_orderClick();
    // "Предоплата" (mode "game"): money taken ahead for the order of the list's current row.
    void btn_prepayClick();
    void btn_new_orderClick();
    void btn_print_barcodeClick();
    void btn_order_listClick();
    void btn_add_objectClick();
    void set_hours(int hours);
    void set_minutes(int minutes);
    void tmr_close_gamesTimer();
    void tmr_remindersTimer();
    void tmr_lightsTimer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void build_left_panel(QWidget *panel);
    void build_right_panel(QWidget *panel);
    void fill_design_lists();
    std::optional<int> current_location() const;
    // The sales screen over the map; stored gets the order it stored (0: none) before the map is redrawn. False
    // when the sales screen closed the map too.
    bool open_sales(int mode, int object_id, int order_id, InterfaceType as,
                    const std::function<void(int order)> &stored = {});
    void select_object(int object_id);
    void clear_selection();
    void ask_size(bool height);
    void update_planned_sum();
    void show_relay_state();
    int duration() const { return m_hours * 60 + m_minutes; }

    AppContext &m_context;
    MapMode m_mode;
    // The order and the object the caller passed.
    int income_order_id;
    int income_object_id;
    std::unique_ptr<HallMap> m_map;
    std::unique_ptr<Games> m_games;
    std::unique_ptr<RelayController> m_relay;
    std::unique_ptr<TableLights> m_lights;
    bool m_design_mode = false;
    bool m_built_design = false; // the move mode the object buttons were made for
    bool m_use_location = false;
    int cur_loc = 0; // the location shown
    int m_selected = 0;
    int m_hours = 0;
    int m_minutes = 0;
    PickedObject cur_obj{QStringLiteral("Нет"), 0, 0}; // chosen in mode "use"
    std::vector<Location> q_loc;                       // the location buttons' rows
    std::vector<PlacedObject> q_obj;                   // the tables drawn
    std::vector<MapOrderRow> q_games;                  // the order list's rows
    QString m_barcode;

    // dragging in design mode
    QPoint m_press;
    QPoint m_origin;
    bool m_move = false;

    QWidget *m_left = nullptr;
    QTableWidget *m_locations_list = nullptr;
    QTableWidget *m_objects_list = nullptr;
    QWidget *m_location_column = nullptr;
    std::vector<std::pair<int, QPushButton *>> m_location_buttons;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_area = nullptr;
    std::map<int, QPointer<QPushButton>> m_objects;
    std::map<int, QPointer<QPushButton>> m_badges;
    std::map<int, QPointer<QCheckBox>> m_checks;
    QWidget *m_right = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_grid = nullptr;
    QPlainTextEdit *m_status_text = nullptr;
    QGroupBox *m_options = nullptr;
    QCheckBox *m_time = nullptr;
    QPushButton *m_hours_field = nullptr;
    QPushButton *m_minutes_field = nullptr;
    QLabel *m_sum = nullptr;
    QLabel *m_size_label = nullptr;
    QPushButton *m_height_field = nullptr;
    QPushButton *m_width_field = nullptr;
    QLabel *m_relay_label = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QPushButton *> m_buttons;

    QTimer m_close_games;
    QTimer m_reminders;
    QTimer m_redraw;
    QTimer m_status_refresh;
    QTimer m_lights_timer;
};

// Opens the map and returns when it closes. In mode "use" the chosen object ("Нет", id 0 and service 0 when the
// map closed without one).
PickedObject open_object_design(AppContext &context, MapMode mode, int order_id = 0, int object_id = 0,
                                QWidget *parent = nullptr);

// What the main screen's table-lights timer runs (every 15 s when use_posua is set): the lights of running games
// that read off are switched on again. The relay is told once when it fails, then only logged.
std::function<void()> table_lights_keeper(AppContext &context);

// The relay the map switches the lights through: the vendor's library when it is in the program folder, a serial
// board when the setting relay_kind is "serial", otherwise the emulated relay in the program folder's "relay".
std::unique_ptr<RelayController> make_relay(AppContext &context);

} // namespace velmora
