/*
 * Reads goods and scale addresses from the database, then loads the goods into label scales
 * through a driver the factory makes, or writes them as a MASSA-K CSV or a PLU-code xlsx. get_data
 * and massa_k_goods build the SQL, and goods turns the result rows into ScalesGoods text. load
 * goes over the addresses marked for upload and connects each one through connect_to_slim, which
 * keeps the driver in LP. clear works on whatever LP that last connection left, so a load has to
 * come first. Settings hold the PLU choice, the scale password and the last connected ip.
 */
#include "labels/scales_upload.h"

#include "base/diagnostic_log.h"
#include "base/number_text.h"
#include "base/prompts.h"
#include "db/connection.h"
#include "db/point_config.h"
#include "db/tdm_base.h"
#include "labels/xlsx_writer.h"
#include "platform/settings_store.h"
#include "print/print_fields.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace velmora::labels {

using print_fields::text_of;

namespace {

// Taken relative to the program directory by massa_k_csv_path, so the external loader started
// there finds it.
const QString massa_k_file = QStringLiteral("MASSA_K_DATA_FILE.CSV");

// A CSV field has no quoting: a ";" or a line break inside a name would break the line.
QString csv_field(QString text)
{
    // The CRLF pair is replaced before the lone characters, so "a\r\nb" becomes "a b" and not "a
    // b".
    text.replace(u';', u' ');
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

ScalesUpload::ScalesUpload(TDM_BASE &base, const PointConfig &point, SettingsStore &settings, Prompts &prompts,
                           QString program_dir, LabelScalesFactory factory)
    : m_base(base), m_point(point), m_settings(settings), m_prompts(prompts), m_program_dir(std::move(program_dir)),
      m_factory(std::move(factory))
{
}

ScalesUpload::~ScalesUpload() = default;

PluChoice ScalesUpload::plu_choice(const QString &setting) const
{
    // Only a trimmed "1" picks plu2; an unset, empty or other value picks plu.
    return m_settings.get_setting(setting, QStringLiteral("0")).trimmed() == u"1" ? PluChoice::plu2 : PluChoice::plu;
}

void ScalesUpload::store_plu_choice(const QString &setting, PluChoice choice)
{
    m_settings.set_setting(setting, choice == PluChoice::plu2 ? QStringLiteral("1") : QStringLiteral("0"));
}

int ScalesUpload::stored_password() const
{
    bool ok = false;
    // A stored value that is not a number falls back to 30, the same as an unset one.
    const int password =
        m_settings.get_setting(QStringLiteral("shtrih_print_password"), QStringLiteral("30")).toInt(&ok);
    return ok ? password : 30;
}

void ScalesUpload::store_password(int password)
{
    m_settings.set_setting(QStringLiteral("shtrih_print_password"), QString::number(password));
}

std::optional<std::vector<ScalesGoods>> ScalesUpload::goods(const QString &sql, const QVariantList &params,
                                                            QString *error)
{
    // Each column becomes text, so callers parse PLU, code and price back as needed. On failure
    // the error is handed out, logged and nullopt returned.
    const db::Result r = m_base.dbConnect()->query(sql, params);
    if (!r.ok) {
        if (error)
            *error = r.error;
        m_base.log().log_line(QStringLiteral("Ошибка при чтении товаров для весов: ") + r.error);
        return std::nullopt;
    }
    std::vector<ScalesGoods> out;
    out.reserve(r.rows.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i) {
        ScalesGoods g;
        g.plu = text_of(r.value(i, u"plu"));
        g.plu2 = text_of(r.value(i, u"plu2"));
        g.id = text_of(r.value(i, u"id"));
        g.name = text_of(r.value(i, u"name"));
        // The price is rebuilt from a double through number_text, so a NULL price reads as 0.
        g.price = number_text(r.value(i, u"price").toDouble());
        // The number's meaning depends on the query: get_data gives the inverted flag,
        // massa_k_goods the item's raw weight.
        g.weight = QString::number(r.value(i, u"weight").toInt());
        g.descr = text_of(r.value(i, u"descr"));
        out.push_back(g);
    }
    return out;
}

std::optional<std::vector<ScalesGoods>> ScalesUpload::get_data(bool only_weighed, QString *error)
{
    // With a menu, prices come from the point's menu. The LEFT JOIN plus CASE gives an item
    // missing from the menu a price of 0 instead of dropping it.
    const bool with_menu = !m_point.no_menu && m_point.menu_id != 0;
    QVariantList params;
    QString sql = QStringLiteral("SELECT sip.id as plu,i.plu as plu2,i.idout as id,i.name,");
    if (with_menu) {
        sql += QStringLiteral("(CASE WHEN tmi.price IS NULL THEN 0 ELSE tmi.price END) as price,");
    } else {
        sql += QStringLiteral("i.price,");
    }
    // This column is 1 for an item whose weight is 0 or NULL and 0 for a weighed one; load passes
    // it straight to GoodsType.
    sql += QStringLiteral("(CASE WHEN (CASE WHEN  i.weight IS NULL THEN 0 ELSE i.weight END)=0 THEN 1 ELSE 0 END) as "
                          "weight FROM s_items as i  LEFT JOIN s_items_plu as sip ON sip.item_id=i.id ");
    if (with_menu) {
        // The menu id is bound as a parameter, and the params list grows in step with the
        // placeholders.
        sql += QStringLiteral("LEFT JOIN (SELECT * FROM t_menu_items WHERE menuid=?) as tmi ON tmi.itemid=i.id ");
        params << m_point.menu_id;
    }
    // Only items with a PLU from either source are kept. An item with several s_items_plu rows
    // comes back once per row.
    sql += QStringLiteral(" WHERE i.mark_deleted=0 and i.isgroup=0 and (sip.id>0 or i.plu>0)");
    // The filter tests i.weight=1, so an item whose weight is NULL or 0 is left out.
    if (only_weighed)
        sql += QStringLiteral(" and i.weight=1 ");
    sql += QStringLiteral(" ORDER BY i.name");
    return goods(sql, params, error);
}

std::optional<std::vector<ScalesGoods>> ScalesUpload::massa_k_goods(QString *error)
{
    const bool with_menu = !m_point.no_menu && m_point.menu_id != 0;
    QVariantList params;
    QString sql = QStringLiteral("SELECT sip.id as plu,i.plu as plu2,i.idout as id,i.name,");
    sql += with_menu ? QStringLiteral("(CASE WHEN tmi.price IS NULL THEN 0 ELSE tmi.price END) as price,")
                     : QStringLiteral("(i.price) as price,");
    // Unlike get_data, weight is the raw flag (1 weighed) and the description is added; no
    // only_weighed filter applies here.
    sql += QStringLiteral("(CASE WHEN  i.weight IS NULL THEN 0 ELSE i.weight END) as weight,i.description as descr "
                          "FROM s_items as i  LEFT JOIN s_items_plu as sip ON sip.item_id=i.id ");
    if (with_menu) {
        sql += QStringLiteral(" LEFT JOIN (SELECT * FROM t_menu_items WHERE menuid=?) as tmi ON tmi.itemid=i.id ");
        params << m_point.menu_id;
    }
    sql += QStringLiteral(" WHERE i.mark_deleted=0 and i.isgroup=0 and (sip.id>0 or i.plu>0)  ORDER BY i.name");
    return goods(sql, params, error);
}

std::optional<std::vector<ScaleAddress>> ScalesUpload::addresses(QString *error)
{
    // The ip is trimmed on reading as well as on writing, so stray spaces never reach RemoteHost.
    const db::Result r = m_base.dbConnect()->query(QStringLiteral("SELECT id,ip,upload FROM s_slim_ip ORDER BY id"));
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    std::vector<ScaleAddress> out;
    for (qsizetype i = 0; i < static_cast<qsizetype>(r.rows.size()); ++i)
        out.push_back(
            {r.value(i, u"id").toLongLong(), text_of(r.value(i, u"ip")).trimmed(), r.value(i, u"upload").toInt()});
    return out;
}

namespace {

// Shared by the three address writes: hands out the error text when asked and returns whether the
// query succeeded.
bool written(const db::Result &r, QString *error)
{
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

} // namespace

bool ScalesUpload::add_address(const QString &ip, int upload, QString *error)
{
    return written(m_base.dbConnect()->query(QStringLiteral("INSERT INTO s_slim_ip (ip, upload) VALUES (?, ?)"),
                                             {ip.trimmed(), upload}),
                   error);
}

bool ScalesUpload::update_address(qint64 id, const QString &ip, int upload, QString *error)
{
    return written(m_base.dbConnect()->query(QStringLiteral("UPDATE s_slim_ip SET ip=?, upload=? WHERE id=?"),
                                             {ip.trimmed(), upload, id}),
                   error);
}

bool ScalesUpload::delete_address(qint64 id, QString *error)
{
    return written(m_base.dbConnect()->query(QStringLiteral("DELETE FROM s_slim_ip WHERE id=?"), {id}), error);
}

bool ScalesUpload::connect_to_slim(const QString &host, int remote_port, int local_port, int timeout,
                                   const LogBox &log_box)
{
    QString error;
    // An empty factory counts as a driver that could not be created. LP is reset in that case, so
    // a later clear reports no connection.
    std::unique_ptr<LabelScales> driver = m_factory ? m_factory(&error) : nullptr;
    if (!driver) {
        m_base.log().log_line(QStringLiteral("Не удалось создать драйвер весов AddIn.DrvLP: ") +
                              (error.isEmpty() ? QStringLiteral("драйвер не установлен") : error));
        LP.reset();
        return false;
    }
    driver->RemoteHost = host;
    driver->RemotePort = remote_port;
    driver->LocalPort = local_port;
    driver->TimeoutUDP = timeout;
    // This reads the password load has just stored, so the connect uses the one the user typed.
    driver->Password = stored_password();
    // LP takes the driver before Connect, so after a failed connect LP still holds it; clear
    // relies on Connected() to tell the cases apart.
    LP = std::move(driver);
    if (LP->Connect() && LP->Connected()) {
        log_box(QStringLiteral("Соединение установлено с весами - ") + host);
        // Only a successful connect records the host as the last used ip.
        m_settings.set_setting(QStringLiteral("shtrih_print_ip"), host);
        return true;
    }
    log_box(QStringLiteral("Не удалось подключиться к весам - ") + host);
    log_box(QStringLiteral("    ") + LP->error());
    m_base.log().log_line(QStringLiteral("Не удалось подключиться к весам - ") + host + QStringLiteral(": ") +
                          LP->error());
    return false;
}

LoadResult ScalesUpload::load(const UploadFields &fields, bool only_weighed, const LogBox &log_box)
{
    LoadResult result;
    QString error;
    const auto rows = get_data(only_weighed, &error);
    if (!rows) {
        log_box(QStringLiteral("Ошибка при чтении товаров: ") + error);
        return result;
    }
    const auto units = addresses(&error);
    if (!units) {
        log_box(QStringLiteral("Ошибка при чтении адресов весов: ") + error);
        return result;
    }
    // Stored before any connect, because connect_to_slim reads the password back from the
    // settings.
    store_password(fields.password);
    for (const ScaleAddress &unit : *units) {
        // Addresses whose upload flag is 0 are skipped without trying to connect.
        if (unit.upload == 0)
            continue;
        if (!connect_to_slim(unit.ip, fields.remote_port, fields.local_port, fields.timeout_ms, log_box))
            continue;
        // Counts units connected, not units where every item loaded.
        ++result.units_loaded;
        for (const ScalesGoods &g : *rows) {
            LP->Password = fields.password;
            // plu is the s_items_plu id and plu2 the item's own plu column, as selected in
            // get_data.
            const QString number = fields.plu == PluChoice::plu ? g.plu : g.plu2;
            bool plu_ok = false;
            // All fields are set before the checks below; a rejected item only skips SetPLUDataEx,
            // leaving stale values on the driver.
            LP->PLUNumber = number.toInt(&plu_ok);
            bool code_ok = false;
            LP->ItemCode = g.id.toInt(&code_ok);
            LP->NameFirst = g.name;
            LP->NameSecond = g.name;
            LP->Price = g.price.toDouble();
            // Shelf life, tare, group, message, picture, ROSTEST and expiry date are the same
            // fixed values for every item.
            LP->ShelfLife = 1;
            LP->Tare = 0;
            LP->GroupCode = 1;
            LP->MessageNumber = 1;
            LP->PictureNumber = 1;
            LP->ROSTEST = 1;
            LP->GoodsType = g.weight.toInt();
            LP->ExpiryDate = QDate(2001, 1, 1);
            // An item without a number of the chosen kind would land on PLU 0 of every such item.
            if (!plu_ok || LP->PLUNumber <= 0) {
                log_box(g.name + QStringLiteral(" ошибка...") + QStringLiteral("нет PLU-кода этого типа"));
                ++result.items_failed;
                continue;
            }
            if (!code_ok) {
                log_box(g.name + QStringLiteral(" ошибка...") + QStringLiteral("код товара не число: ") + g.id);
                ++result.items_failed;
                continue;
            }
            if (LP->SetPLUDataEx()) {
                log_box(g.name + QStringLiteral(" загружен..."));
                ++result.items_loaded;
            } else {
                log_box(g.name + QStringLiteral(" ошибка...") + LP->error());
                ++result.items_failed;
            }
        }
    }
    return result;
}

bool ScalesUpload::clear(int password, const LogBox &log_box)
{
    // Without a driver, or one that lost its connection, nothing is sent and the user is told to
    // load first.
    if (!LP || !LP->Connected()) {
        log_box(QStringLiteral("Весы не подключены: сначала прогрузите весы, затем очищайте."));
        return false;
    }
    // The password passed in replaces the one set during load for this one command.
    LP->Password = password;
    if (!LP->ClearGoodsDB()) {
        log_box(QStringLiteral("Не удалось очистить весы: ") + LP->error());
        return false;
    }
    log_box(QStringLiteral("База очищена!"));
    return true;
}

QStringList ScalesUpload::massa_k_csv(const std::vector<ScalesGoods> &goods, PluChoice choice)
{
    QStringList lines{QStringLiteral("PLU;TYPE;LABEL_NUMBER;BARCODE_NUMBER;BARCODE_PREFIX;PRICE;TARE;CODE;BEST_BEFORE;"
                                     "SHELF_LIFE;CERTIFICATE;GROUP;CENTERING;NAME;CONTENT;INFO_TYPE;INFO")};
    for (const ScalesGoods &g : goods) {
        // The weight here is massa_k_goods' raw flag. A weighed item gets TYPE 0 and prefix 22, a
        // piece item TYPE 1 and prefix 21.
        const bool weighed = g.weight == u"1";
        // The fields follow the header order; only plu, code and name come from free text, so only
        // they go through csv_field.
        const QStringList fields{
            csv_field(choice == PluChoice::plu ? g.plu : g.plu2),
            weighed ? QStringLiteral("0") : QStringLiteral("1"),
            QStringLiteral("1"),
            QStringLiteral("1"),
            weighed ? QStringLiteral("22") : QStringLiteral("21"),
            number_text(g.price.toDouble()),
            QStringLiteral("0"),
            csv_field(g.id),
            QStringLiteral("0"),
            QStringLiteral("0"),
            QString(),
            QStringLiteral("0"),
            QStringLiteral("0"),
            csv_field(g.name),
            QString(),
            QStringLiteral("0"),
            QString(),
        };
        lines << fields.join(u';');
    }
    return lines;
}

QString ScalesUpload::massa_k_csv_path() const
{
    return QDir(m_program_dir).filePath(massa_k_file);
}

QString ScalesUpload::write_massa_k_csv(const QStringList &lines) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous CSV in place. The return is the error text, empty on success.
    QSaveFile file(massa_k_csv_path());
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The lines are joined with CRLF, including one after the last line, and written as UTF-8.
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    if (!file.commit())
        return file.errorString();
    return {};
}

QString ScalesUpload::massa_k_program() const
{
    const QString configured = m_settings.get_setting(QStringLiteral("massa_k_program")).trimmed();
    // A non-empty massa_k_program setting overrides the default program in the program directory.
    return configured.isEmpty() ? QDir(m_program_dir).filePath(QStringLiteral("ScalesCommunications.exe")) : configured;
}

QString ScalesUpload::run_massa_k_program(const QStringList &arguments) const
{
    const QString program = massa_k_program();
    const QFileInfo info(program);
    // The existence and execute checks give the user a specific message before startDetached,
    // whose failure carries no reason.
    if (!info.exists())
        return QStringLiteral("Программа загрузки весов МАССА-К не найдена: ") + program;
    if (!info.isExecutable())
        return QStringLiteral("Программа загрузки весов МАССА-К не запускается (нет права на запуск): ") + program;
    // The loader runs detached with the program directory as its working directory; it is not
    // waited on, so an empty return means started, not finished.
    if (!QProcess::startDetached(program, arguments, m_program_dir))
        return QStringLiteral("Не удалось запустить программу загрузки весов МАССА-К: ") + program;
    return {};
}

std::optional<QString> ScalesUpload::export_plu_codes(const std::vector<ScalesGoods> &goods, QString *error) const
{
    std::vector<SheetRow> rows;
    // The first row holds the column names. In the data rows every cell but the name passes true
    // as its second field.
    rows.push_back({{QStringLiteral("plu")},
                    {QStringLiteral("plu2")},
                    {QStringLiteral("id")},
                    {QStringLiteral("name")},
                    {QStringLiteral("price")},
                    {QStringLiteral("weight")}});
    for (const ScalesGoods &g : goods)
        rows.push_back({{g.plu, true}, {g.plu2, true}, {g.id, true}, {g.name}, {g.price, true}, {g.weight, true}});
    const QString path = QDir(m_program_dir).filePath(QStringLiteral("PLU_CODES.xlsx"));
    // write_xlsx reports failure as non-empty text; on success the path of the written file is
    // returned.
    const QString failed = write_xlsx(path, QStringLiteral("PLU"), rows);
    if (!failed.isEmpty()) {
        if (error)
            *error = failed;
        return std::nullopt;
    }
    return path;
}

} // namespace velmora::labels
