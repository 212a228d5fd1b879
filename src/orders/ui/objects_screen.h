#pragma once

// TFM_OBJECTS ("Выберите стол"): the plain list of hall objects (tables) as tiles, by location when the workplace
// works with locations.

#include "orders/object_links.h"

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace velmora {

class TDM_BASE;

class TFM_OBJECTS : public QDialog
{
    Q_OBJECT
public:
    TFM_OBJECTS(TDM_BASE &base, bool use_location, QWidget *parent = nullptr);

    QList<QPushButton *> location_buttons() const { return m_locations; }
    QList<QPushButton *> object_buttons() const { return m_objects; }
    void show_location(int location_id);
    PickedObject result_object() const { return m_result; }

private:
    void fill(const QString &sql, const QVariantList &params);

    TDM_BASE &m_base;
    QWidget *m_area = nullptr;
    QList<QPushButton *> m_locations;
    QList<QPushButton *> m_objects;
    PickedObject m_result;
};

PickedObject pick_object_from_list(TDM_BASE &base, bool use_location, QWidget *parent = nullptr);

} // namespace velmora
