#pragma once

// The emulated register's properties dialog, opened by the driver's ShowProperties (the settings screen's
// "Тест драйвера"): what the register holds now, the venue line it prints, and what it is told to fail.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace velmora {

namespace emulated {
class EmulatedDriverFactory;
class RegisterModel;
} // namespace emulated

class EmulatorPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EmulatorPropertiesDialog(emulated::RegisterModel &model, QWidget *parent = nullptr);

    QLineEdit *edt_header() const { return m_header; }
    QCheckBox *chk_no_link() const { return m_no_link; }
    QCheckBox *chk_paper_out() const { return m_paper_out; }
    QCheckBox *chk_shift_expired() const { return m_shift_expired; }
    QLineEdit *edt_fail_method() const { return m_fail_method; }
    QLineEdit *edt_fail_code() const { return m_fail_code; }
    QLineEdit *edt_exception() const { return m_exception; }
    QLabel *lbl_state() const { return m_state; }

    // Writes the dialog's values to the register's control file (the "Сохранить" button).
    void save();

private:
    emulated::RegisterModel &m_model;
    QLabel *m_state;
    QLineEdit *m_header;
    QCheckBox *m_no_link;
    QCheckBox *m_paper_out;
    QCheckBox *m_shift_expired;
    QLineEdit *m_fail_method;
    QLineEdit *m_fail_code;
    QLineEdit *m_exception;
    QString m_old_fail_key;
};

// Makes every emulated driver the factory creates open this dialog, modal, on ShowProperties.
void install_properties_dialog(emulated::EmulatedDriverFactory &factory);

} // namespace velmora
