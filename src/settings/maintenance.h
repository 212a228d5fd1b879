#pragma once

// The maintenance actions of the settings screen: the full synchronisation marks, the structure reset, the count
// of what is not sent yet, the search names, who synchronises, the journal viewer, the database dump and the
// account and database-kind changes.

#include "db/connection.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

class AppContext;
class TDM_BASE;

namespace settings {

// The tables the "Полная синхронизация" list offers: every downloaded table and the stock remains.
QStringList full_sync_tables();
// Empties the download stamp of every table given (the stock remains also lose their download mark), so the next
// synchronisation asks for all their rows. False when a write failed (the stamps written stay written).
bool mark_full_sync(TDM_BASE &base, const QStringList &tables);
// "Обновить структуру": the hot keys are written anew and the whole structure is asked for at the next download.
bool reset_structure(TDM_BASE &base);
// "Не выгружено счетов и смен": orders (and the shifts they carry) the back office has not received; nothing on
// a query error.
std::optional<qint64> unsent_orders(TDM_BASE &base);
// "Обновить имена товаров для поиска (SQLITE)": every item's upper-cased search name written again in one
// transaction; the number of items, or nothing when it failed (nothing changed then).
std::optional<qint64> refresh_item_search_names(TDM_BASE &base);
// "Этот компьютер синхронизирует": who_sync = this workplace, or 0 to hand it over.
bool set_sync_workplace(TDM_BASE &base, bool this_one);

// The journal viewer's types, by index.
const QStringList &journal_types();
// The journal's lines of a type on a day whose text contains search literally ("%", "_" and quotes are plain
// characters), newest first: columns dt and descrp.
db::Result journal_lines(db::Connection &logs, int type, const QDate &day, const QString &search);

struct DumpResult
{
    QString path;  // the copy, on success
    QString error; // why not
};
// "Дамп SQLITE": an online copy of the SQLite database beside it, named with "_dump".
DumpResult dump_database(TDM_BASE &base);

// "Сменить аккаунт" (account true) and "Сменить тип базы" (false): the back office is told we leave (account
// only), the workplace session ends, the databases close, the SQLite files are moved aside as ".bak" and
// "log.bak", and the settings that chose them are cleared so the next start asks again. Refused during a
// synchronisation (the text to show); empty when done.
QString leave_database(AppContext &context, bool account, bool sync_running);

} // namespace settings
} // namespace velmora
