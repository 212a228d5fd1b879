#pragma once

// Stand-ins the benchmarks share: prompts that answer nothing and system services that do nothing.

#include "base/prompts.h"
#include "platform/system_services.h"

namespace velmora::bench {

class SilentPrompts final : public Prompts
{
public:
    bool show_message(const QString &, const QString &, bool, int, int) override { return false; }
    void show_wait_notice(const QString &) override {}
    void close_wait_notice() override {}
    void show_toast(const QString &, int, unsigned int) override {}
    std::optional<QString> ask_text(const QString &, const QString &, bool) override { return std::nullopt; }

protected:
    std::optional<QString> pad_value(const QString &, bool, const QString &, bool) override { return std::nullopt; }
    std::optional<int> pick_row(const RowChoice &) override { return std::nullopt; }
};

class QuietServices final : public SystemServices
{
public:
    bool run_elevated(const QString &, const QString &) override { return false; }
    bool is_service_running(const QString &, const QString &) override { return false; }
    qint64 free_disk_bytes(const QString &) override { return -1; }
    QString disk_name(const QString &) override { return {}; }
    bool set_local_time(const QDateTime &) override { return false; }
    QString power_off() override { return {}; }
};

} // namespace velmora::bench
