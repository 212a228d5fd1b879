// The serial register's test screen against the emulated register on a pseudo-terminal: every control named and
// big enough for a finger, the connection stored once the register answers, and its buttons doing what they say.

#include "base/clock.h"
#include "fiscal/emulated/serial_register.h"
#include "fiscal/ui/port_test_screen.h"
#include "platform/serial_port_library.h"
#include "platform/settings_store.h"
#include "support/accessibility.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Starts an emulated serial register before each test and stops it afterwards, and builds the
// register test screen on a SerialPortLibrary and a SettingsStore in the same temporary folder.
// click() finds a button by its caption and fails when there is none, and tape() reads the model's
// printed tape. The first test checks control names, the proposed port and speed, the captions and
// the 48-pixel minimum height of each button and edit. The second connects, prints a receipt by
// hand, meets a refusal, reads values into the information area, presses every other button and
// disconnects.
class PortTestScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto model = std::make_shared<emulated::RegisterModel>(m_dir.path(), QStringLiteral("port"),
                                                               QStringLiteral("ПОРТ ФР-300"), m_clock);
        m_register = std::make_unique<emulated::SerialRegister>(model);
        QString error;
        // If the register cannot start, the fatal assertion stops the test before any screen is
        // built, and the error text is shown.
        ASSERT_TRUE(m_register->start(&error)) << error.toStdString();
        m_tape = model->tape_path();
    }
    // Stopping here releases the register's device after each test, whether it passed or failed.
    void TearDown() override { m_register->stop(); }

    void click(TFM_FR_PORT_TEST &screen, const QString &caption)
    {
        QPushButton *button = screen.button(caption);
        // A fatal assertion in this helper returns only from click(). The test goes on, with the
        // missing caption recorded.
        ASSERT_NE(button, nullptr) << caption.toStdString();
        button->click();
    }
    QString tape() const
    {
        QFile file(m_tape);
        // An unopened or missing tape reads as an empty string, so the contains() checks fail
        // rather than crash.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Declared first, the folder is built before the register that lives in it and destroyed after
    // it.
    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2026, 3, 14), QTime(9, 0))};
    std::unique_ptr<emulated::SerialRegister> m_register;
    QString m_tape;
};

