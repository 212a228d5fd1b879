// The demo loyalty library: stands in for the service's own library on this platform. Its login asks for the
// client's one-time code, its discount dialog asks the amount to take off the order's total; "Отмена" in the
// discount dialog answers "Errors" with the reason.

#include "clients/udsbridge_contract.h"

#include <QApplication>
#include <QInputDialog>
#include <QLocale>
#include <QString>

namespace {

void put(udsbridge_result_list *results, int index, const QString &text)
{
    results->set(results->list, index, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()));
}

QWidget *parent_of(void *)
{
    return QApplication::activeWindow();
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool udsbridge_SetLoginData(void *window)
{
    bool ok = false;
    const QString code = QInputDialog::getText(parent_of(window), QStringLiteral("UDS (демо)"),
                                               QStringLiteral("Одноразовый код клиента"), QLineEdit::Normal, {}, &ok);
    return ok && !code.trimmed().isEmpty();
}

extern "C" __attribute__((visibility("default"))) void udsbridge_IntMain(udsbridge_result_list *results, void *window,
                                                                         const uint16_t *total)
{
    const QString total_text = QString::fromUtf16(reinterpret_cast<const char16_t *>(total));
    const double order_total = total_text.toDouble();
    bool ok = false;
    const double amount = QInputDialog::getDouble(parent_of(window), QStringLiteral("UDS (демо)"),
                                                  QStringLiteral("Скидка в рублях к сумме ") + total_text, 0, 0,
                                                  order_total > 0 ? order_total * 2 : 1e9, 2, &ok);
    if (!ok) {
        put(results, 0, QStringLiteral("Errors"));
        put(results, 1, QStringLiteral("Клиент отказался от скидки"));
        return;
    }
    put(results, 0, QStringLiteral("OK"));
    put(results, 1, QString::number(amount, 'f', 2));
}
