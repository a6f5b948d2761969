// SPDX-License-Identifier: MIT
// Start to first paint, as whole processes: this program started again as
// the main window with 0 or 20 captured drives ("window0", "window20") and,
// where Qt Charts is installed, its sibling bench_bare_chart_start (this
// file built with THERMINEL_BARE_ONLY: Qt Widgets and Qt Charts, nothing of
// ours) as the bare Qt Charts window of the same look with 0 or 20 lines
// ("bare0", "bare20"), so that neither loads a library the other does not
// need. Each child creates its window,
// shows it, lets it paint once and exits at once; the parent times it from
// posix_spawn to its exit, the four kinds in turn, round after round, so
// that each kind meets the same moments of a busy machine. Prints the median
// elapsed time and CPU time (user and system, which a busy machine disturbs
// less) of each, and the window's against the bare window's.
// Usage: bench_window_start [ROUNDS]   (default 15)
#include <QApplication>
#include <QTest>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#if THERMINEL_BARE_CHART
#include "bare_chart.h"
#endif
#if !THERMINEL_BARE_ONLY
#include "bench_drives.h"
#include "device/captured_driver.h"
#include "tform1.h"
#endif

extern char** environ;

namespace {

void PaintedOnce(QWidget& widget) {
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget)) std::fprintf(stderr, "bench_window_start: window not shown\n");
    QApplication::processEvents();
}

int Child(int argc, char** argv, const std::string& mode) {
    QApplication app(argc, argv);
    const int drives = mode.back() == '0' && mode.size() > 1 && mode[mode.size() - 2] == '2' ? 20 : 0;
#if !THERMINEL_BARE_ONLY
    if (mode.rfind("window", 0) == 0) {
        device::ScopedDriver installed(BenchDrives(drives));
        TForm1 form;
        PaintedOnce(form);
        std::fflush(nullptr);
        std::_Exit(0);  // the time to tear down is not the time to start
    }
#endif
#if THERMINEL_BARE_CHART
    if (mode.rfind("bare", 0) == 0) {
        BareChart bare(drives, QSize(790, 500));
        bare.addPass(QDateTime::currentDateTime(), 0);
        PaintedOnce(bare.view());
        std::fflush(nullptr);
        std::_Exit(0);
    }
#endif
    std::fprintf(stderr, "bench_window_start: unknown mode \"%s\"\n", mode.c_str());
    return 2;
}

// The program that starts as `mode`.
std::string ProgramFor(const std::string& mode) {
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    self.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (mode.rfind("bare", 0) != 0) return self;
    return self.substr(0, self.rfind('/') + 1) + "bench_bare_chart_start";
}

struct Times {
    double wall = -1;  // ms from spawn to exit
    double cpu = -1;   // ms of the child's user and system time
};

double Ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; }

// The times of the program of `mode` from spawn to exit; negative if it failed.
Times Run(const char* mode) {
    std::string program = ProgramFor(mode);
    std::string arg = std::string("--child=") + mode;
    char* argv[] = {program.data(), arg.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return {};
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {std::chrono::duration<double, std::milli>(end - start).count(), Ms(usage.ru_utime) + Ms(usage.ru_stime)};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strncmp(argv[1], "--child=", 8) == 0) return Child(argc, argv, argv[1] + 8);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<const char*> modes = {"window0", "window20"};
    const bool bare = ::access(ProgramFor("bare").c_str(), X_OK) == 0;
    if (bare) modes.insert(modes.end(), {"bare0", "bare20"});
    std::map<std::string, std::vector<double>> wall, cpu;
    for (const char* mode : modes) Run(mode);  // warm the file cache
    for (int r = 0; r < rounds; ++r) {
        for (const char* mode : modes) {
            const Times t = Run(mode);
            if (t.wall < 0) {
                std::fprintf(stderr, "bench_window_start: %s failed\n", mode);
                return 1;
            }
            wall[mode].push_back(t.wall);
            cpu[mode].push_back(t.cpu);
        }
    }
    for (const char* mode : modes)
        std::printf("%-9s start to first paint, median of %d: %.1f ms elapsed, %.1f ms CPU\n", mode, rounds,
                    Median(wall[mode]), Median(cpu[mode]));
    if (bare) {
        for (const char* drives : {"0", "20"}) {
            const std::string w = std::string("window") + drives;
            const std::string b = std::string("bare") + drives;
            std::printf("%s drives: window / bare Qt Charts window = %.2fx elapsed, %.2fx CPU\n", drives,
                        Median(wall[w]) / Median(wall[b]), Median(cpu[w]) / Median(cpu[b]));
        }
    }
    return 0;
}
