/*
 * Emulated scales, steered by key=value lines in "scales_control.txt" and logging each call to
 * "scales_log.txt". There are two kinds: one must have OpenConnection before ReadWeight, the other
 * DeviceEnabled. The "fail" key picks the injected fault: "error" makes the checked calls throw
 * DriverError, "connect" makes OpenConnection return 1, "silent" makes ReadWeight hang until it is
 * cancelled or a minute passes, and "busy" makes ReadWeight return 1. The "weight" and "stable"
 * keys supply the reading itself.
 */
#include "platform/scales.h"

#include "platform/fiscal_drivers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cmath>

namespace velmora {

namespace {

// How long a silent reading hangs before it gives up on its own (a caller normally cancels it much earlier).
constexpr int silent_ms = 60000;

} // namespace

EmulatedScales::EmulatedScales(QString folder, Kind kind) : m_folder(std::move(folder)), m_kind(kind)
{
    QDir().mkpath(m_folder);
}

QString EmulatedScales::scales_name() const
{
    return m_kind == Kind::shtrih ? QStringLiteral("AddIn.Scale45 (эмулятор)") : QStringLiteral("МАССА-К (эмулятор)");
}

QString EmulatedScales::control_file() const
{
    return QDir(m_folder).filePath(QStringLiteral("scales_control.txt"));
}

QString EmulatedScales::log_file() const
{
    return QDir(m_folder).filePath(QStringLiteral("scales_log.txt"));
}

// The file is reread on every call, so a test can change it between calls. The first matching line
// wins, and a missing file or key gives an empty string.
QString EmulatedScales::control(const QString &key) const
{
    QFile file(control_file());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefix = key + u'=';
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

void EmulatedScales::log(const QString &line) const
{
    QFile file(log_file());
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8());
}

void EmulatedScales::check_error(const QString &call) const
{
    if (control(QStringLiteral("fail")) == u"error")
        throw DriverError(call + QStringLiteral(": нет связи с весами"));
}

void EmulatedScales::set_Connection(const QString &port)
{
    log(QStringLiteral("Connection=") + port);
    // The port is only stored; nothing checks it.
    m_port = port;
}

int EmulatedScales::OpenConnection()
{
    log(QStringLiteral("OpenConnection"));
    check_error(QStringLiteral("OpenConnection"));
    // Opening and enabling both reset the cancel flag, so a cancel aimed at an earlier reading
    // does not cut the next one short.
    m_cancelled = false;
    // check_error runs first, so "fail=error" throws here rather than returning 1.
    if (control(QStringLiteral("fail")) == u"connect")
        return 1;
    m_open = true;
    return 0;
}

void EmulatedScales::CloseConnection()
{
    log(QStringLiteral("CloseConnection"));
    m_open = false;
}

void EmulatedScales::set_DeviceEnabled(bool enabled)
{
    log(QStringLiteral("DeviceEnabled=") + (enabled ? QStringLiteral("1") : QStringLiteral("0")));
    if (enabled) {
        check_error(QStringLiteral("DeviceEnabled"));
        m_cancelled = false;
    }
    m_enabled = enabled;
}

int EmulatedScales::ReadWeight()
{
    log(QStringLiteral("ReadWeight"));
    check_error(QStringLiteral("ReadWeight"));
    // MASSA-K needs an open connection, while Shtrih needs the device enabled.
    if ((m_kind == Kind::massa_k && !m_open) || (m_kind == Kind::shtrih && !m_enabled))
        throw DriverError(QStringLiteral("ReadWeight: порт не открыт"));
    const QString fail = control(QStringLiteral("fail"));
    if (fail == u"silent") {
        // m_cancelled is checked every 20 ms. The call throws even when it was cancelled.
        for (int waited = 0; waited < silent_ms && !m_cancelled; waited += 20)
            QThread::msleep(20);
        throw DriverError(QStringLiteral("ReadWeight: весы не ответили"));
    }
    if (fail == u"busy")
        return 1;
    bool ok = false;
    const double kilograms = control(QStringLiteral("weight")).toDouble(&ok);
    // With weight=1.2345, MASSA-K stores 1235 (kilograms times 1000, rounded), while Shtrih keeps
    // 1.2345. A missing or unparsable weight stores 0.
    m_weight = ok ? (m_kind == Kind::massa_k ? std::round(kilograms * 1000.0) : kilograms) : 0;
    // The reading counts as stable unless the value is exactly "0", so a missing key also counts
    // as stable.
    m_stable = control(QStringLiteral("stable")) != u"0";
    return 0;
}

} // namespace velmora
