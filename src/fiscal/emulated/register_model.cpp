/*
 * Keeps the emulated register's memory: shift, receipt, cash and counter state loaded from a JSON
 * file in the folder at construction and written back after each change. Each operation checks
 * can_print and its own preconditions, updates the state, appends its printed lines to a text tape
 * file, and then saves. A key=value control file beside them feeds the emulator settings such as
 * the link, paper, header, passwords and injected failure codes; it is parsed again only when it
 * changes. A shift opens by itself on the first receipt or cash operation and closes with the Z
 * report, which resets the shift counters but not the cash or the grand total.
 */
#include "fiscal/emulated/register_model.h"

#include "base/clock.h"
#include "base/dates.h"
#include "base/money.h"
#include "base/number_text.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace velmora::emulated {

namespace {

// Separator made of line_width dashes; it ends every document footer and every cancellation.
const QString rule = QString(RegisterModel::line_width, u'-');

// Pads with leading zeros, e.g. padded_number(7, 4) gives "0007"; a value wider than width is left
// whole.
QString padded_number(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

// Gives an enumerator's name as plain text, or an empty string for a value outside the listed
// ones.
QString error_name(RegisterError error)
{
    switch (error) {
    case RegisterError::none:
        return QStringLiteral("none");
    case RegisterError::no_link:
        return QStringLiteral("no_link");
    case RegisterError::paper_out:
        return QStringLiteral("paper_out");
    case RegisterError::shift_expired:
        return QStringLiteral("shift_expired");
    case RegisterError::receipt_open:
        return QStringLiteral("receipt_open");
    case RegisterError::no_receipt:
        return QStringLiteral("no_receipt");
    case RegisterError::payment_short:
        return QStringLiteral("payment_short");
    case RegisterError::noncash_over:
        return QStringLiteral("noncash_over");
    case RegisterError::cash_short:
        return QStringLiteral("cash_short");
    case RegisterError::shift_closed:
        return QStringLiteral("shift_closed");
    case RegisterError::nothing_to_continue:
        return QStringLiteral("nothing_to_continue");
    case RegisterError::bad_amount:
        return QStringLiteral("bad_amount");
    }
    return {};
}

// Creates the folder if needed and loads the saved state. With no state file the members keep
// their initial values.
RegisterModel::RegisterModel(QString folder, QString name, QString model_title, const Clock &clock)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_title(std::move(model_title)), m_clock(clock)
{
    QDir().mkpath(m_folder);
    load();
}

// The three files share m_name as their base name inside m_folder; for a name "kkt" this one is
// "kkt.state.json".
QString RegisterModel::state_path() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".state.json"));
}
QString RegisterModel::tape_path() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".tape.txt"));
}
QString RegisterModel::control_path() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".control"));
}

QMap<QString, QString> RegisterModel::control_values() const
{
    // Every call sees the file as it is now; it is parsed again only when it was rewritten (its inode, size or
    // nanosecond modification time changed), which keeps a receipt's dozens of calls from reading it each time.
    if (m_control_held > 0)
        return m_control;
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    QByteArray stamp;
    // A missing file gives the stamp "none", so a deleted file is read once more (giving an empty
    // map) and is then served from the cache until it appears again.
    if (::stat(QFile::encodeName(control_path()).constData(), &info) == 0)
        stamp = QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ':' +
                QByteArray::number(static_cast<qlonglong>(info.st_size)) + ':' +
                QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
                QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec));
    else
        stamp = "none";
    if (stamp == m_control_stamp)
        return m_control;
    m_control_stamp = stamp;
    m_control = read_control();
    return m_control;
#else
    // Without stat the file is read again on every call made outside a hold.
    return read_control();
#endif
}

// Blank lines, lines starting with '#', lines without '=' and lines whose '=' is the first
// character are skipped. Key and value are trimmed and the value runs to the end of the line, so
// "k = a=b" gives key "k" and value "a=b". A later line with the same key replaces an earlier one.
QMap<QString, QString> RegisterModel::read_control() const
{
    QMap<QString, QString> out;
    QFile file(control_path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString trimmed = line.trimmed();
        const qsizetype eq = trimmed.indexOf(u'=');
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || eq <= 0)
            continue;
        out.insert(trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed());
    }
    return out;
}

