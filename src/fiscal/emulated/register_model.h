#pragma once

// The register both emulated drivers stand on: a fiscal register's memory and paper. It keeps the shift (opened by
// the first fiscal document, over after 24 hours, closed by the Z report), the open receipt, the payments that must
// cover it, the cash drawer and the shift's counters in a state file, so it survives a restart; it prints every
// line and fiscal document on a tape file a person can read; and a control file tells it to fail. Amounts are
// kopecks. See docs/fiscal.md.

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora {

class Clock;

namespace emulated {

enum class RegisterError {
    none,
    no_link,             // the register does not answer
    paper_out,           // no receipt paper
    shift_expired,       // the shift is older than 24 hours: only the Z report is taken
    receipt_open,        // a receipt is open: finish or cancel it first
    no_receipt,          // no receipt is open
    payment_short,       // the payments do not cover the receipt's total
    noncash_over,        // the non-cash payments are more than the receipt's total
    cash_short,          // not that much cash in the drawer
    shift_closed,        // the report needs an open shift
    nothing_to_continue, // no interrupted print to continue
    bad_amount,          // a negative or unreadable amount
};

enum class ReceiptKind { sale, return_sale };

// A document of the fiscal memory: a receipt (type 3, operation 1 sale or 2 return, its total), the shift's
// opening (2) or closing (5). A receipt gets its number when it opens and is kept only once it closes.
struct FiscalDocumentRecord
{
    int number = 0;
    int type = 0;
    int operation = 0;
    qint64 total = 0;
};

// The shift's counters, zeroed by the Z report.
struct ShiftCounters
{
    int sales_count = 0;
    qint64 sales_sum = 0;
    qint64 sales_cash = 0;
    qint64 sales_noncash = 0;
    int returns_count = 0;
    qint64 returns_sum = 0;
    qint64 returns_cash = 0;
    qint64 returns_noncash = 0;
    int cash_in_count = 0;
    qint64 cash_in_sum = 0;
    int cash_out_count = 0;
    qint64 cash_out_sum = 0;
    int cancelled_count = 0;
};

// Control file keys (key=value lines): see docs/fiscal.md.
namespace control {
inline const QString link = QStringLiteral("link");           // "off": the register does not answer
inline const QString exception = QStringLiteral("exception"); // every driver call raises this text
inline const QString paper = QStringLiteral("paper");         // "out": no paper
inline const QString shift = QStringLiteral("shift");       // "expired": the shift (opened if need be) goes a day back
inline const QString header = QStringLiteral("header");     // the venue line at the top of every document
inline const QString fail_prefix = QStringLiteral("fail."); // fail.<Method>=<code>: the method answers code
inline const QString fail_once_prefix = QStringLiteral("fail_once."); // the same, for the next call only
inline const QString raise_prefix = QStringLiteral("raise.");         // raise.<Method>=<text>: the method raises text
inline const QString stall_prefix = QStringLiteral("stall.");         // stall.<Method>=<ms>: it answers that much later
} // namespace control

class RegisterModel
{
public:
    static constexpr int line_width = 32;

    // folder holds <name>.state.json, <name>.tape.txt and <name>.control; model_title is printed on the tape.
    RegisterModel(QString folder, QString name, QString model_title, const Clock &clock);

    QString state_path() const;
    QString tape_path() const;
    QString control_path() const;

    // -- the control file, read afresh at every call
    // While a driver method runs it sees the control file as it was when the method began: the file is looked at
    // once per call, not at each of the checks the call makes.
    class ControlHold
    {
    public:
        explicit ControlHold(const RegisterModel &model) : m_model(model)
        {
            m_model.control_values();
            ++m_model.m_control_held;
        }
        ~ControlHold() { --m_model.m_control_held; }
        ControlHold(const ControlHold &) = delete;
        ControlHold &operator=(const ControlHold &) = delete;

    private:
        const RegisterModel &m_model;
    };
    QString control_value(const QString &key) const;
    QMap<QString, QString> control_values() const;
    // Writes one key (an empty value removes it).
    bool set_control(const QString &key, const QString &value);
    // The code a method is told to answer, if any; a one-time code is used up.
    std::optional<int> injected_code(const QString &method);

    // -- state
    // 2 shift open, 3 shift over 24 hours, 4 shift closed, 8 receipt open.
    int mode() const;
    bool shift_open() const { return m_shift_open; }
    bool receipt_open() const { return m_receipt_open; }
    int shift_number() const { return m_shift_number; }
    int document_number() const { return m_document_number; }
    qint64 cash_in_drawer() const { return m_cash; }
    qint64 receipt_total() const { return m_receipt_total; }
    const ShiftCounters &counters() const { return m_counters; }
    // The fiscal memory's recent documents (the last kept_documents), for reading back after a stop.
    std::optional<FiscalDocumentRecord> find_document(int number) const;
    static constexpr int kept_documents = 64;
    QString serial() const { return m_serial; }

    // -- operations
    // Carries out what the control file orders once (a shift over 24 hours); the drivers call it on connecting.
    void apply_control();
    RegisterError link() const;
    RegisterError print_text(const QString &text, bool wide = false);
    RegisterError feed(int lines);
    RegisterError cut(bool partial);
    void open_drawer();
    // Registers a line of a sale or return receipt, opening the receipt (and the shift) when none is.
    RegisterError add_item(ReceiptKind kind, const QString &name, qint64 price, double quantity, int department,
                           int tax);
    // Closes the open receipt with the money handed over in cash and in non-cash payments.
    RegisterError close_receipt(qint64 cash, qint64 noncash);
    RegisterError cancel_receipt();
    RegisterError cash_in(qint64 sum);
    RegisterError cash_out(qint64 sum);
    RegisterError x_report();
    RegisterError z_report();

    // An amount of a driver property as kopecks: numbers and number texts ("150", "1234.5"); nothing otherwise.
    static std::optional<qint64> kopecks(const QVariant &value);
    static QString money_text(qint64 kopecks);

private:
    bool expired() const;
    RegisterError can_print() const;
    void open_shift_if_closed();
    void tape(const QStringList &lines);
    QString two_columns(const QString &left, const QString &right) const;
    // The venue line (when set) and the document's title.
    QStringList head(const QString &title) const;
    QStringList document_footer();
    QStringList counters_lines() const;
    void load();
    void save() const;
    void keep_document(const FiscalDocumentRecord &document);

    QString m_folder;
    QString m_name;
    // The control file as last read, and what identified that version of it (changed when it is rewritten).
    mutable QMap<QString, QString> m_control;
    mutable QByteArray m_control_stamp;
    mutable int m_control_held = 0;
    // The tape, kept open for appending; opened again when the file was removed or replaced meanwhile.
    QFile m_tape;
    QMap<QString, QString> read_control() const;
    QString m_title;
    const Clock &m_clock;

    QString m_serial = QStringLiteral("0000000001");
    bool m_shift_open = false;
    int m_shift_number = 0;
    QDateTime m_shift_opened;
    int m_document_number = 0;
    int m_receipt_number = 0; // within the shift
    qint64 m_cash = 0;
    qint64 m_grand_total = 0; // sales less returns since the register was made; never zeroed
    ShiftCounters m_counters;
    bool m_receipt_open = false;
    ReceiptKind m_receipt_kind = ReceiptKind::sale;
    qint64 m_receipt_total = 0;
    int m_receipt_document = 0; // the open receipt's document number
    std::vector<FiscalDocumentRecord> m_documents;
};

QString error_name(RegisterError error);

} // namespace emulated
} // namespace velmora
