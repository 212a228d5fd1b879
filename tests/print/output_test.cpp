// The outputs of a prepared report: the spool folder (one PDF and one text file per job), the network thermal
// printer over real TCP on loopback (ESC/POS raster, paper status, a printer that does not answer or is off), and
// a system printer that is not installed.

#include "print/escpos.h"
#include "print/printer_output.h"
#include "print/report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velmora::print;
using namespace Qt::StringLiterals;

namespace {

// A network printer on loopback: answers the paper status request with the given byte (or stays silent) and
// records every byte it receives on one connection.
class RecordingPrinter
{
public:
    // paper_ok and paper_out each send one different status byte; silent sends nothing.
    enum class Answer { paper_ok, paper_out, silent };

    explicit RecordingPrinter(Answer answer) : m_answer(answer)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname reads back.
        addr.sin_port = 0;
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // If bind or listen fails, port() stays 0 and no thread is started.
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listener, 1) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // The serving thread handles exactly one connection.
        m_thread = std::thread([this] { serve(); });
    }
    ~RecordingPrinter()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_thread.joinable())
            m_thread.join();
    }
    quint16 port() const { return m_port; }
    // Waits until the client closed its connection, then gives what came.
    QByteArray received()
    {
        // The thread ends only when the client closes its side, so after join m_bytes is complete
        // and no longer written.
        if (m_thread.joinable())
            m_thread.join();
        return m_bytes;
    }

private:
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[65536];
        bool answered = false;
        for (;;) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // Zero means the client closed its side and a negative value is an error; either ends
            // the recording.
            if (n <= 0)
                break;
            m_bytes.append(buffer, n);
            // Bytes may arrive in pieces, so the prefix check runs after each recv until the full
            // request is in, and it answers at most once.
            if (!answered && m_bytes.startsWith(escpos_paper_status_request)) {
                answered = true;
                if (m_answer != Answer::silent) {
                    const char status = m_answer == Answer::paper_ok ? char(0x12) : char(0x72);
                    ::send(client, &status, 1, 0);
                }
            }
        }
        ::close(client);
    }

    Answer m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    QByteArray m_bytes;
};

// An 80 mm ticket with a centred title and one data band; rows sets how many item lines the page
// gets. A template that fails to load fails the test, but a prepared report is still returned.
PreparedReport ticket(int rows)
{
    Report report;
    EXPECT_TRUE(report.load_xml(uR"(<report name="subschet" width="80" margin="4">
        <title><row><text align="center" size="14" bold="1">ЗАКАЗ № [n]</text></row><row><line/></row></title>
        <data dataset="f_data_set"><row><text>[item_name]</text></row></data></report>)"_s));
    report.set_variable(u"n"_s, u"501"_s);
    Dataset lines{{u"item_name"_s}, {}};
    for (int i = 0; i < rows; ++i)
        lines.rows.push_back({u"Лагман %1"_s.arg(i)});
    report.bind_dataset(u"f_data_set"_s, lines);
    return report.prepare();
}

TEST(SpoolOutput, OnePdfAndOneTextFilePerJob)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"kitchen"_s);
    const PreparedReport first = ticket(2);
    // The third argument is the spool root: the first call names the folder absolutely, the second
    // relatively, and both end up in the same folder.
    ASSERT_EQ(output_report(first, u"spool:"_s + folder, dir.path()), QString());
    ASSERT_EQ(output_report(ticket(3), u"spool:kitchen"_s, dir.path()), QString());

    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // Jobs are numbered in order across the two calls, each number followed by the report's name
    // attribute, with one PDF and one text file per job.
    EXPECT_EQ(files, (QStringList{u"000001-subschet.pdf"_s, u"000001-subschet.txt"_s, u"000002-subschet.pdf"_s,
                                  u"000002-subschet.txt"_s}));
    QFile text(QDir(folder).filePath(u"000001-subschet.txt"_s));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // The text file holds exactly the report's plain text, encoded as UTF-8.
    EXPECT_EQ(QString::fromUtf8(text.readAll()), first.plain_text());
    QFile pdf(QDir(folder).filePath(u"000002-subschet.pdf"_s));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