QString RegisterModel::control_value(const QString &key) const
{
    return control_values().value(key);
}

// An empty value removes the key. The whole file is rewritten from the parsed map in key order, so
// comment and blank lines of the old file are lost. QSaveFile replaces the file only on commit; on
// a failed open or commit it returns false and the cache is left unchanged.
bool RegisterModel::set_control(const QString &key, const QString &value)
{
    QMap<QString, QString> values = control_values();
    if (value.isEmpty())
        values.remove(key);
    else
        values.insert(key, value);
    QSaveFile file(control_path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QString text;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text += it.key() + u'=' + it.value() + u'\n';
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    // The method that wrote it sees what it wrote; the next call looks at the file again.
    m_control = values;
    m_control_stamp.clear();
    return true;
}

// The fail-once key is checked first and is removed from the file as soon as it is seen, even when
// its value is not a number, so it fires at most once. The persistent fail key stays and answers
// every later call. Both look at the map read before the removal.
std::optional<int> RegisterModel::injected_code(const QString &method)
{
    const QMap<QString, QString> values = control_values();
    bool ok = false;
    const QString once_key = control::fail_once_prefix + method;
    if (values.contains(once_key)) {
        const int code = values.value(once_key).toInt(&ok);
        set_control(once_key, {});
        if (ok)
            return code;
    }
    const QString key = control::fail_prefix + method;
    if (values.contains(key)) {
        const int code = values.value(key).toInt(&ok);
        if (ok)
            return code;
    }
    return std::nullopt;
}

// Counts only while a shift is open and only strictly past 24 hours: a shift opened exactly 86400
// seconds ago is not yet expired.
bool RegisterModel::expired() const
{
    return m_shift_open && m_shift_opened.secsTo(m_clock.now()) > 24 * 3600;
}

// An open receipt takes precedence over the shift state, and an open shift gives 3 once expired
// and 2 before.
int RegisterModel::mode() const
{
    if (m_receipt_open)
        return 8;
    if (!m_shift_open)
        return 4;
    return expired() ? 3 : 2;
}

// Called by the driver after a successful enable. It acts only on the exact value "expired". If
// the shift is already open, its opening time is still moved back, and clearing the key makes the
// order apply just once.
void RegisterModel::apply_control()
{
    if (control_value(control::shift) != u"expired")
        return;
    // The shift's first document goes a day back, as if the first sale was yesterday; the order is used up.
    open_shift_if_closed();
    m_shift_opened = m_clock.now().addSecs(-25 * 3600);
    set_control(control::shift, {});
    save();
}

// Only the exact value "off" cuts the link; any other value or no key leaves it up.
RegisterError RegisterModel::link() const
{
    return control_value(control::link) == u"off" ? RegisterError::no_link : RegisterError::none;
}

// The link is checked before the paper, so with both set the result is no_link.
RegisterError RegisterModel::can_print() const
{
    if (link() != RegisterError::none)
        return RegisterError::no_link;
    if (control_value(control::paper) == u"out")
        return RegisterError::paper_out;
    return RegisterError::none;
}

void RegisterModel::tape(const QStringList &lines)
{
    // Kept open between documents; a person who deleted the tape gets a new one at the next line.
#ifdef Q_OS_UNIX
    struct stat open_info
    {
    };
    // A link count of zero means the open file was deleted from the folder; closing it makes the
    // next line create the file again.
    if (m_tape.isOpen() && (::fstat(m_tape.handle(), &open_info) != 0 || open_info.st_nlink == 0))
        m_tape.close();
#endif
    if (!m_tape.isOpen()) {
        m_tape.setFileName(tape_path());
        // Unbuffered, so each document reaches the file at once. If the file cannot be opened, the
        // lines are dropped and the caller is not told.
        if (!m_tape.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered))
            return;
    }
    QString text;
    for (const QString &line : lines)
        text += line + u'\n';
    m_tape.write(text.toUtf8());
}

