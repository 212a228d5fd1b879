// The packing station, the label printing screen and the Shtrih-Print upload as staff use them, on both database
// kinds: a weighed item chosen in its folder, weighed on the emulated counter scales and its label printed as a PDF;
// the stock count from the barcode field; shelf labels from the print list; the goods loaded into an emulated label
// scale from the upload screen, its log box saying which unit and item failed; every control named.

#include "labels/ui/label_printing_screen.h"
#include "labels/ui/packing_screen.h"
#include "labels/ui/scales_upload_screens.h"
#include "labelscale/label_scale.h"
#include "platform/scales.h"
#include "print/printer_output.h"
#include "settings/ui/local_settings_screen.h"
#include "support/accessibility.h"
#include "support/context_fixture.h"
#include "support/qstring_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

namespace velmora::test {
namespace {

// Counter scales that are always the emulated Massa-K in a folder of the test.
class TestDrivers final : public DriverFactory
{
public:
    // Keeps the folder shared by both emulated counter scales, so the test's control file there
    // feeds whichever kind the screen asks for.
    explicit TestDrivers(QString folder) : m_folder(std::move(folder)) {}
    // Always refuses a fiscal driver and sets an error text, so these screens get no fiscal
    // device.
    std::unique_ptr<FiscalDriver> create_fiscal_driver(int, QString *error) override
    {
        *error = QStringLiteral("нет");
        return nullptr;
    }
    // Both scale kinds come from the same folder and differ only in the emulated protocol kind;
    // the station here reads the Shtrih one through point.slim.
    std::unique_ptr<Scales> create_massa_k_scales(QString *) override
    {
        return std::make_unique<EmulatedScales>(m_folder, EmulatedScales::Kind::massa_k);
    }
    std::unique_ptr<Scales> create_shtrih_scales(QString *) override
    {
        return std::make_unique<EmulatedScales>(m_folder, EmulatedScales::Kind::shtrih);
    }

private:
    QString m_folder;
};

// Builds a context with the test drivers and a small goods tree: the folder Сыры (id 1) holding
// the weighed cheese (id 10, price 1000), and the yoghurt (id 11, price 99.9) at the top with one
// extra barcode in s_shtrih. Each item has a PLU row, 1 and 2.
class PackingScreensTest : public ContextFixture
{
protected:
    // The drivers must be in ContextParts before make_context, since the context is built from
    // them.
    void SetUp() override
    {
        ContextParts parts;
        parts.drivers = std::make_unique<TestDrivers>(m_dir.filePath(QStringLiteral("scales")));
        make_context(std::move(parts));
        // A skipped or failed context build leaves nothing to fill, so the setup stops before
        // touching m_context.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The tests write the scales' control file into this folder, so it must exist before the
        // first write.
        QDir().mkpath(m_dir.filePath(QStringLiteral("scales")));
        for (const char *sql : {
                 "INSERT INTO s_items (id, parentid, isgroup, name, search_item_name, price, weight, isservice, "
                 "i_useInMenu, mark_deleted, mainShtrih, idout, plu) VALUES "
                 "(1, 0, 1, 'Сыры', 'СЫРЫ', 0, 0, 0, 1, 0, NULL, 0, 0),"
                 "(10, 1, 0, 'Сыр Российский', 'СЫР РОССИЙСКИЙ', 1000, 1, 0, 1, 0, '4600000000011', 123, 0),"
                 "(11, 0, 0, 'Йогурт', 'ЙОГУРТ', 99.9, 0, 0, 1, 0, '4600000000028', 45, 0)",
                 "INSERT INTO s_shtrih (id, itemid, shtrih) VALUES (5, 11, '4600000000035')",
                 "INSERT INTO s_items_plu (id, item_id, name) VALUES (1, 10, '1'), (2, 11, '2')",
             })
            run(QString::fromUtf8(sql));
        // With no menu the station lists the s_items rows inserted above rather than a menu's
        // rows.
        PointConfig &point = m_context->point_config();
        point.no_menu = true;
        point.menu_id = 0;
        point.slim = 1; // the Shtrih counter scales, read through the drivers
    }

