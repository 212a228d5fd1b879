#pragma once

// The emulator's own store: the back office's copy of the reference tables (each row with a modification stamp),
// the account's workplaces and sessions, change scripts, stock remains and the record of every request received.
// One SQLite file in the data folder; every method may be called from any server thread.

#include "backoffice/sqlite_db.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::backoffice {

using Row = std::vector<std::pair<QString, Value>>; // column, value

struct Workplace
{
    qint64 id = 0;
    QString login; // workplace part "." account part
    QString name;
    qint64 point_id = 0;
    qint64 cash_id = 0;
    qint64 bank_id = 0;
    qint64 type_inout_id = 0;
};

struct TableRows
{
    QStringList columns;
    std::vector<std::vector<Value>> rows;
    std::vector<qint64> stamps;
};

struct RemainsLine
{
    qint64 item_id = 0;
    double quantity = 0;
    qint64 warehouse_id = 0;
    qint64 parent_id = 0;
    QString dt;
    qint64 mark = 0;
};

// A gift certificate as the back office issues it: sold at a till (activated), later used once as payment.
struct CertificateRecord
{
    qint64 id = 0;   // the record id the workstation sends back
    qint64 kind = 0; // s_certificates.id: face value and the item that sells it
    QString bar_code;
    QString sold_order; // the order key it was sold with; empty while unsold
    QString used_order; // the order key it was used with; empty while unused
};

enum class CertificateOutcome { done, unknown, already_sold, not_sold, already_used };

struct CertificateResult
{
    CertificateOutcome outcome = CertificateOutcome::done;
    qint64 id = 0; // the certificate it is about
};

enum class DebitOutcome { done, repeated, short_balance };

// A cash deposit ("add") or withdrawal ("take") the workstation sent.
struct CashDocumentRecord
{
    qint64 number = 0;
    QString doc_type;
    qint64 cash_id = 0;
    qint64 type_inout = 0;
    double amount = 0;
    QString value; // the JSON text as received
};

// A delivery request as the back office keeps it; `closed` is its system status (0 new ... 4 deleted).
struct DeliveryRequestRecord
{
    qint64 id = 0;
    qint64 ap_id = 0;        // the point that is to make it
    qint64 create_ap_id = 0; // the point that took it
    qint64 client_id = 0;
    qint64 emp_id = 0;
    qint64 status_id = 0; // s_request_status
    int closed = 0;
    QString tel;
    QString adress;
    QString note;      // line breaks as "<br>", as received
    QString dt;        // yyyy-MM-dd hh:mm:ss
    QString create_dt; // yyyy-MM-dd hh:mm:ss
    qint64 order_id = 0;
    QString idlink;
};

struct DeliveryItemRecord
{
    qint64 id = 0;
    qint64 request_id = 0;
    qint64 item_id = 0;
    double quantity = 0;
    double price = 0;
    double sum = 0;
    QString note;
};

// A chat message between points, employees and the account (employee -3): who wrote it, to whom, when.
struct ChatMessageRecord
{
    qint64 from_ap = 0;
    qint64 from_employee = 0;
    qint64 to_ap = 0;
    qint64 to_employee = 0;
    QString msg;
    QString dt; // "yyyy-MM-dd hh:mm:ss"
};

struct RecordedRequest
{
    QString method;
    QString path;
    QString query;
    std::vector<std::pair<QString, QString>> fields; // secrets already masked
    QStringList cookie_names;
    bool session = false;
    int status = 200;
    QString answer_head;
    QString fault;
};

class BackOfficeStore
{
public:
    // Opens (or creates) "backoffice.sqlite" in the folder.
    explicit BackOfficeStore(const QString &data_dir);
    ~BackOfficeStore();

    QString file() const { return m_file; }
    // Downloaded tables the schema does not know (then they are neither stored nor offered).
    QStringList missing_tables() const { return m_missing_tables; }

    // Runs fn inside one write transaction under the store's lock (bulk loading).
    template <typename Fn> void in_transaction(Fn &&fn)
    {
        std::lock_guard lock(m_mutex);
        Transaction tx(*m_db);
        fn();
        tx.commit();
    }

    QString meta(const QString &key, const QString &fallback = {}) const;
    void set_meta(const QString &key, const QString &value);

    // Whether the tables the workstation's schema keeps without an id (t_discount_clients, r_client_sum, ...) are
    // served as the back office itself keeps them: with an "id" first, in their structure script and their rows,
    // and checked for deletions by it. Off unless told (the control "settings" row_ids, or --row-ids); kept.
    bool row_ids() const;
    void set_row_ids(bool on);
    // The table is served with an id that its schema does not have (row_ids on and the table has none).
    bool serves_row_id(const QString &table) const;
    // Rows of the table are checked for deletion by id: its own, or the one row_ids gives it.
    bool keyed_by_id(const QString &table) const;

    // Inserts or replaces the row with the same primary key ("id", or the natural key of a table without one) and
    // gives it a new stamp. The row starts with the table's first column.
    // Throws SqlError for a table or column the schema does not have.
    qint64 put_row(const QString &table, const Row &row);
    // Deletes the rows whose first column holds the key.
    bool delete_row(const QString &table, qint64 key);
    // Rows stamped after the given stamp, oldest first, with the columns the back office sends ("id" first when the
    // table is served with one).
    TableRows rows_after(const QString &table, qint64 stamp) const;
    qint64 row_count(const QString &table) const;
    // One value of the row whose first column holds the key; NULL when there is no such row.
    Value cell(const QString &table, qint64 key, const QString &column) const;
    // sum(key) as text (the served id's when there is one); empty for an empty table.
    QString key_sum(const QString &table) const;
    qint64 last_stamp(const QString &table) const;
    // The given keys (ids when the table is keyed by id) that the table does not hold.
    std::vector<qint64> missing_keys(const QString &table, const std::vector<qint64> &keys) const;

