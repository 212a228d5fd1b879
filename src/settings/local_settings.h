#pragma once

// The workstation's own settings as the technician's settings screen changes them: which key each check box
// writes and where (the local settings store or the database's c_base), writes that happen only when a value
// really changes, the numbers typed on the screen, and the venue presets.

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace velmora {

class SettingsStore;
class TDM_BASE;

namespace settings {

// Where a key lives: the local settings store of this computer, or c_base of the database (shared by the
// workstations of a point on MariaDB).
enum class KeyStore { local, base };

struct CheckSetting
{
    const char16_t *page;
    const char16_t *caption;
    const char16_t *key;
    KeyStore store = KeyStore::local;
};

// Every check box of the settings screen that writes "1" / "0" to a key, page by page in the screen's order.
std::span<const CheckSetting> check_settings();

enum class WriteResult { unchanged, written, failed };

class LocalSettings
{
public:
    LocalSettings(SettingsStore &settings, TDM_BASE &base);

    // The stored text; an absent key reads as def.
    QString value(const QString &key, KeyStore store = KeyStore::local, const QString &def = {}) const;
    bool checked(const QString &key, KeyStore store = KeyStore::local) const;

    // Writes only a value different from the stored one (so opening and closing the screen writes nothing).
    WriteResult write(const QString &key, const QString &value, KeyStore store = KeyStore::local);
    WriteResult write_check(const QString &key, bool on, KeyStore store = KeyStore::local);

    // "Тип заведения": the five Hide keys and menuType reset to "0", then the type's own values, then pointType.
    static std::vector<std::pair<QString, QString>> venue_preset(int point_type);
    bool apply_venue_preset(int point_type);

private:
    SettingsStore &m_settings;
    TDM_BASE &m_base;
};

// A whole number typed on the screen within [min, max]; nothing for letters, fractions, blanks or out of range.
std::optional<int> whole_number(const QString &text, int min, int max);

inline const QStringList venue_types = {
    QStringLiteral("Не выбрано"),        QStringLiteral("Ресторан, Кафе"), QStringLiteral("Фастфуд, Столовая"),
    QStringLiteral("Розничный магазин"), QStringLiteral("Салон Красоты"),  QStringLiteral("Бильярд, Караоке, Баня"),
};

} // namespace settings
} // namespace velmora
