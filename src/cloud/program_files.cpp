/*
 * Fetches the program files a workstation lacks, one file at a time, on the caller's event loop.
 * Every check (check_program_files, checkProgramFile, repeat) goes through start, which keeps only
 * the missing files. It then runs fetch_manifest at most once per object, then next_file and fetch
 * for each file. transfer runs every GET and hands the body and error text to a callback, and each
 * callback either moves on or ends the check in fail or succeed, both of which emit finished.
 * m_manifest, m_wanted, m_index and m_method are shared by these steps, and m_running keeps repeat
 * from restarting a check in flight. fetch_tool wraps a one-file check in a local event loop.
 */
#include "cloud/program_files.h"

#include "base/prompts.h"
#include "platform/settings_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// The size cap of one file: transfer's progress handler aborts a transfer once either the received
// count or the announced total passes 64 MiB.
constexpr qint64 max_file_bytes = 64LL * 1024 * 1024;
const QString manifest_name = u"manifest.sha256"_s;

// Accepts only a bare name that stays inside its folder. Empty names, any slash or backslash, and
// names starting with a dot (which covers "." and "..") are refused, both for manifest entries and
// for checkProgramFile.
bool plain_file_name(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u".." &&
           !name.startsWith(u'.');
}

} // namespace

// The tests run in order on the changing value, so one call can pass more than one. dftp skips the
// first two tests and becomes dhttps at the third. dhttps becomes dhttp at the second and stops.
// dhttp becomes dftp at the first, then dhttps at the third. From a new check the sequence is
// dftp, dhttps, dhttp, dhttps, dhttp, and dftp is never reached again.
componentType next_component(componentType current)
{
    componentType method = current;
    if (method == dhttp)
        method = dftp;
    if (method == dhttps)
        method = dhttp;
    if (method == dftp)
        method = dhttps;
    return method;
}

ProgramFileList required_program_files()
{
    ProgramFileList files;
    const QString templates = u"act.xml;fiscschet.xml;schet.xml;subschet.xml;total_report.xml;unsubschet.xml;"
                              u"refuses_report.xml;remains_report.xml;material_report.xml;"
                              u"material_report_no_price.xml;sticker.xml;sticker_desc_price.xml;salon_report.xml;"
                              u"big_act.xml;return_report.xml;prePay.xml;tarif_barcode.xml;sticker_weight.xml;"
                              u"webKassaXZReport.xml;act_58.xml;fiscschet_58.xml;schet_58.xml;subschet_58.xml;"
                              u"total_report_58.xml;unsubschet_58.xml;sticker_small.xml;cash_report.xml;"
                              u"cash_in_out.xml;doc_request.xml;webKassaXZReport_58.xml;xzReportWebKassa.xml;"
                              u"xzReportWebKassa_58.xml"_s;
    // SkipEmptyParts drops the empty piece after the trailing semicolon.
    files.templates = templates.split(u';', Qt::SkipEmptyParts);
    return files;
}

// Reads each non-blank, non-comment line as a 64-character sum, a space at index 64, then the
// name. A single bad line rejects the whole manifest: a first space anywhere else, a non-hex digit
// in the sum, or a name that fails plain_file_name. Empty text gives an empty map rather than
// nothing, so every later fetch fails as unlisted. A name listed twice keeps its last sum.
std::optional<std::map<QString, QByteArray>> parse_manifest(const QByteArray &text)
{
    std::map<QString, QByteArray> sums;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype gap = line.indexOf(' ');
        if (gap != 64)
            return std::nullopt;
        // Lowered so that sums written in either case match the lowercase hex that fetch computes.
        const QByteArray sum = line.left(64).toLower();
        QByteArray name = line.mid(64).trimmed();
        if (name.startsWith('*')) // sha256sum's binary mark
            name = name.mid(1);
        for (const char c : sum)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        const QString file = QString::fromUtf8(name);
        if (!plain_file_name(file))
            return std::nullopt;
        sums[file] = sum;
    }
    return sums;
}

