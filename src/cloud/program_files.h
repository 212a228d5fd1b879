#pragma once

// The program file updater: fetches the files the workstation needs and does not have (the report templates in
// "reports"), never replacing one that exists. It runs as a state machine on the caller's event loop, one file at
// a time, and tells its progress through signals.
//
// What it fetches is installed only when it matches the SHA-256 sum of the file host's manifest
// ("manifest.sha256": lines of "<64 hex digits>  <name>", as sha256sum writes them), and the manifest itself is
// read over HTTPS with the certificate verified. The methods rotate as the workstation always did (FTP, then HTTPS,
// HTTP, HTTPS, ...): FTP is not offered, as it can be neither encrypted nor verified, and that step fails at once
// with the reason; plain HTTP may carry the files only when an HTTPS manifest vouches for them.

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora {

enum componentType { dftp = 0, dhttps = 1, dhttp = 2 };

// The next method after a failed attempt: three tests applied one after the other.
componentType next_component(componentType current);

// The files a full check wants, per folder relative to the program folder ("" for the program folder itself).
struct ProgramFileList
{
    QStringList libraries; // in the program folder
    QStringList templates; // in "reports"
};
// On Linux: no libraries (the program's own come with its package), the report templates of our engine.
ProgramFileList required_program_files();

// A manifest's sums by file name; nothing when a line is malformed (a manifest is all good or not used).
std::optional<std::map<QString, QByteArray>> parse_manifest(const QByteArray &text);

struct ProgramFileHost
{
    QUrl https_base; // "https://host/front/local_exe/"
    QUrl http_base;  // "http://host/front/local_exe/"
    QString ca_file; // an extra certificate authority (a private file host)
    int timeout_ms = 10000;
};

class Prompts;
class SettingsStore;

inline const QString default_program_files_https = QStringLiteral("https://files.velmora.com/front/local_exe/");
inline const QString default_program_files_http = QStringLiteral("http://files.velmora.com/front/local_exe/");
// The file host of the settings program_files_https, program_files_http and ca_file.
ProgramFileHost program_file_host(const SettingsStore &settings);

class ProgramFileCheck : public QObject
{
    Q_OBJECT
public:
    ProgramFileCheck(QString program_dir, ProgramFileHost host, ProgramFileList files, QObject *parent = nullptr);
    ~ProgramFileCheck() override;

    // check_program_files: every missing file of the lists.
    void check_program_files();
    // checkProgramFile: one file of the program folder by name.
    void checkProgramFile(const QString &name);
    // "Повторить" and the repeat timer: the next method, then the same check again.
    void repeat();

    componentType curComponent() const { return m_method; }
    void set_component(componentType method) { m_method = method; }
    bool running() const { return m_running; }
    // Files the current check saved.
    const QStringList &installed() const { return m_installed; }

signals:
    void status(const QString &text);
    // value of maximum; maximum 0 hides the bar.
    void progress(qint64 value, qint64 maximum);
    // The check ended: every file is there (ok), or it stopped with the reason shown in status.
    void finished(bool ok, const QString &error);

private:
    struct Wanted
    {
        QString name;
        QString folder; // "" or "reports"
    };
    QString path_of(const Wanted &file) const;
    void start(QList<Wanted> wanted);
    void next_file();
    void fetch_manifest();
    void fetch(const Wanted &file);
    void transfer(const QUrl &url, std::function<void(const QByteArray &body, const QString &error)> done);
    void fail(const QString &error);
    void succeed();

    QString m_program_dir;
    ProgramFileHost m_host;
    ProgramFileList m_files;
    componentType m_method = dftp;
    QList<Wanted> m_wanted;
    QList<Wanted> m_last_wanted;
    qsizetype m_index = 0;
    std::optional<std::map<QString, QByteArray>> m_manifest;
    QStringList m_installed;
    QString m_current; // the file being transferred
    bool m_single = false;
    bool m_running = false;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply *m_reply = nullptr;
};

// fetch_tool: an auxiliary file of the program folder (the table-light relay's library) fetched when missing,
// under the wait notice "Происходит загрузка <name>. Ожидайте.", verified as every program file is. Nothing
// fetched is started. Empty when the file is there; else why not.
QString fetch_tool(const QString &program_dir, const ProgramFileHost &host, Prompts &prompts, const QString &name);

} // namespace velmora
