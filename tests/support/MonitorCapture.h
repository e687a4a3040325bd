#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <vector>

// Records what a PulseAudio sink plays, through parec on the sink's monitor, as mono 16-bit
// samples at a fixed rate, and finds a 1 kHz tone in the recording. The recording runs at the
// sound server's pace, so a sample's index is its time since the start. A null sink renders
// ahead of the time it plays, by up to its latency, and its monitor gets the samples as they
// are rendered; each take() notes how far ahead the recording is, and the least lead seen (the
// moment before a render) places the wall clock in the recording.
class MonitorCapture {
public:
    static constexpr int kRate = 22050;

    MonitorCapture() = default;
    ~MonitorCapture();

    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    // Starts recording the monitor of the sink named; false when parec did not start.
    bool start(const QString& sink);
    // Takes in what parec has delivered so far and returns the number of samples recorded; the
    // sink may have rendered them ahead of the time it plays them.
    qint64 take();
    // Milliseconds since the recording's first samples arrived.
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // The sample the sink played elapsedMs after the first samples arrived, as far as the
    // takes so far tell: the later they run, the closer.
    qint64 playedAt(qint64 elapsedMs) const;
    // Ends the recording once parec has delivered what it holds.
    void stop();

    const std::vector<qint16>& samples() const { return m_samples; }
    // Whether the recording from sample from on holds a 1 kHz tone for 100 ms at least.
    bool holdsTone(qint64 from) const;
    // The first sample from from on of a 10 ms window as loud as a tone; -1 when there is none.
    qint64 toneOnset(qint64 from) const;

private:
    double rms(qint64 from, qint64 count) const;

    QProcess m_parec;
    QByteArray m_odd;
    std::vector<qint16> m_samples;
    QElapsedTimer m_clock;
    qint64 m_leastLeadSamples = 0;
};
