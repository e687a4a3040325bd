#include "player/ArchivePlayer.h"

#include "archive/Assert.h"
#include "archive/DiagnosticLog.h"
#include "archive/Globals.h"
#include "archive/LocalArchive.h"
#include "archive/NestedEventPass.h"
#include "media/IMediaPlayer.h"
#include "player/MediaDisplay.h"
#include "player/StreamingReadiness.h"
#include "streaming/StreamingArchive.h"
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
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>

#include <iterator>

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
static_assert(std::size(kStateTable) == ArchivePlayer::ScanningPaused + 1,
              "one row for each play state, in the order of the enumeration");

constexpr QSize kButtonPictureSize(21, 17);

QToolButton* makeButton(QWidget* parent, const char* name, const char* const* picture) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(QPixmap(picture)));
    button->setIconSize(kButtonPictureSize);
    return button;
}

std::unique_ptr<Archive> archiveForMode() {
    if (g_isStandalone) {
        return std::make_unique<LocalArchive>();
    }
    return std::make_unique<StreamingArchive>();
}

} // namespace

ArchivePlayer::ArchivePlayer(QWidget* parent) : ArchivePlayer(parent, archiveForMode()) {}

ArchivePlayer::ArchivePlayer(QWidget* parent, std::unique_ptr<Archive> archive,
                             std::unique_ptr<MediaPlayerFactory> players)
    : QWidget(parent), m_archive(std::move(archive)),
      m_playerFactory(players ? std::move(players) : std::make_unique<ControlMediaPlayerFactory>()),
      m_pump(*m_archive),
      m_timeline(*m_playerFactory, [this](IMediaPlayer* previous, IMediaPlayer* current) {
          movePlayerConnections(previous, current);
      }) {
    buildLayout();
    connectStreamingReadiness();
    updateButtons();
    connectControls();
}

ArchivePlayer::~ArchivePlayer() = default;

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

// A streamed recording is followed by its streaming readiness, whose download progress bar goes
// below the time and status line.
void ArchivePlayer::connectStreamingReadiness() {
    auto* streamingArchive = dynamic_cast<StreamingArchive*>(m_archive.get());
    if (streamingArchive == nullptr) {
        return;
    }
    m_streamingReadiness = std::make_unique<StreamingReadiness>(*streamingArchive, this);
    layout()->addWidget(m_streamingReadiness->progressBar());
    connect(m_streamingReadiness.get(), &StreamingReadiness::indexArrived, this,
            &ArchivePlayer::prepareStreamedRecording);
    connect(m_streamingReadiness.get(), &StreamingReadiness::playableUpTo, this,
            [this](int eventNum) { m_pump.setLastAvailable(eventNum); });
    connect(m_streamingReadiness.get(), &StreamingReadiness::readyToPlay, this,
            &ArchivePlayer::becomeReadyToPlay);
}

void ArchivePlayer::connectControls() {
    connect(m_playButton, &QToolButton::clicked, this, &ArchivePlayer::slotPlay);
    connect(m_stopButton, &QToolButton::clicked, this, &ArchivePlayer::slotStop);
    connect(m_pauseButton, &QToolButton::clicked, this, &ArchivePlayer::slotPause);
    connect(m_muteButton, &QToolButton::toggled, this, &ArchivePlayer::slotMuteToggle);
    connect(m_slider, &QSlider::sliderMoved, this, &ArchivePlayer::handleSliderMoved);
    connect(m_slider, &QSlider::sliderPressed, this, &ArchivePlayer::handleSliderPressed);
    connect(m_slider, &QSlider::sliderReleased, this, &ArchivePlayer::handleSliderReleased);
    connect(m_slider, &QSlider::actionTriggered, this, &ArchivePlayer::seekToSliderAction);
}

// Play states and controls.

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
    setSliderEnabled(row.slider);
}

