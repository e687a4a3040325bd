/*
 * Drives a three-stage state machine from the archive's download signals. The index arrival sets
 * the progress range, each event that arrives moves the bar and extends the playable range, and
 * the first event with a positive time, or the end of the download, triggers the single
 * readyToPlay.
 */
#include "player/StreamingReadiness.h"

#include "archive/DiagnosticLog.h"
#include "archive/IndexEntry.h"
#include "streaming/StreamingArchive.h"

#include <QProgressBar>

#include <algorithm>

StreamingReadiness::StreamingReadiness(StreamingArchive& archive, QWidget* player)
    : m_archive(archive), m_progressBar(new QProgressBar(player)) {
    m_progressBar->setObjectName("streamingProgressBar");
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(10);
    m_progressBar->setToolTip("Recording download progress");
    m_progressBar->setValue(0);
    connect(&m_archive, &StreamingArchive::gotIndex, this,
            &StreamingReadiness::slotGotStreamingIndex);
    connect(&m_archive, &StreamingArchive::available, this,
            &StreamingReadiness::slotStreamingEventAvailable);
    connect(&m_archive, &StreamingArchive::allDataDownloaded, this,
            &StreamingReadiness::slotAllStreamingDataDownloaded);
}

void StreamingReadiness::load(const QString& url) {
    m_archive.load(url, QString(), 3128);
}

void StreamingReadiness::slotGotStreamingIndex() {
    qCDebug(lcOmbrevia, "ArchivePlayer::slotGotStreamingIndex");
    // The duration is truncated to whole seconds, so 95.7 gives a range of 0 to 95.
    m_progressBar->setRange(0, static_cast<int>(m_archive.getDuration()));
    // The stage only moves forward, so an index that arrives after readiness does not pull the
    // stage back.
    if (m_stage == Stage::WaitingForIndex) {
        m_stage = Stage::WaitingForATimedEvent;
    }
    emit indexArrived();
}

// The recording stays unplayable until an event after the start has arrived; the user then
// starts playback with the play button.
void StreamingReadiness::slotStreamingEventAvailable(size_t eventNum) {
    qCDebug(lcOmbrevia, "ArchivePlayer::slotStreamingEventAvailable(%ld)",
            static_cast<long>(eventNum));
    const IndexEntry* entry = m_archive.getIndexEntry(static_cast<unsigned>(eventNum));
    if (entry == nullptr) {
        return;
    }
    // The value is clamped to the range, so an event at 120.3 in a range of 0 to 95 shows a full
    // bar.
    m_progressBar->setValue(std::min(static_cast<int>(entry->time), m_progressBar->maximum()));
    emit playableUpTo(static_cast<int>(eventNum));
    // An event at time 0 never makes the recording ready. This check runs in every stage except
    // Ready, including before the index has arrived.
    if (m_stage != Stage::Ready && entry->time > 0) {
        becomeReady();
    }
}

// Everything has arrived: playback may run to the end, and a recording whose events are all at
// its start can play too.
void StreamingReadiness::slotAllStreamingDataDownloaded() {
    m_progressBar->setValue(m_progressBar->maximum());
    emit playableUpTo(m_archive.getNumEvents());
    // Readiness comes here only after the index has arrived and no timed event has made the
    // recording ready, which keeps readyToPlay to a single emission.
    if (m_stage == Stage::WaitingForATimedEvent) {
        becomeReady();
    }
}

void StreamingReadiness::becomeReady() {
    m_stage = Stage::Ready;
    emit readyToPlay();
}
