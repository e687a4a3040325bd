#pragma once

#include <QObject>

#include <cstddef>

class QProgressBar;
class QWidget;
class StreamingArchive;

// Follows the download of a streamed recording for its player: starts the load, shows in a
// progress bar how far into the recording the complete data reach, tells up to which event the
// recording may be played, and tells once when it becomes playable: when an event after its
// start has arrived, or, for a recording whose events are all at its start, when everything has.
class StreamingReadiness : public QObject {
    Q_OBJECT

public:
    // The progress bar is made a child of the player, which places it in its layout.
    StreamingReadiness(StreamingArchive& archive, QWidget* player);

    QProgressBar* progressBar() const { return m_progressBar; }

    // Starts loading the recording at the servlet URL.
    void load(const QString& url);

signals:
    // The event index and the records of the index events have arrived.
    void indexArrived();
    // Every event up to eventNum is complete.
    void playableUpTo(int eventNum);
    // The recording has become playable; emitted once.
    void readyToPlay();

private slots:
    void slotGotStreamingIndex();
    void slotStreamingEventAvailable(size_t eventNum);
    void slotAllStreamingDataDownloaded();

private:
    enum class Stage { WaitingForIndex, WaitingForATimedEvent, Ready };

    void becomeReady();

    StreamingArchive& m_archive;
    QProgressBar* m_progressBar;
    Stage m_stage = Stage::WaitingForIndex;
};
