/*
 * Records the monitor of an audio sink through a parec process as raw mono 16-bit samples at kRate
 * and checks them for sound. take() moves whatever parec has written into m_samples; holdsTone(),
 * toneOnset() and silencesBetweenSounds() then scan fixed windows, calling a window loud when its
 * RMS reaches kLoud.
 */
#include "MonitorCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Far above the null sink's silence (0), far below the test tones' level.
constexpr double kLoud = 1000.0;

} // namespace

MonitorCapture::~MonitorCapture() {
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
}

bool MonitorCapture::start(const QString& sink, int latencyMs) {
    QStringList arguments{QStringLiteral("--device=%1.monitor").arg(sink), QStringLiteral("--raw"),
                          QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                          QStringLiteral("--rate=%1").arg(kRate)};
    if (latencyMs > 0) {
        arguments << QStringLiteral("--latency-msec=%1").arg(latencyMs);
    }
    m_parec.start(QStringLiteral("parec"), arguments);
    return m_parec.waitForStarted(5000);
}

qint64 MonitorCapture::take() {
    // An odd trailing byte waits in m_odd until the byte that completes its sample arrives.
    m_odd += m_parec.readAllStandardOutput();
    const qsizetype whole = m_odd.size() / 2;
    const size_t before = m_samples.size();
    m_samples.resize(before + size_t(whole));
    std::memcpy(m_samples.data() + before, m_odd.constData(), size_t(whole) * 2);
    m_odd.remove(0, whole * 2);
    return qint64(m_samples.size());
}

void MonitorCapture::stop() {
    m_parec.terminate();
    m_parec.waitForFinished(5000);
    // Takes what was left unread when parec ended.
    take();
}

double MonitorCapture::rms(qint64 from, qint64 count) const {
    double sum = 0.0;
    // Callers keep count above zero and the window inside the captured samples.
    for (qint64 index = from; index < from + count; ++index) {
        sum += double(m_samples[size_t(index)]) * m_samples[size_t(index)];
    }
    return std::sqrt(sum / double(count));
}

bool MonitorCapture::holdsTone(qint64 from) const {
    const qint64 window = kRate / 10;
    for (qint64 start = std::max<qint64>(0, from); start + window <= qint64(m_samples.size());
         start += window / 2) {
        if (rms(start, window) < kLoud) {
            continue;
        }
        int crossings = 0;
        for (qint64 index = start + 1; index < start + window; ++index) {
            crossings += (m_samples[size_t(index - 1)] < 0) != (m_samples[size_t(index)] < 0);
        }
        // A tone of f Hz crosses zero about 2f times a second, so a 0.1 s window of a 1000 Hz tone
        // gives about 200 crossings, 200 / 2 × 10 = 1000; 900 to 1100 Hz passes.
        if (std::abs(crossings / 2.0 * 10.0 - 1000.0) < 100.0) {
            return true;
        }
    }
    return false;
}

qint64 MonitorCapture::toneOnset(qint64 from) const {
    const qint64 window = kRate / 100;
    // Windows of 10 ms overlap by half, so the onset is found to within about 5 ms; -1 when no
    // window is loud.
    for (qint64 start = std::max<qint64>(0, from); start + window <= qint64(m_samples.size());
         start += window / 2) {
        if (rms(start, window) >= kLoud) {
            return start;
        }
    }
    return -1;
}

std::vector<double> MonitorCapture::silencesBetweenSounds(qint64 from, qint64 to) const {
    const qint64 window = kRate / 100;
    const qint64 end = std::min(to, qint64(m_samples.size()));
    std::vector<double> silences;
    bool heard = false;
    int quietWindows = 0;
    for (qint64 start = std::max<qint64>(0, from); start + window <= end; start += window) {
        if (rms(start, window) < kLoud) {
            ++quietWindows;
            continue;
        }
        // Quiet before the first sound and after the last is not counted; loud, three quiet
        // windows, loud gives 0.03 s.
        if (heard && quietWindows > 0) {
            silences.push_back(quietWindows * 0.01);
        }
        heard = true;
        quietWindows = 0;
    }
    return silences;
}
