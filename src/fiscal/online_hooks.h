#pragma once

// What the online fiscal services (WebKassa, iKKM) need from the layers above the fiscal module: the internet
// check of the HTTP module, the paper of the report module, and the person at the screen for the WebKassa login.
// FiscalRegisters owns one set; the program's context fills it in, tests set what they use. Unset, an online kind
// goes without: no check, no paper (an error text), no login (the operation fails with the service's answer).

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace velmora {

// A report of an online service on paper: a template of the report module with its variables, and the text object
// the service's own text goes into (as the variable report_text, which the object prints).
struct OnlineReportPaper
{
    QString template_name; // without "_58" and ".xml"
    // A value in single quotes is a quoted text ('it''s' is it's); any other value is the text itself.
    QMap<QString, QString> variables;
    QString memo_object; // empty: none
    QString memo_text;
    QString memo_font;
    int memo_size = 0;
    bool preview = false; // shown in the preview (the person prints from it); otherwise printed on "final"
};

// The WebKassa login data the library's login dialog gives (TKassaInfo).
struct KassaInfo
{
    QString RegLogin;
    QString RegPas;
    QString RegZNKnumber;
    QString RegINKnumber;
    QString RegRNKnumber;
    QString RegURL;
};

class TDM_BASE;

// A c_base key of the online services; when the database has none yet, the settings store's value of the same
// name (a technician's or the demo's, set with velmora_settings), else def.
QString online_option(TDM_BASE &base, const QString &key, const QString &def);

struct OnlineHooks
{
    // True when the internet is reachable.
    std::function<bool()> internet_available;
    // "ok" or the error text.
    std::function<QString(const OnlineReportPaper &paper)> print_report;
    // The login dialog: what the cashier typed; nothing when cancelled. initial holds the stored values.
    std::function<std::optional<KassaInfo>(const KassaInfo &initial)> ask_web_kassa_login;
    // Connect and read time-outs of the online services' requests (ms); the services' own 10000 unless changed.
    int time_out_ms = 10000;
};

} // namespace velmora
