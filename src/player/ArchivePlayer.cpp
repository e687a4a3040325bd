#include "player/ArchivePlayer.h"

#include "archive/Assert.h"
#include "archive/DataBuffer.h"
#include "archive/Globals.h"
#include "archive/LocalArchive.h"
#include "archive/TempFile.h"
#include "events/EventData.h"
#include "events/EventDataFieldList.h"
#include "events/EventHandlerManager.h"
#include "events/EventType.h"
#include "media/MSWindowsMediaPlayer.h"
#include "media/NoAudioMediaPlayer.h"
#include "media/RealPlayer.h"
#include "player/MediaDisplay.h"
#include "viewer/CurrentRecording.h"
#include "viewer/ViewManager.h"

#include "images/pause.xpm"
#include "images/play.xpm"
#include "images/speaker.xpm"
#include "images/speaker_muted.xpm"
#include "images/stop.xpm"

#include <QBoxLayout>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QSlider>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

struct StateRow {
    const char* text;
    bool play;
    bool pause;
    bool stop;
    bool slider;
};

// Status text and enabled controls of each play state, indexed by the state.
constexpr StateRow kStateTable[] = {
    {"Instantiated", false, false, false, false}, {"Loading", false, false, false, false},
    {"Initializing", false, false, false, false}, {"Ready", true, false, false, true},
    {"Buffering", false, true, true, true},       {"Playing", false, true, true, true},
    {"Paused", true, false, true, true},          {"Scanning", false, false, false, false},
    {"Scanning", false, false, false, false},
};

constexpr QSize kButtonPictureSize(21, 17);

// A stretch of silence as the no-audio clock takes it: its length in whole milliseconds, within
// what the clock can count.
QString millisecondsText(double seconds) {
    const double milliseconds =
        std::clamp(seconds * 1000.0, 0.0, static_cast<double>(std::numeric_limits<int>::max()));
    return QString::number(static_cast<int>(milliseconds));
}

QToolButton* makeButton(QWidget* parent, const char* name, const char* const* picture) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(QPixmap(picture)));
    button->setIconSize(kButtonPictureSize);
    return button;
}

} // namespace

ArchivePlayer::ArchivePlayer(QWidget* parent)
    : ArchivePlayer(parent, std::make_unique<LocalArchive>()) {}

ArchivePlayer::ArchivePlayer(QWidget* parent, std::unique_ptr<Archive> archive)
    : QWidget(parent), m_archive(std::move(archive)) {
    buildLayout();
    updateButtons();
    connectControls();
}

ArchivePlayer::~ArchivePlayer() {
    m_currentPlayer = nullptr;
    m_audioPlayer.reset();
    m_noAudioPlayer.reset();
    m_archive.reset();
    removeExtractedClips();
}

void ArchivePlayer::buildLayout() {
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(0);
    auto* mainLayout = new QVBoxLayout(this);
    m_playButton = makeButton(this, "m_playButton", play_xpm);
    m_pauseButton = makeButton(this, "m_pauseButton", pause_xpm);
    m_stopButton = makeButton(this, "m_stopButton", stop_xpm);
    m_muteButton = new QToolButton(this);
    m_muteButton->setObjectName("m_muteButton");
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName("m_slider");
    m_mediaDisplay = new MediaDisplay(0.0, this);
    m_mediaDisplay->setObjectName("m_mediaDisplay");

    setFixedSize(250, 100);

    buttonRow->setContentsMargins(5, 5, 5, 5);
    buttonRow->setSpacing(25);
    buttonRow->addWidget(m_playButton);
    buttonRow->addWidget(m_pauseButton);
    buttonRow->addWidget(m_stopButton);
    QIcon muteIcon{QPixmap(speaker_xpm)};
    muteIcon.addPixmap(QPixmap(speaker_muted_xpm), QIcon::Normal, QIcon::On);
    m_muteButton->setIcon(muteIcon);
    m_muteButton->setIconSize(kButtonPictureSize);
    m_muteButton->setCheckable(true);
    buttonRow->addWidget(m_muteButton);

    mainLayout->addLayout(buttonRow);
    mainLayout->setContentsMargins(2, 2, 2, 2);
    mainLayout->setSpacing(2);

    m_slider->setTickPosition(QSlider::TicksBelow);
    mainLayout->addWidget(m_slider);
    mainLayout->addWidget(m_mediaDisplay);
}

