#include "base/diagnostic_log.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(DiagnosticLog, NumbersLinesByCountBeforeAdding)
{
    DiagnosticLog log;
    log.log_line(QStringLiteral("первая"));
    log.log_line(QStringLiteral("вторая"));
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("0) первая"), QStringLiteral("1) вторая")}));
}

TEST(DiagnosticLog, EmptiesItselfPastAThousandLines)
{
    DiagnosticLog log;
    for (int i = 0; i <= DiagnosticLog::max_lines; ++i)
        log.log_line(QStringLiteral("x"));
    ASSERT_EQ(log.lines().size(), 1001);
    int cleared = 0;
    QObject::connect(&log, &DiagnosticLog::cleared, [&] { ++cleared; });
    log.log_line(QStringLiteral("после очистки"));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("0) после очистки")});
}
