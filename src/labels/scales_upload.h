#pragma once

// Loading the point's goods into label scales, without widgets: the goods with a PLU number, the Shtrih-Print load
// over the network one address after the other (a unit that does not answer or refuses an item costs that unit or
// that item, never the rest), the Massa-K CSV file and the maker's program that takes it, and the PLU list as a
// spreadsheet.

#include "labels/label_scales.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class DiagnosticLog;
class Prompts;
class SettingsStore;
class TDM_BASE;
struct PointConfig;

namespace labels {

struct ScalesGoods
{
    QString plu;  // the item's row in s_items_plu
    QString plu2; // the item's own plu
    QString id;   // idout, the code in the label's barcode
    QString name;
    QString price;
    QString weight; // Shtrih-Print: 1 piece, 0 weighed; Massa-K: 1 weighed
    QString descr;  // Massa-K only
};

enum class PluChoice { plu = 0, plu2 = 1 };

struct ScaleAddress
{
    qint64 id = 0;
    QString ip;
    int upload = 0;
};

// The Shtrih-Print screen's fields.
struct UploadFields
{
    int password = 30;
    int remote_port = 1111;
    int local_port = 2000;
    int timeout_ms = 500;
    PluChoice plu = PluChoice::plu;
};

struct LoadResult
{
    int units_loaded = 0; // units connected to
    int items_loaded = 0;
    int items_failed = 0;
};

using LogBox = std::function<void(const QString &line)>;

class ScalesUpload
{
public:
    ScalesUpload(TDM_BASE &base, const PointConfig &point, SettingsStore &settings, Prompts &prompts,
                 QString program_dir, LabelScalesFactory factory);
    ~ScalesUpload();

    // The stored PLU choice (shtrih_print_which_plu, massa_print_which_plu): "1" the item's own plu, else the PLU
    // table's.
    PluChoice plu_choice(const QString &setting) const;
    void store_plu_choice(const QString &setting, PluChoice choice);
    // The scales' password as last typed; the factory password of the scales until then.
    int stored_password() const;
    void store_password(int password);

    // The goods for Shtrih-Print (weight 1 = piece) and for Massa-K (weight 1 = weighed, with the description).
    std::optional<std::vector<ScalesGoods>> get_data(bool only_weighed, QString *error = nullptr);
    std::optional<std::vector<ScalesGoods>> massa_k_goods(QString *error = nullptr);
    std::optional<std::vector<ScaleAddress>> addresses(QString *error = nullptr);

    // The address list's rows as TFM_SLIM_IP changes them; false with the reason in error.
    bool add_address(const QString &ip, int upload, QString *error);
    bool update_address(qint64 id, const QString &ip, int upload, QString *error);
    bool delete_address(qint64 id, QString *error);

    bool connect_to_slim(const QString &host, int remote_port, int local_port, int timeout, const LogBox &log_box);
    // "Прогрузить весы": every address marked for upload, every goods row to each; failures in the log box.
    LoadResult load(const UploadFields &fields, bool only_weighed, const LogBox &log_box);
    // "Очистить весы" on the scales of the last connection.
    bool clear(int password, const LogBox &log_box);

    // The Massa-K file's lines: the header and one line per goods row.
    static QStringList massa_k_csv(const std::vector<ScalesGoods> &goods, PluChoice choice);
    QString massa_k_csv_path() const;
    // Writes the lines as the Massa-K file; empty on success, the reason otherwise.
    QString write_massa_k_csv(const QStringList &lines) const;
    // The maker's program (the setting massa_k_program, by default ScalesCommunications.exe in the program folder)
    // with the given arguments, started directly (no shell). Empty when started; otherwise what went wrong, an
    // absent program said as such.
    QString massa_k_program() const;
    QString run_massa_k_program(const QStringList &arguments) const;

    // "Печать PLU кодов": the goods as PLU_CODES.xlsx in the program folder; its path, or nothing (the reason in
    // error).
    std::optional<QString> export_plu_codes(const std::vector<ScalesGoods> &goods, QString *error) const;

    // The driver object of the last connection (null before any).
    LabelScales *driver() const { return LP.get(); }

private:
    std::optional<std::vector<ScalesGoods>> goods(const QString &sql, const QVariantList &params, QString *error);

    TDM_BASE &m_base;
    const PointConfig &m_point;
    SettingsStore &m_settings;
    Prompts &m_prompts;
    QString m_program_dir;
    LabelScalesFactory m_factory;
    std::unique_ptr<LabelScales> LP;
};

} // namespace labels
} // namespace velmora
