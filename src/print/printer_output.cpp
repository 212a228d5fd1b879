#include "print/printer_output.h"

#include "print/escpos.h"
#include "print/render.h"

#include <QDir>
#include <QUrl>

namespace velmora::print {

using namespace Qt::StringLiterals;

QString DirectPrinters::print(const PreparedReport &report, const QString &printer_name)
{
    return output_report(report, printer_name);
}

bool is_direct_printer(const QString &name)
{
    for (const auto *prefix : {"spool:", "tcp://", "pdf:", "png:", "text:"}) {
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

namespace {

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
    return dir.filePath(u"%1-%2"_s.arg(last + 1, 6, 10, QChar(u'0')).arg(safe.isEmpty() ? u"job"_s : safe));
}

QString spool(const PreparedReport &report, const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return u"Не найдена папка печати "_s + folder;
    const QString base = next_spool_base(dir, report.name);
    QString error = write_text(report, base + u".txt"_s);
    if (error.isEmpty())
        error = write_pdf(report, base + u".pdf"_s);
    return error;
}

} // namespace

QString output_report(const PreparedReport &report, const QString &printer_name, int timeout_ms)
{
    const QString name = printer_name.trimmed();
    if (name.isEmpty())
        return u"Не выбран принтер"_s;
    if (name.startsWith(u"spool:", Qt::CaseInsensitive))
        return spool(report, name.mid(6));
    if (name.startsWith(u"pdf:", Qt::CaseInsensitive))
        return write_pdf(report, name.mid(4));
    if (name.startsWith(u"png:", Qt::CaseInsensitive))
        return write_png(report, name.mid(4));
    if (name.startsWith(u"text:", Qt::CaseInsensitive))
        return write_text(report, name.mid(5));
    if (name.startsWith(u"tcp://", Qt::CaseInsensitive)) {
        const QUrl url(name);
        if (!url.isValid() || url.host().isEmpty())
            return u"Неверный адрес принтера "_s + name;
        return send_escpos(url.host(), quint16(url.port(9100)), escpos_job(report), timeout_ms);
    }
    return u"Принтер \"%1\" не найден в системе!"_s.arg(name);
}

} // namespace velmora::print
