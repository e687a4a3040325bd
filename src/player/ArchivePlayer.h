#pragma once

#include "archive/Archive.h"
#include "archive/CommandQueue.h"
#include "player/AudioTimeline.h"
#include "player/EventPump.h"
#include "player/MediaPlayerFactory.h"
#include "viewer/View.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class IMediaPlayer;
class MediaDisplay;
class QSlider;
class QToolButton;
class StreamingReadiness;

// The transport and timeline of the player: play, pause, stop and mute buttons, the position
// slider and the time and status line. It owns the recording, and replays the recording's
// events (through its event pump) as the current media player of its audio timeline advances.
// It holds the play states and wires the buttons, the slider and the current media player. With
// a streamed recording its streaming readiness shows how far the download reaches, and playback
// can go only as far as the complete events.
//
// A media player may process events while it waits for its control. The transport's commands
// (play, pause, stop, seek, mute, a clip's end or error) therefore run one after another: one
// that arrives while another waits runs once that one has returned.
class ArchivePlayer : public QWidget, public View {
    Q_OBJECT
    Q_INTERFACES(View)

public:
    enum PlayState {
        Instantiated,
        Loading,
        Initializing,
        Ready,
        Buffering,
        Playing,
        Paused,
        ScanningPlaying,
        ScanningPaused
    };

    // The archive for the process's mode: a local one in the standalone program, a streamed one in
    // the embedded control.
    explicit ArchivePlayer(QWidget* parent = nullptr);
    // The given archive, owned from here on; media players from the given factory, by default
    // those on the platform's controls. A streamed archive gets the download progress bar.
    ArchivePlayer(QWidget* parent, std::unique_ptr<Archive> archive,
                  std::unique_ptr<MediaPlayerFactory> players = nullptr);
    ~ArchivePlayer() override;

    Archive* archive() const { return m_archive.get(); }
    PlayState playState() const { return m_playState; }
    double position() const { return m_pump.position(); }

    void loadLocal(const QString& file, Archive::ProgressCallback* callback);
    // Starts streaming the recording at the servlet URL; the rest follows the archive's signals.
    void loadStreaming(const QString& url);

    void setPlayState(PlayState state);
    void reset() override;
    void setPosition(double seconds);
    void goToPosition(double seconds);
    void buildMediaSegments();

public slots:
    void slotPlay();
    void slotStop();
    void slotPause();

signals:
    void positionChanged(double seconds);

private slots:
    void slotMuteToggle(bool on);
    void handleSliderMoved(int value);
    void handleSliderPressed();
    void handleSliderReleased();
    void slotBuffering(bool buffering);
    void slotUpdateBufferingProgress(int percent);
    void slotMediaPositionChanged(double seconds);
    void slotMediaError(int code, const QString& description);
    void slotEndOfMedia();

private:
    void buildLayout();
    void connectControls();
    void connectStreamingReadiness();
    void updateButtons();
    void setSliderEnabled(bool enabled);
    void updateSliderRange();
    void seekToSliderAction(int action);
    void selectMediaSegment();
    void movePlayerConnections(IMediaPlayer* previous, IMediaPlayer* current);
    void playSelectedSegment();
    void selectSegmentPaused();
    void continueOnSilentClock(double silentFrom, bool play);
    void prepareStreamedRecording();
    void becomeReadyToPlay();
    void seekTo(double seconds);
    void stopPlayback();
    void pausePlayback();
    void followMediaPosition(double seconds);
    void moveOnAfterClipEnd();
    void silenceFailedClip();
    void runRepositioning(std::function<void()> move);
    // Runs a clip's report unless a seek or a stop came between the report and its run.
    void runClipReport(void (ArchivePlayer::*report)());

    QToolButton* m_playButton;
    QToolButton* m_pauseButton;
    QToolButton* m_stopButton;
    QToolButton* m_muteButton;
    QSlider* m_slider;
    MediaDisplay* m_mediaDisplay;
    bool m_sliderPressed = false;
    // Set while the slider is disabled after it had the keyboard focus: where the focus went.
    bool m_sliderLostFocus = false;
    QPointer<QWidget> m_focusAfterSlider;
    PlayState m_playState = Instantiated;
    std::unique_ptr<Archive> m_archive;
    std::unique_ptr<MediaPlayerFactory> m_playerFactory;
    EventPump m_pump;
    AudioTimeline m_timeline;
    // Follows the download of a streamed recording; null for a local one.
    std::unique_ptr<StreamingReadiness> m_streamingReadiness;
    // Counts the seeks and stops that have ended, so that a clip's report made before one of
    // them ended is dropped.
    quint64 m_repositionings = 0;
    CommandQueue m_transport{*this};
};
