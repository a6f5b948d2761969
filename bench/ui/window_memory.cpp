// SPDX-License-Identifier: MIT
// Resident memory of the main window with 20 captured drives: after the
// first paint, after 100 refreshes and after 10,000 (each painted), which
// must not be more than after 100; beside it the bare Qt Charts window of
// the same look with 20 lines after its first paint, where Qt Charts is
// installed. Each is measured in a fresh process of its own (this program
// started again with "window" or "bare"); without an argument all are run
// and compared.
#include <QApplication>
#include <QTest>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if THERMINEL_BARE_CHART
#include "bare_chart.h"
#endif
#include "bench_drives.h"
#include "device/captured_driver.h"
#include "drive_display.h"
#include "tform1.h"

extern char** environ;

namespace {

constexpr int kDrives = 20;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void Painted(QWidget& widget) {
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget)) std::fprintf(stderr, "window_memory: window not shown\n");
    QApplication::processEvents();
    widget.repaint();
    QApplication::processEvents();
}

constexpr int kFewRefreshes = 100;
constexpr int kManyRefreshes = 10000;

// Prints the resident KiB: for "window" after the first paint, after
// kFewRefreshes and after kManyRefreshes; for "bare" after the first paint.
int Measure(const std::string& what) {
    if (what == "window") {
        device::ScopedDriver installed(BenchDrives(kDrives));
        QDateTime now(QDate(2026, 12, 21), QTime(7, 0, 0));
        SetPassClock([&] { return now; });
        TForm1 form;
        Painted(form);
        std::printf("%ld", ResidentKiB());
        for (int i = 1; i <= kManyRefreshes; ++i) {
            now = now.addSecs(600);
            form.RefreshDrives();
            QApplication::processEvents();  // the repaint
            if (i == kFewRefreshes || i == kManyRefreshes) std::printf(" %ld", ResidentKiB());
            if (std::getenv("THERMINEL_MEMORY_STEPS") && (i % 1000 == 0 || i == kFewRefreshes))
                std::fprintf(stderr, "%d refreshes: resident %ld KiB, heap in use %zu KiB\n", i, ResidentKiB(),
                             mallinfo2().uordblks / 1024);
        }
        std::printf("\n");
        SetPassClock({});
        return 0;
    }
#if THERMINEL_BARE_CHART
    if (what == "bare") {
        // The size the chart has in the main window, without the window.
        BareChart bare(kDrives, QSize(790, 500));
        bare.addPass(QDateTime::currentDateTime(), 0);
        Painted(bare.view());
        std::printf("%ld\n", ResidentKiB());
        return 0;
    }
#endif
    std::fprintf(stderr, "window_memory: unknown mode \"%s\" (window or bare)\n", what.c_str());
    return 2;
}

// Runs this program again with `mode`; returns the numbers it printed, or
// nothing when it failed.
std::vector<long> MeasureInChild(const char* self, const char* mode) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    std::string out;
    char buffer[64];
    for (ssize_t n; (n = ::read(pipefd[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    if (spawned != 0) return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<long> numbers;
    std::istringstream in(out);
    for (long n; in >> n;) numbers.push_back(n);
    return numbers;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1) {
        QApplication app(argc, argv);
        return Measure(argv[1]);
    }
    const std::vector<long> window = MeasureInChild("/proc/self/exe", "window");
    if (window.size() != 3) {
        std::fprintf(stderr, "window_memory: the window's measurement failed\n");
        return 1;
    }
    std::printf("window, %d drives, resident: %ld KiB after the first paint, %ld KiB after %d refreshes, "
                "%ld KiB after %d (%+ld KiB)\n",
                kDrives, window[0], window[1], kFewRefreshes, window[2], kManyRefreshes, window[2] - window[1]);
#if THERMINEL_BARE_CHART
    const std::vector<long> bare = MeasureInChild("/proc/self/exe", "bare");
    if (bare.size() != 1) {
        std::fprintf(stderr, "window_memory: the bare chart's measurement failed\n");
        return 1;
    }
    std::printf("bare Qt Charts window, %d lines, resident after the first paint: %ld KiB (window %+ld KiB)\n",
                kDrives, bare[0], window[0] - bare[0]);
#endif
    return 0;
}
