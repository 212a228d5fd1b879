// The label scales upload on both database kinds against emulated label scales on loopback: the goods with a PLU
// number, units skipped, silent or refusing an item while the load goes on, the PLU choice, clearing; the Massa-K
// CSV file against its golden copy under a Russian locale; the PLU list as a workbook; the maker's program run
// with its arguments or said to be absent.

#include "labels/scales_upload.h"
#include "labelscale/label_scale.h"
#include "orders/order_fixture.h"
#include "support/qstring_print.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <clocale>

namespace velmora::test {
namespace {

using labels::PluChoice;
using labels::ScalesUpload;
using labelscale::LabelScale;

class ScalesUploadTest : public OrderTest
{
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The shop's own goods instead of the order fixture's café.
        for (const char *table : {"s_items", "s_shtrih", "s_items_plu", "t_menu_items", "r_prices_types"})
            run(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        // Of the goods written here, only 10, 11 and 12 get a row in s_items_plu below; 13 has
        // none, 14 is marked deleted and 15 is a group, and the goods test expects exactly the
        // first three back. The weight column is 1 for the cheese and the sausage, which come back
        // from get_data with weight "0", while the yogurt's 0 comes back as "1".
        run(QStringLiteral(
            "INSERT INTO s_items (id, parentid, isgroup, name, price, weight, i_useInMenu, mark_deleted, idout, plu, "
            "description) VALUES "
            "(10, 0, 0, 'Сыр Российский', 1000, 1, 1, 0, 123, 71, 'Твёрдый'),"
            "(12, 0, 0, 'Колбаса', 850.5, 1, 1, 0, 46, 0, NULL),"
            "(13, 0, 0, 'Хлеб без PLU', 40, 0, 1, 0, 47, 0, NULL),"
            "(14, 0, 0, 'Снятая рыба', 700, 1, 1, 1, 48, 74, NULL),"
            "(15, 0, 1, 'Папка', 0, 0, 1, 0, 49, 75, NULL)"));
        // The yogurt goes in through a bound parameter because its name holds a semicolon and a
        // newline, which the goods, CSV and workbook tests check come through whole.
        run(QStringLiteral(
                "INSERT INTO s_items (id, parentid, isgroup, name, price, weight, i_useInMenu, mark_deleted, "
                "idout, plu) VALUES (11, 0, 0, ?, 99.9, 0, 1, 0, 45, 72)"),
            {QStringLiteral("Йогурт; клубника\nк завтраку")});
        // The name column here is the PLU each item has in this table, 1 to 3; the items' own plu
        // column (71, 72 and 0 for these three) is what the second PLU choice uses.
        run(QStringLiteral("INSERT INTO s_items_plu (id, item_id, name) VALUES (1, 10, '1'), (2, 11, '2'), "
                           "(3, 12, '3')"));
        // Set before ScalesUpload is built, so its constructor sees these values as well as the
        // later calls.
        m_point.no_menu = true;
        m_point.menu_id = 0;
        // The upload's folder is the test's temporary directory, where the CSV file, the PLU
        // workbook and the maker's program are looked for; the UDP factory points it at the
        // emulated scales on loopback, and one test passes a failing factory instead.
        m_upload = std::make_unique<ScalesUpload>(*m_base, m_point, *m_settings, m_prompts, m_dir.path(),
                                                  labels::udp_label_scales_factory());
    }

    void TearDown() override
    {
        // The upload goes first, then the emulated scales, and the base fixture last, the reverse
        // of the order they were set up in.
        m_upload.reset();
        m_scales.clear();
        OrderTest::TearDown();
    }