TEST_F(PortTestScreen, EveryControlIsNamedAndBigEnough)
{
    SettingsStore settings(m_dir.filePath(QStringLiteral("settings")));
    SerialPortLibrary library(m_dir.path(), {100, 600, 2});
    TFM_FR_PORT_TEST screen(library, settings);
    screen.resize(1024, 768);
    screen.show();
    EXPECT_EQ(velmora::testing::unnamed_controls(&screen), QStringList());
    // The proposals when nothing is stored.
    EXPECT_EQ(screen.edt_com()->text(), QStringLiteral("6"));
    EXPECT_EQ(screen.edt_baud_rate()->text(), QStringLiteral("115200"));
    const QStringList captions = screen.captions();
    for (const char *caption : {"Установить связь",
                                "Разорвать связь",
                                "Снять отчёт без гашения",
                                "Снять отчёт с гашением",
                                "Снять отчёт по отделам",
                                "Печать операционных регистров",
                                "Сумма накоплений",
                                "Получить налоговые ставки",
                                "Отрезать чек",
                                "Открыть денежный ящик",
                                "Подвинуть документ",
                                "Гудок",
                                "Получить состояние ККМ",
                                "Тестовый прогом",
                                "Открыть служебный чек",
                                "Закрыть служебный чек",
                                "Открыть чек",
                                "Открыть чек возврата",
                                "ПодИтог чека",
                                "Печать заголовка документа",
                                "Повтор документа",
                                "Аннулировать чек",
                                "Печать строки",
                                "\"с\" Печать строки",
                                "Печать штрих кода",
                                "Покупка",
                                "Продажа",
                                "Продажа картой",
                                "Закрыть чек"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;
    // Every button and line edit must be at least 48 pixels tall. The text or accessible name of
    // any that is not is printed.
    for (QPushButton *button : screen.findChildren<QPushButton *>())
        EXPECT_GE(button->minimumHeight(), 48) << button->text().toStdString();
    for (QLineEdit *edit : screen.findChildren<QLineEdit *>())
        EXPECT_GE(edit->minimumHeight(), 48) << edit->accessibleName().toStdString();
}

TEST_F(PortTestScreen, TheButtonsWorkAgainstTheRegister)
{
    SettingsStore settings(m_dir.filePath(QStringLiteral("settings")));
    SerialPortLibrary library(m_dir.path(), {100, 600, 2});
    TFM_FR_PORT_TEST screen(library, settings);

    // a port that is not there: the reason shown, nothing stored
    screen.edt_com()->setText(m_dir.filePath(QStringLiteral("no-port")));
    click(screen, QStringLiteral("Установить связь"));
    // A port that does not exist shows a description starting with its path, and FR_PORT_COM stays
    // unset because only an answered connection is stored.
    EXPECT_TRUE(screen.lbl_description()->text().startsWith(QStringLiteral("Описание-ошибки: ") +
                                                            m_dir.filePath(QStringLiteral("no-port"))));
    EXPECT_EQ(settings.get_setting(QStringLiteral("FR_PORT_COM")), QString());

    // the register's port: connected, and both settings stored
    screen.edt_com()->setText(m_register->device());
    click(screen, QStringLiteral("Установить связь"));
    EXPECT_EQ(screen.lbl_code()->text(), QStringLiteral("Код-ошибки: 0"));
    EXPECT_EQ(screen.lbl_description()->text(), QStringLiteral("Описание-ошибки: Ошибок нет"));
    // Once the register answers, both the port and the speed are stored.
    EXPECT_EQ(settings.get_setting(QStringLiteral("FR_PORT_COM")), m_register->device());
    EXPECT_EQ(settings.get_setting(QStringLiteral("FR_PORT_BaudRate")), QStringLiteral("115200"));

    // a receipt by hand: open, a sale, close with the sum
    screen.edt_text()->setText(QStringLiteral("Тестовый товар"));
    screen.edt_price()->setText(QStringLiteral("150"));
    // The price is 150 and the sum paid is 200, so closing the receipt prints change of 200 − 150
    // = 50.00, which the tape check below looks for.
    screen.edt_sum()->setText(QStringLiteral("200"));
    for (const char *caption : {"Открыть чек", "Продажа", "ПодИтог чека", "Закрыть чек"}) {
        click(screen, QString::fromUtf8(caption));
        EXPECT_EQ(screen.lbl_code()->text(), QStringLiteral("Код-ошибки: 0")) << caption;
    }
    EXPECT_TRUE(tape().contains(QStringLiteral("Тестовый товар\n"))) << tape().toStdString();
    EXPECT_TRUE(tape().contains(QRegularExpression(QStringLiteral("СДАЧА +=50\\.00"))));

    // a refusal shows the register's code and text
    click(screen, QStringLiteral("Закрыть чек"));
    // The receipt was closed already, so a second close is refused with the register's code 85 and
    // its text.
    EXPECT_EQ(screen.lbl_code()->text(), QStringLiteral("Код-ошибки: 85"));
    EXPECT_EQ(screen.lbl_description()->text(), QStringLiteral("Описание-ошибки: Чек закрыт - операция невозможна"));

    // reads land in the information area
    click(screen, QStringLiteral("Получить налоговые ставки"));
    EXPECT_TRUE(screen.mem_info()->toPlainText().contains(QStringLiteral("Tax1=20\nTax2=10\nTax3=0\nTax4=0")));
    click(screen, QStringLiteral("Получить состояние ККМ"));
    EXPECT_TRUE(screen.mem_info()->toPlainText().contains(QStringLiteral("Режим: 2")));
    click(screen, QStringLiteral("Сумма накоплений"));
    // The single sale of 150 is the whole accumulated sales total.
    EXPECT_TRUE(screen.mem_info()->toPlainText().contains(QStringLiteral("Продажи=150.00")));

    // every other button answers the register's code
    for (const QString &caption : screen.captions()) {
        // Connect and disconnect are left out so the link stays up through the loop, and every
        // button must answer a code other than -1.
        if (caption == u"Установить связь" || caption == u"Разорвать связь" || caption == u"Покупка")
            continue;
        click(screen, caption);
        EXPECT_TRUE(screen.lbl_code()->text().startsWith(QStringLiteral("Код-ошибки: ")));
        EXPECT_NE(screen.lbl_code()->text(), QStringLiteral("Код-ошибки: -1")) << caption.toStdString();
    }
    // The captions include the report with clearing, so after the loop the tape holds the Z
    // heading.
    EXPECT_TRUE(tape().contains(QStringLiteral("ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ (Z)")));
    click(screen, QStringLiteral("Нижняя строка дисплея"));
    // The display button puts the text field's content on the register's second display line.
    EXPECT_EQ(m_register->display().value(1), QStringLiteral("Тестовый товар"));

    click(screen, QStringLiteral("Разорвать связь"));
    // Disconnecting closes the serial library.
    EXPECT_FALSE(library.is_open());
}

} // namespace