    // Full path of a file the text or PDF printers wrote into the test directory's spool folder.
    QString spool(const QString &name) const { return QDir(print::spool_folder_in(m_dir.path())).filePath(name); }
    // Finds the first row whose column 0 shows the text, makes it current and emits cellClicked as
    // a mouse click would, since the screens act on the signal. A missing row records a failure
    // but does not stop the test.
    static void click_row(QTableWidget *grid, const QString &text)
    {
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (grid->item(r, 0) && grid->item(r, 0)->text() == text) {
                grid->setCurrentCell(r, 0);
                emit grid->cellClicked(r, 0);
                return;
            }
        }
        ADD_FAILURE() << "no row " << text.toStdString();
    }
    // Searches every descendant, hidden tabs included, and returns the first push button with
    // exactly this text; on no match it records a failure and returns nullptr.
    static QPushButton *button(QWidget *root, const QString &text)
    {
        for (QPushButton *b : root->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
};

TEST_P(PackingScreensTest, weigh_print_and_count)
{
    // The saved sticker printer is what the station's printer box must show when it opens.
    m_context->settings().set_setting(QStringLiteral("stickerPrinter"), QStringLiteral("pdf:label.pdf"));
    {
        // The emulated scales report this weight as stable, so choosing the cheese should read
        // 0.532.
        QFile control(m_dir.filePath(QStringLiteral("scales/scales_control.txt")));
        ASSERT_TRUE(control.open(QIODevice::WriteOnly));
        control.write("weight=0.532\nstable=1\n");
    }
    // Opened while the sticker printer setting names the PDF file label.pdf.
    TFM_FASOFKA station(*m_context);
    station.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&station));
    // Every control of the screen must carry a name for accessibility; the failure message lists
    // the unnamed ones.
    EXPECT_TRUE(velmora::testing::unnamed_controls(&station).isEmpty())
        << velmora::testing::unnamed_controls(&station).join(u'\n').toStdString();
    EXPECT_EQ(station.printer()->currentText(), QStringLiteral("pdf:label.pdf"));

    // given: the cheese in its folder, weighed on the scales
    ASSERT_EQ(station.grid()->rowCount(), 2);
    // Clicking a folder row opens it, turning the two top rows into three.
    click_row(station.grid(), QStringLiteral("Сыры"));
    ASSERT_EQ(station.grid()->rowCount(), 3); // "..", the folder, the cheese
    EXPECT_EQ(station.grid()->item(0, 0)->text(), QStringLiteral(".."));
    // The first check box of the station; with it checked, choosing the weighed cheese below fills
    // the quantity from the scales.
    station.findChild<QCheckBox *>()->setChecked(true);
    click_row(station.grid(), QStringLiteral("Сыр Российский"));
    EXPECT_EQ(station.quantity()->text(), QStringLiteral("0.532"))
        << prompts().message_texts().join(u'|').toStdString();
    // The item, weight, price and sum captions are plain labels, so their texts are gathered and
    // matched whole.
    QStringList labels;
    for (QLabel *l : station.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Товар: Сыр Российский"))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Вес:")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Цена: 1000")));
    // The sum is price times weight: 1000 × 0.532 = 532.
    EXPECT_TRUE(labels.contains(QStringLiteral("Сумма: 532")));

    // when: the label is printed
    button(&station, QStringLiteral("Печать этикетки"))->click();
    // then: a PDF label, the field emptied for the next pack
    EXPECT_TRUE(QFileInfo(spool(QStringLiteral("label.pdf"))).size() > 0)
        << prompts().message_texts().join(u'|').toStdString();
    // An emptied quantity field readies the station for the next pack.
    EXPECT_TRUE(station.quantity()->text().isEmpty());
    // The label's report keeps its barcode1 element visible for this weighed item.
    EXPECT_TRUE(m_context->print().report().is_visible(QStringLiteral("barcode1")));

