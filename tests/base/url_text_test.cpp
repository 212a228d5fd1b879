// URLs in logged and shown texts lose their user info, and nothing else changes.

#include "base/diagnostic_log.h"
#include "base/url_text.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::StringLiterals;

TEST(UrlText, UserInfoLeavesEveryUrlOfTheText)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {u"http://kassa:secret@cloud.example.kz/front/x.php"_s, u"http://cloud.example.kz/front/x.php"_s},
        {u"https://kassa@cloud.example.kz:8443"_s, u"https://cloud.example.kz:8443"_s},
        {u"ERROR! При POST запросе=http://u:p@h/a ошибка; прокси http://proxy:p%40ss@10.0.0.1:3128 тоже"_s,
         u"ERROR! При POST запросе=http://h/a ошибка; прокси http://10.0.0.1:3128 тоже"_s},
        {u"HTTP://user:p@ss@host/x"_s, u"HTTP://host/x"_s},
        {u"mysql://root:пароль@127.0.0.1:3306/velmora"_s, u"mysql://127.0.0.1:3306/velmora"_s},
        {u"Error transferring http://a:b@h/p?mail=x@y.kz - server replied: Not Found"_s,
         u"Error transferring http://h/p?mail=x@y.kz - server replied: Not Found"_s},
        // Nothing to take out.
        {u"http://cloud.example.kz/p?mail=x@y.kz#a@b"_s, u"http://cloud.example.kz/p?mail=x@y.kz#a@b"_s},
        {u"support@velmora.kz"_s, u"support@velmora.kz"_s},
        {u"Ответ... http://127.0.0.1:8080/x ok"_s, u"Ответ... http://127.0.0.1:8080/x ok"_s},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(without_user_info(c.text), c.expected) << c.text.toStdString();
}

TEST(UrlText, TheDiagnosticLogNeverKeepsThem)
{
    DiagnosticLog log;
    QStringList seen;
    QObject::connect(&log, &DiagnosticLog::line_added, [&](const QString &line) { seen << line; });
    log.log_line(u"Ошибка! При POST запросе=http://kassa1:demo2026@127.0.0.1:9/x Connection refused"_s);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(), u"0) Ошибка! При POST запросе=http://127.0.0.1:9/x Connection refused"_s);
    EXPECT_EQ(seen, log.lines());
}
