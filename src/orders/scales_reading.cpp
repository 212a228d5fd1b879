/*
 * Reads the weight from whichever counter scales the point configuration enables and turns it into
 * the number pad's text. read_scales_weight picks the reader. Each reader hands its driver calls
 * to run_reading, which runs them on a detached worker thread and polls until they finish or the
 * timeout passes. The worker writes what it finds into a shared Reading under its lock and then
 * sets done; the screen's thread reads those fields only after done. Both the scales and the
 * Reading are held by shared pointers, so a worker that outlives a timed-out wait still has them.
 */
#include "orders/scales_reading.h"

#include "base/number_text.h"
#include "base/prompts.h"
#include "db/point_config.h"
#include "platform/drivers.h"
#include "platform/fiscal_drivers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora {

namespace {

// What the worker found; read by the screen's thread once done is set.
struct Reading
{
    std::atomic<bool> done{false};
    std::mutex lock;
    int result = 0;
    int stable = 0;
    double weight = 0;
    QString error; // a driver error, with where it happened
    bool setting_up = false;
};

// Only one reading at a time: a reading that timed out may still be waiting inside the driver.
std::atomic<bool> g_reading{false};

const QString no_answer = QStringLiteral("Весы не отвечают! Проверьте подключение весов.");

// Runs the driver's calls on a worker thread and waits for them, keeping the screen's events flowing. False when
// they did not finish in time (the driver is asked to give up; the worker ends on its own).
bool run_reading(const std::shared_ptr<Scales> &scales, const std::shared_ptr<Reading> &reading,
                 std::function<void(Scales &, Reading &)> calls, int timeout_ms)
{
    // A second call while a reading is still running starts no thread and returns false, so the
    // caller shows the no-answer message.
    if (g_reading.exchange(true))
        return false;
    // The lambda copies both shared pointers, which keeps them alive after this function has
    // returned on a timeout.
    std::thread([scales, reading, calls = std::move(calls)] {
        calls(*scales, *reading);
        // done is set before g_reading is cleared, so a new reading cannot begin while this worker
        // is still inside its calls.
        reading->done = true;
        g_reading = false;
    }).detach();
    QDeadlineTimer deadline(timeout_ms);
    while (!reading->done && !deadline.hasExpired()) {
        // Only non-input events are handled, so the screen keeps painting and timers keep running,
        // but the operator's taps are not handled until the wait ends.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(5);
    }
    if (!reading->done) {
        scales->cancel();
        return false;
    }
    return true;
}

std::optional<QString> read_shtrih(DriverFactory &drivers, Prompts &prompts, int timeout_ms)
{
    QString error;
    std::shared_ptr<Scales> scales = drivers.create_shtrih_scales(&error);
    if (!scales) {
        prompts.show_message(QStringLiteral("Не удалось загрузить драйвер весов Штрих-СЛИМ, Scale45!") + error);
        return std::nullopt;
    }
    auto reading = std::make_shared<Reading>();
    const bool finished = run_reading(
        scales, reading,
        [](Scales &s, Reading &r) {
            try {
                // The device is enabled only for the read and disabled again right after it, on
                // the error path below as well.
                s.set_DeviceEnabled(true);
                const int result = s.ReadWeight();
                const double weight = s.Weight();
                s.set_DeviceEnabled(false);
                std::lock_guard guard(r.lock);
                r.result = result;
                r.weight = weight;
            } catch (const DriverError &e) {
                // Disabling after a driver error may itself throw; that second error is dropped so
                // the operator sees the first one.
                try {
                    s.set_DeviceEnabled(false);
                } catch (const DriverError &) {
                }
                std::lock_guard guard(r.lock);
                r.error = e.text();
            }
        },
        timeout_ms);
    if (!finished) {
        prompts.show_message(no_answer);
        return std::nullopt;
    }
    std::lock_guard guard(reading->lock);
    if (!reading->error.isEmpty()) {
        prompts.show_message(QStringLiteral("Весы Штрих-СЛИМ подключены ") + reading->error);
        return std::nullopt;
    }
    // A non-zero read code ends without a message and leaves the pad's text unchanged.
    if (reading->result != 0)
        return std::nullopt;
    return number_text_fixed(reading->weight, 3);
}

std::optional<QString> read_massa_k(const PointConfig &point, Prompts &prompts, const ScalesReadingOptions &options)
{
    const std::shared_ptr<Scales> scales = point.massa_k_scales;
    if (!scales) {
        prompts.show_message(QStringLiteral("Не удалось подключиться к весам МАССА-К!"));
        // A missing driver here yields an empty text, which empties the pad, whereas read_shtrih
        // keeps the pad's text when its driver fails to load.
        return QString();
    }
    auto reading = std::make_shared<Reading>();
    const QString port = options.massa_k_port;
    const bool finished = run_reading(
        scales, reading,
        [port](Scales &s, Reading &r) {
            bool connected = false;
            try {
                s.set_Connection(port);
                const int opened = s.OpenConnection();
                if (opened != 0) {
                    std::lock_guard guard(r.lock);
                    // -1 marks a port that would not open; below it gets its own message, apart
                    // from other non-zero read codes.
                    r.result = -1;
                } else {
                    connected = true;
                    const int result = s.ReadWeight();
                    std::lock_guard guard(r.lock);
                    r.result = result;
                    if (result == 0) {
                        // Stability and weight are read only after a successful read.
                        r.stable = s.Stable();
                        r.weight = s.Weight();
                    }
                }
            } catch (const DriverError &e) {
                std::lock_guard guard(r.lock);
                r.error = e.text();
                // An exception thrown before the port opened is reported as a setup failure, and
                // one thrown after it as a failure to get the weight.
                r.setting_up = !connected;
            }
            // The connection is closed whatever happened above, even when opening failed; errors
            // from closing are dropped.
            try {
                s.CloseConnection();
            } catch (const DriverError &) {
            }
        },
        options.timeout_ms);
    if (!finished) {
        prompts.show_message(no_answer);
        return std::nullopt;
    }
    std::lock_guard guard(reading->lock);
    if (!reading->error.isEmpty()) {
        prompts.show_message((reading->setting_up
                                  ? QStringLiteral("Ошибка при попытке инициализации весов МАССА-К... ")
                                  : QStringLiteral("Ошибка при попытке получить вес с весов МАССА-К... ")) +
                             reading->error);
        return std::nullopt;
    }
    if (reading->result == -1) {
        prompts.show_message(QStringLiteral("Не удалось подключиться к весам МАССА-К!"));
        return QString();
    }
    if (reading->result != 0)
        return std::nullopt;
    // Only a stable value of 1 gives a weight; any other value empties the pad with a message.
    if (reading->stable != 1) {
        prompts.show_message(QStringLiteral("Вес не стабилен!"));
        return QString();
    }
    // The driver weighs in grams.
    return number_text_fixed(reading->weight / 1000.0, 3);
}

} // namespace

std::optional<QString> read_scales_weight(const PointConfig &point, DriverFactory &drivers, Prompts &prompts,
                                          const ScalesReadingOptions &options)
{
    // slim is checked first, so a point with both flags set uses read_shtrih.
    if (point.slim == 1)
        return read_shtrih(drivers, prompts, options.timeout_ms);
    if (point.slim_massa == 1)
        return read_massa_k(point, prompts, options);
    // With neither flag set, this point uses no scales and the pad gets "0".
    return QStringLiteral("0");
}

} // namespace velmora