// With left "A" and right "B" the gap is line_width - 2 spaces. When the two texts together reach
// or pass the width, one space is kept and the line grows beyond line_width.
QString RegisterModel::two_columns(const QString &left, const QString &right) const
{
    const qsizetype gap = line_width - left.size() - right.size();
    return left + QString(qMax<qsizetype>(gap, 1), u' ') + right;
}

// Whole rubles, then two kopeck digits; -1205 gives "-12.05" and 7 gives "0.07".
QString RegisterModel::money_text(qint64 kopecks)
{
    const QString sign = kopecks < 0 ? QStringLiteral("-") : QString();
    const qint64 a = kopecks < 0 ? -kopecks : kopecks;
    return sign + QString::number(a / 100) + u'.' + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> RegisterModel::kopecks(const QVariant &value)
{
    bool ok = false;
    long double number = 0;
    if (value.typeId() == QMetaType::QString) {
        number = parse_decimal(value.toString(), &ok);
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        number = static_cast<long double>(value.toLongLong(&ok));
    } else {
        number = value.toDouble(&ok);
    }
    if (!ok)
        return std::nullopt;
    return round_half_even(number * 100);
}

// Called by add_item, cash_in, cash_out and apply_control before they change anything. It takes a
// new shift number and document number, clears the receipt number and counters, records the
// opening document and prints its report. It does not save; each caller saves afterwards.
void RegisterModel::open_shift_if_closed()
{
    if (m_shift_open)
        return;
    m_shift_open = true;
    ++m_shift_number;
    m_receipt_number = 0;
    m_counters = {};
    m_shift_opened = m_clock.now();
    ++m_document_number;
    keep_document({m_document_number, 2, 0, 0});
    QStringList lines = head(QStringLiteral("ОТЧЕТ ОБ ОТКРЫТИИ СМЕНЫ"));
    lines += QStringList{two_columns(QStringLiteral("СМЕНА"), QString::number(m_shift_number))};
    lines += document_footer();
    tape(lines);
}

// A header set in the control file is printed above the title of each document that uses it.
QStringList RegisterModel::head(const QString &title) const
{
    const QString header = control_value(control::header);
    return header.isEmpty() ? QStringList{title} : QStringList{header, title};
}

// Uses m_document_number as it stands, so each caller increments it before building the footer.
QStringList RegisterModel::document_footer()
{
    return {two_columns(QStringLiteral("ЗН ККТ"), m_serial),
            two_columns(QStringLiteral("ФД"), QString::number(m_document_number)),
            two_columns(screen_datetime(m_clock.now()), m_title), rule};
}

// With wide set, the text is split into single characters and joined with spaces: "AB" gives the
// parts "", "A", "B", "" and prints as "A B".
RegisterError RegisterModel::print_text(const QString &text, bool wide)
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    // A wide line takes two character cells per letter.
    tape({wide ? QString(text.split(QString()).join(u' ').trimmed()) : text});
    return RegisterError::none;
}

RegisterError RegisterModel::feed(int lines)
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    // A negative count is clamped to zero and prints nothing, yet still returns none when printing
    // is possible.
    tape(QStringList(qMax(0, lines), QString()));
    return RegisterError::none;
}

RegisterError RegisterModel::cut(bool partial)
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    tape({partial ? QStringLiteral("- - - - - - - надрез - - - - - -")
                  : QStringLiteral("= = = = = = = отрез = = = = = = =")});
    return RegisterError::none;
}

// Unlike the other printing methods it checks neither the link nor the paper and returns no error.
void RegisterModel::open_drawer()
{
    tape({QStringLiteral("[денежный ящик открыт]")});
}