void ArchivePlayer::connectControls() {
    connect(m_playButton, &QToolButton::clicked, this, &ArchivePlayer::slotPlay);
    connect(m_stopButton, &QToolButton::clicked, this, &ArchivePlayer::slotStop);
    connect(m_pauseButton, &QToolButton::clicked, this, &ArchivePlayer::slotPause);
    connect(m_muteButton, &QToolButton::toggled, this, &ArchivePlayer::slotMuteToggle);
    connect(m_slider, &QSlider::sliderMoved, this, &ArchivePlayer::handleSliderMoved);
    connect(m_slider, &QSlider::sliderPressed, this, &ArchivePlayer::handleSliderPressed);
    connect(m_slider, &QSlider::sliderReleased, this, &ArchivePlayer::handleSliderReleased);
}

void ArchivePlayer::setPlayState(PlayState state) {
    m_playState = state;
    m_mediaDisplay->setText(kStateTable[state].text);
    updateButtons();
}

void ArchivePlayer::updateButtons() {
    const StateRow& row = kStateTable[m_playState];
    m_playButton->setDisabled(!row.play);
    m_pauseButton->setDisabled(!row.pause);
    m_stopButton->setDisabled(!row.stop);
    m_slider->setDisabled(!row.slider);
}

void ArchivePlayer::updateSliderRange() {
    if (m_archive) {
        const int seconds = static_cast<int>(m_archive->getDuration());
        m_slider->setRange(0, seconds);
        m_slider->setTickInterval(seconds / 10);
    } else {
        m_slider->setRange(0, 100);
        m_slider->setTickInterval(10);
    }
    m_slider->repaint();
}

void ArchivePlayer::loadLocal(const QString& file, Archive::ProgressCallback* callback) {
    OMBREVIA_ASSERT(m_playState == Instantiated);
    setPlayState(Loading);
    m_archive->load(QFile::encodeName(file).toStdString(), callback, false);
    if (m_archive->isCancelled() || (callback != nullptr && callback->m_error)) {
        return;
    }
    m_mediaDisplay->setDuration(m_archive->getDuration());
    if (callback != nullptr) {
        callback->hide();
    }
    updateSliderRange();
    if (callback != nullptr && callback->m_newerMinorVersion) {
        QMessageBox::warning(this, "Player is obsolete",
                             "This recording may contain items that are not viewable until you "
                             "install an updated version of this program.");
        callback->m_cancelled = false;
    }
    setPlayState(Initializing);
    buildMediaSegments();
    m_lastAvailable = m_archive->getNumEvents();
    CurrentRecording::set(m_archive.get());
    ViewManager::instance()->archiveLoaded(m_archive.get());
    dispatchDueEvents();
    setPlayState(Ready);
    selectMediaSegment();
    m_currentPlayer->play();
    setPlayState(Playing);
}

void ArchivePlayer::reset() {
    m_lastDispatched = -1;
}

// Event pump and seeking.

void ArchivePlayer::setPosition(double seconds) {
    if (seconds < m_position) {
        m_lastDispatched = -1;
        ViewManager::instance()->resetAll();
    }
    m_position = seconds;
    if (!m_sliderPressed) {
        m_slider->setValue(static_cast<int>(seconds));
    }
    m_mediaDisplay->setPosition(seconds);
    emit positionChanged(m_position);
}

bool ArchivePlayer::dispatchDueEvents() {
    while (m_lastDispatched < m_lastAvailable) {
        const IndexEntry* entry = m_archive->getIndexEntry(m_lastDispatched + 1);
        if (entry == nullptr || entry->time > m_position) {
            return true;
        }
        ++m_lastDispatched;
        if (isSupersededAtPosition(*entry)) {
            continue;
        }
        EventData event(static_cast<int>(entry->type), 0, nullptr, m_archive.get());
        if (!m_archive->getEventData(entry->eventNum, *event.data()) || event.data()->size() == 0) {
            return true;
        }
        EventHandlerManager::instance()->dispatch(entry, &event);
    }
    return false;
}