    // A scale on host; the first picks the port, the others share it as the screen has one port for all.
    LabelScale &add_scale(const QString &host, const QString &control = {})
    {
        // Each emulated scale keeps its own files in a folder named by its host, so the control
        // and log files of different units never mix.
        const QString folder = m_dir.filePath(QStringLiteral("scale-") + host);
        auto scale = std::make_unique<LabelScale>(folder);
        // Lines such as refuse_plu=3 or silent=1 make this one unit refuse a PLU or never answer;
        // the file is written before start().
        if (!control.isEmpty()) {
            QFile file(scale->control_file());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(control.toUtf8());
        }
        // start() returns the port it bound, and 0 or less fails the expectation; the value also
        // becomes remote_port in fields().
        const int port = scale->start(host, m_port);
        EXPECT_GT(port, 0) << host.toStdString();
        m_port = port;
        m_scales.push_back(std::move(scale));
        return *m_scales.back();
    }
    labels::UploadFields fields(PluChoice choice = PluChoice::plu) const
    {
        labels::UploadFields f;
        f.remote_port = m_port;
        f.local_port = 0;
        // A short timeout keeps the wait on the silent unit brief.
        f.timeout_ms = 300;
        f.plu = choice;
        return f;
    }
    static QStringList log_of(const LabelScale &scale)
    {
        QFile file(scale.log_file());
        // A log that was never written reads as an empty list, which is how the tests tell a unit
        // that was never contacted.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Zero until the first scale starts, so that first start() picks its own port.
    int m_port = 0;
    std::vector<std::unique_ptr<LabelScale>> m_scales;
    std::unique_ptr<ScalesUpload> m_upload;
};

TEST_P(ScalesUploadTest, goods_with_a_plu_number_only)
{
    // get_data(false) returns the three goods with a PLU row, in name order, each with its table
    // PLU, its own plu column, its idout as id, its price and its weight flag inverted.
    const auto goods = m_upload->get_data(false);
    ASSERT_TRUE(goods.has_value());
    QStringList rows;
    for (const auto &g : *goods)
        rows << g.name + u'|' + g.plu + u'|' + g.plu2 + u'|' + g.id + u'|' + g.price + u'|' + g.weight;
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Йогурт; клубника\nк завтраку|2|72|45|99.9|1"),
                                 QStringLiteral("Колбаса|3|0|46|850.5|0"),
                                 QStringLiteral("Сыр Российский|1|71|123|1000|0")}));
    // Passing true keeps only the goods whose weight column is 1, the cheese and the sausage.
    const auto weighed = m_upload->get_data(true);
    ASSERT_TRUE(weighed.has_value());
    ASSERT_EQ(weighed->size(), 2u);
    // The Massa-K list also holds three goods; its last is the cheese, written with weight 1 for
    // weighed where get_data gave 0, and carrying its description.
    const auto massa = m_upload->massa_k_goods();
    ASSERT_TRUE(massa.has_value());
    ASSERT_EQ(massa->size(), 3u);
    EXPECT_EQ(massa->back().weight, QStringLiteral("1")); // Massa-K: 1 = weighed
    EXPECT_EQ(massa->back().descr, QStringLiteral("Твёрдый"));
}

