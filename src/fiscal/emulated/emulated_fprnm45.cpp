/*
 * Implements the driver object for an emulated register on top of a shared RegisterModel: each
 * property setter records the write through wrote() and stores the value, and each command later
 * reads those stored values and calls the model. Most commands go through run(), which takes the
 * model's control hold for the whole call, applies the told-to-fail checks from before(), requires
 * DeviceEnabled and the needed current mode, then turns the model's RegisterError into a numeric
 * code with code_of(). SetMode and connect go through enter_mode() instead, which together with
 * disabling is the only code that changes the current mode. Every command stores its code and text
 * through fail() and returns the code.
 */
#include "fiscal/emulated/emulated_fprnm45.h"

namespace velmora::emulated {

EmulatedFprnM45::EmulatedFprnM45(std::shared_ptr<RegisterModel> model) : DriverCore(std::move(model)) {}

// Turns a model error into the numeric code the driver reports. nothing_to_continue shares
// wrong_mode, and a value outside the listed enumerators falls to the same code as bad_amount.
int EmulatedFprnM45::code_of(RegisterError error)
{
    switch (error) {
    case RegisterError::none:
        return 0;
    case RegisterError::no_link:
        return -1;
    case RegisterError::paper_out:
        return -3807;
    case RegisterError::shift_expired:
        return -3822;
    case RegisterError::receipt_open:
        return -3801;
    case RegisterError::no_receipt:
        return -3802;
    case RegisterError::payment_short:
        return -3835;
    case RegisterError::noncash_over:
        return -3836;
    case RegisterError::cash_short:
        return -3838;
    case RegisterError::shift_closed:
        return -3817;
    case RegisterError::nothing_to_continue:
        return wrong_mode;
    case RegisterError::bad_amount:
        return -3804;
    }
    return -3804;
}

// Gives the Russian text for a code. A code not listed here, such as one injected through the
// control file, gets a generic text followed by the number itself, e.g. code 5 ends in "5".
QString EmulatedFprnM45::description_of(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Ошибок нет");
    case -1:
        return QStringLiteral("Нет связи");
    case not_enabled:
        return QStringLiteral("Устройство не включено");
    case wrong_mode:
        return QStringLiteral("Команда не поддерживается в данном режиме");
    case -3801:
        return QStringLiteral("Чек уже открыт");
    case -3802:
        return QStringLiteral("Чек не открыт");
    case -3804:
        return QStringLiteral("Неверная сумма");
    case -3807:
        return QStringLiteral("Нет бумаги");
    case -3817:
        return QStringLiteral("Смена закрыта");
    case -3822:
        return QStringLiteral("Смена превысила 24 часа");
    case wrong_password:
        return QStringLiteral("Неверный пароль");
    case -3835:
        return QStringLiteral("Вносимая сумма меньше суммы чека");
    case -3836:
        return QStringLiteral("Сумма безналичной оплаты больше суммы чека");
    case -3838:
        return QStringLiteral("Недостаточно наличности в кассе");
    default:
        return QStringLiteral("Ошибка ККТ ") + QString::number(code);
    }
}

int EmulatedFprnM45::run(const QString &method, int needs_mode, const std::function<RegisterError()> &work)
{
    // The hold is taken first and lives until the command returns, so the told-to-fail checks and
    // the work run under the same hold.
    const RegisterModel::ControlHold hold(*m_model);
    // A code from before() ends the command at once, even on a disabled device, because it is
    // tested ahead of DeviceEnabled.
    if (const auto code = before(method))
        return fail(method, *code);
    if (!m_enabled)
        return fail(method, not_enabled);
    // needs_mode 0 lets the command run in any mode, including when no mode has been entered yet.
    if (needs_mode != 0 && m_current_mode != needs_mode)
        return fail(method, wrong_mode);
    // fail() also records success: RegisterError::none becomes code 0 and is stored like any other
    // code.
    return fail(method, code_of(work()));
}

