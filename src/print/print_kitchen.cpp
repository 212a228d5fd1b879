/*
 * Prints kitchen tickets for an order: one ticket for each kitchen printer that has lines, sent
 * either to a system printer or as text to the ATOL register. After a ticket prints, exactly its
 * lines are marked printed in a transaction, and only then are they added to the journal. A failed
 * print or a failed mark therefore leaves those lines for the next run. Printer names from the
 * database are matched against the installed printers, with fallbacks when none fits.
 */
#include "print/tdm_print.h"

// Kitchen tickets: the lines sent to each division's printer, and the printer chosen for them.

#include "base/dates.h"
#include "base/diagnostic_log.h"
#include "base/money.h"
#include "base/number_text.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "db/transaction.h"
#include "fiscal/fiscal_registers.h"
#include "orders/order_records.h"
#include "platform/drivers.h"
#include "platform/fiscal_drivers.h"
#include "platform/settings_store.h"
#include "print/devices.h"
#include "print/print_fields.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <cmath>

namespace velmora {

using namespace Qt::StringLiterals;
using namespace print_fields;

QString TDM_PRINT::selected_printer(const QString &name) const
{
    // The match ignores case and returns the installed spelling; with no match the result is the
    // default printer.
    for (const auto &installed : list_prn()) {
        if (installed.compare(name, Qt::CaseInsensitive) == 0)
            return installed;
    }
    return m_printers.default_printer();
}

QString TDM_PRINT::choose_kitchen_printer(const QString &wanted)
{
    QString name = wanted;
    const QString selected = selected_printer(name);
    // A mismatch means the name is not installed, so a network name such as \\srv\Kitchen is
    // retried as Kitchen. A name without a backslash stays whole, because lastIndexOf gives -1.
    if (selected.toUpper() != name.toUpper()) {
        log(u"Принтер: \""_s + name + u"\" не найден в системе!"_s);
        name = name.mid(name.lastIndexOf(u'\\') + 1);
        log(u"Попытка найти принтер:\""_s + name + u"\" системе!"_s);
    }
    bool installed = false;
    // Direct printers do not count here, so a name that matches only one of them also falls back
    // to the "sub" role printer.
    for (const auto &p : list_prn())
        installed = installed || (p.toUpper() == name.toUpper() && !print::is_direct_printer(p));
    if (!installed) {
        log(u"Использовался принтер по умолчанию! Не найден \""_s + name + u"\" в системе!"_s);
        return printer_for_role(u"sub"_s);
    }
    return selected_printer(name);
}

void TDM_PRINT::print_sub_ord(qint64 order_id, db::Connection *connection, const QString &type_)
{
    db::Connection &c = conn(connection);
    const bool sqlite = c.kind() == db::Kind::sqlite;
    const bool sub = type_ == u"sub";
    QMutexLocker lock(&m_document);
    QString journal_lines;
    QString id_out;
    try {
        // "sub" prints the subschet template, and any other type prints unsubschet.
        load(template_path(sub ? u"subschet"_s : u"unsubschet"_s));
        const db::Result head = c.query(print_sql::kitchen_header_query(), {order_id});
        // Query failures are turned into exceptions so the single catch below reports them with
        // the warning for the cook.
        if (!head.ok)
            throw std::runtime_error(head.error.toStdString());
        // An order without a header prints nothing, and the lock is released on return.
        if (head.empty())
            return;
        id_out = field(head, u"id_out"_s);
        const QStringList head_lines{
            (sub ? u"Подказакник для №: "_s : u"Отказник для №: "_s) + id_out,
            u"Дата: "_s + field(head, u"item_dt"_s),
            u"Сотрудник: "_s + field(head, u"employee_name"_s),
            u"Стол: "_s + field(head, u"table_name"_s),
        };
        print::Report &r = m_report;
        r.set_variable(u"numschet"_s, id_out);
        r.set_variable(u"dtdate"_s, field(head, u"item_dt"_s));
        // With sub_order_emp_client the waiter field shows the client, and its label memo16 is
        // changed to match.
        if (m_config.sub_order_emp_client) {
            r.set_object_text(u"memo16"_s, u"Клиент:"_s);
            r.set_variable(u"waiter"_s, field(head, u"client_name"_s));
        } else {
            r.set_variable(u"waiter"_s, field(head, u"employee_name"_s));
        }
        r.set_variable(u"table"_s, field(head, u"table_name"_s));
        // The guest-count boxes are shown only when the setting is exactly 1.
        if (m_base.settings().get_setting(u"print_guest_count"_s, u"0"_s).toInt() == 1) {
            r.show(u"memo36"_s);
            r.show(u"memo37"_s);
            r.set_variable(u"guest_count"_s, field(head, u"guest_count"_s));
        }

        const db::Result printers = c.query(print_sql::kitchen_printers_query(), {order_id});
        if (!printers.ok)
            throw std::runtime_error(printers.error.toStdString());
        for (qsizetype p = 0; p < qsizetype(printers.rows.size()); ++p) {
            const QVariant prn_id = printers.value(p, u"prn_id");
            if (prn_id.isNull())
                continue; // lines of a subdivision without a printer stay unprinted
            const db::Result lines = c.query(print_sql::kitchen_lines_query(sqlite, !sub), {order_id, prn_id});
            if (!lines.ok)
                throw std::runtime_error(lines.error.toStdString());
            if (lines.empty())
                continue;
            r.bind_dataset(u"f_data_set"_s, dataset_of(lines));

            QString failure;
            // Any value but "1" prints through the system printer chosen from prnsys_name; "1"
            // prints plain text on the ATOL register.
            if (m_config.useFRLikePrinter != u"1") {
                failure = print_to(choose_kitchen_printer(field(printers, u"prnsys_name"_s, p)));
            } else {
                QStringList body;
                QString previous_division;
                for (qsizetype row = 0; row < qsizetype(lines.rows.size()); ++row) {
                    const QString division = field(lines, u"dvs_id"_s, row);
                    if (row == 0 || division != previous_division)
                        body << separator_line << field(lines, u"dvs_name"_s, row) << separator_line;
                    previous_division = division;
                    body << QString::number(row + 1) + u") "_s + field(lines, u"item_name"_s, row)
                         << u"Кол-во: "_s + field(lines, u"count"_s, row);
                }
                failure = print_sub_ord_on_ATOL(head_lines, body);
            }
            if (!failure.isEmpty()) {
                // The lines stay unprinted and go out with the next run.
                message(u"Произошла ошибка при печати подзаказника\\отказника, предупредите повара! "_s + failure);
                continue;
            }

            // Exactly the lines on this ticket, and only those still unprinted, in one transaction.
            QVariantList ids{order_id};
            // Each row's line_ids is a comma list. Rows with "12,15" and "20" bind order_id, 12,
            // 15 and 20 against "id IN (?,?,?)".
            QStringList marks;
            for (qsizetype row = 0; row < qsizetype(lines.rows.size()); ++row) {
                for (const auto &id : field(lines, u"line_ids"_s, row).split(u',', Qt::SkipEmptyParts)) {
                    ids << id.trimmed().toLongLong();
                    marks << u"?"_s;
                }
            }
            db::Transaction tx(m_base, &c);
            // The printed=0 condition leaves lines already marked by another run untouched.
            const db::Result marked = c.query(
                u"UPDATE t_order SET printed=1 WHERE orderid=? AND printed=0 AND id IN ("_s + marks.join(u',') + u')',
                ids);
            // A failed update or commit leaves the lines unmarked and out of the journal, and the
            // loop goes on to the next printer.
            if (!marked.ok || !tx.commit()) {
                const QString why = marked.ok ? u"commit"_s : marked.error;
                message(u"Не получилось установить флаг \"распечатан\" у товаров при печати подзаказника! \r\n"_s +
                        why);
                continue;
            }
            journal_lines += lines_text(lines, true);
        }
    } catch (const std::exception &e) {
        message(u"Произошла ошибка при печати подзаказника\\отказника, предупредите повара! "_s +
                QString::fromStdString(e.what()));
    }
    // The journal gets only tickets that were both printed and marked, including those done before
    // an exception stopped the loop.
    if (!journal_lines.isEmpty())
        journal(u"Печать подзаказника счета №"_s + id_out + u"\r\n"_s + u"Содержимое: "_s + u"\r\n"_s + journal_lines,
                journal_print_kitchen);
}

QString TDM_PRINT::print_sub_ord_on_ATOL(const QStringList &head, const QStringList &body)
{
    const QString result = atol_text([&](const FiscalRegisters::LinePrinter &out) {
        for (const auto &line : head + body + QStringList{separator_line, attribution_line, {}, {}, {}})
            out(line);
    });
    // The register's result counts as success only when it equals fiscal_ok; any other result is
    // returned as the reason.
    return result == fiscal_ok ? QString() : result;
}

} // namespace velmora
