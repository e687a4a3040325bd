#pragma once

#include "AddressSanitizer.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/resource.h>

// Limits the address space of this process to what it uses now plus headroom, so that an
// allocation of gigabytes fails at once; restores the old limit afterwards. Sanitizer builds
// reserve terabytes of shadow memory, so there the limit is not set (isActive() is false).
class MemoryLimit {
public:
    explicit MemoryLimit(rlim_t headroom) {
        getrlimit(RLIMIT_AS, &m_old);
        if (!isSupported()) {
            return;
        }
        rlimit limit = m_old;
        limit.rlim_cur = currentAddressSpace() + headroom;
        m_active = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~MemoryLimit() {
        if (m_active) {
            setrlimit(RLIMIT_AS, &m_old);
        }
    }

    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

    bool isActive() const { return m_active; }

    static bool isSupported() { return !builtWithAddressSanitizer(); }

private:
    static rlim_t currentAddressSpace() {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        static const QRegularExpression vmSize(QStringLiteral("VmSize:\\s*(\\d+) kB"));
        const auto match = vmSize.match(QString::fromLatin1(status.readAll()));
        return static_cast<rlim_t>(match.captured(1).toULongLong()) * 1024;
    }

    rlimit m_old{};
    bool m_active = false;
};
