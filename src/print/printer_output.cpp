/*
 * Sends a prepared report to one of the program's own outputs, chosen by the printer name's
 * prefix. The choices are a numbered job in a spool folder, a single PDF, PNG or text file, or a
 * raw TCP printer fed an ESC/POS job. Every file or folder name passes through path_in_spool,
 * which resolves it inside the spool folder and refuses "..", escapes and links leading out.
 * DirectPrinters forwards to output_report with its stored folder. A name without a known prefix
 * yields a not-found message.
 */
#include "print/printer_output.h"

#include "print/escpos.h"
#include "print/render.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <utility>

namespace velmora::print {

using namespace Qt::StringLiterals;

QString DirectPrinters::print(const PreparedReport &report, const QString &printer_name)
{
    return output_report(report, printer_name, m_spool_folder);
}

bool is_direct_printer(const QString &name)
{
    // These are the prefixes output_report handles, compared case-insensitively.
    for (const auto *prefix : {"spool:", "tcp://", "pdf:", "png:", "text:"}) {
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString spool_folder_in(const QString &program_dir)
{
    if (program_dir.isEmpty())
        return {};
    // A program folder "/opt/app" gives "/opt/app/spool". An empty folder gives an empty result.
    return QDir::cleanPath(QDir(program_dir).absoluteFilePath(u"spool"_s));
}

namespace {

bool inside(const QString &folder, const QString &path)
{
    // The added slash keeps a sibling such as "/a/spool2" from counting as inside "/a/spool".
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path == folder || path.startsWith(prefix);
}

} // namespace

QString path_in_spool(const QString &spool_folder, const QString &name)
{
    if (spool_folder.isEmpty() || name.trimmed().isEmpty())
        return {};
    const QString given = QDir::fromNativeSeparators(name);
    // Any ".." part is refused before cleaning, even "x/../y", which would stay inside.
    if (given.split(u'/').contains(u".."_s))
        return {};
    const QString root = QDir::cleanPath(QDir(spool_folder).absolutePath());
    // A relative name is resolved against the root. An absolute one is kept and passes only if
    // already inside.
    const QString path = QDir::cleanPath(QDir(root).absoluteFilePath(given));
    if (!inside(root, path))
        return {};
    // A link inside the folder must not lead out of it: the nearest part of the way that exists is checked where
    // it really is.
    QString existing = path;
    // The walk climbs to the nearest existing ancestor and never above the root.
    while (existing.size() > root.size() && !QFileInfo::exists(existing))
        existing = QFileInfo(existing).path();
    const QString real_root = QFileInfo(root).canonicalFilePath();
    const QString real = QFileInfo(existing).canonicalFilePath();
    // The check is skipped when either canonical path is empty, which happens when nothing there
    // exists.
    if (!real_root.isEmpty() && !real.isEmpty() && !inside(real_root, real))
        return {};
    return path;
}

namespace {

QString outside_spool(const QString &name, const QString &spool_folder)
{
    return u"Путь \"%1\" вне папки печати %2"_s.arg(name, spool_folder);
}

// The next free job number of a spool folder; jobs sort by it.
QString next_spool_base(const QDir &dir, const QString &name)
{
    int last = 0;
    const QStringList existing = dir.entryList({u"*.pdf"_s, u"*.txt"_s}, QDir::Files);
    for (const auto &file : existing)
        last = std::max(last, file.section(u'-', 0, 0).toInt());
    QString safe = name;
    for (auto &c : safe) {
        if (!c.isLetterOrNumber() && c != u'_')
            c = u'_';
    }
    // With the last number 7 and the name "schet", the result is "000008-schet". An empty name
    // becomes "job".
    return dir.filePath(u"%1-%2"_s.arg(last + 1, 6, 10, QChar(u'0')).arg(safe.isEmpty() ? u"job"_s : safe));
}

QString spool(const PreparedReport &report, const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return u"Не найдена папка печати "_s + folder;
    const QString base = next_spool_base(dir, report.name);
    QString error = write_text(report, base + u".txt"_s);
    // The PDF is written only after the text file succeeded. The first error is returned.
    if (error.isEmpty())
        error = write_pdf(report, base + u".pdf"_s);
    return error;
}

} // namespace

QString output_report(const PreparedReport &report, const QString &printer_name, const QString &spool_folder,
                      int timeout_ms)
{
    const QString name = printer_name.trimmed();
    if (name.isEmpty())
        return u"Не выбран принтер"_s;
    if (name.startsWith(u"spool:", Qt::CaseInsensitive)) {
        const QString folder = path_in_spool(spool_folder, name.mid(6));
        return folder.isEmpty() ? outside_spool(name.mid(6), spool_folder) : spool(report, folder);
    }
    for (const auto &[prefix, write] :
         {std::pair{u"pdf:"_s, &write_pdf}, std::pair{u"png:"_s, &write_png}, std::pair{u"text:"_s, &write_text}}) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString file = path_in_spool(spool_folder, name.mid(prefix.size()));
        // The spool folder itself is refused as a file target.
        if (file.isEmpty() || file == QDir::cleanPath(QDir(spool_folder).absolutePath()))
            return outside_spool(name.mid(prefix.size()), spool_folder);
        const QString folder = QFileInfo(file).path();
        if (!QDir(folder).exists() && !QDir().mkpath(folder))
            return u"Не найдена папка печати "_s + folder;
        return write(report, file);
    }
    if (name.startsWith(u"tcp://", Qt::CaseInsensitive)) {
        const QUrl url(name);
        if (!url.isValid() || url.host().isEmpty())
            return u"Неверный адрес принтера "_s + name;
        // Port 9100 is used when the URL gives none.
        return send_escpos(url.host(), quint16(url.port(9100)), escpos_job(report), timeout_ms);
    }
    return u"Принтер \"%1\" не найден в системе!"_s.arg(name);
}

} // namespace velmora::print
