#pragma once

#include "archive/Archive.h"
#include "player/AudioTimeline.h"
#include "player/EventPump.h"
#include "player/MediaPlayerFactory.h"
#include "player/MediaSegment.h"
#include "viewer/View.h"

#include <QWidget>

#include <memory>
#include <vector>

class IMediaPlayer;
class MediaDisplay;
class QProgressBar;
class QSlider;
class QToolButton;
class StreamingArchive;

// The transport and timeline of the player: play, pause, stop and mute buttons, the position
// slider and the time and status line. It owns the recording, and replays the recording's
// events (through its event pump) as the current media player of its audio timeline advances.
// It holds the play states and wires the buttons, the slider and the current media player. With
// a streamed recording it also shows how far the download reaches, and playback can go only as
// far as the complete events.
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

    static constexpr double SEGMENT_LOOKAHEAD = AudioTimeline::SEGMENT_LOOKAHEAD;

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
    const std::vector<MediaSegment>& segments() const { return m_timeline.segments(); }
    int currentSegment() const { return m_timeline.currentSegment(); }
    IMediaPlayer* currentPlayer() const { return m_timeline.currentPlayer(); }

    void loadLocal(const QString& file, Archive::ProgressCallback* callback);
    // Starts streaming the recording at the servlet URL; the rest follows the archive's signals.
    void loadStreaming(const QString& url);

    void setPlayState(PlayState state);
    void updateButtons();
    void updateSliderRange();

    void reset() override;

    void setPosition(double seconds);
    bool dispatchDueEvents();
    void goToPosition(double seconds);

    void buildMediaSegments();
    int findMediaSegment(double seconds) const;
    void selectMediaSegment();

public slots:
    void slotPlay();
    void slotStop();
    void slotPause();
    void slotMuteToggle(bool on);
    void handleSliderMoved(int value);
    void handleSliderPressed();
    void handleSliderReleased();
    void slotBuffering(bool buffering);
    void slotUpdateBufferingProgress(int percent);
    void slotMediaPositionChanged(double seconds);
    void slotMediaError(int code, const QString& description);
    void slotEndOfMedia();
    void slotGotStreamingIndex();
    void slotStreamingEventAvailable(size_t eventNum);
    void slotAllStreamingDataDownloaded();

signals:
    void positionChanged(double seconds);

private:
    void buildLayout();
    void connectControls();
    void seekToSliderAction(int action);
    void movePlayerConnections(IMediaPlayer* previous, IMediaPlayer* current);
    void playSelectedSegment();
    void selectSegmentPaused();
    void continueOnSilentClock(double silentFrom, bool play);
    void connectStreamingArchive();
    void becomeReadyToPlay();

    QToolButton* m_playButton;
    QToolButton* m_pauseButton;
    QToolButton* m_stopButton;
    QToolButton* m_muteButton;
    QSlider* m_slider;
    MediaDisplay* m_mediaDisplay;
    QProgressBar* m_progressBar = nullptr;
    bool m_sliderPressed = false;
    PlayState m_playState = Instantiated;
    std::unique_ptr<Archive> m_archive;
    std::unique_ptr<MediaPlayerFactory> m_playerFactory;
    EventPump m_pump;
    AudioTimeline m_timeline;
    StreamingArchive* m_streamingArchive = nullptr; // m_archive when it is streamed
    // Whether a streamed recording has announced an event after its start.
    bool m_firstTimedEventSeen = false;
};