TEST(SpoolOutput, FilesStayInsideTheSpoolFolder)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"program/spool"_s);
    ASSERT_TRUE(QDir().mkpath(root + u"/kitchen"_s));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"elsewhere"_s)));
    // A link inside the folder that leads out of it.
    ASSERT_TRUE(QFile::link(dir.filePath(u"elsewhere"_s), root + u"/away"_s));

    struct Case
    {
        QString name;
        // An empty expected path means path_in_spool refuses the name.
        QString path; // empty: refused
    };
    // These cases cover normalising "." and "//", the root itself with or without a trailing
    // slash, ".." leading out even through kitchen, a sibling folder sharing the root's prefix, a
    // link leading out, and blank names.
    const Case cases[] = {
        {u"kitchen"_s, root + u"/kitchen"_s},
        {u"kitchen/bar/receipt.txt"_s, root + u"/kitchen/bar/receipt.txt"_s},
        {u"./kitchen//a.pdf"_s, root + u"/kitchen/a.pdf"_s},
        {root + u"/kitchen/a.pdf"_s, root + u"/kitchen/a.pdf"_s},
        {root, root},
        {root + u"/"_s, root},
        {u"../x.txt"_s, {}},
        {u"kitchen/../../x.txt"_s, {}},
        {root + u"/../x.txt"_s, {}},
        {u"/etc/passwd"_s, {}},
        {dir.filePath(u"program/spool2/x.txt"_s), {}},
        {dir.filePath(u"program/x.txt"_s), {}},
        {u"away/x.txt"_s, {}},
        {root + u"/away"_s, {}},
        {u""_s, {}},
        {u"  "_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(path_in_spool(root, c.name), c.path) << c.name.toStdString();
    // Without a spool root, every name is refused.
    EXPECT_EQ(path_in_spool(QString(), u"kitchen"_s), QString()) << "no spool folder: no file outputs";

    // Every file output refuses a name outside the folder and writes nothing there.
    const QString outside = dir.filePath(u"elsewhere/x"_s);
    // Spool, PDF, PNG (upper-case prefix too) and text outputs all refuse these names, including a
    // PDF named as the spool folder itself.
    for (const QString &name :
         QStringList{u"spool:"_s + outside, u"pdf:"_s + outside + u".pdf"_s, u"PNG:"_s + outside, u"text:"_s + outside,
                     u"text:../../elsewhere/x"_s, u"text:away/x"_s, u"pdf:"_s + root}) {
        const QString error = output_report(ticket(1), name, root);
        EXPECT_TRUE(error.contains(u"вне папки печати"_s)) << name.toStdString() << ": " << error.toStdString();
    }
    // The refusals leave the outside folder empty.
    EXPECT_EQ(QDir(dir.filePath(u"elsewhere"_s)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());

    // Inside it, relative names and absolute ones alike; the file's folder is made when missing.
    EXPECT_EQ(output_report(ticket(1), u"text:bar/ticket.txt"_s, root), QString());
    EXPECT_TRUE(QFileInfo::exists(root + u"/bar/ticket.txt"_s));
    EXPECT_EQ(output_report(ticket(1), u"pdf:"_s + root + u"/kitchen/ticket.pdf"_s, root), QString());
    EXPECT_TRUE(QFileInfo::exists(root + u"/kitchen/ticket.pdf"_s));
    // A bare relative name lands directly in the spool root.
    EXPECT_EQ(output_report(ticket(1), u"png:ticket.png"_s, root), QString());
    EXPECT_TRUE(QFileInfo::exists(root + u"/ticket.png"_s));
}

TEST(NetworkPrinter, RasterJobOverTcp)
{
    RecordingPrinter printer(RecordingPrinter::Answer::paper_ok);
    const PreparedReport report = ticket(4);
    ASSERT_EQ(output_report(report, u"tcp://127.0.0.1:%1"_s.arg(printer.port()), QString()), QString());
    const QByteArray bytes = printer.received();

    // The job opens with the paper status request, followed by a fixed two-byte sequence, before
    // any raster data.
    ASSERT_TRUE(bytes.startsWith(QByteArray(escpos_paper_status_request + QByteArray("\x1b\x40", 2))));
    // GS v 0: 72 mm of printable width is 576 dots, 72 bytes a line; the stripes add up to the page's height.
    qsizetype at = bytes.indexOf(QByteArray("\x1d\x76\x30\x00", 4));
    ASSERT_GT(at, 0);
    int rows = 0;
    bool any_black = false;
    // The walk stops at the first bytes that are not a stripe header, which is where the trailing
    // feed-and-cut sequence starts.
    while (at >= 0 && at < bytes.size() && bytes.mid(at, 4) == QByteArray("\x1d\x76\x30\x00", 4)) {
        const int width = uchar(bytes.at(at + 4)) | uchar(bytes.at(at + 5)) << 8;
        const int height = uchar(bytes.at(at + 6)) | uchar(bytes.at(at + 7)) << 8;
        EXPECT_EQ(width, 72);
        const QByteArray data = bytes.mid(at + 8, qsizetype(width) * height);
        // Any non-zero byte means at least one dot is printed.
        any_black = any_black || data.count('\0') < data.size();
        rows += height;
        at += 8 + qsizetype(width) * height;
    }
    // The stripe heights add up to the page height in dots.
    EXPECT_EQ(rows, int(report.pages[0].size.height()));
    EXPECT_TRUE(any_black);
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x1b\x64\x04\x1d\x56\x42\x00", 7))) << "fed and cut";
}

TEST(NetworkPrinter, FailuresAreReportedNotPrinted)
{
    {
        RecordingPrinter printer(RecordingPrinter::Answer::paper_out);
        const QString error = output_report(ticket(1), u"tcp://127.0.0.1:%1"_s.arg(printer.port()), QString());
        EXPECT_TRUE(error.contains(u"закончилась бумага"_s)) << error.toStdString();
        // A paper-out answer stops the job before anything but the status request is sent.
        EXPECT_EQ(printer.received(), escpos_paper_status_request) << "nothing but the status request was sent";
    }
    {
        // A printer that takes the connection and never answers: the job gives up by its time limit.
        RecordingPrinter printer(RecordingPrinter::Answer::silent);
        // 300 is passed as the time limit, which keeps this case short.
        const QString error = output_report(ticket(1), u"tcp://127.0.0.1:%1"_s.arg(printer.port()), QString(), 300);
        EXPECT_TRUE(error.contains(u"не отвечает"_s)) << error.toStdString();
        EXPECT_EQ(printer.received(), escpos_paper_status_request);
    }
    {
        quint16 closed_port = 0;
        {
            RecordingPrinter gone(RecordingPrinter::Answer::paper_ok);
            // The port is released when gone is destroyed, so nothing is listening on it anymore.
            closed_port = gone.port();
        }
        const QString error = output_report(ticket(1), u"tcp://127.0.0.1:%1"_s.arg(closed_port), QString());
        EXPECT_TRUE(error.contains(u"недоступен"_s)) << error.toStdString();
    }
    EXPECT_TRUE(output_report(ticket(1), u"tcp://"_s, QString()).contains(u"Неверный адрес"_s));
    // A name without a known prefix is looked up as a system printer.
    EXPECT_TRUE(output_report(ticket(1), u"Нет такого принтера"_s, QString()).contains(u"не найден в системе"_s));
    // An empty output name is also an error.
    EXPECT_FALSE(output_report(ticket(1), QString(), QString()).isEmpty());
}

} // namespace