// The first item opens the receipt, and the shift too if it is closed; later items must be of the
// same kind or get receipt_open. tax 0 prints the no-VAT line.
RegisterError RegisterModel::add_item(ReceiptKind kind, const QString &name, qint64 price, double quantity,
                                      int department, int tax)
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    // A zero price is accepted, but the quantity must be above zero.
    if (price < 0 || quantity <= 0)
        return RegisterError::bad_amount;
    if (m_receipt_open && m_receipt_kind != kind)
        return RegisterError::receipt_open;
    // Checked before anything opens, so an expired shift refuses both a new receipt and further
    // items on an open one.
    if (expired())
        return RegisterError::shift_expired;
    QStringList lines;
    const bool opening = !m_receipt_open;
    if (!m_receipt_open) {
        open_shift_if_closed();
        m_receipt_open = true;
        m_receipt_kind = kind;
        m_receipt_total = 0;
        ++m_document_number;
        m_receipt_document = m_document_number;
        ++m_receipt_number;
        lines << head(QStringLiteral("КАССОВЫЙ ЧЕК"))
              << two_columns(kind == ReceiptKind::sale ? QStringLiteral("ПРИХОД") : QStringLiteral("ВОЗВРАТ ПРИХОДА"),
                             QStringLiteral("№") + padded_number(m_receipt_number, 4));
    }
    // The line sum is rounded to whole kopecks; price 1000 and quantity 2.5 give 2500.
    const qint64 sum = round_half_even(static_cast<long double>(price) * quantity);
    m_receipt_total += sum;
    lines << name
          << two_columns(number_text(quantity) + QStringLiteral(" X ") + money_text(price),
                         QStringLiteral("=") + money_text(sum))
          << two_columns(QStringLiteral("ОТДЕЛ ") + QString::number(department),
                         tax > 0 ? QStringLiteral("НДС ГР.") + QString::number(tax) : QStringLiteral("БЕЗ НДС"));
    tape(lines);
    // The memory keeps that a receipt is open; its running total is kept with the close (a receipt left open by a
    // restart is cancelled, never continued).
    if (opening)
        save();
    return RegisterError::none;
}

// Change comes out of cash only. cash_kept works out to the total minus noncash, which is never
// negative because noncash may not exceed the total. With a total of 1500, cash 1000 and noncash
// 1000, the change is 500 and cash_kept is 500.
RegisterError RegisterModel::close_receipt(qint64 cash, qint64 noncash)
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    if (!m_receipt_open)
        return RegisterError::no_receipt;
    if (cash < 0 || noncash < 0)
        return RegisterError::bad_amount;
    if (noncash > m_receipt_total)
        return RegisterError::noncash_over;
    if (cash + noncash < m_receipt_total)
        return RegisterError::payment_short;
    const qint64 change = cash + noncash - m_receipt_total;
    const qint64 cash_kept = cash - change;
    const bool sale = m_receipt_kind == ReceiptKind::sale;
    // A return pays its cash part out of the drawer, so that part may not exceed the cash held.
    if (!sale && cash_kept > m_cash)
        return RegisterError::cash_short;

    QStringList lines{two_columns(QStringLiteral("ИТОГ"), QStringLiteral("=") + money_text(m_receipt_total))};
    if (cash > 0)
        lines << two_columns(QStringLiteral("НАЛИЧНЫМИ"), QStringLiteral("=") + money_text(cash));
    if (noncash > 0)
        lines << two_columns(QStringLiteral("БЕЗНАЛИЧНЫМИ"), QStringLiteral("=") + money_text(noncash));
    if (change > 0)
        lines << two_columns(QStringLiteral("СДАЧА"), QStringLiteral("=") + money_text(change));
    lines << two_columns(QStringLiteral("СМЕНА ") + QString::number(m_shift_number),
                         QStringLiteral("ЧЕК ") + QString::number(m_receipt_number));
    lines += document_footer();
    tape(lines);

    if (sale) {
        ++m_counters.sales_count;
        m_counters.sales_sum += m_receipt_total;
        m_counters.sales_cash += cash_kept;
        m_counters.sales_noncash += noncash;
        m_cash += cash_kept;
        m_grand_total += m_receipt_total;
    } else {
        ++m_counters.returns_count;
        m_counters.returns_sum += m_receipt_total;
        m_counters.returns_cash += cash_kept;
        m_counters.returns_noncash += noncash;
        m_cash -= cash_kept;
        m_grand_total -= m_receipt_total;
    }
    // Recorded under the number taken when the receipt opened, not the current document number.
    keep_document({m_receipt_document, 3, sale ? 1 : 2, m_receipt_total});
    m_receipt_open = false;
    m_receipt_total = 0;
    save();
    return RegisterError::none;
}