// Qt moves the keyboard focus on from a widget it disables, and every seek disables the slider
// while it scans. The focus comes back when the slider is enabled again, unless it has moved on
// from where Qt put it meanwhile, so that key after key seeks.
void ArchivePlayer::setSliderEnabled(bool enabled) {
    if (enabled == m_slider->isEnabledTo(this)) {
        return;
    }
    if (!enabled) {
        const bool hadFocus = window()->focusWidget() == m_slider;
        m_slider->setEnabled(false);
        m_sliderLostFocus = hadFocus;
        m_focusAfterSlider = window()->focusWidget();
        return;
    }
    m_slider->setEnabled(true);
    if (m_sliderLostFocus && window()->focusWidget() == m_focusAfterSlider) {
        m_slider->setFocus();
    }
    m_sliderLostFocus = false;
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

// Loading.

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
        const NestedEventPass pass;
        QMessageBox::warning(this, "Player is obsolete",
                             "This recording may contain items that are not viewable until you "
                             "install an updated version of this program.");
        callback->m_cancelled = false;
    }
    setPlayState(Initializing);
    const QPointer<ArchivePlayer> alive(this);
    buildMediaSegments();
    if (!alive) {
        return;
    }
    m_pump.setLastAvailable(m_archive->getNumEvents());
    ViewManager::instance()->archiveLoaded(m_archive.get());
    m_pump.dispatchDueEvents();
    setPlayState(Ready);
    playSelectedSegment();
}

void ArchivePlayer::loadStreaming(const QString& url) {
    OMBREVIA_ASSERT(m_playState == Instantiated);
    OMBREVIA_ASSERT(m_streamingReadiness != nullptr);
    setPlayState(Loading);
    m_streamingReadiness->load(url);
}

// The index and the records of the index events of a streamed recording have arrived.
void ArchivePlayer::prepareStreamedRecording() {
    updateSliderRange();
    setPlayState(Initializing);
    const QPointer<ArchivePlayer> alive(this);
    buildMediaSegments();
    if (!alive) {
        return;
    }
    m_mediaDisplay->setDuration(m_archive->getDuration());
    ViewManager::instance()->archiveLoaded(m_archive.get());
}

// The player stays Initializing until its streamed recording is playable; the user then starts
// playback with the play button.
void ArchivePlayer::becomeReadyToPlay() {
    m_pump.dispatchDueEvents();
    setPlayState(Ready);
}

// Transport.

void ArchivePlayer::slotPlay() {
    m_transport.run([this] { playSelectedSegment(); });
}

void ArchivePlayer::slotPause() {
    m_transport.run([this] { pausePlayback(); });
}

void ArchivePlayer::pausePlayback() {
    const QPointer<ArchivePlayer> alive(this);
    m_timeline.currentPlayer()->pause();
    if (alive) {
        setPlayState(Paused);
    }
}

void ArchivePlayer::slotStop() {
    runRepositioning([this] { stopPlayback(); });
}

void ArchivePlayer::stopPlayback() {
    const QPointer<ArchivePlayer> alive(this);
    m_timeline.currentPlayer()->stop();
    if (!alive) {
        return;
    }
    ViewManager::instance()->resetAll();
    setPosition(0);
    m_pump.dispatchDueEvents();
    setPlayState(Ready);
}

// Selects the segment for the position and plays it. A media player may process events while it
// waits for its control, and this player may be destroyed meanwhile: nothing of it is touched
// after that.
void ArchivePlayer::playSelectedSegment() {
    const QPointer<ArchivePlayer> alive(this);
    selectMediaSegment();
    if (!alive) {
        return;
    }
    m_timeline.currentPlayer()->play();
    if (alive) {
        setPlayState(Playing);
    }
}

// A player that opens its clip by playing it is paused again.
void ArchivePlayer::selectSegmentPaused() {
    const QPointer<ArchivePlayer> alive(this);
    selectMediaSegment();
    if (alive && m_timeline.currentPlayer()->isPlaying()) {
        m_timeline.currentPlayer()->pause();
    }
}

