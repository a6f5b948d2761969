// SPDX-License-Identifier: MIT
// Instructions of one refresh, and of one start to the window shown, the
// window's against the bare Qt Charts window's, counted by callgrind so that
// the figures do not depend on how busy the machine is:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*Measured*'
//       build/bench/ui/bench_window_instructions MODE
// (one command line).
// MODE: window, bare (kMeasured refreshes: divide the total by kMeasured),
// window-start0, window-start20, bare-start0, bare-start20 (one start, after
// one start not counted, as the benchmark's later iterations see it).
#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bare_chart.h"
#include "bench_drives.h"
#include "device/captured_driver.h"
#include "drive_display.h"
#include "tform1.h"

namespace {

constexpr int kDrives = 20;
constexpr int kWarmUp = 30;   // every line full
constexpr int kMeasured = 10;

QDateTime now = QDateTime(QDate(2026, 12, 21), QTime(7, 0, 0));

void Refreshes(TForm1* form, BareChart* bare, int passes) {
    for (int i = 0; i < passes; ++i) {
        now = now.addSecs(600);
        if (form) form->RefreshDrives();
        if (bare) bare->addPass(now, i);
        QApplication::processEvents();
    }
}

[[gnu::noinline]] void MeasuredRefreshes(TForm1* form, BareChart* bare, int passes) { Refreshes(form, bare, passes); }

bool Start(bool window, int drives) {
    if (window) {
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return false;
        QApplication::processEvents();
    } else {
        BareChart bare(drives, QSize(790, 500));
        bare.addPass(now, 0);
        bare.view().show();
        if (!QTest::qWaitForWindowExposed(&bare.view())) return false;
        QApplication::processEvents();
    }
    return true;
}

[[gnu::noinline]] bool MeasuredStart(bool window, int drives) { return Start(window, drives); }

int StartMode(const std::string& mode) {
    const bool window = mode.rfind("window", 0) == 0;
    const int drives = mode.size() > 2 && mode.compare(mode.size() - 2, 2, "20") == 0 ? 20 : 0;
    device::ScopedDriver installed(BenchDrives(drives));
    if (!Start(window, drives) || !MeasuredStart(window, drives)) return 1;
    std::printf("%s: one start measured\n", mode.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool start = mode == "window-start0" || mode == "window-start20" || mode == "bare-start0" ||
                       mode == "bare-start20";
    if (mode != "window" && mode != "bare" && !start) {
        std::fprintf(stderr, "bench_window_instructions: unknown mode \"%s\" (window, bare, "
                             "window-start0, window-start20, bare-start0, bare-start20)\n", mode.c_str());
        return 2;
    }
    QApplication app(argc, argv);
    if (start) return StartMode(mode);
    SetPassClock([] { return now; });
    device::ScopedDriver installed(BenchDrives(kDrives));
    std::unique_ptr<TForm1> form;
    std::unique_ptr<BareChart> bare;
    QWidget* shown = nullptr;
    if (mode == "window") {
        form = std::make_unique<TForm1>();
        shown = form.get();
    } else {
        bare = std::make_unique<BareChart>(kDrives, QSize(790, 500));
        bare->addPass(now, 0);
        shown = &bare->view();
    }
    shown->show();
    if (!QTest::qWaitForWindowExposed(shown)) return 1;
    Refreshes(form.get(), bare.get(), kWarmUp);
    MeasuredRefreshes(form.get(), bare.get(), kMeasured);
    std::printf("%s: %d refreshes measured\n", mode.c_str(), kMeasured);
    return 0;
}
