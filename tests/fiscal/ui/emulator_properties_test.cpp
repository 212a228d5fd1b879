// The emulated register's properties dialog writes what it is told to fail into the control file the register
// reads, and shows it again when opened.

#include "base/clock.h"
#include "fiscal/emulated/emulated_driver_factory.h"
#include "fiscal/emulated/emulated_drvfr.h"
#include "fiscal/ui/emulator_properties.h"
#include "support/accessibility.h"
#include "support/qstring_print.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::emulated;

namespace {

// Checks the emulated register's properties dialog against a driver that shares the same model.
// Whatever the dialog saves must change what that driver does. "no link" makes connect return -1,
// and the failing method and code are stored as the control value "fail." plus the method name. A
// second dialog opened on the model shows the saved values again. The second test installs the
// dialog on a driver factory and checks that ShowProperties opens it as a modal window and returns
// 0 once it is closed.
TEST(EmulatorProperties, WhatIsSavedIsWhatTheRegisterDoes)
{
    QTemporaryDir dir;
    ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
    auto model =
        std::make_shared<RegisterModel>(dir.path(), QStringLiteral("shtrih"), QStringLiteral("ШТРИХ-М"), clock);
    EmulatedDrvFR fr(model);

    EmulatorPropertiesDialog dialog(*model);
    // An empty list means every control in the dialog carries a name.
    EXPECT_EQ(velmora::testing::unnamed_controls(&dialog), QStringList());
    dialog.edt_header()->setText(QStringLiteral("КАФЕ ВЕЛМОРА"));
    dialog.chk_no_link()->setChecked(true);
    dialog.edt_fail_method()->setText(QStringLiteral("CloseCheck"));
    dialog.edt_fail_code()->setText(QStringLiteral("69"));
    dialog.save();

    EXPECT_EQ(fr.connect(), -1);
    // The failing method is stored under "fail." plus its name, and its value is the code typed in
    // the dialog.
    EXPECT_EQ(model->control_value(QStringLiteral("fail.CloseCheck")), QStringLiteral("69"));
    EXPECT_EQ(model->control_value(QStringLiteral("header")), QStringLiteral("КАФЕ ВЕЛМОРА"));

    // Opened again, it shows what holds; a changed failing call replaces the old one.
    EmulatorPropertiesDialog again(*model);
    EXPECT_TRUE(again.chk_no_link()->isChecked());
    EXPECT_EQ(again.edt_fail_method()->text(), QStringLiteral("CloseCheck"));
    again.chk_no_link()->setChecked(false);
    // The code field still holds 69, so saving with the method "sale" clears fail.CloseCheck and
    // makes sale() answer 69.
    again.edt_fail_method()->setText(QStringLiteral("sale"));
    again.save();
    // Unchecking "no link" and saving lets connect succeed again, proving the saved control file
    // is reread.
    EXPECT_EQ(fr.connect(), 0);
    EXPECT_EQ(model->control_value(QStringLiteral("fail.CloseCheck")), QString());
    EXPECT_EQ(fr.sale(), 69);
}

TEST(EmulatorProperties, ShowPropertiesOpensItModal)
{
    QTemporaryDir dir;
    ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
    EmulatedDriverFactory factory(dir.path(), clock);
    install_properties_dialog(factory);
    QString error;
    auto driver = factory.create_fiscal_driver(fiscal_shtrih, &error);
    bool shown = false;
    // A zero-delay timer fires only once an event loop runs, here the modal dialog's own loop. It
    // finds the dialog and rejects it. Without the reject, ShowProperties would never return.
    QTimer::singleShot(0, [&shown] {
        auto *dialog = qobject_cast<EmulatorPropertiesDialog *>(QApplication::activeModalWidget());
        shown = dialog != nullptr;
        if (dialog)
            dialog->reject();
    });
    EXPECT_EQ(dynamic_cast<DrvFR &>(*driver).ShowProperties(), 0);
    EXPECT_TRUE(shown);
}

} // namespace