bool ArchivePlayer::isSupersededAtPosition(const IndexEntry& entry) {
    return entry.hasSuperseder(m_archive->m_eventIndex.size()) &&
           m_archive->getIndexEntry(entry.supersededBy)->time <= m_position;
}

void ArchivePlayer::goToPosition(double seconds) {
    qDebug("ArchivePlayer::goToPosition(%lf):  begin", seconds);
    if (m_playState == Instantiated || m_playState == Loading || m_playState == Initializing) {
        return;
    }
    const IndexEntry* lastAvailable = m_archive->getIndexEntry(m_lastAvailable);
    if (!g_isStandalone && lastAvailable != nullptr && seconds > lastAvailable->time) {
        seconds = lastAvailable->time;
    }
    setPosition(seconds);
    setPlayState(m_playState == Playing || m_playState == Buffering ? ScanningPlaying
                                                                    : ScanningPaused);
    if (m_currentPlayer != nullptr && m_currentPlayer->isPlaying()) {
        qDebug("ArchivePlayer::goToPosition(%lf):  pausing", seconds);
        m_currentPlayer->pause();
    }
    dispatchDueEvents();
    if (m_playState == ScanningPlaying) {
        selectMediaSegment();
        m_currentPlayer->play();
        setPlayState(Playing);
    } else {
        setPlayState(Paused);
    }
}

void ArchivePlayer::handleSliderMoved(int value) {
    if (!m_sliderPressed) {
        setPosition(value);
    }
}

void ArchivePlayer::handleSliderPressed() {
    m_sliderPressed = true;
}

void ArchivePlayer::handleSliderReleased() {
    m_sliderPressed = false;
    goToPosition(m_slider->value());
}

void ArchivePlayer::slotStop() {
    m_currentPlayer->stop();
    ViewManager::instance()->resetAll();
    setPosition(0);
    dispatchDueEvents();
    setPlayState(Ready);
}

// Transport.

void ArchivePlayer::slotPlay() {
    selectMediaSegment();
    m_currentPlayer->play();
    setPlayState(Playing);
}

void ArchivePlayer::slotPause() {
    m_currentPlayer->pause();
    setPlayState(Paused);
}

void ArchivePlayer::slotMuteToggle(bool on) {
    if (m_audioPlayer) {
        m_audioPlayer->setMuted(on);
    }
}

void ArchivePlayer::slotBuffering(bool buffering) {
    qDebug("slotBuffering: %s", buffering ? "TRUE" : "FALSE");
    if (buffering && m_playState == Playing) {
        setPlayState(Buffering);
    } else if (!buffering && m_playState == Buffering) {
        setPlayState(Playing);
    }
}

void ArchivePlayer::slotUpdateBufferingProgress(int percent) {
    qDebug("slotUpdateBufferingProgress: %d", percent);
    m_mediaDisplay->setText(QString("Buffering %1%").arg(percent));
}

void ArchivePlayer::slotMediaError(int code, const QString& description) {
    qDebug("MediaError: code=%d, msg=%s", code, description.toLocal8Bit().constData());
    const bool playing = m_playState == Playing || m_playState == Buffering;
    if (sender() == m_currentPlayer && m_currentPlayer == m_audioPlayer.get() && playing &&
        m_currentSegment >= 0) {
        bridgeToSegmentEnd();
    }
}

// Audio segments.

