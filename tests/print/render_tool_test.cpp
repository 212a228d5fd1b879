// The command-line renderer as a technician runs it: a template, sample data and variables in, files out; a
// broken template or option gives a non-zero exit and says why.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Rendered
{
    int code = -1;
    QString errors;
};

// Runs the renderer built with the tests, waits up to 60 s, and returns its exit code and standard
// error.
Rendered render(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_RENDER_PATH), arguments);
    process.waitForFinished(60000);
    return Rendered{process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

TEST(RenderTool, TemplateAndDataToFiles)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(u"bill.png"_s);
    const QString text = dir.filePath(u"bill.txt"_s);
    const Rendered run = render({QStringLiteral(VELMORA_TEMPLATES_DIR "/schet_58.xml"), u"--data"_s,
                                 QStringLiteral(VELMORA_SAMPLES_DIR "/schet.json"), u"--var"_s, u"numschet=77"_s,
                                 u"--hide"_s, u"memo19"_s, u"--out"_s, u"png:"_s + png, u"--out"_s, u"text:"_s + text});
    ASSERT_EQ(run.code, 0) << run.errors.toStdString();
    const QImage image(png);
    // A 58 mm template at 8 dots per mm gives an image 464 pixels wide.
    EXPECT_EQ(image.width(), 58 * 8);
    EXPECT_GT(image.height(), image.width());
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString printed = QString::fromUtf8(file.readAll());
    // schet.json would supply its own number; the --var given after --data replaces it.
    EXPECT_TRUE(printed.contains(u"СЧЕТ № 77"_s)) << "a --var after --data wins";
    EXPECT_TRUE(printed.contains(u"Стол:"_s));
    EXPECT_FALSE(printed.contains(u"Зал 1, стол 7"_s)) << "memo19 hidden";
}

TEST(RenderTool, FailuresExitNonZero)
{
    QTemporaryDir dir;
    QFile broken(dir.filePath(u"broken.xml"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // align="middle" is not an accepted alignment, so loading the template fails.
    broken.write("<report><title><row><text align=\"middle\">x</text></row></title></report>");
    broken.close();
    const struct
    {
        QStringList arguments;
        const char *says;
    } cases[] = {
        {{broken.fileName(), u"--out"_s, u"text:"_s + dir.filePath(u"x.txt"_s)}, "align"},
        {{dir.filePath(u"none.xml"_s), u"--out"_s, u"text:/dev/null"_s}, "Не найден шаблон"},
        {{QStringLiteral(VELMORA_TEMPLATES_DIR "/schet.xml")}, "no --out"},
        {{QStringLiteral(VELMORA_TEMPLATES_DIR "/schet.xml"), u"--colour"_s, u"red"_s}, "unknown option"},
        {{QStringLiteral(VELMORA_TEMPLATES_DIR "/schet.xml"), u"--out"_s, u"Нет такого принтера"_s},
         "не найден в системе"},
    };
    // Every case must exit non-zero and name its problem on standard error.
    for (const auto &c : cases) {
        const Rendered run = render(c.arguments);
        EXPECT_NE(run.code, 0) << c.says;
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.says))) << run.errors.toStdString();
    }
}

} // namespace