TEST_P(ScalesUploadTest, load_goes_past_skipped_silent_and_refusing_units)
{
    // Four units in s_slim_ip id order: .3 is silent, .2 has upload 0, .1 refuses PLU 3 and .4
    // takes everything.
    LabelScale &live = add_scale(QStringLiteral("127.0.0.1"), QStringLiteral("refuse_plu=3\n"));
    LabelScale &skipped = add_scale(QStringLiteral("127.0.0.2"));
    LabelScale &silent = add_scale(QStringLiteral("127.0.0.3"), QStringLiteral("silent=1\n"));
    LabelScale &second = add_scale(QStringLiteral("127.0.0.4"));
    run(QStringLiteral("INSERT INTO s_slim_ip (id, ip, upload) VALUES (1, '127.0.0.3', 1), (2, '127.0.0.2', 0), "
                       "(3, '127.0.0.1', 1), (4, '127.0.0.4', 1)"));

    QStringList box;
    const labels::LoadResult result = m_upload->load(fields(), false, [&](const QString &line) { box << line; });
    // Two units answered, .1 and .4; .1 loaded the yogurt and the cheese but refused the sausage's
    // PLU 3, .4 loaded all three, so 2 + 3 = 5 loaded and 1 failed.
    EXPECT_EQ(result.units_loaded, 2);
    EXPECT_EQ(result.items_loaded, 5);
    EXPECT_EQ(result.items_failed, 1);

    EXPECT_TRUE(box.contains(QStringLiteral("Не удалось подключиться к весам - 127.0.0.3")))
        << box.join(u'\n').toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Соединение установлено с весами - 127.0.0.1")))
        << box.join(u'\n').toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Колбаса ошибка...PLU 3 отклонен весами")))
        << box.join(u'\n').toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Сыр Российский загружен..."))) << box.join(u'\n').toStdString();
    // The unit with upload 0 is left out of the messages as well as never contacted.
    EXPECT_EQ(box.filter(QStringLiteral("127.0.0.2")), QStringList{});
    EXPECT_TRUE(log_of(skipped).isEmpty()); // never contacted
    EXPECT_FALSE(log_of(silent).isEmpty()); // asked, never answered
    // The address of the last unit connected is stored, and clear() below works on that unit
    // alone.
    EXPECT_EQ(m_settings->get_setting(QStringLiteral("shtrih_print_ip")), QStringLiteral("127.0.0.4"));

    const auto table = live.table();
    ASSERT_EQ(table.size(), 2u); // the refused PLU 3 is not there
    // The emulated table is keyed by PLU; PLU 1 is the cheese, sent with its idout 123 as code and
    // its name on both name lines.
    const auto &cheese = table.at(1);
    EXPECT_EQ(cheese.code, 123);
    EXPECT_EQ(cheese.name_first, QStringLiteral("Сыр Российский"));
    EXPECT_EQ(cheese.name_second, QStringLiteral("Сыр Российский"));
    EXPECT_DOUBLE_EQ(cheese.price, 1000);
    EXPECT_EQ(cheese.goods_type, 0); // weighed
    EXPECT_EQ(cheese.shelf_life, 1);
    EXPECT_EQ(cheese.group, 1);
    EXPECT_EQ(table.at(2).goods_type, 1); // piece
    EXPECT_DOUBLE_EQ(table.at(2).price, 99.9);
    EXPECT_EQ(second.table().size(), 3u);

    // Clearing works on the scales of the last connection.
    box.clear();
    // Only the .4 unit is emptied; .1 keeps its two goods.
    ASSERT_TRUE(m_upload->clear(30, [&](const QString &line) { box << line; }));
    EXPECT_EQ(box, QStringList{QStringLiteral("База очищена!")});
    EXPECT_TRUE(second.table().empty());
    EXPECT_EQ(live.table().size(), 2u);
}