// Keeps at most kept_documents records, dropping the oldest first.
void RegisterModel::keep_document(const FiscalDocumentRecord &document)
{
    m_documents.push_back(document);
    if (m_documents.size() > static_cast<std::size_t>(kept_documents))
        m_documents.erase(m_documents.begin());
}

// Returns the first record with that number, or nullopt once it has been dropped.
std::optional<FiscalDocumentRecord> RegisterModel::find_document(int number) const
{
    for (const FiscalDocumentRecord &d : m_documents)
        if (d.number == number)
            return d;
    return std::nullopt;
}

// Cancelling takes no document number, keeps no record and leaves the sale and return counters
// alone; only cancelled_count grows.
RegisterError RegisterModel::cancel_receipt()
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    if (!m_receipt_open)
        return RegisterError::no_receipt;
    m_receipt_open = false;
    m_receipt_total = 0;
    ++m_counters.cancelled_count;
    tape({QStringLiteral("ЧЕК АННУЛИРОВАН"), rule});
    save();
    return RegisterError::none;
}

// A zero or negative sum gives bad_amount, but only after the link, paper, open-receipt and expiry
// checks pass.
RegisterError RegisterModel::cash_in(qint64 sum)
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    if (m_receipt_open)
        return RegisterError::receipt_open;
    if (expired())
        return RegisterError::shift_expired;
    if (sum <= 0)
        return RegisterError::bad_amount;
    open_shift_if_closed();
    ++m_document_number;
    ++m_counters.cash_in_count;
    m_counters.cash_in_sum += sum;
    m_cash += sum;
    QStringList lines = head(QStringLiteral("ВНЕСЕНИЕ"));
    lines += QStringList{two_columns(QStringLiteral("СУММА"), QStringLiteral("=") + money_text(sum))};
    lines += document_footer();
    tape(lines);
    save();
    return RegisterError::none;
}

RegisterError RegisterModel::cash_out(qint64 sum)
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    if (m_receipt_open)
        return RegisterError::receipt_open;
    if (expired())
        return RegisterError::shift_expired;
    if (sum <= 0)
        return RegisterError::bad_amount;
    // Tested before the shift is opened, so a refused payout prints and saves nothing.
    if (sum > m_cash)
        return RegisterError::cash_short;
    open_shift_if_closed();
    ++m_document_number;
    ++m_counters.cash_out_count;
    m_counters.cash_out_sum += sum;
    m_cash -= sum;
    QStringList lines = head(QStringLiteral("ВЫПЛАТА"));
    lines += QStringList{two_columns(QStringLiteral("СУММА"), QStringLiteral("=") + money_text(sum))};
    lines += document_footer();
    tape(lines);
    save();
    return RegisterError::none;
}

// The last two rows are not shift counters: the cash and the grand total carry over from shift to
// shift.
QStringList RegisterModel::counters_lines() const
{
    const auto row = [this](const QString &caption, qint64 sum) {
        return two_columns(caption, QStringLiteral("=") + money_text(sum));
    };
    const auto count = [this](const QString &caption, int n) { return two_columns(caption, QString::number(n)); };
    return {count(QStringLiteral("ЧЕКОВ ПРИХОДА"), m_counters.sales_count),
            row(QStringLiteral("ПРИХОД"), m_counters.sales_sum),
            row(QStringLiteral("  НАЛИЧНЫМИ"), m_counters.sales_cash),
            row(QStringLiteral("  БЕЗНАЛИЧНЫМИ"), m_counters.sales_noncash),
            count(QStringLiteral("ЧЕКОВ ВОЗВРАТА"), m_counters.returns_count),
            row(QStringLiteral("ВОЗВРАТ ПРИХОДА"), m_counters.returns_sum),
            row(QStringLiteral("  НАЛИЧНЫМИ"), m_counters.returns_cash),
            row(QStringLiteral("  БЕЗНАЛИЧНЫМИ"), m_counters.returns_noncash),
            count(QStringLiteral("ВНЕСЕНИЙ"), m_counters.cash_in_count),
            row(QStringLiteral("ВНЕСЕНО"), m_counters.cash_in_sum),
            count(QStringLiteral("ВЫПЛАТ"), m_counters.cash_out_count),
            row(QStringLiteral("ВЫПЛАЧЕНО"), m_counters.cash_out_sum),
            count(QStringLiteral("АННУЛИРОВАНО ЧЕКОВ"), m_counters.cancelled_count),
            row(QStringLiteral("НАЛИЧНЫХ В КАССЕ"), m_cash),
            row(QStringLiteral("НЕОБНУЛЯЕМАЯ СУММА"), m_grand_total)};
}