void ArchivePlayer::buildMediaSegments() {
    EventDataFieldList fields;
    EventType::declareFields(EventType::AUDIO_STREAM, fields);
    double audioEnd = 0.0;
    const int numEvents = m_archive->getNumEvents();
    for (int eventNum = 0; eventNum < numEvents; ++eventNum) {
        const IndexEntry* entry = m_archive->getIndexEntry(eventNum);
        if (entry == nullptr || entry->type != EventType::AUDIO_STREAM) {
            continue;
        }
        DataBuffer record;
        if (!m_archive->getEventData(entry->eventNum, record) || record.size() == 0) {
            qDebug("WARNING: AUDIO_STREAM %d has no record; its stretch plays without audio",
                   eventNum);
            continue;
        }
        fields.setData(&record);
        int mediaType = 0;
        int duration = 0;
        int clipOffset = 0;
        int clipLength = 0;
        QString url;
        fields.getUint(0, mediaType);
        fields.getUint(1, duration);
        fields.getUint(2, clipOffset);
        fields.getUint(3, clipLength);
        fields.getString(4, url);
        fields.setData(nullptr);
        qDebug("AUDIO_STREAM: time=%lf, type=0x%x, length=%lu", entry->time, mediaType,
               static_cast<unsigned long>(duration));
        qDebug("AUDIO_STREAM: url=%s", url.isNull() ? "null" : url.toUtf8().constData());

        audioPlayer(static_cast<unsigned>(mediaType));
        if (entry->time > audioEnd) {
            appendSilence(audioEnd, entry->time);
            audioEnd = entry->time;
        }
        if (appendClip(*entry, static_cast<unsigned>(mediaType), static_cast<unsigned>(clipOffset),
                       static_cast<unsigned>(clipLength), url)) {
            audioEnd = entry->time + static_cast<unsigned>(duration);
        }
    }
    if (m_archive->getDuration() > audioEnd) {
        appendSilence(audioEnd, m_archive->getDuration());
    }
    if (m_segments.empty()) {
        m_segments.push_back({0.0, "1000", noAudioPlayer()});
    }
    switchToPlayer(m_segments.front().player);
}

bool ArchivePlayer::appendClip(const IndexEntry& entry, unsigned mediaType, unsigned clipOffset,
                               unsigned clipLength, const QString& url) {
    QString clip;
    if (g_isStandalone) {
        clip = extractClip(mediaType, clipOffset, clipLength);
    } else if (isAcceptableClipUrl(url)) {
        clip = url;
    } else {
        qDebug("WARNING: AUDIO_STREAM %u names no http or https URL; its stretch plays without "
               "audio",
               entry.eventNum);
    }
    if (clip.isEmpty()) {
        return false;
    }
    m_segments.push_back({entry.time, clip, m_audioPlayer.get()});
    return true;
}

QString ArchivePlayer::extractClip(unsigned mediaType, unsigned clipOffset, unsigned clipLength) {
    TempFile file(mediaType == 0 ? ".wma" : ".rm", false);
    if (file.m_name.empty()) {
        return {};
    }
    if (!m_archive->saveMediaData(clipOffset, clipLength, file)) {
        qDebug("WARNING: the audio clip at %u (%u bytes) could not be extracted; its stretch "
               "plays without audio",
               clipOffset, clipLength);
        std::remove(file.m_name.c_str());
        return {};
    }
    return QFile::decodeName(file.m_name.c_str());
}

bool ArchivePlayer::isAcceptableClipUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    return parsed.isValid() && (scheme == "http" || scheme == "https") && !parsed.host().isEmpty();
}

// A stretch without audio; one that follows another (after a clip that cannot play) extends it.
void ArchivePlayer::appendSilence(double start, double end) {
    IMediaPlayer* silence = noAudioPlayer();
    if (!m_segments.empty() && m_segments.back().player == silence) {
        m_segments.back().url = millisecondsText(end - m_segments.back().start);
        return;
    }
    m_segments.push_back({start, millisecondsText(end - start), silence});
}

IMediaPlayer* ArchivePlayer::noAudioPlayer() {
    if (!m_noAudioPlayer) {
        m_noAudioPlayer = std::make_unique<NoAudioMediaPlayer>(false);
    }
    return m_noAudioPlayer.get();
}

IMediaPlayer* ArchivePlayer::audioPlayer(unsigned mediaType) {
    if (!m_audioPlayer) {
        if (mediaType == 0) {
            m_audioPlayer = std::make_unique<MSWindowsMediaPlayer>(false);
        } else {
            m_audioPlayer = std::make_unique<RealPlayer>(false);
        }
        m_audioPlayer->setMuted(m_muteButton->isChecked());
    }
    return m_audioPlayer.get();
}

