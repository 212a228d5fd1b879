// A 30-line receipt from the real template to the spool folder (layout, text file, PDF file), against the bare
// cost of drawing the same page into an image and writing nothing, in the same run. The goal is under 20 ms a receipt.

#include "print/printer_output.h"
#include "print/render.h"
#include "print/report.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmora::print;

namespace {

Report receipt()
{
    Report report;
    if (!report.load(QStringLiteral(VELMORA_TEMPLATES_DIR "/fiscschet.xml")))
        return report;
    report.set_variable(QStringLiteral("restname"), QStringLiteral("Кафе «Алтын Орда»"));
    report.set_variable(QStringLiteral("numschet"), QStringLiteral("1042"));
    report.set_variable(QStringLiteral("dtdate"), QStringLiteral("2026-12-14 18:05:00"));
    report.set_variable(QStringLiteral("totalsum"), QStringLiteral("43500"));
    report.set_variable(QStringLiteral("typepay"), QStringLiteral("Наличные"));
    report.set_barcode(QStringLiteral("barcode1"), QStringLiteral("200000001042"));
    Dataset lines;
    lines.columns = {QStringLiteral("item_name"), QStringLiteral("price"), QStringLiteral("count"),
                     QStringLiteral("summa")};
    for (int i = 1; i <= 30; ++i)
        lines.rows.push_back({QStringLiteral("Блюдо дня № %1 с гарниром").arg(i), QStringLiteral("1450"),
                              QStringLiteral("1"), QStringLiteral("1450")});
    report.bind_dataset(QStringLiteral("f_data_set"), lines);
    return report;
}

void BM_ReceiptToSpool(benchmark::State &state)
{
    QTemporaryDir dir;
    const Report report = receipt();
    const QString printer = QStringLiteral("spool:kitchen");
    for (auto _ : state) {
        const QString error = output_report(report.prepare(), printer, dir.path());
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
}
BENCHMARK(BM_ReceiptToSpool)->Unit(benchmark::kMillisecond);

// Filling and laying out alone, the part of the work that is ours.
void BM_PrepareOnly(benchmark::State &state)
{
    const Report report = receipt();
    for (auto _ : state)
        benchmark::DoNotOptimize(report.prepare());
}
BENCHMARK(BM_PrepareOnly)->Unit(benchmark::kMillisecond);

// The bare cost: the same page, laid out once, drawn into an image.
void BM_BareDrawing(benchmark::State &state)
{
    const PreparedReport prepared = receipt().prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(page_image(prepared.pages.front()));
}
BENCHMARK(BM_BareDrawing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
