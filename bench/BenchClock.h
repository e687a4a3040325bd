#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

// Times a piece of work and keeps the median of several runs.
class BenchClock {
public:
    template <typename Work> static double seconds(Work&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Wall time and the calling thread's processor time (its own and the kernel's work for it),
    // which a machine busy with other programs disturbs much less.
    struct Times {
        double wall;
        double cpu;
    };
    template <typename Work> static Times wallAndCpu(Work&& work) {
        const double cpuBefore = threadCpuSeconds();
        const double wall = seconds(std::forward<Work>(work));
        return {wall, threadCpuSeconds() - cpuBefore};
    }

    static double threadCpuSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Benches that draw use the offscreen platform unless the caller chose one.
    static void defaultToOffscreen() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
    }

    // Drops the program's diagnostics, so that the figures do not measure the terminal.
    static void silenceDiagnostics() {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    }
};