// Allowed with the shift closed, when it prints a closed label in place of the shift number. It
// keeps no document record, resets nothing and does not check expiry.
RegisterError RegisterModel::x_report()
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    if (m_receipt_open)
        return RegisterError::receipt_open;
    ++m_document_number;
    QStringList lines = head(QStringLiteral("ОТЧЕТ БЕЗ ГАШЕНИЯ (X)"));
    lines += QStringList{two_columns(QStringLiteral("СМЕНА"),
                                     m_shift_open ? QString::number(m_shift_number) : QStringLiteral("ЗАКРЫТА"))};
    lines += counters_lines();
    lines += document_footer();
    tape(lines);
    save();
    return RegisterError::none;
}

// Needs an open shift. The shift number stays the same until the next opening increments it, and
// the cash and grand total carry on into the next shift.
RegisterError RegisterModel::z_report()
{
    if (const RegisterError e = can_print(); e != RegisterError::none)
        return e;
    if (m_receipt_open)
        return RegisterError::receipt_open;
    if (!m_shift_open)
        return RegisterError::shift_closed;
    ++m_document_number;
    keep_document({m_document_number, 5, 0, 0});
    QStringList lines = head(QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)"));
    lines += QStringList{two_columns(QStringLiteral("СМЕНА"), QString::number(m_shift_number)),
                         two_columns(QStringLiteral("ОТКРЫТА"), screen_datetime(m_shift_opened))};
    lines += counters_lines();
    lines << two_columns(QStringLiteral("ЧЕКОВ ЗА СМЕНУ"), QString::number(m_receipt_number));
    lines += document_footer();
    tape(lines);
    m_shift_open = false;
    m_counters = {};
    m_receipt_number = 0;
    save();
    return RegisterError::none;
}

// Without a state file the members stay as they are. A missing key reads as zero, false or an
// empty value, except the serial, which keeps its current value, and any receipt kind other than
// "return" reads as sale.
void RegisterModel::load()
{
    QFile file(state_path());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    m_serial = o.value(u"serial").toString(m_serial);
    m_shift_open = o.value(u"shift_open").toBool();
    m_shift_number = o.value(u"shift_number").toInt();
    m_shift_opened = parse_datetime(o.value(u"shift_opened").toString()).value_or(QDateTime());
    m_document_number = o.value(u"document_number").toInt();
    m_receipt_number = o.value(u"receipt_number").toInt();
    m_cash = o.value(u"cash").toInteger();
    m_grand_total = o.value(u"grand_total").toInteger();
    m_receipt_open = o.value(u"receipt_open").toBool();
    m_receipt_kind = o.value(u"receipt_kind").toString() == u"return" ? ReceiptKind::return_sale : ReceiptKind::sale;
    m_receipt_total = o.value(u"receipt_total").toInteger();
    m_receipt_document = o.value(u"receipt_document").toInt();
    m_documents.clear();
    for (const QJsonValue &v : o.value(u"documents").toArray()) {
        const QJsonObject d = v.toObject();
        m_documents.push_back({d.value(u"number").toInt(), d.value(u"type").toInt(), d.value(u"operation").toInt(),
                               d.value(u"total").toInteger()});
    }
    const QJsonObject c = o.value(u"counters").toObject();
    m_counters.sales_count = c.value(u"sales_count").toInt();
    m_counters.sales_sum = c.value(u"sales_sum").toInteger();
    m_counters.sales_cash = c.value(u"sales_cash").toInteger();
    m_counters.sales_noncash = c.value(u"sales_noncash").toInteger();
    m_counters.returns_count = c.value(u"returns_count").toInt();
    m_counters.returns_sum = c.value(u"returns_sum").toInteger();
    m_counters.returns_cash = c.value(u"returns_cash").toInteger();
    m_counters.returns_noncash = c.value(u"returns_noncash").toInteger();
    m_counters.cash_in_count = c.value(u"cash_in_count").toInt();
    m_counters.cash_in_sum = c.value(u"cash_in_sum").toInteger();
    m_counters.cash_out_count = c.value(u"cash_out_count").toInt();
    m_counters.cash_out_sum = c.value(u"cash_out_sum").toInteger();
    m_counters.cancelled_count = c.value(u"cancelled_count").toInt();
}

