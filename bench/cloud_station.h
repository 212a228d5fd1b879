#pragma once

// The workstation's cloud side alone, as the synchronisation thread has it (settings, journal, database, HTTP and
// synchronisation), and the demo back office on loopback it talks to: what the download and upload benchmarks share.

#include "backoffice/backoffice_server.h"
#include "backoffice/backoffice_store.h"
#include "backoffice/demo_venue.h"
#include "base/clock.h"
#include "base/diagnostic_log.h"
#include "base/start_values.h"
#include "bench_support.h"
#include "cloud/tdm_http.h"
#include "cloud/tdm_sync.h"
#include "db/schema_setup.h"
#include "db/tdm_base.h"
#include "platform/settings_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace velmora::bench {

// The demo café served on a free loopback port; more can be added to its store before it serves.
struct DemoBackOffice
{
    QTemporaryDir dir;
    std::unique_ptr<backoffice::BackOfficeStore> store;
    std::unique_ptr<backoffice::BackOfficeServer> server;

    explicit DemoBackOffice(const std::function<void(backoffice::BackOfficeStore &)> &extra = {})
    {
        store = std::make_unique<backoffice::BackOfficeStore>(dir.filePath(QStringLiteral("bo")));
        backoffice::seed_demo_venue(*store);
        if (extra)
            extra(*store);
        server = std::make_unique<backoffice::BackOfficeServer>(*store);
        server->start(QStringLiteral("127.0.0.1"), 0);
    }
};

// On the SQLite file db_file of program_dir (a temporary folder of its own when none is given), with its settings in
// settings_dir under it, on the clock given (the system's when none).
struct CloudStation
{
    explicit CloudStation(const QString &program_dir = {}, const QString &db_file = QStringLiteral("velmora_DB"),
                          const Clock *clock_given = nullptr, const QString &settings_dir = QStringLiteral("settings"))
        : program_folder(program_dir.isEmpty() ? own.path() : program_dir), db_file_name(db_file),
          settings_folder(settings_dir), clock(clock_given ? *clock_given : system_clock)
    {
    }

    // Connects (creating the tables when asked) and signs in to the back office at url as the demo workplace.
    bool open(const QString &url, bool create_tables = false)
    {
        start.base_url_prefix = url;
        settings.set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
        base.set_location(program_folder, db_file_name);
        if (!base.try_connect(base.stored_fields()) || (create_tables && !db::create_schema(*base.dbConnect())))
            return false;
        QString response;
        return http.tryLogin(*base.dbConnect(), QStringLiteral("kassa1.demo"), &response, true,
                             QStringLiteral("demo2026"));
    }

    QTemporaryDir own;
    QString program_folder;
    QString db_file_name;
    QString settings_folder;
    SystemClock system_clock;
    const Clock &clock;
    SettingsStore settings{QDir(program_folder).filePath(settings_folder)};
    DiagnosticLog log;
    SilentPrompts prompts;
    QuietServices services;
    StartValues start;
    TDM_BASE base{settings, log, prompts, clock};
    TDM_HTTP http{start, settings, log, base, services, clock};
    TDM_SYNC sync{base, http, log, clock};
};

} // namespace velmora::bench