    // a refused quantity prints nothing and says why
    station.quantity()->setText(QStringLiteral("150"));
    // Removing the earlier PDF lets the check below prove that the refused quantity printed
    // nothing.
    QFile::remove(spool(QStringLiteral("label.pdf")));
    button(&station, QStringLiteral("Печать этикетки"))->click();
    EXPECT_FALSE(QFile::exists(spool(QStringLiteral("label.pdf"))));
    // The refusal message for 150 names 100 kg.
    EXPECT_TRUE(prompts().saw(QStringLiteral("100 кг")));

    // shelf labels: two labels of the yoghurt from the list
    station.tabs()->setCurrentIndex(1);
    // The grid is still inside Сыры, so ".." goes back to the top where the yoghurt lives.
    click_row(station.grid(), QStringLiteral(".."));
    // Answers the count prompt that choosing the yoghurt raises with two labels.
    prompts().value_answers = {QStringLiteral("2")};
    click_row(station.grid(), QStringLiteral("Йогурт"));
    ASSERT_EQ(station.print_list().size(), 1u);
    EXPECT_EQ(prompts().pad_requests.back().caption, QStringLiteral("Введите количество этикеток"));
    // Switching the printer to a text file here is also saved as the stickerPrinter setting, as
    // the last check of this part shows.
    station.printer()->setCurrentText(QStringLiteral("text:shelf.txt"));
    button(station.tabs()->widget(1), QStringLiteral("Печать"))->click();
    // Printing empties the print list.
    EXPECT_TRUE(station.print_list().empty());
    QFile shelf(spool(QStringLiteral("shelf.txt")));
    ASSERT_TRUE(shelf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(shelf.readAll()).contains(QStringLiteral("Йогурт")));
    EXPECT_EQ(m_context->settings().get_setting(QStringLiteral("stickerPrinter")), QStringLiteral("text:shelf.txt"));

    // the stock count
    station.tabs()->setCurrentIndex(3);
    // The yoghurt's extra barcode, then its main one; Return submits each scan and clears the
    // field.
    station.barcode()->setText(QStringLiteral("4600000000035"));
    QTest::keyClick(station.barcode(), Qt::Key_Return);
    station.barcode()->setText(QStringLiteral("4600000000028"));
    QTest::keyClick(station.barcode(), Qt::Key_Return);
    EXPECT_TRUE(station.barcode()->text().isEmpty());
    // The count shown is the item's total over both barcodes, 1 + 1 = 2, with the last scanned
    // barcode.
    EXPECT_EQ(station.count_label()->text(), QStringLiteral("Название товара: Йогурт\r\nОтсканированное количество: "
                                                            "2\r\nШтрихкод товара: 4600000000028"));
    // The first "-" takes the main barcode's row from 1 to 0; the second leaves it at 0, so the
    // item's total is the extra barcode's 1.
    button(station.tabs()->widget(3), QStringLiteral("-"))->click();
    button(station.tabs()->widget(3), QStringLiteral("-"))->click();
    EXPECT_TRUE(station.count_label()->text().contains(QStringLiteral("Отсканированное количество: 1")));
}

TEST_P(PackingScreensTest, label_printing_prints_the_chosen_barcode)
{
    // init_form fills the screen before it is shown.
    TFM_PRINT_STICKER screen(*m_context);
    screen.init_form();
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_TRUE(velmora::testing::unnamed_controls(&screen).isEmpty())
        << velmora::testing::unnamed_controls(&screen).join(u'\n').toStdString();
    // A lower-case part of the name finds the yoghurt; Return runs the search and clears the
    // field.
    screen.search()->setText(QStringLiteral("йог"));
    QTest::keyClick(screen.search(), Qt::Key_Return);
    EXPECT_TRUE(screen.search()->text().isEmpty());
    ASSERT_EQ(screen.items_grid()->rowCount(), 1);
    // The yoghurt's main barcode and its extra one from s_shtrih.
    ASSERT_EQ(screen.barcodes_grid()->rowCount(), 2);
    // Picks the second barcode so the check proves the chosen one printed, not the first.
    screen.barcodes_grid()->setCurrentCell(1, 0);
    const QString chosen = screen.barcodes_grid()->item(1, 0)->text();
    screen.printer()->setCurrentText(QStringLiteral("text:sticker.txt"));
    // Two copies, so the item name must appear twice in the printed text.
    screen.copies()->setText(QStringLiteral("2"));
    button(&screen, QStringLiteral("Печатать выбранный штрих-код"))->click();
    QFile printed(spool(QStringLiteral("sticker.txt")));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly)) << prompts().message_texts().join(u'|').toStdString();
    const QString text = QString::fromUtf8(printed.readAll());
    EXPECT_TRUE(text.contains(chosen)) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Йогурт")), 2) << text.toStdString();
}

