/*
 * Stands in for the system services with answers that a test sets in public fields beforehand, and
 * records calls to read afterwards. Elevated starts and requested clock settings are appended in
 * call order, and power-offs are counted. Each call returns the field's value at the moment of the
 * call.
 */
#pragma once

// System services with answers set by the test.

#include "platform/system_services.h"

#include <QStringList>

namespace velmora::testing {

class FakeServices final : public SystemServices
{
public:
    bool run_elevated(const QString &file, const QString &) override
    {
        // Only the file is kept; the arguments are not recorded.
        started.append(file);
        return elevated_result;
    }
    bool is_service_running(const QString &, const QString &service) override
    {
        return running_services.contains(service);
    }
    qint64 free_disk_bytes(const QString &) override { return free_bytes; }
    QString disk_name(const QString &) override { return QStringLiteral("/"); }
    QString power_off() override
    {
        ++power_offs;
        return power_off_error;
    }
    bool set_local_time(const QDateTime &time) override
    {
        clock_set_to.append(time);
        return clock_settable;
    }

    bool elevated_result = true;
    QStringList started;
    QStringList running_services;
    qint64 free_bytes = 50'000'000'000;
    // By default every clock setting is refused, though it is still recorded.
    bool clock_settable = false;
    int power_offs = 0;
    QString power_off_error;
    QList<QDateTime> clock_set_to;
};

} // namespace velmora::testing