TEST_P(ScalesUploadTest, plu_choice_password_and_clearing_before_a_connection)
{
    LabelScale &scale = add_scale(QStringLiteral("127.0.0.1"));
    run(QStringLiteral("INSERT INTO s_slim_ip (id, ip, upload) VALUES (1, '127.0.0.1', 1)"));

    QStringList box;
    const auto to_box = [&](const QString &line) { box << line; };
    // Before any load there is no connection, so clear() fails and says the scales are not
    // connected.
    EXPECT_FALSE(m_upload->clear(30, to_box));
    EXPECT_TRUE(box.join(u'\n').contains(QStringLiteral("Весы не подключены"))) << box.join(u'\n').toStdString();

    // The PLU choice is stored; a missing or unreadable value is the first.
    EXPECT_EQ(m_upload->plu_choice(QStringLiteral("shtrih_print_which_plu")), PluChoice::plu);
    // An unreadable stored value falls back to the first choice, the same as no value at all.
    m_settings->set_setting(QStringLiteral("shtrih_print_which_plu"), QStringLiteral("x"));
    EXPECT_EQ(m_upload->plu_choice(QStringLiteral("shtrih_print_which_plu")), PluChoice::plu);
    m_upload->store_plu_choice(QStringLiteral("shtrih_print_which_plu"), PluChoice::plu2);
    EXPECT_EQ(m_upload->plu_choice(QStringLiteral("shtrih_print_which_plu")), PluChoice::plu2);

    // The item's own plu column; an item without one fails alone.
    box.clear();
    // With plu2 the key is the item's own plu column, and true limits the load to weighed goods:
    // the cheese goes as 71, the sausage has plu 0 and fails alone, and the yogurt is not counted
    // at all.
    const auto result = m_upload->load(fields(PluChoice::plu2), true, to_box);
    EXPECT_EQ(result.items_loaded, 1);
    EXPECT_EQ(result.items_failed, 1);
    EXPECT_TRUE(box.contains(QStringLiteral("Колбаса ошибка...нет PLU-кода этого типа")))
        << box.join(u'\n').toStdString();
    const auto table = scale.table();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.begin()->first, 71);
    EXPECT_EQ(table.begin()->second.code, 123);

    // A wrong password: the unit refuses the connection, and the password typed is kept.
    auto wrong = fields();
    // The emulated unit refuses 31; the reason comes on an indented line, and stored_password()
    // shows the typed value was kept although the connection failed.
    wrong.password = 31;
    box.clear();
    m_upload->load(wrong, false, to_box);
    EXPECT_TRUE(box.contains(QStringLiteral("Не удалось подключиться к весам - 127.0.0.1")))
        << box.join(u'\n').toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("    Неверный пароль"))) << box.join(u'\n').toStdString();
    EXPECT_EQ(m_upload->stored_password(), 31);
}

TEST_P(ScalesUploadTest, a_missing_driver_fails_every_address_in_the_log)
{
    run(QStringLiteral("INSERT INTO s_slim_ip (id, ip, upload) VALUES (1, '127.0.0.1', 1), (2, '127.0.0.2', 1)"));
    // This factory sets the error text and returns no object, as when the driver cannot be
    // created.
    ScalesUpload upload(*m_base, m_point, *m_settings, m_prompts, m_dir.path(), [](QString *error) {
        *error = QStringLiteral("класс не зарегистрирован");
        return std::unique_ptr<labels::LabelScales>();
    });
    QStringList box;
    const auto result = upload.load(fields(), false, [&](const QString &line) { box << line; });
    // No unit connects and nothing reaches the message box; the error goes to the log once per
    // address, two here.
    EXPECT_EQ(result.units_loaded, 0);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(m_log.lines().filter(QStringLiteral("класс не зарегистрирован")).size(), 2);
}

