#pragma once

#include "archive/Archive.h"
#include "player/MediaSegment.h"
#include "viewer/View.h"

#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class IMediaPlayer;
class MediaDisplay;
class QSlider;
class QToolButton;

// The transport and timeline of the player: play, pause, stop and mute buttons, the position
// slider and the time and status line. It owns the recording, its media players and its audio
// segments, and replays the recording's events as the current media player's clock advances.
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

    static constexpr double SEGMENT_LOOKAHEAD = 1.5;

    // The archive for the process's mode.
    explicit ArchivePlayer(QWidget* parent = nullptr);
    // The given archive, owned from here on.
    ArchivePlayer(QWidget* parent, std::unique_ptr<Archive> archive);
    ~ArchivePlayer() override;

    Archive* archive() const { return m_archive.get(); }
    PlayState playState() const { return m_playState; }
    double position() const { return m_position; }
    const std::vector<MediaSegment>& segments() const { return m_segments; }
    int currentSegment() const { return m_currentSegment; }
    IMediaPlayer* currentPlayer() const { return m_currentPlayer; }

    void loadLocal(const QString& file, Archive::ProgressCallback* callback);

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

    // Whether a clip URL named by a recording may be handed to an audio player: only an
    // absolute http or https URL with a host.
    static bool isAcceptableClipUrl(const QString& url);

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

signals:
    void positionChanged(double seconds);

private:
    void buildLayout();
    void connectControls();
    void connectPlayer(IMediaPlayer* player);
    void switchToPlayer(IMediaPlayer* player);
    IMediaPlayer* noAudioPlayer();
    void createAudioPlayer(unsigned mediaType);
    void playSelectedSegment();
    void selectSegmentPaused();
    void continueOnSilentClock(bool play);
    void silenceSegmentFrom(double seconds);
    bool isSilencedAtPosition(int segment) const;
    void appendSilence(double start, double end);
    bool appendClip(const IndexEntry& entry, unsigned mediaType, unsigned clipOffset,
                    unsigned clipLength, const QString& url);
    QString extractClip(unsigned mediaType, unsigned clipOffset, unsigned clipLength);
    bool isSupersededAtPosition(const IndexEntry& entry);
    double segmentEnd(int segment) const;
    void removeExtractedClips();

    QToolButton* m_playButton;
    QToolButton* m_pauseButton;
    QToolButton* m_stopButton;
    QToolButton* m_muteButton;
    QSlider* m_slider;
    MediaDisplay* m_mediaDisplay;
    bool m_sliderPressed = false;
    struct DeleteLater {
        void operator()(IMediaPlayer* player) const;
    };
    using OwnedPlayer = std::unique_ptr<IMediaPlayer, DeleteLater>;

    OwnedPlayer m_audioPlayer;
    OwnedPlayer m_noAudioPlayer;
    IMediaPlayer* m_currentPlayer = nullptr;
    PlayState m_playState = Instantiated;
    double m_position = 0.0;
    int m_lastDispatched = -1;
    int m_lastAvailable = -1;
    std::vector<MediaSegment> m_segments;
    int m_currentSegment = -1;
    // Audio segments whose clip failed or ended early: from that recording time on they play
    // on the silent clock.
    std::map<int, double> m_silentFrom;
    std::unique_ptr<Archive> m_archive;
};
