// The window's costs on the UI thread: one refresh of 20 drives whose series
// are full, and the time from start to the window shown; beside them the
// same for a bare Qt Charts window of the same look, in the same run, so
// that the two can be compared.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <memory>

#include "bare_chart.h"
#include "bench_drives.h"
#include "chart_view.h"
#include "device/captured_driver.h"
#include "drive_display.h"
#include "tform1.h"

namespace {

void BM_RefreshDrives20Full(benchmark::State& state) {
    device::ScopedDriver installed(BenchDrives(20));
    QDateTime now = QDateTime::currentDateTime();
    SetPassClock([&] { return now; });
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) state.SkipWithError("window not shown");
    for (int i = 0; i < 30; ++i) {
        now = now.addSecs(600);
        form.RefreshDrives();
    }
    for (auto _ : state) {
        now = now.addSecs(600);
        form.RefreshDrives();
        QApplication::processEvents();  // the repaint the refresh causes
    }
    SetPassClock({});
}
BENCHMARK(BM_RefreshDrives20Full)->Unit(benchmark::kMillisecond);

void BM_StartToWindowShown(benchmark::State& state) {
    device::ScopedDriver installed(BenchDrives(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) state.SkipWithError("window not shown");
        QApplication::processEvents();
    }
}
BENCHMARK(BM_StartToWindowShown)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

// The chart's size in the main window, which the bare window takes.
QSize ChartSize() {
    static const QSize size = [] {
        device::ScopedDriver installed(BenchDrives(0));
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "bench_window: window not shown\n");
        std::fprintf(stderr, "chart size in the window: %dx%d\n", form.Chart1->width(), form.Chart1->height());
        return form.Chart1->size();
    }();
    return size;
}

void BM_BareChartRefresh20(benchmark::State& state) {
    BareChart bare(20, ChartSize());
    QDateTime now = QDateTime::currentDateTime();
    bare.addPass(now, 0);
    bare.view().show();
    if (!QTest::qWaitForWindowExposed(&bare.view())) state.SkipWithError("window not shown");
    int step = 1;
    for (int i = 0; i < 30; ++i) {
        now = now.addSecs(600);
        bare.addPass(now, step++);
    }
    for (auto _ : state) {
        now = now.addSecs(600);
        bare.addPass(now, step++);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BareChartRefresh20)->Unit(benchmark::kMillisecond);

void BM_BareChartStart(benchmark::State& state) {
    const QSize size = ChartSize();
    for (auto _ : state) {
        BareChart bare(static_cast<int>(state.range(0)), size);
        bare.addPass(QDateTime::currentDateTime(), 0);
        bare.view().show();
        if (!QTest::qWaitForWindowExposed(&bare.view())) state.SkipWithError("window not shown");
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BareChartStart)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
