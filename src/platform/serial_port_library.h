#pragma once

// PortLibrary over a real serial line: QSerialPort, the framed requests and answers of port_protocol.h, their
// acknowledgements, time-outs and retries (docs/serial-register.md).

#include "platform/port_library.h"
#include "platform/port_protocol.h"

#include <QMap>
#include <QString>
#include <functional>
#include <memory>

class QSerialPort;

namespace velmora {

struct PortTimings
{
    int ack_ms = 500;      // from the end of a request to its ACK or NAK
    int answer_ms = 10000; // from the ACK to the answer's last byte
    int attempts = 3;      // sends of one request before the register counts as silent
};

class SerialPortLibrary final : public PortLibrary
{
public:
    // program_dir: where a port number may be linked to a device (see port_device).
    explicit SerialPortLibrary(QString program_dir, PortTimings timings = {});
    ~SerialPortLibrary() override;

    // The device of a port as the settings give it: a path is used as it is; a number N is the link
    // <program_dir>/fiscal/COM<N> when there is one (the emulated register makes it), else COMN on Windows and
    // /dev/ttyS<N-1> elsewhere.
    static QString port_device(const QString &com_number, const QString &program_dir);

    // Told of every byte block written ('>') and read ('<'), for the tests and the technician's log.
    std::function<void(char direction, const QByteArray &bytes)> trace;

    void port_initialise() override;
    void port_accumulated_sums() override;
    void port_tax_rates() override;
    void port_print_text_c() override;
    void port_open_service_receipt() override;
    void port_close_service_receipt() override;
    void port_beep() override;
    void port_connect() override;
    void port_disconnect() override;
    void port_get_state() override;
    void port_open_drawer() override;
    void port_cut() override;
    void port_feed() override;
    void port_print_text() override;
    void port_test_run() override;
    void port_print_barcode() override;
    void port_register_purchase() override;
    void port_cancel_receipt() override;
    void port_subtotal() override;
    void port_close_receipt(int payment_index, double amount) override;
    void port_open_receipt() override;
    void port_open_return_receipt() override;
    void port_repeat_document() override;
    void port_register_return() override;
    void port_register_sale() override;
    void port_report_by_departments() override;
    void port_report_with_clearing() override;
    void port_report_without_clearing() override;
    void port_display_clear() override;
    void port_display_upper() override;
    void port_display_lower() override;
    void port_display_running() override;
    void port_print_operational_registers() override;
    void port_print_document_header() override;
    void port_set_absolute_discount(bool value) override;
    void port_set_baud_rate(const QString &value) override;
    void port_set_com_number(const QString &value) override;
    void port_read_date(QString &value) override;
    void port_read_time(QString &value) override;
    void port_receipt_setting_a(int value) override;
    void port_set_password(const QString &value) override;
    void port_receipt_setting_b(int value) override;
    void port_set_discount(double value) override;
    void port_set_payment_kind(const QString &value) override;
    void port_set_price(double value) override;
    void port_set_quantity(double value) override;
    void port_result_code(int &value) override;
    void port_result_description(QString &value) override;
    void port_set_text(const QString &value) override;
    void port_set_line_count(int value) override;
    void port_set_tax(int number, double value) override;

    std::array<QString, 4> tax_values() const override { return m_tax_values; }
    QString accumulated_sums() const override { return m_sums; }
    int state_mode() const override { return m_mode; }
    void set_timings(const PortTimings &timings) { m_timings = timings; }

    qint64 last_document_number() override;
    std::optional<Document> find_document(qint64 number) override;

    bool is_open() const;

private:
    // Sends one command and waits for its answer: code and description go to the result; the answer's fields are
    // returned. A register that stays silent through every attempt is -1 "Нет связи".
    QMap<QString, QString> command(const QString &name, const QMap<QString, QString> &fields = {});
    // One exchange of a request frame; nothing when no good answer came.
    std::optional<port_wire::Answer> exchange(const QByteArray &request_frame, quint8 seq);
    void write(const QByteArray &bytes);
    // Reads what arrives within ms; false when nothing did.
    bool read_some(int ms);
    QMap<QString, QString> position_fields() const;

    QString m_program_dir;
    PortTimings m_timings;
    std::unique_ptr<QSerialPort> m_port;
    port_wire::FrameReader m_reader;
    quint8 m_seq = 0;

    QString m_com_number;
    QString m_baud_rate = QStringLiteral("115200");
    QString m_password;
    QString m_text;
    QString m_payment_kind = QStringLiteral("P");
    double m_price = 0;
    double m_quantity = 1;
    double m_discount = 0;
    bool m_absolute_discount = false;
    int m_setting_a = 0;
    int m_setting_b = 1;
    int m_line_count = 1;
    std::array<double, 4> m_taxes{};

    int m_result = 0;
    QString m_description;
    int m_mode = -1;
    QString m_date;
    QString m_time;
    std::array<QString, 4> m_tax_values;
    QString m_sums;
};

} // namespace velmora