// Disabling always succeeds and drops the entered mode. After enabling again, any command that
// needs a mode fails with wrong_mode until SetMode or connect runs.
void EmulatedFprnM45::set_DeviceEnabled(bool value)
{
    wrote(QStringLiteral("DeviceEnabled"), value ? QStringLiteral("true") : QStringLiteral("false"));
    const QString method = QStringLiteral("DeviceEnabled");
    if (!value) {
        m_enabled = false;
        m_current_mode = 0;
        m_result = 0;
        m_description = description_of(0);
        return;
    }
    // A general exception value wins over the method-specific raise key. Either one throws
    // DriverError, and m_enabled keeps its old value.
    QString exception = m_model->control_value(control::exception);
    if (exception.isEmpty())
        exception = m_model->control_value(control::raise_prefix + method);
    if (!exception.isEmpty()) {
        m_calls << method + QStringLiteral(" raised ") + exception;
        throw DriverError(exception);
    }
    // An injected code for DeviceEnabled takes the place of the link check. The device is enabled
    // only when the resulting code is 0, and only then are the model's control orders applied.
    const int code = m_model->injected_code(method).value_or(code_of(m_model->link()));
    m_result = code;
    m_description = description_of(code);
    m_enabled = code == 0;
    if (m_enabled)
        m_model->apply_control();
}

// Reports 1 while the model has a receipt open and 0 otherwise, whatever the driver's own mode.
int EmulatedFprnM45::CheckState() const
{
    return m_model->receipt_open() ? 1 : 0;
}

void EmulatedFprnM45::set_Password(const QString &value)
{
    wrote(QStringLiteral("Password"), value);
    m_password = value;
}
void EmulatedFprnM45::set_Mode(int value)
{
    wrote(QStringLiteral("Mode"), QString::number(value));
    m_mode = value;
}
void EmulatedFprnM45::set_Caption(const QString &value)
{
    wrote(QStringLiteral("Caption"), value);
    m_caption = value;
}
void EmulatedFprnM45::set_Name(const QString &value)
{
    wrote(QStringLiteral("Name"), value);
    m_name = value;
}
void EmulatedFprnM45::set_Price(const QVariant &value)
{
    wrote(QStringLiteral("Price"), variant_text(value));
    m_price = value;
}
void EmulatedFprnM45::set_Quantity(double value)
{
    wrote(QStringLiteral("Quantity"), QString::number(value));
    m_quantity = value;
}
void EmulatedFprnM45::set_Department(int value)
{
    wrote(QStringLiteral("Department"), QString::number(value));
    m_department = value;
}
void EmulatedFprnM45::set_Summ(const QVariant &value)
{
    wrote(QStringLiteral("Summ"), variant_text(value));
    m_summ = value;
}
void EmulatedFprnM45::set_TypeClose(int value)
{
    wrote(QStringLiteral("TypeClose"), QString::number(value));
    m_type_close = value;
}
void EmulatedFprnM45::set_ReportType(int value)
{
    wrote(QStringLiteral("ReportType"), QString::number(value));
    m_report_type = value;
}

int EmulatedFprnM45::GetStatus()
{
    return run(QStringLiteral("GetStatus"), 0, [this] { return m_model->link(); });
}

// Does not use run(), because entering a mode needs no current mode. It checks the link itself
// before comparing passwords.
int EmulatedFprnM45::enter_mode(const QString &method)
{
    if (const auto code = before(method))
        return fail(method, *code);
    if (!m_enabled)
        return fail(method, not_enabled);
    if (const RegisterError e = m_model->link(); e != RegisterError::none)
        return fail(method, code_of(e));
    const QString p13 = m_model->control_value(QStringLiteral("password13"));
    const QString p2 = m_model->control_value(QStringLiteral("password2"));
    // Mode 2 takes the password2 control value and modes 1 and 3 take password13, each falling
    // back to its default when the key is empty. For Mode 4, say, expected stays empty and the
    // call fails with wrong_mode.
    const QString expected = m_mode == 2                  ? (p2.isEmpty() ? atol_default_password_2 : p2)
                             : m_mode == 1 || m_mode == 3 ? (p13.isEmpty() ? atol_default_password_13 : p13)
                                                          : QString();
    if (expected.isEmpty())
        return fail(method, wrong_mode);
    if (m_password != expected)
        return fail(method, wrong_password);
    // A receipt keeps the register in mode 1 until it is closed or cancelled.
    if (m_model->receipt_open() && m_mode != 1)
        return fail(method, code_of(RegisterError::receipt_open));
    // The current mode changes only after every check has passed, so a failed SetMode leaves the
    // earlier mode in place.
    m_current_mode = m_mode;
    return fail(method, 0);
}