TEST_P(PackingScreensTest, upload_screen_loads_the_emulated_label_scale)
{
    // An emulated Shtrih-Print label scale keeping its files in its own folder of the test.
    labelscale::LabelScale scale(m_dir.filePath(QStringLiteral("labelscale")));
    {
        QFile control(scale.control_file());
        ASSERT_TRUE(control.open(QIODevice::WriteOnly));
        // The emulated scale refuses PLU 2, which is the yoghurt's PLU row, so one item loads and
        // one fails.
        control.write("refuse_plu=2\n");
    }
    // Port 0 lets the emulator take a free port and return it; 0 or less means it did not start.
    const int port = scale.start(QStringLiteral("127.0.0.1"), 0);
    ASSERT_GT(port, 0);
    // Only the first address is marked for upload; the second must never appear in the log.
    run(QStringLiteral("INSERT INTO s_slim_ip (id, ip, upload) VALUES (1, '127.0.0.1', 1), (2, '127.0.0.2', 0)"));

    TFM_UPLOAD_SHTRIH_PRINT screen(*m_context);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_TRUE(velmora::testing::unnamed_controls(&screen).isEmpty())
        << velmora::testing::unnamed_controls(&screen).join(u'\n').toStdString();
    // One row for each of the two s_items_plu rows.
    ASSERT_EQ(screen.goods_grid()->rowCount(), 2);
    EXPECT_EQ(screen.password()->text(), QStringLiteral("30"));

    // Clearing before the ports are set writes a "not connected" line to the log box instead of
    // reaching the scale.
    button(&screen, QStringLiteral("Очистить весы"))->click();
    EXPECT_TRUE(screen.log_box()->toPlainText().contains(QStringLiteral("Весы не подключены")));

    // Points the screen at the emulator's port with a free local port and a 300 timeout before
    // uploading.
    screen.remote_port()->setText(QString::number(port));
    screen.local_port()->setText(QStringLiteral("0"));
    screen.timeout()->setText(QStringLiteral("300"));
    button(&screen, QStringLiteral("Прогрузить весы"))->click();
    const QString log = screen.log_box()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Соединение установлено с весами - 127.0.0.1"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Сыр Российский загружен..."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Йогурт ошибка...PLU 2 отклонен весами"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("127.0.0.2"))) << log.toStdString();
    // Only the cheese reached the scale's table, since PLU 2 was refused.
    const auto table = scale.table();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.begin()->second.name_first, QStringLiteral("Сыр Российский"));

    // The PLU list is written to PLU_CODES.xlsx in the test directory and its path reported.
    button(&screen, QStringLiteral("Печать PLU кодов"))->click();
    EXPECT_TRUE(prompts().saw(QStringLiteral("Файл сохранен - ") + m_dir.filePath(QStringLiteral("PLU_CODES.xlsx"))))
        << prompts().message_texts().join(u'|').toStdString();
    scale.stop();
}

