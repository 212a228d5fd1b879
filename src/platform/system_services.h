#pragma once

// Operating-system services the workstation asks for: elevated starts, the service manager, disk space.
// The Windows build implements them with the system's calls; here they say honestly what Linux cannot do.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace velmora {

class Prompts;

class SystemServices
{
public:
    virtual ~SystemServices() = default;

    // Starts the file with administrator rights and waits for it; false (after a message) when it cannot.
    virtual bool run_elevated(const QString &file, const QString &parameters) = 0;
    // True only when the service is running.
    virtual bool is_service_running(const QString &machine, const QString &service) = 0;
    // Free bytes on the disk holding path; negative when it cannot be determined.
    virtual qint64 free_disk_bytes(const QString &path) = 0;
    // How the disk is named in the free-space warning (a drive letter on Windows, the mount point here).
    virtual QString disk_name(const QString &path) = 0;
    // Sets the computer's clock; false when the system refuses (it needs administrator rights).
    virtual bool set_local_time(const QDateTime &time) = 0;
    // Switches the computer off; the error text when the system refuses, empty when it goes.
    virtual QString power_off() = 0;
};

// The units a Windows service name stands for on this system. The database server's service "MySQL" runs here as
// the unit "mariadb" or "mysql", as the distributions' packages name it (any letter case asks for both); other
// names are asked for as they are.
QStringList service_unit_names(const QString &service);

class LinuxSystemServices final : public SystemServices
{
public:
    // may_set_clock: the technician allowed the program to set the computer's clock.
    LinuxSystemServices(Prompts &prompts, bool may_set_clock) : m_prompts(prompts), m_may_set_clock(may_set_clock) {}

    bool run_elevated(const QString &file, const QString &parameters) override;
    bool is_service_running(const QString &machine, const QString &service) override;
    qint64 free_disk_bytes(const QString &path) override;
    QString disk_name(const QString &path) override;
    bool set_local_time(const QDateTime &time) override;
    QString power_off() override;

private:
    Prompts &m_prompts;
    bool m_may_set_clock = false;
};

} // namespace velmora
