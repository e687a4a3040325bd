#pragma once

#include "audio/internal/AudioOutput.h"
#include "audio/internal/StallWatch.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>

#include <memory>

class QAudioSink;
class QIODevice;

// Plays PCM on a sound device through a QAudioSink in push mode. Lives on the thread that feeds
// it. The device counts as failed when the sink reports an error, cannot tell how much it can
// take (its sound server is gone), or plays nothing for a while although it holds PCM; a pause,
// however long, does not count towards that while.
class DeviceOutput : public AudioOutput {
public:
    // Longer than a sound server takes to start playing a new stream (about a second).
    static constexpr qint64 kStallMs = 3000;

    DeviceOutput(const QAudioDevice& device, const QAudioFormat& format);
    ~DeviceOutput() override;

    bool start() override;
    void suspend() override;
    void resume() override;
    void feed(RingBuffer& ring) override;
    qint64 playedUSecs() override;
    bool isDrained() override;
    bool hasFailed() const override;
    void setVolume(double volume) override;

private:
    qint64 bufferedBytes() const;

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_io = nullptr;
    QByteArray m_pending;
    qint64 m_writtenBytes = 0;
    qint64 m_playedUSecs = 0;
    StallWatch m_stallWatch;
    bool m_stalled = false;
};
