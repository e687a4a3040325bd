#pragma once

#include <QProcess>
#include <QString>

#include <limits>
#include <vector>

// Records what a PulseAudio sink plays, through parec on the sink's monitor, as mono 16-bit
// samples at a fixed rate, and finds a 1 kHz tone and the silences in the recording. The
// recording runs at the sound server's pace, so a sample's index is its time since the start.
class MonitorCapture {
public:
    static constexpr int kRate = 22050;
    // parec's latency by default: the recording arrives promptly. It also bounds the sink's own
    // latency; 0 asks for none, leaving the sink's latency to its players, and the recording
    // then arrives in pieces of up to a few seconds.
    static constexpr int kPromptLatencyMs = 20;

    MonitorCapture() = default;
    ~MonitorCapture();

    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    // Starts recording the monitor of the sink named; false when parec did not start.
    bool start(const QString& sink, int latencyMs = kPromptLatencyMs);
    // Takes in what parec has delivered so far and returns the number of samples recorded.
    qint64 take();
    // Ends the recording once parec has delivered what it holds.
    void stop();

    const std::vector<qint16>& samples() const { return m_samples; }
    // Whether the recording from sample from on holds a 1 kHz tone for 100 ms at least.
    bool holdsTone(qint64 from) const;
    // The first sample from from on of a 10 ms window as loud as a tone; -1 when there is none.
    qint64 toneOnset(qint64 from) const;
    // The lengths, in seconds, of the silences between sounds from sample from on, up to sample
    // to when given, to 10 ms.
    std::vector<double> silencesBetweenSounds(qint64 from,
                                              qint64 to = std::numeric_limits<qint64>::max()) const;

private:
    double rms(qint64 from, qint64 count) const;

    QProcess m_parec;
    QByteArray m_odd;
    std::vector<qint16> m_samples;
};
