#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <vector>

// Times a piece of work and keeps the median of several runs.
class BenchClock {
public:
    template <typename Work> static double seconds(Work&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Drops the program's diagnostics, so that the figures do not measure the terminal.
    static void silenceDiagnostics() {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    }
};
