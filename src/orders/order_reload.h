#pragma once

// A paid order sent to the back office again: its upload mark (d_order.idlink, the back office's id) is cleared, so
// the next upload sends it. Order numbers restart every shift, so every order of the number closed on the day is
// marked.

#include <QDate>
#include <QString>

namespace velmora {

class Prompts;
class TDM_BASE;

// Marks the orders and tells the operator what happened ("Счет не найден!", "Счет был успешно перезагружен!", or
// the database's error). The number of orders marked.
int reload_order(TDM_BASE &base, Prompts &prompts, const QDate &day, const QString &number);

} // namespace velmora