    void add_workplace(const Workplace &workplace, const QString &password);
    std::optional<Workplace> check_login(const QString &login, const QString &password) const;
    std::optional<Workplace> workplace(qint64 id) const;

    QString open_session(qint64 workplace_id, bool remember);
    std::optional<Workplace> session_workplace(const QString &session_id) const;
    void close_session(const QString &session_id);
    void close_all_sessions();

    // The structure script after a version: (number, statement) in order. Numbers are given once and kept: a table
    // whose statement changes keeps its number, a new table or index gets the next one.
    std::vector<std::pair<qint64, QString>> structure_after(qint64 version, const QString &dialect) const;

    void add_change_script(qint64 version, const QString &dialect, const QString &statement);
    // (version, statement) after the given version, in order.
    std::vector<std::pair<qint64, QString>> change_scripts_after(qint64 version, const QString &dialect) const;
    qint64 last_change_script() const;

    qint64 add_remains(qint64 item_id, double quantity, qint64 warehouse_id, qint64 parent_id);
    std::vector<RemainsLine> remains_after(qint64 warehouse_id, qint64 mark) const;

    // The client's deposit: the sum of his d_balance deposit movements.
    double deposit_balance(qint64 client_id) const;
    // Debits the deposit with a new d_balance movement (it reaches the workstations with the download). The same
    // debit again (client, order key and sum) is not debited twice; balance receives the balance after.
    DebitOutcome debit_deposit(qint64 client_id, qint64 employee_id, const QString &idlink, double value,
                               double *balance = nullptr);

    // A client registered by a workstation: a new s_clients row (reaching the workstations with the download); its id.
    qint64 add_client(qint64 parent_id, const QString &name, const QString &card, const QString &phone,
                      const QString &address, const QString &info, const QString &birthday);
    // A deposit top-up: a new d_balance movement; its id.
    // A new chat row, unread; it reaches the workstations with the download. Its id.
    qint64 add_chat_message(const ChatMessageRecord &message);
    qint64 add_deposit(qint64 client_id, qint64 employee_id, double value);
    // The client's points: the sum of his d_balance points movements.
    double points_balance(qint64 client_id) const;
    // Spends points with a new d_balance movement; the same order key again gives the same movement. Nothing when
    // the client has too few points.
    std::optional<qint64> spend_points(qint64 client_id, qint64 employee_id, const QString &idlink, qint64 value);

    void add_certificate(const CertificateRecord &certificate);
    std::optional<CertificateRecord> certificate_by_bar_code(const QString &bar_code) const;
    std::optional<CertificateRecord> certificate(qint64 id) const;
    // Activates every certificate of the list, or none: each must exist and be unsold (or sold with this key).
    CertificateResult sell_certificates(const std::vector<qint64> &ids, const QString &order_key);
    // Uses a sold certificate once (again with the same key is no change).
    CertificateResult use_certificate(qint64 id, const QString &order_key);
    // Keeps a cash document; its number.
    qint64 add_cash_document(const CashDocumentRecord &document);
    std::vector<CashDocumentRecord> cash_documents(qint64 cash_id) const;

    // A document received from a workstation: stored under (kind, workplace, its local key). The same document
    // again replaces the stored text and keeps its id, so a repeat is counted but never stored twice. Returns the
    // back-office id.
    qint64 receive_document(const QString &kind, qint64 workplace_id, const QString &key, const QString &document);
    // Every stored document of a kind (all kinds when empty): kind, workplace, key, id, times received, document.
    QJsonArray documents(const QString &kind) const;

    // Delivery requests: kept here, and their headers copied into df_request for the workstations' download.
    qint64 add_delivery_request(const DeliveryRequestRecord &request, const std::vector<DeliveryItemRecord> &items);
    // The header's client, phone, user status, address, date and note replaced, the items added.
    bool update_delivery_request(const DeliveryRequestRecord &request, const std::vector<DeliveryItemRecord> &items);
    bool set_delivery_status(qint64 id, int closed, qint64 order_id, const QString &idlink);
    std::optional<DeliveryRequestRecord> delivery_request(qint64 id) const;
    std::vector<DeliveryRequestRecord> delivery_requests() const;
    std::vector<DeliveryItemRecord> delivery_items(qint64 request_id) const;

    void record(const RecordedRequest &request);
    // Recorded requests after the given record id, optionally only those of one path.
    QJsonArray requests(qint64 after_id, const QString &path) const;
    void clear_requests();

private:
    void create_structure();
    // Brings the numbered structure script up to the schema; a column the schema gained since the store last looked
    // becomes a change script, so that existing local databases get it too.
    void sync_structure();
    Statement &cached(const QString &sql) const;
    qint64 next_stamp();
    void copy_delivery_header(qint64 id);

    QString m_file;
    QStringList m_missing_tables;
    std::map<QString, QStringList> m_keys; // the primary key columns of each downloaded table
    // Tables without an id of their own keep the back office's id of each row in bo_id, so it stays the same when
    // the row is replaced.
    static bool has_own_id(const QString &table);
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<Database> m_db;
    mutable std::map<QString, std::unique_ptr<Statement>> m_statements;
    qint64 m_stamp = 0;
};

} // namespace velmora::backoffice
