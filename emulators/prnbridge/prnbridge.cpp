// Our own print driver library ("prnbridge"), the library the workstation's print driver kind loads from its program
// folder (the contract: src/fiscal/prnbridge_contract.h). It numbers every receipt it is given and writes it to the
// final printer or, without one, to a spool file: everything lives beside the library, in spool/prnbridge/:
//
//   NNNNNN.txt      the receipt's lines, one document per file, named by its number
//   counter         the last number given
//   prnbridge.ini   (beside the library) key=value lines: printer=NAME sends each receipt to that system printer
//                   (lp -d NAME) besides the spool; fail=TEXT refuses every receipt with TEXT; number=TEXT answers
//                   TEXT as the number (a technician's knob for testing what the workstation stores)

#include "fiscal/prnbridge_contract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString library_folder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&library_folder), &info) == 0 || !info.dli_fname)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString spool_folder()
{
    return QDir(library_folder()).filePath(QStringLiteral("spool/prnbridge"));
}

QString setting(const QString &key)
{
    QFile file(QDir(library_folder()).filePath(QStringLiteral("prnbridge.ini")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

void answer(prnbridge_result_list *result, const QString &status, const QString &text)
{
    if (!result || !result->set)
        return;
    result->set(result->list, 0, reinterpret_cast<const uint16_t *>(status.utf16()), static_cast<int>(status.size()));
    result->set(result->list, 1, reinterpret_cast<const uint16_t *>(text.utf16()), static_cast<int>(text.size()));
}

QStringList texts(const prnbridge_strings *strings)
{
    QStringList out;
    if (!strings || strings->count < 0 || (strings->count > 0 && (!strings->texts || !strings->lengths)))
        return out;
    for (int i = 0; i < strings->count; ++i)
        out << QString::fromUtf16(reinterpret_cast<const char16_t *>(strings->texts[i]), strings->lengths[i]);
    return out;
}

// The next document number, counted under a lock so two programs of one folder never give the same one.
long long next_number(QString *error)
{
    const QString folder = spool_folder();
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("counter")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        *error = QStringLiteral("Нет доступа к счетчику документов ") + QString::fromLocal8Bit(path);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const long long last = n > 0 ? QByteArray(buffer, static_cast<qsizetype>(n)).trimmed().toLongLong() : 0;
    const QByteArray next = QByteArray::number(last + 1) + '\n';
    const bool written =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, next.constData(), next.size(), 0) == next.size() && ::fsync(fd) == 0;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    if (!written) {
        *error = QStringLiteral("Не удалось записать счетчик документов");
        return -1;
    }
    return last + 1;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void ExtprnbridgeOperation(prnbridge_result_list *result, void *, int,
                                                                             const prnbridge_strings *lines,
                                                                             const prnbridge_strings *settings)
{
    const QStringList receipt = texts(lines);
    const QStringList values = texts(settings);
    if (receipt.isEmpty() || values.size() != 5) {
        answer(result, QStringLiteral("Error"), QStringLiteral("Неверные данные чека"));
        return;
    }
    if (const QString refused = setting(QStringLiteral("fail")); !refused.isEmpty()) {
        answer(result, QStringLiteral("Error"), refused);
        return;
    }
    QString error;
    const long long number = next_number(&error);
    if (number < 0) {
        answer(result, QStringLiteral("Error"), error);
        return;
    }
    const QString file_name =
        QDir(spool_folder()).filePath(QStringLiteral("%1.txt").arg(number, 6, 10, QLatin1Char('0')));
    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly) || file.write((receipt.join(u'\n') + u'\n').toUtf8()) < 0 || !file.commit()) {
        answer(result, QStringLiteral("Error"), QStringLiteral("Не удалось записать чек: ") + file_name);
        return;
    }
    if (const QString printer = setting(QStringLiteral("printer")); !printer.isEmpty()) {
        const int code = QProcess::execute(QStringLiteral("lp"), {QStringLiteral("-d"), printer, file_name});
        if (code != 0) {
            answer(result, QStringLiteral("Error"),
                   QStringLiteral("Принтер ") + printer + QStringLiteral(" не принял чек (код ") +
                       QString::number(code) + u')');
            return;
        }
    }
    const QString forced = setting(QStringLiteral("number"));
    answer(result, QStringLiteral("OK"), forced.isEmpty() ? QString::number(number) : forced);
}

extern "C" __attribute__((visibility("default"))) void ExtSettingPrintOperation(prnbridge_result_list *result, void *,
                                                                                int)
{
    const QString printer = setting(QStringLiteral("printer"));
    QFile counter(QDir(spool_folder()).filePath(QStringLiteral("counter")));
    const QString last =
        counter.open(QIODevice::ReadOnly) ? QString::fromUtf8(counter.readAll()).trimmed() : QStringLiteral("0");
    answer(result, QStringLiteral("OK"),
           QStringLiteral("Драйвер печати готов. Вывод: ") +
               (printer.isEmpty() ? QStringLiteral("файлы ") + spool_folder() : QStringLiteral("принтер ") + printer) +
               QStringLiteral(". Последний документ №") + last);
}
