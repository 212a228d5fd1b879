// A 20-line receipt over the serial line: the calls the serial register kind makes for it (connect, the fiscal
// memory's last number, open, the heading, the registration, 20 items of two lines each, the close, disconnect),
// through the port library to the emulated register on a pseudo-terminal, against the time the same bytes take on
// a real line at 115 200 baud (8N1: ten bits a byte), reported as the counters line_ms and bytes. A pseudo-terminal
// does not pace the bytes, so the measured time is the protocol's own cost: framing, checksums, acknowledgements,
// the register's work and the turns between the two ends. BM_BareEcho is the bare cost of moving the same bytes
// through the pseudo-terminal and back with no protocol.

#include "base/clock.h"
#include "fiscal/emulated/serial_register.h"
#include "platform/serial_port_library.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace velmora;

namespace {

constexpr double baud = 115200;
constexpr int items = 20;

void receipt(SerialPortLibrary &p)
{
    p.port_connect();
    p.last_document_number();
    p.port_receipt_setting_a(1);
    p.port_set_password(QStringLiteral("0030"));
    p.port_receipt_setting_b(1);
    p.port_open_receipt();
    for (const QString &line : {QStringLiteral("СФОРМИРОВАНО VELMORA"), QStringLiteral("Чек №1042 14.12.2026 18:05:00"),
                                QStringLiteral("Спасибо за визит!")}) {
        p.port_set_text(line);
        p.port_print_text();
    }
    p.port_set_text(QStringLiteral("Чек"));
    p.port_set_quantity(1);
    p.port_set_price(items * 1450);
    p.port_register_sale();
    for (int i = 1; i <= items; ++i) {
        p.port_set_text(QStringLiteral("%1) Блюдо дня с гарниром").arg(i));
        p.port_print_text();
        p.port_set_text(QStringLiteral("1 x 1450.....................1450"));
        p.port_print_text();
    }
    p.port_set_text(QString());
    p.port_set_payment_kind(QStringLiteral("P"));
    p.port_close_receipt(0, items * 1450);
    p.port_disconnect();
}

void BM_ReceiptOverTheLine(benchmark::State &state)
{
    QTemporaryDir dir;
    SystemClock clock;
    auto model = std::make_shared<emulated::RegisterModel>(dir.path(), QStringLiteral("port"),
                                                           QStringLiteral("ПОРТ ФР-300"), clock);
    emulated::SerialRegister line(model);
    QString error;
    if (!line.start(&error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    SerialPortLibrary library(dir.path());
    library.port_set_com_number(line.device());
    library.port_set_baud_rate(QStringLiteral("115200"));
    qint64 bytes = 0;
    library.trace = [&bytes](char, const QByteArray &block) { bytes += block.size(); };
    qint64 receipts = 0;
    for (auto _ : state) {
        receipt(library);
        if (library.result_code() != 0) {
            state.SkipWithError(library.result_description().toStdString().c_str());
            break;
        }
        ++receipts;
    }
    line.stop();
    if (receipts > 0) {
        const double per_receipt = static_cast<double>(bytes) / static_cast<double>(receipts);
        state.counters["bytes"] = per_receipt;
        state.counters["line_ms"] = per_receipt * 10 / baud * 1000;
    }
}
BENCHMARK(BM_ReceiptOverTheLine)->Unit(benchmark::kMillisecond);

// The same number of bytes through a pseudo-terminal and back, in blocks of a frame's size, with nothing else.
void BM_BareEcho(benchmark::State &state)
{
    int master = -1;
    int slave = -1;
    struct termios raw
    {
    };
    cfmakeraw(&raw);
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        state.SkipWithError("openpty");
        return;
    }
    // About what one receipt moves: 48 exchanges of a request, an ACK, an answer and an ACK.
    const QByteArray request(60, 'x');
    const QByteArray answer(30, 'y');
    char buffer[256];
    const auto move = [&](int from, int to, const QByteArray &bytes) {
        [[maybe_unused]] const ssize_t written = ::write(from, bytes.constData(), static_cast<size_t>(bytes.size()));
        qsizetype got = 0;
        while (got < bytes.size()) {
            pollfd fd{to, POLLIN, 0};
            ::poll(&fd, 1, 1000);
            const ssize_t n = ::read(to, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got += n;
        }
    };
    for (auto _ : state) {
        for (int exchange = 0; exchange < 48; ++exchange) {
            move(slave, master, request);
            move(master, slave, QByteArray(1, '\x06'));
            move(master, slave, answer);
            move(slave, master, QByteArray(1, '\x06'));
        }
    }
    ::close(master);
    ::close(slave);
}
BENCHMARK(BM_BareEcho)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
