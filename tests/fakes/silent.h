#pragma once

// Stand-ins that answer nothing and do nothing: prompts every question of which is cancelled, and system services
// that refuse everything. For the benchmarks and the child processes of the kill tests, where nobody answers.

#include "base/prompts.h"
#include "platform/system_services.h"

namespace velmora::testing {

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

} // namespace velmora::testing