ProgramFileHost program_file_host(const SettingsStore &settings)
{
    const auto folder = [](QString url) {
        if (!url.endsWith(u'/'))
            url += u'/';
        return QUrl(url);
    };
    ProgramFileHost host;
    host.https_base = folder(settings.get_setting(u"program_files_https"_s, default_program_files_https));
    host.http_base = folder(settings.get_setting(u"program_files_http"_s, default_program_files_http));
    host.ca_file = settings.get_setting(u"ca_file"_s);
    return host;
}

ProgramFileCheck::ProgramFileCheck(QString program_dir, ProgramFileHost host, ProgramFileList files, QObject *parent)
    : QObject(parent), m_program_dir(std::move(program_dir)), m_host(std::move(host)), m_files(std::move(files)),
      m_network(std::make_unique<QNetworkAccessManager>())
{
}

// The reply is disconnected before the abort, because an abort ends in finished and the finished
// handler would call back into this object while it is being destroyed. deleteLater leaves the
// reply's deletion to the event loop.
ProgramFileCheck::~ProgramFileCheck()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString ProgramFileCheck::path_of(const Wanted &file) const
{
    QDir dir(m_program_dir);
    return file.folder.isEmpty() ? dir.filePath(file.name) : dir.filePath(file.folder + u'/' + file.name);
}

void ProgramFileCheck::check_program_files()
{
    // m_single only changes the status text that fetch shows.
    m_single = false;
    QList<Wanted> wanted;
    for (const QString &name : m_files.libraries)
        wanted.append({name, {}});
    for (const QString &name : m_files.templates)
        wanted.append({name, u"reports"_s});
    start(wanted);
}

void ProgramFileCheck::checkProgramFile(const QString &name)
{
    m_single = true;
    // A name that could leave the program folder ends the check synchronously through fail, which
    // emits finished before this returns; fetch_tool relies on running() being false afterwards.
    if (!plain_file_name(name)) {
        m_running = true;
        fail(u"Недопустимое имя файла: "_s + name);
        return;
    }
    start({{name, {}}});
}

// Ignored while a check is in flight. m_last_wanted keeps the full list and start drops the files
// already saved, so a retry after the third of five files fetches only the last two, by the next
// method. A parsed manifest is reused.
void ProgramFileCheck::repeat()
{
    if (m_running)
        return;
    m_method = next_component(m_method);
    start(m_last_wanted);
}

// Every check passes through here, which resets the per-check lists and the index. The order of
// the tests matters: a check with nothing missing succeeds even when the method is dftp; dftp
// fails only when something must be fetched; and the manifest is requested only when none has been
// parsed yet.
void ProgramFileCheck::start(QList<Wanted> wanted)
{
    m_running = true;
    m_last_wanted = wanted;
    m_installed.clear();
    m_wanted.clear();
    // Files that exist are never replaced: only the missing ones are fetched.
    for (const Wanted &file : wanted)
        if (!QFileInfo::exists(path_of(file)))
            m_wanted.append(file);
    m_index = 0;
    // A maximum of 0 hides the bar until the first file starts.
    emit progress(0, 0);
    if (m_wanted.isEmpty()) {
        succeed();
        return;
    }
    if (m_method == dftp) {
        fail(u"Загрузка по FTP не используется: файлы берутся только по HTTPS с проверкой контрольной суммы."_s);
        return;
    }
    emit status(u"Список файлов для загрузки..."_s);
    if (m_manifest)
        next_file();
    else
        fetch_manifest();
}

