#include "platform/system_services.h"

#include "base/prompts.h"

#include <QProcess>
#include <QStorageInfo>
#include <ctime>

namespace velmora {

bool LinuxSystemServices::run_elevated(const QString &file, const QString &parameters)
{
    Q_UNUSED(parameters);
    // There is no "runas" verb here; administrator tasks are the technician's, with the system's own tools.
    m_prompts.show_message(QStringLiteral("Ошибка при запуске файла \"") + file + QStringLiteral("\"\r\n") +
                           QStringLiteral("Запуск с правами администратора недоступен на этой платформе"));
    return false;
}

QStringList service_unit_names(const QString &service)
{
    if (service.compare(u"MySQL", Qt::CaseInsensitive) == 0)
        return {QStringLiteral("mariadb"), QStringLiteral("mysql")};
    return {service};
}

namespace {

bool unit_active(const QString &unit)
{
    QProcess process;
    process.start(QStringLiteral("systemctl"), {QStringLiteral("is-active"), QStringLiteral("--"), unit});
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
           process.readAllStandardOutput().trimmed() == "active";
}

} // namespace

bool LinuxSystemServices::is_service_running(const QString &machine, const QString &service)
{
    // Only this computer's services can be asked for; a remote service manager is not reachable from here.
    if (!machine.isEmpty() && machine != u"localhost" && machine != u"127.0.0.1")
        return false;
    if (service.isEmpty() || service.startsWith(u'-'))
        return false;
    for (const QString &unit : service_unit_names(service))
        if (unit_active(unit))
            return true;
    return false;
}

qint64 LinuxSystemServices::free_disk_bytes(const QString &path)
{
    QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

bool LinuxSystemServices::set_local_time(const QDateTime &time)
{
    if (!time.isValid())
        return false;
    // Only when the technician allowed it: a workstation that runs as root must not move a shared server's clock
    // unasked.
    if (!m_may_set_clock)
        return false;
    timespec value{};
    value.tv_sec = static_cast<time_t>(time.toSecsSinceEpoch());
    return clock_settime(CLOCK_REALTIME, &value) == 0;
}

QString LinuxSystemServices::power_off()
{
    // Through the system's power service, which decides whether this user may switch the computer off.
    QProcess process;
    process.start(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return QStringLiteral("Служба питания не ответила");
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return error.isEmpty() ? QStringLiteral("Выключение не разрешено") : error;
}

QString LinuxSystemServices::disk_name(const QString &path)
{
    QStorageInfo storage(path);
    return storage.isValid() ? storage.rootPath() : path.left(1);
}

} // namespace velmora
