#pragma once

#include "platform/AxAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>

#include <memory>

class QAudioSink;
class QIODevice;

// Plays PCM on a sound device through a QAudioSink in push mode. Lives on the thread that feeds
// it.
class AxDeviceOutput : public AxAudioOutput {
public:
    AxDeviceOutput(const QAudioDevice& device, const QAudioFormat& format);
    ~AxDeviceOutput() override;

    bool start() override;
    void suspend() override;
    void resume() override;
    void feed(AxRingBuffer& ring) override;
    qint64 playedUSecs() override;
    bool isDrained() override;
    bool hasFailed() const override;
    void setVolume(double volume) override;

private:
    qint64 bufferedBytes() const;

    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_io = nullptr;
    QByteArray m_pending;
    qint64 m_writtenBytes = 0;
    qint64 m_playedUSecs = 0;
};
