// Instructions of one refresh, the window's against the bare Qt Charts
// window's, counted by callgrind so that the figure does not depend on how
// busy the machine is:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredRefreshes*' \
//       build/bench/ui/bench_window_instructions window|bare
// then divide the total ("summary") by kMeasured.
#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bare_chart.h"
#include "device/captured_driver.h"
#include "drive_display.h"
#include "sectors.h"
#include "tform1.h"

namespace {

constexpr int kDrives = 20;
constexpr int kWarmUp = 30;   // every line full
constexpr int kMeasured = 10;

QDateTime now = QDateTime(QDate(2026, 12, 21), QTime(7, 0, 0));

[[gnu::noinline]] void MeasuredRefreshes(TForm1* form, BareChart* bare, int passes) {
    for (int i = 0; i < passes; ++i) {
        now = now.addSecs(600);
        if (form) form->RefreshDrives();
        if (bare) bare->addPass(now, i);
        QApplication::processEvents();
    }
}

void Refreshes(TForm1* form, BareChart* bare, int passes) {
    for (int i = 0; i < passes; ++i) {
        now = now.addSecs(600);
        if (form) form->RefreshDrives();
        if (bare) bare->addPass(now, i);
        QApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "window" && mode != "bare") {
        std::fprintf(stderr, "usage: bench_window_instructions window|bare\n");
        return 2;
    }
    QApplication app(argc, argv);
    SetPassClock([] { return now; });
    auto driver = std::make_shared<device::CapturedDriver>();
    driver->logging = false;
    for (int n = 0; n < kDrives; ++n)
        driver->setDrive(n, fixtures::FullDrive("BENCH DISK " + std::to_string(n), static_cast<std::uint8_t>(30 + n)));
    device::ScopedDriver installed(driver);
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