TEST_P(PackingScreensTest, address_list_and_massa_k_screens)
{
    // The address list: rows added, changed and deleted in the table directly.
    {
        // Scoped, so the address screen is gone before s_slim_ip is read back below.
        TFM_SLIM_IP addresses(*m_context);
        addresses.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&addresses));
        EXPECT_TRUE(velmora::testing::unnamed_controls(&addresses).isEmpty())
            << velmora::testing::unnamed_controls(&addresses).join(u'\n').toStdString();
        // Two new rows; column 2 holds the address and column 0 the upload check box.
        button(&addresses, QStringLiteral("Добавить"))->click();
        button(&addresses, QStringLiteral("Добавить"))->click();
        ASSERT_EQ(addresses.grid()->rowCount(), 2);
        addresses.grid()->item(1, 2)->setText(QStringLiteral("192.168.0.77"));
        addresses.grid()->item(1, 0)->setCheckState(Qt::Unchecked);
        // Deletes the current row, the first one, leaving the edited second row.
        addresses.grid()->setCurrentCell(0, 2);
        button(&addresses, QStringLiteral("Удалить"))->click();
        ASSERT_EQ(addresses.grid()->rowCount(), 1);
    }
    // The one row left carries the edited address and the cleared upload flag.
    const db::Result rows = db().query(QStringLiteral("SELECT ip, upload FROM s_slim_ip"));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.value(0, u"ip").toString(), QStringLiteral("192.168.0.77"));
    EXPECT_EQ(rows.value(0, u"upload").toInt(), 0);

    // Massa-K: the file from the grid, the maker's program said to be absent.
    TFM_UPLOAD_MASSA_K massa(*m_context);
    massa.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&massa));
    EXPECT_TRUE(velmora::testing::unnamed_controls(&massa).isEmpty())
        << velmora::testing::unnamed_controls(&massa).join(u'\n').toStdString();
    ASSERT_EQ(massa.goods_grid()->rowCount(), 2);
    // Choosing the second PLU option saves "1" to massa_print_which_plu at once.
    massa.plu_choice()->setCurrentIndex(1);
    EXPECT_EQ(m_context->settings().get_setting(QStringLiteral("massa_print_which_plu")), QStringLiteral("1"));
    // The CSV is written to the test directory with CRLF line ends.
    button(&massa, QStringLiteral("Сформировать CSV файл"))->click();
    QFile csv(m_dir.filePath(QStringLiteral("MASSA_K_DATA_FILE.CSV")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Three non-empty lines, the second being the yoghurt's with its price 99.9 and idout 45.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(1), QStringLiteral("0;1;1;1;21;99.9;0;45;0;0;;0;0;Йогурт;;0;"));
    // The text box shows the same three lines.
    EXPECT_EQ(massa.text_box()->toPlainText().split(u'\n').size(), 3);
    // With no vendor upload program present, the upload reports it missing instead of loading.
    button(&massa, QStringLiteral("Прогрузить весы"))->click();
    EXPECT_TRUE(prompts().saw(QStringLiteral("Программа загрузки весов МАССА-К не найдена: ")))
        << prompts().message_texts().join(u'|').toStdString();
}

TEST_P(PackingScreensTest, settings_screen_opens_the_upload_screens)
{
    // The hooks only record which upload screen the settings screen asked to open, and in what
    // order.
    QStringList opened;
    TFM_LOCAL_SETTINGS::Hooks hooks;
    hooks.open_shtrih_print_upload = [&](QWidget *) { opened << QStringLiteral("shtrih"); };
    hooks.open_massa_k_upload = [&](QWidget *) { opened << QStringLiteral("massa"); };
    TFM_LOCAL_SETTINGS settings(*m_context, hooks);
    settings.show();
    // The upload buttons are on the Весы page.
    settings.show_page(QStringLiteral("Весы"));
    button(&settings, QStringLiteral("Прогрузить весы Штрих-Принт v.4.5"))->click();
    button(&settings, QStringLiteral("Прогрузить весы МАССА-К"))->click();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("shtrih"), QStringLiteral("massa")}));
}

// Runs every test of this fixture on both database kinds.
VELMORA_ON_BOTH_KINDS(PackingScreensTest);

} // namespace
} // namespace velmora::test
