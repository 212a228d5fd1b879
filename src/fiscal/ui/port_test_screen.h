#pragma once

// The register test screen of the Shtrih-M register on a serial port ("Тест драйвера" for "ПОРТ ФР-300"): the port
// and speed, a button for every call of the serial-port library a technician tries, and the code and description
// of the last answer. "Установить связь" stores the port and speed once the register answers.

#include <QDialog>
#include <QMap>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class PortLibrary;
class SettingsStore;

class TFM_FR_PORT_TEST : public QDialog
{
    Q_OBJECT
public:
    TFM_FR_PORT_TEST(PortLibrary &library, SettingsStore &settings, QWidget *parent = nullptr);

    QLineEdit *edt_com() const { return m_com; }
    QLineEdit *edt_baud_rate() const { return m_baud_rate; }
    QLineEdit *edt_text() const { return m_text; }
    QLineEdit *edt_price() const { return m_price; }
    QLineEdit *edt_quantity() const { return m_quantity; }
    QLineEdit *edt_sum() const { return m_sum; }
    QLabel *lbl_code() const { return m_code; }
    QLabel *lbl_description() const { return m_description; }
    QPlainTextEdit *mem_info() const { return m_info; }
    // The button of a caption, for the tests and the screen's own wiring.
    QPushButton *button(const QString &caption) const { return m_buttons.value(caption); }
    QStringList captions() const { return m_buttons.keys(); }

private:
    // Runs one call of the library and shows its result; what it read goes to the information area.
    void run(const std::function<QString()> &call);
    void add(const QString &caption, const std::function<QString()> &call);
    void btn_connectClick();
    void set_position();

    PortLibrary &m_library;
    SettingsStore &m_settings;
    QLineEdit *m_com;
    QLineEdit *m_baud_rate;
    QLineEdit *m_text;
    QLineEdit *m_price;
    QLineEdit *m_quantity;
    QLineEdit *m_sum;
    QLabel *m_code;
    QLabel *m_description;
    QPlainTextEdit *m_info;
    QMap<QString, QPushButton *> m_buttons;
    QList<QPushButton *> m_order;
};

} // namespace velmora
