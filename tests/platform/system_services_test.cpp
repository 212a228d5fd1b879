// The service check on this system: which units a Windows service name is asked as, answered by a stand-in for
// systemctl placed first on PATH.

#include "fakes/scripted_prompts.h"
#include "platform/system_services.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

TEST(SystemServices, TheDatabaseServiceIsAskedByItsUnitNames)
{
    EXPECT_EQ(service_unit_names(QStringLiteral("MySQL")),
              (QStringList{QStringLiteral("mariadb"), QStringLiteral("mysql")}));
    EXPECT_EQ(service_unit_names(QStringLiteral("mysql")),
              (QStringList{QStringLiteral("mariadb"), QStringLiteral("mysql")}));
    EXPECT_EQ(service_unit_names(QStringLiteral("cups")), QStringList{QStringLiteral("cups")});
}

TEST(SystemServices, ARunningMariadbOrMysqlUnitIsTheRunningDatabaseService)
{
    // A systemctl that writes each question to a file and calls active only the units listed in another.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString asked = dir.filePath(QStringLiteral("asked.txt"));
    const QString active = dir.filePath(QStringLiteral("active.txt"));
    QFile script(dir.filePath(QStringLiteral("systemctl")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\n"
                                "echo \"$*\" >> '%1'\n"
                                "if grep -qx -- \"$3\" '%2' 2>/dev/null; then echo active; exit 0; fi\n"
                                "echo inactive; exit 3\n")
                     .arg(asked, active)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ':' + path);
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    velmora::testing::ScriptedPrompts prompts;
    LinuxSystemServices services(prompts, false);
    const struct
    {
        const char *active_units;
        const char *service;
        bool running;
        const char *questions; // what systemctl was asked, one line each
    } cases[] = {
        {"mariadb\n", "MySQL", true, "is-active -- mariadb\n"},
        {"mysql\n", "MySQL", true, "is-active -- mariadb\nis-active -- mysql\n"},
        {"", "MySQL", false, "is-active -- mariadb\nis-active -- mysql\n"},
        {"MySQL\n", "MySQL", false, "is-active -- mariadb\nis-active -- mysql\n"}, // no unit has the Windows name
        {"cups\n", "cups", true, "is-active -- cups\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.service);
        QFile::remove(asked);
        QFile units(active);
        ASSERT_TRUE(units.open(QIODevice::WriteOnly | QIODevice::Truncate));
        units.write(c.active_units);
        units.close();
        EXPECT_EQ(services.is_service_running({}, QString::fromUtf8(c.service)), c.running) << c.active_units;
        QFile questions(asked);
        ASSERT_TRUE(questions.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(questions.readAll()), QString::fromUtf8(c.questions));
    }
    // another computer's services are not asked for at all
    QFile::remove(asked);
    EXPECT_FALSE(services.is_service_running(QStringLiteral("server2"), QStringLiteral("MySQL")));
    EXPECT_FALSE(QFile::exists(asked));
}