// Mirrors load() key for key; an invalid opening time is stored as an empty string.
void RegisterModel::save() const
{
    QJsonObject c{{QStringLiteral("sales_count"), m_counters.sales_count},
                  {QStringLiteral("sales_sum"), m_counters.sales_sum},
                  {QStringLiteral("sales_cash"), m_counters.sales_cash},
                  {QStringLiteral("sales_noncash"), m_counters.sales_noncash},
                  {QStringLiteral("returns_count"), m_counters.returns_count},
                  {QStringLiteral("returns_sum"), m_counters.returns_sum},
                  {QStringLiteral("returns_cash"), m_counters.returns_cash},
                  {QStringLiteral("returns_noncash"), m_counters.returns_noncash},
                  {QStringLiteral("cash_in_count"), m_counters.cash_in_count},
                  {QStringLiteral("cash_in_sum"), m_counters.cash_in_sum},
                  {QStringLiteral("cash_out_count"), m_counters.cash_out_count},
                  {QStringLiteral("cash_out_sum"), m_counters.cash_out_sum},
                  {QStringLiteral("cancelled_count"), m_counters.cancelled_count}};
    QJsonObject o{{QStringLiteral("serial"), m_serial},
                  {QStringLiteral("shift_open"), m_shift_open},
                  {QStringLiteral("shift_number"), m_shift_number},
                  {QStringLiteral("shift_opened"), m_shift_opened.isValid() ? sql_datetime(m_shift_opened) : QString()},
                  {QStringLiteral("document_number"), m_document_number},
                  {QStringLiteral("receipt_number"), m_receipt_number},
                  {QStringLiteral("cash"), m_cash},
                  {QStringLiteral("grand_total"), m_grand_total},
                  {QStringLiteral("receipt_open"), m_receipt_open},
                  {QStringLiteral("receipt_kind"),
                   m_receipt_kind == ReceiptKind::sale ? QStringLiteral("sale") : QStringLiteral("return")},
                  {QStringLiteral("receipt_total"), m_receipt_total},
                  {QStringLiteral("receipt_document"), m_receipt_document},
                  {QStringLiteral("counters"), c}};
    QJsonArray documents;
    for (const FiscalDocumentRecord &d : m_documents)
        documents.append(QJsonObject{{QStringLiteral("number"), d.number},
                                     {QStringLiteral("type"), d.type},
                                     {QStringLiteral("operation"), d.operation},
                                     {QStringLiteral("total"), d.total}});
    o.insert(QStringLiteral("documents"), documents);
    // Written beside and renamed over the old state: a program killed at any moment leaves one whole state. It is
    // not flushed to the disk on every call; a power cut may cost the emulator its last operations, nothing more.
    const QString target = state_path();
    const QString fresh = target + QStringLiteral(".new");
    QFile file(fresh);
    // If the temporary file cannot be opened, nothing is written and the old state file stays as
    // it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QJsonDocument(o).toJson());
    file.close();
    std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target).constData());
}

} // namespace velmora::emulated
