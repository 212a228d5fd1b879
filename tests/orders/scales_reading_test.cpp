// The scales key of the number pad against the emulated scales of both kinds: the weight read, each failure's
// message and what it leaves in the pad, and scales that never answer.

#include "base/prompts.h"
#include "db/point_config.h"
#include "fakes/scripted_prompts.h"
#include "orders/scales_reading.h"
#include "platform/scales.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// Hands out emulated scales on the test's folder for both kinds, and no fiscal driver.
// missing_driver makes the Shtrih kind fail as an unloadable driver, writing the reason through
// error.
class ScalesFactory final : public DriverFactory
{
public:
    explicit ScalesFactory(QString folder) : m_folder(std::move(folder)) {}
    std::unique_ptr<FiscalDriver> create_fiscal_driver(int, QString *) override { return nullptr; }
    std::unique_ptr<Scales> create_massa_k_scales(QString *) override
    {
        return std::make_unique<EmulatedScales>(m_folder, EmulatedScales::Kind::massa_k);
    }
    std::unique_ptr<Scales> create_shtrih_scales(QString *error) override
    {
        if (missing_driver) {
            *error = QStringLiteral(" Класс не зарегистрирован");
            return nullptr;
        }
        return std::make_unique<EmulatedScales>(m_folder, EmulatedScales::Kind::shtrih);
    }
    bool missing_driver = false;

private:
    QString m_folder;
};

class ScalesReadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_factory = std::make_unique<ScalesFactory>(m_dir.path());
    }
    // Replaces the control file in the folder the emulated scales were given; its contents decide
    // how the next reading goes.
    void control(const QString &text)
    {
        QFile file(m_dir.filePath(QStringLiteral("scales_control.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Reads the emulated scales' log. It gives an empty string when there is no log yet, so counts
    // on it are then zero.
    QString log()
    {
        QFile file(m_dir.filePath(QStringLiteral("scales_log.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Fixes the port to the path the log checks count, with a default timeout of 3000 ms.
    std::optional<QString> read(int timeout_ms = 3000)
    {
        return read_scales_weight(m_point, *m_factory, m_prompts, {QStringLiteral("/dev/ttyUSB0"), timeout_ms});
    }

    // m_dir is declared first, so it is destroyed after the scales held in m_point that were made
    // on its path.
    QTemporaryDir m_dir;
    std::unique_ptr<ScalesFactory> m_factory;
    PointConfig m_point;
    testing::ScriptedPrompts m_prompts;
};

TEST_F(ScalesReadingTest, MassaKReadsGramsAndSaysWhyItCannot)
{
    m_point.slim_massa = 1;
    QString error;
    m_point.massa_k_scales = m_factory->create_massa_k_scales(&error);
    struct Case
    {
        const char *control;
        std::optional<QString> text; // nullopt: the pad keeps its text
        const char *message;
    };
    // 1.2345 becomes 1.235 and 0.25 becomes 0.250, so three decimals. An unstable weight gives an
    // empty text with a message, while a busy scale leaves the pad's text and shows no message at
    // all.
    const Case cases[] = {
        {"weight=1.2345\nstable=1\n", QStringLiteral("1.235"), nullptr},
        {"weight=0.25\n", QStringLiteral("0.250"), nullptr},
        {"weight=1.2\nstable=0\n", QString(), "Вес не стабилен!"},
        {"fail=connect\n", QString(), "Не удалось подключиться к весам МАССА-К!"},
        {"fail=busy\n", std::nullopt, nullptr},
        {"fail=error\n", std::nullopt,
         "Ошибка при попытке инициализации весов МАССА-К... OpenConnection: нет связи с весами"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        control(QString::fromLatin1(c.control));
        m_prompts.messages.clear();
        EXPECT_EQ(read(), c.text);
        if (c.message)
            EXPECT_EQ(m_prompts.message_texts(), QStringList{QString::fromUtf8(c.message)});
        else
            EXPECT_TRUE(m_prompts.messages.empty());
    }
    // Every reading set the port, and closed the connection whatever happened.
    EXPECT_EQ(log().count(QStringLiteral("Connection=/dev/ttyUSB0")), 6);
    // Six, one per case above, the failed ones included.
    EXPECT_EQ(log().count(QStringLiteral("CloseConnection")), 6);
}

TEST_F(ScalesReadingTest, ShtrihReadsKilogramsAndNothingWithoutScales)
{
    // With neither scales flag set on the point, the reading is the text 0 rather than nullopt.
    EXPECT_EQ(read(), QStringLiteral("0")) << "no scales used";
    m_point.slim = 1;
    control(QStringLiteral("weight=0.4\nstable=0\n"));
    EXPECT_EQ(read(), QStringLiteral("0.400")) << "this driver gives no stability flag";
    EXPECT_TRUE(log().contains(QStringLiteral("DeviceEnabled=1")));
    // The device is enabled for the reading and disabled last, as the log's final line shows.
    EXPECT_TRUE(log().endsWith(QStringLiteral("DeviceEnabled=0\n")));

    control(QStringLiteral("fail=error\n"));
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(m_prompts.message_texts().back(),
              QStringLiteral("Весы Штрих-СЛИМ подключены DeviceEnabled: нет связи с весами"));

    m_factory->missing_driver = true;
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(m_prompts.message_texts().back(),
              QStringLiteral("Не удалось загрузить драйвер весов Штрих-СЛИМ, Scale45! Класс не зарегистрирован"));
}

TEST_F(ScalesReadingTest, ScalesThatNeverAnswerGiveUpWithAMessage)
{
    m_point.slim_massa = 1;
    QString error;
    m_point.massa_k_scales = m_factory->create_massa_k_scales(&error);
    control(QStringLiteral("fail=silent\n"));
    // A 200 ms timeout against scales told to stay silent.
    EXPECT_EQ(read(200), std::nullopt);
    EXPECT_EQ(m_prompts.message_texts(), QStringList{QStringLiteral("Весы не отвечают! Проверьте подключение весов.")});
    // Once the scales answer again, the next reading works: the one given up on was cancelled.
    control(QStringLiteral("weight=2\n"));
    std::optional<QString> text;
    // Up to 50 readings 20 ms apart, stopping at the first 2.000, so the check does not hinge on
    // the very first reading after the silent one.
    for (int attempt = 0; attempt < 50 && text != QStringLiteral("2.000"); ++attempt) {
        QThread::msleep(20);
        text = read();
    }
    EXPECT_EQ(text, QStringLiteral("2.000"));
}

} // namespace
} // namespace velmora