void ProgramFileCheck::fetch_manifest()
{
    // The manifest vouches for every file, whatever method carries them: it comes over verified HTTPS only.
    transfer(m_host.https_base.resolved(QUrl(manifest_name)), [this](const QByteArray &body, const QString &error) {
        if (!error.isEmpty()) {
            fail(u"Не удалось получить список файлов с контрольными суммами по HTTPS: "_s + error);
            return;
        }
        // A malformed manifest leaves m_manifest empty, so the next check or repeat requests it
        // again. A good one is kept for the object's lifetime.
        m_manifest = parse_manifest(body);
        if (!m_manifest) {
            fail(u"Список файлов с контрольными суммами поврежден."_s);
            return;
        }
        next_file();
    });
}

void ProgramFileCheck::next_file()
{
    // Reached once the last file's callback has advanced m_index past the list.
    if (m_index >= m_wanted.size()) {
        succeed();
        return;
    }
    // Progress counts files here (the third of five shows 2 of 5) until transfer's handler
    // switches it to bytes of the current file.
    emit progress(m_index, m_wanted.size());
    fetch(m_wanted.at(m_index));
}

void ProgramFileCheck::fetch(const Wanted &file)
{
    m_current = file.name;
    emit status(m_single ? QString(u"Происходит загрузка "_s + file.name + u". Ожидайте."_s)
                         : QString(u"Файл - "_s + file.name));
    // A missing file that the manifest does not list cannot be verified, so it ends the whole
    // check instead of being skipped.
    const auto sum = m_manifest->find(file.name);
    if (sum == m_manifest->end()) {
        fail(u"Файла "_s + file.name + u" нет в списке файлов с контрольными суммами."_s);
        return;
    }
    const QByteArray expected = sum->second;
    // Only the file itself follows m_method; its expected sum came over HTTPS.
    const QUrl base = m_method == dhttps ? m_host.https_base : m_host.http_base;
    // The name is percent-encoded so that characters such as a space or '#' stay part of the path
    // when resolved.
    transfer(
        base.resolved(QUrl(QString::fromUtf8(QUrl::toPercentEncoding(file.name)))),
        [this, file, expected](const QByteArray &body, const QString &error) {
            // The two prefixes match the texts transfer gives for a refused, failed or timed-out
            // connection and for a missing network. Those texts are shown as they are; any other
            // error is wrapped with the file's name.
            if (!error.isEmpty()) {
                // Without a connection the reason says so by itself; a failed transfer names the file.
                if (error.startsWith(u"Ошибка при попытке подключения"_s) || error.startsWith(u"Отсутствует"_s))
                    fail(error);
                else
                    fail(u"Ошибка при скачивании файла - "_s + file.name +
                         u".\r\nДля продолжения нажмите \"Повторить\" "_s + error +
                         u"\r\nЧерез 3 секунды начнется автоматическая загрузка!"_s);
                return;
            }
            const QByteArray got = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
            // A short or altered body fails here even when the server reported success.
            if (got != expected) {
                fail(u"Файл "_s + file.name +
                     u" не совпадает с контрольной суммой и не установлен (поврежден или не полностью загружен)."_s);
                return;
            }
            const QString path = path_of(file);
            // mkpath creates "reports" under the program folder when it is absent.
            QDir().mkpath(QFileInfo(path).absolutePath());
            // Checked again because the file may have appeared during the transfer. An existing
            // file is left alone and not counted in m_installed, but the check still moves on.
            if (!QFileInfo::exists(path)) {
                // QSaveFile writes to a temporary file and renames it only on commit, so a failed
                // write never leaves a partial file under the real name.
                QSaveFile out(path);
                if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit()) {
                    fail(u"Не удалось записать файл "_s + path + u": "_s + out.errorString());
                    return;
                }
                m_installed.append(file.name);
            }
            ++m_index;
            next_file();
        });
}

