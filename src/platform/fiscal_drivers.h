#pragma once

// The two fiscal register drivers the workstation drives: Shtrih-M's "AddIn.DrvFR" and ATOL's "AddIn.FprnM45".
// The vendors' drivers are automation objects driven late-bound; these interfaces carry exactly the properties and
// methods the workstation writes, calls and reads, under the drivers' names (property writes are set_<Name>).
// Methods answer the driver's result code (0: done), which the driver also keeps in ResultCode. A broken driver
// object throws DriverError, as an automation call raises an exception. On Windows a bridge to the real objects
// implements them; here the emulated registers do (fiscal/emulated).

#include "platform/drivers.h"

#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace velmora {

// What an automation call raises: the driver could not be reached or refused the call outright.
class DriverError : public std::runtime_error
{
public:
    explicit DriverError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The register's fiscal memory read back: the number of its last fiscal document and what a document was. A payment
// interrupted by a stop is put right from it: the receipt is on the register exactly when a receipt of the order's
// kind and total was made after the document the payment noted before asking. Shtrih-M's driver answers through
// FNGetStatus and FNFindDocument, ATOL's through its fiscal-storage document reading; a bridge whose driver has
// neither leaves the interface out, and the operator is asked instead.
class FiscalDocumentLookup
{
public:
    virtual ~FiscalDocumentLookup() = default;

    struct Document
    {
        qint64 number = 0;
        int type = 0;      // fiscal_document_receipt for a cash receipt
        int operation = 0; // fiscal_operation_sale or fiscal_operation_return
        qint64 total = 0;  // kopecks
    };
    // The last fiscal document's number; -1 when the register cannot be read.
    virtual qint64 last_document_number() = 0;
    // A document by its number; nothing when the register has none such or cannot be read.
    virtual std::optional<Document> find_document(qint64 number) = 0;
};
inline constexpr int fiscal_document_receipt = 3;
inline constexpr int fiscal_operation_sale = 1;
inline constexpr int fiscal_operation_return = 2;

inline const QString shtrih_driver_name = QStringLiteral("AddIn.DrvFR");
inline const QString atol_driver_name = QStringLiteral("AddIn.FprnM45");

// Shtrih-M, "AddIn.DrvFR". Amounts (Price, Summ1, Summ2) are variants: the workstation sends whole numbers as
// 64-bit integers, and the cash operations send text; the driver converts.
class DrvFR : public FiscalDriver
{
public:
    QString driver_name() const override { return shtrih_driver_name; }

    // -- properties
    virtual int ResultCode() const = 0;
    virtual QString ResultCodeDescription() const = 0;
    virtual int ECRMode() const = 0;
    virtual void set_StringForPrinting(const QString &value) = 0;
    virtual void set_quantity(double value) = 0;
    virtual void set_Price(const QVariant &value) = 0;
    virtual void set_Department(int value) = 0;
    virtual void set_tax1(int value) = 0;
    virtual void set_Summ1(const QVariant &value) = 0;
    virtual void set_Summ2(const QVariant &value) = 0;
    virtual void set_StringQuantity(int value) = 0;
    virtual void set_CutType(bool value) = 0;

    // -- methods
    virtual int connect() = 0;
    virtual int Disconnect() = 0;
    virtual int GetShortECRStatus() = 0;
    virtual int PrintString() = 0;
    virtual int PrintWideString() = 0;
    virtual int ContinuePrint() = 0;
    virtual int CancelCheck() = 0;
    virtual int CutCheck() = 0;
    virtual int FeedDocument() = 0;
    virtual int sale() = 0;
    virtual int ReturnSale() = 0;
    virtual int CloseCheck() = 0;
    virtual int OpenDrawer() = 0;
    virtual int CashInCome() = 0;
    virtual int CashOutCome() = 0;
    virtual int PrintReportWithoutCleaning() = 0;
    virtual int PrintReportWithCleaning() = 0;
    virtual int WaitForPrinting() = 0;
    // The driver's own settings dialog.
    virtual int ShowProperties() = 0;
};

// ATOL, "AddIn.FprnM45" (also the ELVIS-MICRO-F register). Price and Summ are variants: 64-bit integers, or
// floating-point numbers when the amounts are divided by 100; the cash operations send text.
class FprnM45 : public FiscalDriver
{
public:
    QString driver_name() const override { return atol_driver_name; }

    // -- properties
    virtual int ResultCode() const = 0;
    virtual QString ResultDescription() const = 0;
    virtual bool DeviceEnabled() const = 0;
    // Setting it true connects the device, false disconnects it.
    virtual void set_DeviceEnabled(bool value) = 0;
    virtual int CheckState() const = 0;     // non-zero while a receipt is open
    virtual bool SessionOpened() const = 0; // a shift is open on the register
    virtual void set_Password(const QString &value) = 0;
    virtual void set_Mode(int value) = 0;
    virtual void set_Caption(const QString &value) = 0;
    virtual void set_Name(const QString &value) = 0;
    virtual void set_Price(const QVariant &value) = 0;
    virtual void set_Quantity(double value) = 0;
    virtual void set_Department(int value) = 0;
    virtual void set_Summ(const QVariant &value) = 0;
    virtual void set_TypeClose(int value) = 0;
    virtual void set_ReportType(int value) = 0;

    // -- methods
    virtual int GetStatus() = 0;
    virtual int SetMode() = 0;
    // Connects and enters the mode given by Mode and Password, as SetMode does.
    virtual int connect() = 0;
    virtual int CancelCheck() = 0;
    virtual int PrintString() = 0;
    virtual int Registration() = 0;
    virtual int Return() = 0;
    virtual int Delivery() = 0;
    virtual int PartialCut() = 0;
    virtual int FullCut() = 0;
    virtual int CashInCome() = 0;
    virtual int CashOutCome() = 0;
    virtual int Report() = 0;
    virtual int ShowProperties() = 0;
};

} // namespace velmora
