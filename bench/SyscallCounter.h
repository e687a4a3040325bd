#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Counts the system calls of this process (all its threads) between start() and stop(), by
// attaching `strace -c -f` to it. The count includes the few calls of the counter itself: the
// last look at whether strace is attached (about 3) and the signal that stops it (about 2).
// The work counted runs much slower while traced, so time it in a run of its own.
class SyscallCounter {
public:
    SyscallCounter() {
        char name[] = "/tmp/syscallsXXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) {
            ::close(fd);
            m_output = name;
        }
    }
    ~SyscallCounter() {
        if (m_strace > 0) {
            stop();
        }
        if (!m_output.empty()) {
            std::remove(m_output.c_str());
        }
    }
    SyscallCounter(const SyscallCounter&) = delete;
    SyscallCounter& operator=(const SyscallCounter&) = delete;

    // False when strace could not be started or did not attach within 10 s.
    bool start() {
        if (m_output.empty()) {
            return false;
        }
        const std::string pid = std::to_string(::getpid());
        m_strace = ::fork();
        if (m_strace == 0) {
            std::freopen("/dev/null", "w", stderr);
            ::execlp("strace", "strace", "-c", "-f", "-o", m_output.c_str(), "-p", pid.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (m_strace < 0) {
            return false;
        }
        for (int tries = 0; tries < 10000; ++tries) {
            if (traced()) {
                return true;
            }
            const timespec pause{0, 1000000};
            ::nanosleep(&pause, nullptr);
        }
        stop();
        return false;
    }

    // The calls counted since start(), or -1 when none could be counted.
    long stop() {
        if (m_strace <= 0) {
            return -1;
        }
        ::kill(m_strace, SIGINT);
        int status = 0;
        ::waitpid(m_strace, &status, 0);
        m_strace = 0;
        return totalCalls();
    }

private:
    static bool traced() {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("TracerPid:", 0) == 0) {
                return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
            }
        }
        return false;
    }

    // The "calls" column of strace's closing "total" line.
    long totalCalls() const {
        std::ifstream summary(m_output);
        std::string line;
        while (std::getline(summary, line)) {
            std::istringstream fields(line);
            std::string percent, seconds, perCall, calls, last;
            if (fields >> percent >> seconds >> perCall >> calls) {
                std::string field;
                while (fields >> field) {
                    last = field;
                }
                if (last == "total") {
                    return std::strtol(calls.c_str(), nullptr, 10);
                }
            }
        }
        return -1;
    }

    std::string m_output;
    pid_t m_strace = 0;
};