// Runs one GET with redirects not followed and the cache bypassed. It calls done from the reply's
// finished signal, with either the body and an empty error or an empty body and an error text.
void ProgramFileCheck::transfer(const QUrl &url, std::function<void(const QByteArray &, const QString &)> done)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A host that stops sending for this long ends the transfer.
    request.setTransferTimeout(m_host.timeout_ms);
    if (url.scheme() == u"https") {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!m_host.ca_file.isEmpty())
            tls.addCaCertificates(QSslCertificate::fromPath(m_host.ca_file));
        request.setSslConfiguration(tls);
    }
    // m_reply is the reply in flight, the one the destructor aborts; the handlers capture the
    // local copy instead.
    m_reply = m_network->get(request);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // Either count past the cap aborts the transfer. The abort reaches the finished handler as
        // OperationCanceledError, which is why that case's text names a file that is too large.
        if (received > max_file_bytes || total > max_file_bytes)
            reply->abort();
        else if (total > 0) {
            emit progress(received, total);
            const auto mb = [](qint64 bytes) { return QString::number(double(bytes) / 1024 / 1024, 'f', 3); };
            emit status(m_current + u" - "_s + mb(received) + u" мб. из "_s + mb(total) + u" мб."_s);
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        // Cleared first so the destructor does not abort a reply that has already ended;
        // deleteLater is used because the reply is still emitting this signal.
        m_reply = nullptr;
        reply->deleteLater();
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString error;
        QByteArray body;
        switch (reply->error()) {
        case QNetworkReply::NoError:
            break;
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            error = u"Отсутствует интернет подключение для продолжения загрузки нажмите \"Повторить\"..."_s;
            break;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::TimeoutError:
            error = u"Ошибка при попытке подключения...\r\nДля продолжения нажмите \"Повторить\" \r\n"_s +
                    reply->errorString();
            break;
        case QNetworkReply::OperationCanceledError:
            error = u"Сервер не отвечает или файл слишком велик."_s;
            break;
        default:
            error = reply->errorString();
        }
        // A reply with no network error but another status gives "HTTP <code>" and no body. Since
        // redirects are not followed, a 302 ends up here as "HTTP 302".
        if (error.isEmpty() && code != 200)
            error = u"HTTP "_s + QString::number(code);
        else if (error.isEmpty())
            body = reply->readAll();
        // An answer cut short of its announced length is never taken whole.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Only a successful body is compared: with a Content-Length of 1000 and 600 bytes read,
        // the file fails as incomplete.
        if (error.isEmpty() && length.isValid() && length.toLongLong() != body.size())
            error = u"Файл загружен не полностью."_s;
        done(body, error);
    });
}

// m_running is cleared before the signals so that a finished handler may call repeat, which does
// nothing while a check is running.
void ProgramFileCheck::fail(const QString &error)
{
    m_running = false;
    emit status(error);
    emit finished(false, error);
}

void ProgramFileCheck::succeed()
{
    m_running = false;
    // Fills the bar; when nothing was missing this is 0 of 0, which hides it.
    emit progress(m_wanted.size(), m_wanted.size());
    emit finished(true, {});
}

// Returns at once, empty, when the file already exists. Otherwise it runs a one-file check with
// empty lists and waits in a local event loop that quits on finished. The check and its network
// manager are destroyed on return.
QString fetch_tool(const QString &program_dir, const ProgramFileHost &host, Prompts &prompts, const QString &name)
{
    if (QFileInfo::exists(QDir(program_dir).filePath(name)))
        return {};
    prompts.show_wait_notice(u"Происходит загрузка "_s + name + u". Ожидайте."_s);
    ProgramFileCheck check(program_dir, host, {});
    QString error;
    QEventLoop loop;
    QObject::connect(&check, &ProgramFileCheck::finished, &loop, [&](bool ok, const QString &why) {
        if (!ok)
            error = why;
        loop.quit();
    });
    // The first method of a check is FTP, which is not offered: the tool comes over HTTPS.
    check.set_component(dhttps);
    check.checkProgramFile(name);
    // A bad name ends the check inside checkProgramFile, before the loop could hear finished, so
    // waiting in that case would never end.
    if (check.running())
        loop.exec();
    prompts.close_wait_notice();
    return error;
}

} // namespace velmora
