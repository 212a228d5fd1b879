/*
 * The emulated Shtrih-M driver. Property setters record each write and keep the value in a field;
 * nothing reaches the model until a command is sent. Each command goes through run: the control
 * file's checks, then the command's work on the model, which returns a RegisterError that code_of
 * maps to the driver's code. finish stores that code with its description_of text for ResultCode
 * to read. Amounts are converted to kopecks, and a value that cannot be converted is refused as
 * bad_amount.
 */
#include "fiscal/emulated/emulated_drvfr.h"

namespace velmora::emulated {

EmulatedDrvFR::EmulatedDrvFR(std::shared_ptr<RegisterModel> model) : DriverCore(std::move(model)) {}

// A value outside the listed ones gets 51, the same code as bad_amount.
int EmulatedDrvFR::code_of(RegisterError error)
{
    switch (error) {
    case RegisterError::none:
        return 0;
    case RegisterError::no_link:
        return -1;
    case RegisterError::paper_out:
        return 107;
    case RegisterError::shift_expired:
        return 78;
    case RegisterError::receipt_open:
        return 74;
    case RegisterError::no_receipt:
        return 85;
    case RegisterError::payment_short:
        return 69;
    case RegisterError::noncash_over:
        return 72;
    case RegisterError::cash_short:
        return 70;
    case RegisterError::shift_closed:
        return 97;
    case RegisterError::nothing_to_continue:
        return 115;
    case RegisterError::bad_amount:
        return 51;
    }
    return 51;
}

// -34 and 88 are never produced by code_of but still get texts. Any other code, such as an
// injected 200, reads "Ошибка ККТ 200".
QString EmulatedDrvFR::description_of(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Ошибок нет");
    case -1:
        return QStringLiteral("Нет связи");
    case -34:
        return QStringLiteral("Ошибка ожидания печати");
    case 51:
        return QStringLiteral("Некорректные параметры в команде");
    case 69:
        return QStringLiteral("Сумма всех видов оплаты меньше итога чека");
    case 70:
        return QStringLiteral("Не хватает наличности в кассе");
    case 72:
        return QStringLiteral("Сумма безналичных оплат превышает итог чека");
    case 74:
        return QStringLiteral("Открыт чек - операция невозможна");
    case 78:
        return QStringLiteral("Смена превысила 24 часа");
    case 85:
        return QStringLiteral("Чек закрыт - операция невозможна");
    case 88:
        return QStringLiteral("Ожидание команды продолжения печати");
    case 97:
        return QStringLiteral("Смена закрыта - операция невозможна");
    case 107:
        return QStringLiteral("Нет чековой ленты");
    case 115:
        return QStringLiteral("Команда не поддерживается в данном режиме");
    default:
        return QStringLiteral("Ошибка ККТ ") + QString::number(code);
    }
}

// nullopt when the variant cannot be read as an amount; callers then refuse with bad_amount.
std::optional<qint64> EmulatedDrvFR::amount(const QVariant &value) const
{
    return RegisterModel::kopecks(value);
}

// The hold lasts until run returns, covering the checks, the work and finish, including any stall.
// An injected code skips the work, so the model stays unchanged.
int EmulatedDrvFR::run(const QString &method, const std::function<RegisterError()> &work)
{
    const RegisterModel::ControlHold hold(*m_model);
    if (const auto code = before(method))
        return finish(method, *code, description_of(*code));
    const int code = code_of(work());
    return finish(method, code, description_of(code));
}

// Setters only record and store; the value is used by the next command that reads it.
void EmulatedDrvFR::set_StringForPrinting(const QString &value)
{
    wrote(QStringLiteral("StringForPrinting"), value);
    m_string = value;
}
void EmulatedDrvFR::set_quantity(double value)
{
    wrote(QStringLiteral("quantity"), QString::number(value));
    m_quantity = value;
}
void EmulatedDrvFR::set_Price(const QVariant &value)
{
    wrote(QStringLiteral("Price"), variant_text(value));
    m_price = value;
}
void EmulatedDrvFR::set_Department(int value)
{
    wrote(QStringLiteral("Department"), QString::number(value));
    m_department = value;
}
void EmulatedDrvFR::set_tax1(int value)
{
    wrote(QStringLiteral("tax1"), QString::number(value));
    m_tax1 = value;
}
void EmulatedDrvFR::set_Summ1(const QVariant &value)
{
    wrote(QStringLiteral("Summ1"), variant_text(value));
    m_summ1 = value;
}
void EmulatedDrvFR::set_Summ2(const QVariant &value)
{
    wrote(QStringLiteral("Summ2"), variant_text(value));
    m_summ2 = value;
}
void EmulatedDrvFR::set_StringQuantity(int value)
{
    wrote(QStringLiteral("StringQuantity"), QString::number(value));
    m_string_quantity = value;
}
void EmulatedDrvFR::set_CutType(bool value)
{
    wrote(QStringLiteral("CutType"), value ? QStringLiteral("true") : QStringLiteral("false"));
    m_cut_type = value;
}

// The control file is applied only when the link is up; on no_link the ECR mode keeps its previous
// value.
int EmulatedDrvFR::connect()
{
    return run(QStringLiteral("connect"), [this] {
        const RegisterError e = m_model->link();
        if (e == RegisterError::none) {
            m_model->apply_control();
            m_ecr_mode = m_model->mode();
        }
        return e;
    });
}

