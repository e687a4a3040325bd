#pragma once

#include <QObject>
#include <QString>

// The media clock of one audio segment: plays, pauses, stops, seeks and mutes the current clip
// and reports its position, its end, buffering and errors. The position reaches the application
// only through positionChanged. Every operation is a synchronous call on the GUI thread.
class IMediaPlayer : public QObject {
    Q_OBJECT

public:
    explicit IMediaPlayer(QObject* parent = nullptr);
    ~IMediaPlayer() override;

    // 0 to 100.
    virtual void setVolume(int volume) = 0;
    virtual void setMuted(bool muted) = 0;
    // Seconds from the start of the current clip.
    virtual double getPosition() = 0;
    // Start playing as soon as a clip is set.
    virtual void setAutoStart(bool autoStart) = 0;
    virtual void setMediaFileUrl(const QString& url) = 0;
    virtual void play() = 0;
    // Sets the clip, then plays.
    virtual void play(const QString& url) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() = 0;
    virtual bool isPaused() = 0;
    virtual bool isStopped() = 0;
    // Target position in seconds within the clip.
    virtual void jumpTo(double seconds) = 0;
    // Percent.
    virtual int getBufferingProgress() = 0;
    virtual int getErrorCode() = 0;
    virtual QString getErrorDescription() = 0;
    // Length of the clip in seconds.
    virtual double getDuration() = 0;

signals:
    // The clip's position in seconds.
    void positionChanged(double seconds);
    // The clip has played to its end.
    void endOfMedia();
    // The player started (true) or finished (false) buffering.
    void buffering(bool started);
    // Buffering progress in percent.
    void bufferingProgress(int percent);
    void error(int code, const QString& description);
};
