// Resident memory after the first paint: the main window with 20 captured
// drives against the bare Qt Charts window of the same look with 20 lines.
// Each is measured in a fresh process of its own (this program started again
// with "window" or "bare"); without an argument both are run and compared.
#include <QApplication>
#include <QTest>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bare_chart.h"
#include "bench_drives.h"
#include "device/captured_driver.h"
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

int Measure(const std::string& what) {
    long kib = -1;
    if (what == "window") {
        device::ScopedDriver installed(BenchDrives(kDrives));
        TForm1 form;
        Painted(form);
        kib = ResidentKiB();
    } else if (what == "bare") {
        // The size the chart has in the main window, without the window.
        BareChart bare(kDrives, QSize(790, 500));
        bare.addPass(QDateTime::currentDateTime(), 0);
        Painted(bare.view());
        kib = ResidentKiB();
    } else {
        std::fprintf(stderr, "window_memory: unknown mode \"%s\" (window or bare)\n", what.c_str());
        return 2;
    }
    std::printf("%ld\n", kib);
    return 0;
}

// Runs this program again with `mode`; returns what it printed, or -1.
long MeasureInChild(const char* self, const char* mode) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return -1;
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
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::strtol(out.c_str(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1) {
        QApplication app(argc, argv);
        return Measure(argv[1]);
    }
    const long window = MeasureInChild("/proc/self/exe", "window");
    const long bare = MeasureInChild("/proc/self/exe", "bare");
    if (window < 0 || bare < 0) {
        std::fprintf(stderr, "window_memory: a measurement failed\n");
        return 1;
    }
    std::printf("resident after the first paint, %d drives: window %ld KiB, bare chart %ld KiB, "
                "difference %+ld KiB\n", kDrives, window, bare, window - bare);
    return 0;
}