int EmulatedDrvFR::Disconnect()
{
    return run(QStringLiteral("Disconnect"), [] { return RegisterError::none; });
}

int EmulatedDrvFR::GetShortECRStatus()
{
    return run(QStringLiteral("GetShortECRStatus"), [this] {
        const RegisterError e = m_model->link();
        if (e == RegisterError::none)
            m_ecr_mode = m_model->mode();
        return e;
    });
}

int EmulatedDrvFR::PrintString()
{
    return run(QStringLiteral("PrintString"), [this] { return m_model->print_text(m_string); });
}

int EmulatedDrvFR::PrintWideString()
{
    return run(QStringLiteral("PrintWideString"), [this] { return m_model->print_text(m_string, true); });
}

int EmulatedDrvFR::ContinuePrint()
{
    // Nothing in this register waits for a continuation: an interrupted print is refused outright.
    return run(QStringLiteral("ContinuePrint"), [this] {
        // A lost link is reported ahead of the refusal.
        const RegisterError e = m_model->link();
        return e != RegisterError::none ? e : RegisterError::nothing_to_continue;
    });
}

int EmulatedDrvFR::CancelCheck()
{
    return run(QStringLiteral("CancelCheck"), [this] { return m_model->cancel_receipt(); });
}

int EmulatedDrvFR::CutCheck()
{
    // The model receives the negation of CutType, so CutType false passes true.
    return run(QStringLiteral("CutCheck"), [this] { return m_model->cut(!m_cut_type); });
}

int EmulatedDrvFR::FeedDocument()
{
    // Feeds StringQuantity lines, 1 until it is set.
    return run(QStringLiteral("FeedDocument"), [this] { return m_model->feed(m_string_quantity); });
}

// Sale and return share the same fields. They are not cleared after an item, so the next item
// reuses any field that is not rewritten.
int EmulatedDrvFR::registration(const QString &method, ReceiptKind kind)
{
    return run(method, [this, kind] {
        const auto price = amount(m_price);
        if (!price)
            return RegisterError::bad_amount;
        return m_model->add_item(kind, m_string, *price, m_quantity, m_department, m_tax1);
    });
}

int EmulatedDrvFR::sale()
{
    return registration(QStringLiteral("sale"), ReceiptKind::sale);
}
int EmulatedDrvFR::ReturnSale()
{
    return registration(QStringLiteral("ReturnSale"), ReceiptKind::return_sale);
}

int EmulatedDrvFR::CloseCheck()
{
    // Both sums are converted before anything is closed, so a bad one leaves the receipt open.
    // Only a successful close resets them to 0, which means the next receipt's payment starts from
    // zero while a refused close keeps them for a retry.
    return run(QStringLiteral("CloseCheck"), [this] {
        const auto cash = amount(m_summ1);
        const auto card = amount(m_summ2);
        if (!cash || !card)
            return RegisterError::bad_amount;
        const RegisterError e = m_model->close_receipt(*cash, *card);
        if (e == RegisterError::none) {
            m_summ1 = 0LL;
            m_summ2 = 0LL;
        }
        return e;
    });
}

int EmulatedDrvFR::OpenDrawer()
{
    return run(QStringLiteral("OpenDrawer"), [this] {
        const RegisterError e = m_model->link();
        if (e == RegisterError::none)
            m_model->open_drawer();
        return e;
    });
}

int EmulatedDrvFR::CashInCome()
{
    // Unlike CloseCheck, Summ1 is not reset after a cash operation.
    return run(QStringLiteral("CashInCome"), [this] {
        const auto sum = amount(m_summ1);
        return sum ? m_model->cash_in(*sum) : RegisterError::bad_amount;
    });
}

int EmulatedDrvFR::CashOutCome()
{
    return run(QStringLiteral("CashOutCome"), [this] {
        const auto sum = amount(m_summ1);
        return sum ? m_model->cash_out(*sum) : RegisterError::bad_amount;
    });
}

int EmulatedDrvFR::PrintReportWithoutCleaning()
{
    return run(QStringLiteral("PrintReportWithoutCleaning"), [this] { return m_model->x_report(); });
}

int EmulatedDrvFR::PrintReportWithCleaning()
{
    return run(QStringLiteral("PrintReportWithCleaning"), [this] { return m_model->z_report(); });
}

int EmulatedDrvFR::WaitForPrinting()
{
    // Printing here is done when the command returns; the wait only finds out whether the register still answers
    // and has paper.
    return run(QStringLiteral("WaitForPrinting"), [this] {
        const RegisterError e = m_model->link();
        if (e != RegisterError::none)
            return e;
        // Paper counts as out only when the control value is "out".
        return m_model->control_value(control::paper) == u"out" ? RegisterError::paper_out : RegisterError::none;
    });
}

int EmulatedDrvFR::ShowProperties()
{
    // Answers none whenever before lets it through; with no dialog installed, nothing opens.
    return run(QStringLiteral("ShowProperties"), [this] {
        show_dialog();
        return RegisterError::none;
    });
}

} // namespace velmora::emulated