int ArchivePlayer::findMediaSegment(double seconds) const {
    const double ahead = seconds + SEGMENT_LOOKAHEAD;
    for (std::size_t i = 0; i + 1 < m_segments.size(); ++i) {
        if (m_segments[i].start <= ahead && ahead < m_segments[i + 1].start) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(m_segments.size()) - 1;
}

void ArchivePlayer::selectMediaSegment() {
    const int previous = m_currentSegment;
    m_currentSegment = findMediaSegment(m_position);
    OMBREVIA_ASSERT(m_currentSegment != -1);
    const MediaSegment& segment = m_segments[static_cast<std::size_t>(m_currentSegment)];
    if (m_currentSegment != previous || m_currentPlayer != segment.player) {
        switchToPlayer(segment.player);
        m_currentPlayer->setMediaFileUrl(segment.url);
    }
    m_currentPlayer->jumpTo(std::max(0.0, m_position - segment.start));
}

void ArchivePlayer::switchToPlayer(IMediaPlayer* player) {
    if (player == m_currentPlayer) {
        return;
    }
    if (m_currentPlayer != nullptr) {
        disconnect(m_currentPlayer, nullptr, this, nullptr);
    }
    m_currentPlayer = player;
    connectPlayer(player);
}

void ArchivePlayer::connectPlayer(IMediaPlayer* player) {
    connect(player, &IMediaPlayer::positionChanged, this, &ArchivePlayer::slotMediaPositionChanged);
    connect(player, &IMediaPlayer::buffering, this, &ArchivePlayer::slotBuffering);
    connect(player, &IMediaPlayer::bufferingProgress, this,
            &ArchivePlayer::slotUpdateBufferingProgress);
    connect(player, &IMediaPlayer::error, this, &ArchivePlayer::slotMediaError);
    connect(player, &IMediaPlayer::endOfMedia, this, &ArchivePlayer::slotEndOfMedia);
}

void ArchivePlayer::slotMediaPositionChanged(double seconds) {
    if (m_sliderPressed || m_playState == ScanningPlaying || m_currentSegment < 0) {
        return;
    }
    if (m_currentPlayer->isPlaying()) {
        setPlayState(Playing);
    }
    setPosition(seconds + m_segments[static_cast<std::size_t>(m_currentSegment)].start);
    if (!dispatchDueEvents()) {
        m_currentPlayer->pause();
        setPlayState(Paused);
    }
}

void ArchivePlayer::slotEndOfMedia() {
    qDebug("ArchivePlayer::slotEndOfMedia()");
    if (m_currentSegment < 0) {
        setPlayState(Paused);
        return;
    }
    if (segmentEnd(m_currentSegment) - m_position > SEGMENT_LOOKAHEAD) {
        bridgeToSegmentEnd();
        return;
    }
    if (m_currentSegment + 1 < static_cast<int>(m_segments.size())) {
        selectMediaSegment();
        m_currentPlayer->play();
        setPlayState(Playing);
    } else {
        setPlayState(Paused);
    }
}

double ArchivePlayer::segmentEnd(int segment) {
    const auto next = static_cast<std::size_t>(segment) + 1;
    if (next < m_segments.size()) {
        return m_segments[next].start;
    }
    return std::max(m_archive->getDuration(), m_segments.back().start);
}

// Plays silence from the position to the end of the selected segment, whose clip has ended
// early or failed, so that the events keep their time and the next segment follows.
void ArchivePlayer::bridgeToSegmentEnd() {
    const MediaSegment& segment = m_segments[static_cast<std::size_t>(m_currentSegment)];
    const double end = segmentEnd(m_currentSegment);
    qDebug("WARNING: the audio of the segment at %lf stopped at %lf; silence until %lf",
           segment.start, m_position, end);
    switchToPlayer(noAudioPlayer());
    m_currentPlayer->setMediaFileUrl(millisecondsText(end - segment.start));
    m_currentPlayer->jumpTo(std::max(0.0, m_position - segment.start));
    m_currentPlayer->play();
    setPlayState(Playing);
}

void ArchivePlayer::removeExtractedClips() {
    if (!g_isStandalone) {
        return;
    }
    for (const MediaSegment& segment : m_segments) {
        bool isLength = false;
        segment.url.toInt(&isLength, 10);
        if (!isLength) {
            QFile::remove(segment.url);
        }
    }
}
