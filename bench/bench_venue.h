#pragma once

// The venue a benchmark sells in: an application context on a temporary folder with silent prompts and services,
// its schema made on SQLite, or on the MariaDB server a variable names
// (mysql://user:password@host:port/database; the database is made anew).

#include "base/clock.h"
#include "bench_support.h"
#include "db/connection.h"
#include "db/schema_setup.h"
#include "platform/settings_store.h"
#include "shell/app_context.h"

#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace velmora::bench {

struct BenchVenue
{
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;

    // Connected with the schema made; false when the database could not be had (MariaDB without its variable).
    bool open(db::Kind kind, const QDateTime &now, const char *mysql_variable)
    {
        ContextParts parts;
        parts.clock = std::make_unique<ManualClock>(now);
        parts.settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings")));
        parts.prompts = std::make_unique<SilentPrompts>();
        parts.make_services = [](Prompts &) { return std::make_unique<QuietServices>(); };
        parts.program_dir = dir.path();
        context = std::make_unique<AppContext>(std::move(parts));
        SettingsStore &settings = context->settings();
        if (kind == db::Kind::mysql) {
            const QUrl server(qEnvironmentVariable(mysql_variable));
            if (!server.isValid() || server.scheme() != u"mysql")
                return false;
            db::ConnectionSpec bare;
            bare.kind = db::Kind::mysql;
            bare.host = server.host();
            bare.port = server.port(3306);
            bare.user = server.userName();
            bare.password = server.password();
            const QString name = server.path().mid(1);
            auto c = db::open_connection(bare, context->clock());
            if (!c || !db::is_valid_database_name(name))
                return false;
            c->query(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
            c->query(QStringLiteral("CREATE DATABASE ") + name);
            settings.set_setting(QStringLiteral("base_type"), QStringLiteral("mysql"));
            settings.set_setting(QStringLiteral("base_name"), name);
            settings.set_setting(QStringLiteral("base_user_name"), bare.user);
            settings.set_setting(QStringLiteral("base_user_pass"), bare.password);
            settings.set_setting(QStringLiteral("server"), bare.host);
            settings.set_setting(QStringLiteral("server_port"), QString::number(bare.port));
        } else {
            settings.set_setting(QStringLiteral("base_type"), QStringLiteral("sqlite"));
        }
        TDM_BASE &base = context->base();
        base.set_location(dir.path(), QStringLiteral("bench_DB"));
        return base.try_connect(base.stored_fields()) && db::create_schema(*base.dbConnect());
    }
};

} // namespace velmora::bench
