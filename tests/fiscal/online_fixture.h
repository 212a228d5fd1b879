#pragma once

// The online fiscal kinds on a real database of either kind against the emulated services, started in the test's
// process and spoken to over loopback HTTP.

#include "fiscal/web_kassa.h"
#include "fiscal_fixture.h"
#include "fiscalservice/ikkm_service.h"
#include "fiscalservice/webkassa_service.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmora::test {

class OnlineTest : public FiscalTest
{
protected:
    // Every request the service received on path, oldest first.
    static QJsonArray requests_to(const fiscalservice::ServiceBase &service, const QString &path)
    {
        QJsonArray out;
        for (const QJsonValue &value : service.requests())
            if (value.toObject().value(QStringLiteral("path")).toString() == path)
                out.append(value);
        return out;
    }
    static QString body_of(const QJsonValue &request)
    {
        return request.toObject().value(QStringLiteral("body")).toString();
    }

    static QString read_file(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void fault(fiscalservice::ServiceBase &service, const QString &path, fiscalservice::FaultMode mode, int times = 1)
    {
        fiscalservice::Fault f;
        f.path = path;
        f.mode = mode;
        f.times = times;
        service.set_fault(f);
    }
};

} // namespace velmora::test