TEST_P(ScalesUploadTest, massa_k_csv_matches_its_golden_file_under_a_russian_locale)
{
    // The default locale is saved to be put back afterwards; under the Russian locale numbers
    // format with a decimal comma, and the file must still match the golden copy byte for byte.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    const auto goods = m_upload->massa_k_goods();
    ASSERT_TRUE(goods.has_value());
    const QStringList lines =
        ScalesUpload::massa_k_csv(*goods, m_upload->plu_choice(QStringLiteral("massa_print_which_plu")));
    // An empty string from write_massa_k_csv means the file was written.
    ASSERT_TRUE(m_upload->write_massa_k_csv(lines).isEmpty());
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);

    QFile written(m_upload->massa_k_csv_path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QFile golden(QStringLiteral(VELMORA_LABELS_GOLDEN_DIR "/massa_k.csv"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QString::fromUtf8(golden.readAll()));
    // The file lands as MASSA_K_DATA_FILE.CSV in the upload's folder.
    EXPECT_EQ(written.fileName(), QDir(m_dir.path()).filePath(QStringLiteral("MASSA_K_DATA_FILE.CSV")));

    // The second PLU choice writes the item's own plu.
    const QStringList own = ScalesUpload::massa_k_csv(*goods, PluChoice::plu2);
    // With plu2 the yogurt's line starts with 72, its own plu column, instead of its table PLU 2,
    // and keeps its price 99.9 with a point.
    EXPECT_TRUE(own.at(1).startsWith(QStringLiteral("72;1;1;1;21;99.9;0;45;"))) << own.at(1).toStdString();
}

TEST_P(ScalesUploadTest, the_makers_program_runs_with_its_arguments_or_is_said_absent)
{
    // With no massa_k_program setting the call returns a message naming ScalesCommunications.exe
    // in the upload's folder.
    const QString absent = m_upload->run_massa_k_program({QStringLiteral("WRITE")});
    EXPECT_EQ(absent, QStringLiteral("Программа загрузки весов МАССА-К не найдена: ") +
                          QDir(m_dir.path()).filePath(QStringLiteral("ScalesCommunications.exe")));

    // A configured program gets the arguments as given, spaces and quotes included, with no shell between.
    const QString out = m_dir.filePath(QStringLiteral("args.txt"));
    // The program's path holds a space, so it must reach the system as one argument.
    const QString program = m_dir.filePath(QStringLiteral("scales tool.sh"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line to a temporary file and then moves it
        // into place, so the polling below sees either no file or the whole list.
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(out).toUtf8());
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    m_settings->set_setting(QStringLiteral("massa_k_program"), program);
    const QString csv = m_upload->massa_k_csv_path();
    // An empty string means the program was started; the last argument would run a command and
    // split the line if a shell read it, and the expected output shows it arrived unchanged.
    ASSERT_EQ(m_upload->run_massa_k_program(
                  {QStringLiteral("WRITE"), QStringLiteral("1"), csv, QStringLiteral("$(touch x); 'q'")}),
              QString());
    // The test waits up to 10 seconds for the output file instead of relying on the call having
    // waited for the program.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(out) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile args(out);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()),
              QStringLiteral("WRITE\n1\n") + csv + QStringLiteral("\n$(touch x); 'q'\n"));
}

TEST_P(ScalesUploadTest, plu_list_as_a_workbook)
{
    const auto goods = m_upload->get_data(false);
    ASSERT_TRUE(goods.has_value());
    QString error;
    // The workbook is written as PLU_CODES.xlsx in the upload's folder; the error text is printed
    // if no path comes back.
    const auto path = m_upload->export_plu_codes(*goods, &error);
    ASSERT_TRUE(path.has_value()) << error.toStdString();
    EXPECT_EQ(*path, QDir(m_dir.path()).filePath(QStringLiteral("PLU_CODES.xlsx")));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // Without unzip the path check above still counts, and only the content checks are skipped.
    if (unzip.isEmpty())
        GTEST_SKIP() << "unzip is needed to read the workbook back";
    QProcess test;
    // -tq tests the archive quietly; exit code 0 means the xlsx is a sound zip.
    test.start(unzip, {QStringLiteral("-tq"), *path});
    ASSERT_TRUE(test.waitForFinished(10000));
    EXPECT_EQ(test.exitCode(), 0) << test.readAll().toStdString();
    QProcess sheet;
    // -p prints the first sheet's XML to standard output without extracting anything.
    sheet.start(unzip, {QStringLiteral("-p"), *path, QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(sheet.waitForFinished(10000));
    const QString xml = QString::fromUtf8(sheet.readAllStandardOutput());
    EXPECT_TRUE(xml.contains(QStringLiteral("<t xml:space=\"preserve\">Сыр Российский</t>"))) << xml.toStdString();
    // The cheese's price is written as the number 1000 in a value cell, not as text.
    EXPECT_TRUE(xml.contains(QStringLiteral("<c r=\"E4\"><v>1000</v></c>"))) << xml.toStdString();
    // The yogurt's semicolon and newline survive into the sheet.
    EXPECT_TRUE(xml.contains(QStringLiteral("Йогурт; клубника\nк завтраку"))) << xml.toStdString();
}

VELMORA_ON_BOTH_KINDS(ScalesUploadTest);

} // namespace
} // namespace velmora::test
