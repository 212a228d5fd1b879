/*
 * Works out the back office's base URL from the settings store into StartValues, writing the
 * cluster "kz" when none is stored. choose_region stores a new cluster and reruns the same steps.
 * is_loopback_host judges a host by its text alone.
 */
#include "cloud/back_office_url.h"

#include "platform/settings_store.h"

#include <QHostAddress>

namespace velmora {

namespace {

QString host_prefix(const SettingsStore &settings, const QString &cluster)
{
    if (cluster == u"ru")
        return settings.get_setting(setting_host_prefix_ru, default_host_prefix_ru);
    return settings.get_setting(setting_host_prefix, default_host_prefix);
}

} // namespace

void apply_url_settings(SettingsStore &settings, StartValues &values)
{
    // With the default "0", an absent NoUseHTTPS keeps HTTPS on; any other stored value turns it
    // off.
    values.use_https = settings.get_setting(QStringLiteral("NoUseHTTPS"), QStringLiteral("0")) == u"0";

    QString cluster = settings.get_setting(QStringLiteral("cluster"));
    if (cluster.isEmpty()) {
        cluster = QStringLiteral("kz");
        settings.set_setting(QStringLiteral("cluster"), cluster);
    }
    values.base_url_prefix = host_prefix(settings, cluster);
    values.base_url_suffix = QStringLiteral("com");
    if (values.use_https && values.base_url_prefix.startsWith(QStringLiteral("http://")))
        values.base_url_prefix.insert(4, u's');

    const QString develop_url = settings.get_setting(QStringLiteral("develop_url"));
    if (!develop_url.isEmpty()) {
        values.base_url_prefix = develop_url;
        values.base_url_suffix = QStringLiteral("kz:81");
        values.use_https = false;
    }
    const QString proxy_url = settings.get_setting(QStringLiteral("proxy_url"));
    if (!proxy_url.isEmpty()) {
        values.base_url_suffix = proxy_url.right(3);
        values.base_url_prefix = proxy_url.left(qMax<qsizetype>(0, proxy_url.size() - 3));
        values.use_https = values.base_url_prefix.contains(QStringLiteral("https"));
    }
}

void choose_region(SettingsStore &settings, StartValues &values, const QString &cluster)
{
    settings.set_setting(QStringLiteral("cluster"), cluster);
    apply_url_settings(settings, values);
}

bool is_loopback_host(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // setAddress fails for anything but a literal address, so names other than "localhost" are
    // never loopback.
    return address.setAddress(host) && address.isLoopback();
}

} // namespace velmora
