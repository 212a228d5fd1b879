#pragma once

// What the two emulated drivers share: the register they stand on, the record of every property write and method
// call (tests compare it with the expected sequence), the result code and its description, and the told-to-fail
// checks of the control file. Each driver maps the register's refusals to its own codes.

#include "fiscal/emulated/register_model.h"
#include "platform/fiscal_drivers.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace velmora::emulated {

class DriverCore : public FiscalDocumentLookup
{
public:
    explicit DriverCore(std::shared_ptr<RegisterModel> model) : m_model(std::move(model)) {}

    // The fiscal memory, as both vendors' drivers read it back; nothing while the register is out of reach.
    qint64 last_document_number() override;
    std::optional<Document> find_document(qint64 number) override;

    RegisterModel &model() { return *m_model; }
    const std::shared_ptr<RegisterModel> &shared_model() const { return m_model; }

    // "Name := value" for property writes, "Method() = code" for calls, in the order made.
    QStringList calls() const { return m_calls; }
    void clear_calls() { m_calls.clear(); }

    // Opens the emulator's settings (the ShowProperties call); the screens install it.
    using PropertiesDialog = std::function<void(RegisterModel &)>;
    void set_properties_dialog(PropertiesDialog dialog) { m_dialog = std::move(dialog); }

    // How a variant amount is written in the record: int64 1234, double 25, text "150".
    static QString variant_text(const QVariant &value);

protected:
    void wrote(const QString &property, const QString &value) { m_calls << property + QStringLiteral(" := ") + value; }
    // Raises the exception the control file orders, and answers a code it orders for this method.
    std::optional<int> before(const QString &method);
    int finish(const QString &method, int code, const QString &description);
    void show_dialog();

    std::shared_ptr<RegisterModel> m_model;
    QStringList m_calls;
    int m_result = 0;
    QString m_description;
    PropertiesDialog m_dialog;
};

} // namespace velmora::emulated