void ArchivePlayer::slotMuteToggle(bool on) {
    m_transport.run([this, on] {
        if (m_timeline.audioPlayer() != nullptr) {
            m_timeline.audioPlayer()->setMuted(on);
        }
    });
}

// Event pump and seeking.

void ArchivePlayer::reset() {
    m_pump.reset();
}

void ArchivePlayer::setPosition(double seconds) {
    if (m_pump.setPosition(seconds)) {
        ViewManager::instance()->resetAll();
    }
    if (!m_sliderPressed) {
        m_slider->setValue(static_cast<int>(seconds));
    }
    m_mediaDisplay->setPosition(seconds);
    emit positionChanged(seconds);
}

void ArchivePlayer::goToPosition(double seconds) {
    runRepositioning([this, seconds] { seekTo(seconds); });
}

// A clip's report made before a seek or a stop has ended is stale once it has.
void ArchivePlayer::runRepositioning(std::function<void()> move) {
    m_transport.run([this, move = std::move(move)] {
        const QPointer<ArchivePlayer> alive(this);
        move();
        if (alive) {
            ++m_repositionings;
        }
    });
}

void ArchivePlayer::seekTo(double seconds) {
    qCDebug(lcOmbrevia, "ArchivePlayer::goToPosition(%lf):  begin", seconds);
    if (m_playState == Instantiated || m_playState == Loading || m_playState == Initializing) {
        return;
    }
    const IndexEntry* lastAvailable = m_archive->getIndexEntry(m_pump.lastAvailable());
    if (!g_isStandalone && lastAvailable != nullptr && seconds > lastAvailable->time) {
        seconds = lastAvailable->time;
    }
    setPosition(seconds);
    setPlayState(m_playState == Playing || m_playState == Buffering ? ScanningPlaying
                                                                    : ScanningPaused);
    IMediaPlayer* player = m_timeline.currentPlayer();
    if (player != nullptr && player->isPlaying()) {
        qCDebug(lcOmbrevia, "ArchivePlayer::goToPosition(%lf):  pausing", seconds);
        const QPointer<ArchivePlayer> alive(this);
        player->pause();
        if (!alive) {
            return;
        }
    }
    m_pump.dispatchDueEvents();
    if (m_playState == ScanningPlaying) {
        playSelectedSegment();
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

// A click on the groove, a key or the wheel moves the handle by itself; the seek goes to where
// the handle lands (not yet the slider's value while the action runs), as a release does. While
// the handle is held, only the release seeks.
void ArchivePlayer::seekToSliderAction(int action) {
    if (action != QAbstractSlider::SliderNoAction && !m_sliderPressed) {
        goToPosition(m_slider->sliderPosition());
    }
}

// Audio segments and the current media player's reports.

void ArchivePlayer::buildMediaSegments() {
    m_timeline.build(*m_archive, g_isStandalone);
    if (m_timeline.audioPlayer() != nullptr) {
        m_timeline.audioPlayer()->setMuted(m_muteButton->isChecked());
    }
}

void ArchivePlayer::selectMediaSegment() {
    m_timeline.select(position());
}

void ArchivePlayer::movePlayerConnections(IMediaPlayer* previous, IMediaPlayer* current) {
    if (previous != nullptr) {
        disconnect(previous, nullptr, this, nullptr);
    }
    connect(current, &IMediaPlayer::positionChanged, this,
            &ArchivePlayer::slotMediaPositionChanged);
    connect(current, &IMediaPlayer::buffering, this, &ArchivePlayer::slotBuffering);
    connect(current, &IMediaPlayer::bufferingProgress, this,
            &ArchivePlayer::slotUpdateBufferingProgress);
    connect(current, &IMediaPlayer::error, this, &ArchivePlayer::slotMediaError);
    connect(current, &IMediaPlayer::endOfMedia, this, &ArchivePlayer::slotEndOfMedia);
}

// A position reported while a transport command runs is left out; the command sets the
// position itself, and the player reports again.
void ArchivePlayer::slotMediaPositionChanged(double seconds) {
    m_transport.runExclusive([this, seconds] { followMediaPosition(seconds); });
}

void ArchivePlayer::followMediaPosition(double seconds) {
    if (m_sliderPressed || m_playState == ScanningPlaying || m_timeline.currentSegment() < 0) {
        return;
    }
    if (m_timeline.currentPlayer()->isPlaying()) {
        setPlayState(Playing);
    }
    setPosition(seconds +
                m_timeline.segments()[static_cast<std::size_t>(m_timeline.currentSegment())].start);
    if (!m_pump.dispatchDueEvents()) {
        slotPause();
    }
}

void ArchivePlayer::slotBuffering(bool buffering) {
    qCDebug(lcOmbrevia, "slotBuffering: %s", buffering ? "TRUE" : "FALSE");
    if (buffering && m_playState == Playing) {
        setPlayState(Buffering);
    } else if (!buffering && m_playState == Buffering) {
        setPlayState(Playing);
    }
}

void ArchivePlayer::slotUpdateBufferingProgress(int percent) {
    qCDebug(lcOmbrevia, "slotUpdateBufferingProgress: %d", percent);
    m_mediaDisplay->setText(QString("Buffering %1%").arg(percent));
}

// An audio clip that cannot play leaves its segment to the silent clock from then on, so that
// its events keep their time whenever the segment is selected again.
void ArchivePlayer::slotMediaError(int code, const QString& description) {
    qCDebug(lcOmbrevia, "MediaError: code=%d, msg=%s", code, description.toLocal8Bit().constData());
    if (sender() == m_timeline.currentPlayer()) {
        runClipReport(&ArchivePlayer::silenceFailedClip);
    }
}

void ArchivePlayer::silenceFailedClip() {
    if (m_timeline.currentPlayer() != m_timeline.audioPlayer() || m_timeline.currentSegment() < 0) {
        return;
    }
    continueOnSilentClock(
        m_timeline.segments()[static_cast<std::size_t>(m_timeline.currentSegment())].start,
        m_playState == Playing || m_playState == Buffering);
}

// The end of a clip moves on to the next segment. A clip that ends early (also the last one) is
// followed by silence up to its segment's end, so the remaining events keep their time. In
// Paused the next segment is selected without playing, and play resumes it.
void ArchivePlayer::slotEndOfMedia() {
    qCDebug(lcOmbrevia, "ArchivePlayer::slotEndOfMedia()");
    runClipReport(&ArchivePlayer::moveOnAfterClipEnd);
}

void ArchivePlayer::runClipReport(void (ArchivePlayer::*report)()) {
    const quint64 reportedAt = m_repositionings;
    m_transport.run([this, report, reportedAt] {
        if (reportedAt == m_repositionings) {
            (this->*report)();
        }
    });
}

void ArchivePlayer::moveOnAfterClipEnd() {
    if (m_timeline.currentSegment() < 0) {
        setPlayState(Paused);
        return;
    }
    const bool endedEarly = m_timeline.endedEarly(position());
    if (!endedEarly && m_timeline.isLastSelected()) {
        setPlayState(Paused);
        return;
    }
    const bool resume = m_playState != Paused;
    if (endedEarly) {
        continueOnSilentClock(position(), resume);
    } else if (resume) {
        playSelectedSegment();
    } else {
        selectSegmentPaused();
    }
}

// The silent clock never waits for a control.
void ArchivePlayer::continueOnSilentClock(double silentFrom, bool play) {
    m_timeline.continueOnSilentClock(silentFrom, position());
    if (play) {
        m_timeline.currentPlayer()->play();
        setPlayState(Playing);
    }
}