int EmulatedFprnM45::SetMode()
{
    return enter_mode(QStringLiteral("SetMode"));
}
int EmulatedFprnM45::connect()
{
    return enter_mode(QStringLiteral("connect"));
}

int EmulatedFprnM45::CancelCheck()
{
    return run(QStringLiteral("CancelCheck"), 1, [this] { return m_model->cancel_receipt(); });
}

// Prints the stored Caption in any entered mode, or with none entered.
int EmulatedFprnM45::PrintString()
{
    return run(QStringLiteral("PrintString"), 0, [this] { return m_model->print_text(m_caption); });
}

// Registration and Return share this path. The stored Price goes through RegisterModel::kopecks,
// and the item is always added with tax 0.
int EmulatedFprnM45::registration(const QString &method, ReceiptKind kind)
{
    return run(method, 1, [this, kind] {
        const auto price = RegisterModel::kopecks(m_price);
        if (!price)
            return RegisterError::bad_amount;
        return m_model->add_item(kind, m_name, *price, m_quantity, m_department, 0);
    });
}

int EmulatedFprnM45::Registration()
{
    return registration(QStringLiteral("Registration"), ReceiptKind::sale);
}
int EmulatedFprnM45::Return()
{
    return registration(QStringLiteral("Return"), ReceiptKind::return_sale);
}

int EmulatedFprnM45::Delivery()
{
    return run(QStringLiteral("Delivery"), 1, [this] {
        const auto sum = RegisterModel::kopecks(m_summ);
        if (!sum)
            return RegisterError::bad_amount;
        // TypeClose 0 is cash; any other type is a non-cash payment.
        const RegisterError e = m_type_close == 0 ? m_model->close_receipt(*sum, 0) : m_model->close_receipt(0, *sum);
        // Clearing Summ after a successful close means that a following CashInCome or CashOutCome
        // without a new Summ ends with bad_amount unless an earlier check fails first, because
        // kopecks gives 0 and both reject a sum of zero.
        if (e == RegisterError::none)
            m_summ = 0LL;
        return e;
    });
}

int EmulatedFprnM45::PartialCut()
{
    return run(QStringLiteral("PartialCut"), 0, [this] { return m_model->cut(true); });
}

int EmulatedFprnM45::FullCut()
{
    return run(QStringLiteral("FullCut"), 0, [this] { return m_model->cut(false); });
}

// Cash in and cash out need mode 1 and take their amount from Summ. A Summ that kopecks cannot
// read gives bad_amount without touching the model.
int EmulatedFprnM45::CashInCome()
{
    return run(QStringLiteral("CashInCome"), 1, [this] {
        const auto sum = RegisterModel::kopecks(m_summ);
        return sum ? m_model->cash_in(*sum) : RegisterError::bad_amount;
    });
}

int EmulatedFprnM45::CashOutCome()
{
    return run(QStringLiteral("CashOutCome"), 1, [this] {
        const auto sum = RegisterModel::kopecks(m_summ);
        return sum ? m_model->cash_out(*sum) : RegisterError::bad_amount;
    });
}

// ReportType 2 runs the X report in mode 2, and 1 runs the Z report in mode 3. Any other type asks
// for mode -1, which enter_mode never sets, so once the shared checks pass it ends with
// wrong_mode.
int EmulatedFprnM45::Report()
{
    const QString method = QStringLiteral("Report");
    if (m_report_type == 2)
        return run(method, 2, [this] { return m_model->x_report(); });
    if (m_report_type == 1)
        return run(method, 3, [this] { return m_model->z_report(); });
    return run(method, -1, [] { return RegisterError::bad_amount; });
}

// Needs neither DeviceEnabled nor a mode; only the told-to-fail checks can stop the dialog.
int EmulatedFprnM45::ShowProperties()
{
    if (const auto code = before(QStringLiteral("ShowProperties")))
        return fail(QStringLiteral("ShowProperties"), *code);
    show_dialog();
    return fail(QStringLiteral("ShowProperties"), 0);
}

} // namespace velmora::emulated
