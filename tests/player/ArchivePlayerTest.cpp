#include "player/ArchivePlayer.h"
#include "player/AudioTimeline.h"

#include "AudioClipMaker.h"
#include "ClipRecordings.h"
#include "DemoRecording.h"
#include "ErrorCapture.h"
#include "EventRecordEncoder.h"
#include "FakeArchive.h"
#include "FakeMediaPlayer.h"
#include "MessageLog.h"
#include "ModalAnswerer.h"
#include "RecordingFileServlet.h"
#include "RecordingServlet.h"
#include "RecordingWriter.h"
#include "SliderGeometry.h"
#include "TempDirGuard.h"

#include "archive/Globals.h"
#include "archive/LocalArchive.h"
#include "events/EventData.h"
#include "events/EventHandler.h"
#include "events/EventHandlerManager.h"
#include "events/EventType.h"
#include "media/IMediaPlayer.h"
#include "media/NoAudioMediaPlayer.h"
#include "platform/AxControl.h"
#include "platform/AxControlRegistry.h"
#include "player/MediaDisplay.h"
#include "player/MediaPlayerFactory.h"
#include "streaming/StreamingArchive.h"
#include "viewer/View.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Counts the events of two record-carrying types that the pump dispatches. It lives for the
// whole test program, since the process-wide router keeps a pointer to it.
class CountingHandler : public EventHandler {
public:
    static CountingHandler& instance() {
        static CountingHandler* handler = [] {
            auto* created = new CountingHandler;
            EventHandlerManager::instance()->registerHandler(EventType::SLIDES_10, created);
            EventHandlerManager::instance()->registerHandler(EventType::SLIDES_12, created);
            return created;
        }();
        return *handler;
    }
    void handleEvent(const IndexEntry* entry, EventData*) override {
        dispatched.push_back(entry->eventNum);
    }
    bool defineFields() override { return true; }

    std::vector<unsigned> dispatched;
};

class CountingView : public View {
public:
    void reset() override { ++resets; }
    int resets = 0;
};

const QByteArray kRecord = EventRecordEncoder::slides10(0);

// Media players are deleted once control is back in the event loop.
void deletePlayersLeftBehind() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Deletes the media players of the test's player when it is gone.
struct PlayersCleanup {
    ~PlayersCleanup() { deletePlayersLeftBehind(); }
};

// Makes the players on the platform's controls and keeps track of the ones it made.
class KeptControlPlayerFactory : public ControlMediaPlayerFactory {
public:
    std::unique_ptr<IMediaPlayer> createAudioPlayer(unsigned mediaType) override {
        std::unique_ptr<IMediaPlayer> player =
            ControlMediaPlayerFactory::createAudioPlayer(mediaType);
        audio = player.get();
        return player;
    }
    std::unique_ptr<IMediaPlayer> createNoAudioPlayer() override {
        std::unique_ptr<IMediaPlayer> player = ControlMediaPlayerFactory::createNoAudioPlayer();
        silence = player.get();
        return player;
    }

    QPointer<IMediaPlayer> audio;
    QPointer<IMediaPlayer> silence;
};

enum class Players { Real, Fake };

// A player over a recording written by the test, on the fake media players unless the test is
// about the real ones.
struct Fixture {
    explicit Fixture(const RecordingWriter& writer, Players players = Players::Fake)
        : archive(new FakeArchive(writer)),
          fakes(players == Players::Fake ? new FakeMediaPlayerFactory : nullptr),
          controls(players == Players::Real ? new KeptControlPlayerFactory : nullptr),
          player(nullptr, std::unique_ptr<Archive>(archive),
                 fakes != nullptr ? std::unique_ptr<MediaPlayerFactory>(fakes)
                                  : std::unique_ptr<MediaPlayerFactory>(controls)) {
        CountingHandler::instance().dispatched.clear();
    }
    // Loads the recording as a local file, then pauses: segments built, every event available,
    // the events at 0 shown.
    void prepare() {
        player.loadLocal("recording.vrk", nullptr);
        player.slotPause();
    }
    const std::vector<unsigned>& dispatched() const {
        return CountingHandler::instance().dispatched;
    }

    // The fake players, on a clock the test drives.
    FakeMediaPlayer& audio() const { return *fakes->audio; }
    FakeMediaPlayer& silence() const { return *fakes->silence; }
    // The current media player: the one fake the player follows.
    FakeMediaPlayer& current() const {
        const bool audioFollowed = fakes->audio && fakes->audio->isFollowed();
        const bool silenceFollowed = fakes->silence && fakes->silence->isFollowed();
        EXPECT_NE(audioFollowed, silenceFollowed) << "the player follows one media player";
        return audioFollowed ? audio() : silence();
    }
    // Where the current segment starts: the recording's position less its media player's.
    double segmentStart() const { return player.position() - current().getPosition(); }

    PlayersCleanup cleanup;
    TempDirGuard tmp;
    FakeArchive* archive;
    // Owned by the player; the one not asked for is null.
    FakeMediaPlayerFactory* fakes;
    KeptControlPlayerFactory* controls;
    ArchivePlayer player;
};

QToolButton* button(ArchivePlayer& player, const char* name) {
    return player.findChild<QToolButton*>(name);
}

TEST(ArchivePlayer, PlayStateTable) {
    struct Row {
        ArchivePlayer::PlayState state;
        const char* text;
        bool play, pause, stop, slider;
    };
    const Row rows[] = {
        {ArchivePlayer::Instantiated, "Instantiated", false, false, false, false},
        {ArchivePlayer::Loading, "Loading", false, false, false, false},
        {ArchivePlayer::Initializing, "Initializing", false, false, false, false},
        {ArchivePlayer::Ready, "Ready", true, false, false, true},
        {ArchivePlayer::Buffering, "Buffering", false, true, true, true},
        {ArchivePlayer::Playing, "Playing", false, true, true, true},
        {ArchivePlayer::Paused, "Paused", true, false, true, true},
        {ArchivePlayer::ScanningPlaying, "Scanning", false, false, false, false},
        {ArchivePlayer::ScanningPaused, "Scanning", false, false, false, false},
    };
    ArchivePlayer player(nullptr, std::make_unique<FakeArchive>());
    EXPECT_EQ(player.size(), QSize(250, 100));
    for (const Row& row : rows) {
        player.setPlayState(row.state);
        EXPECT_EQ(button(player, "m_playButton")->isEnabled(), row.play) << row.state;
        EXPECT_EQ(button(player, "m_pauseButton")->isEnabled(), row.pause) << row.state;
        EXPECT_EQ(button(player, "m_stopButton")->isEnabled(), row.stop) << row.state;
        EXPECT_TRUE(button(player, "m_muteButton")->isEnabled()) << row.state;
        EXPECT_EQ(player.findChild<QSlider*>("m_slider")->isEnabled(), row.slider) << row.state;
        EXPECT_TRUE(player.findChild<MediaDisplay*>("m_mediaDisplay")
                        ->displayText()
                        .endsWith(QString("        ") + row.text))
            << row.text;
    }
}

TEST(ArchivePlayer, SliderRangeFollowsTheDuration) {
    RecordingWriter writer;
    writer.addEvent(63.9, EventType::SLIDES_10, kRecord);
    Fixture f(writer);
    f.prepare();
    auto* slider = f.player.findChild<QSlider*>("m_slider");
    EXPECT_EQ(slider->maximum(), 63);
    EXPECT_EQ(slider->tickInterval(), 6);
}

// Three events at 0, 2 and 4 s; the one at 2 s is superseded by the one at 4 s.
RecordingWriter recordingWithSupersededEvent() {
    RecordingWriter writer;
    writer.addEvent(0.0, EventType::SLIDES_10, kRecord);
    writer.addEvent(2.0, EventType::SLIDES_10, kRecord, 2);
    writer.addEvent(4.0, EventType::SLIDES_12, EventRecordEncoder::slides12(0, 0));
    writer.addEvent(6.0, EventType::SLIDES_10, kRecord, 0xFFFFFF); // names no entry
    writer.addEvent(8.0, EventType::SLIDES_10, kRecord, 1);        // names an earlier entry
    return writer;
}

TEST(ArchivePlayer, BackwardSeekResetsOnceAndReplaysInOrder) {
    Fixture f(recordingWithSupersededEvent());
    f.prepare();
    CountingView view;
    f.player.goToPosition(8.0);
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Paused);
    EXPECT_EQ(f.dispatched(), (std::vector<unsigned>{0, 2, 3, 4}));
    CountingHandler::instance().dispatched.clear();

    f.player.goToPosition(4.5);
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(f.dispatched(), (std::vector<unsigned>{0, 2}));
    EXPECT_DOUBLE_EQ(f.player.position(), 4.5);
}

TEST(ArchivePlayer, SeekEndStates) {
    struct Case {
        ArchivePlayer::PlayState from;
        ArchivePlayer::PlayState to;
    };
    for (const Case& c : {Case{ArchivePlayer::Ready, ArchivePlayer::Paused},
                          Case{ArchivePlayer::Paused, ArchivePlayer::Paused},
                          Case{ArchivePlayer::Playing, ArchivePlayer::Playing},
                          Case{ArchivePlayer::Buffering, ArchivePlayer::Playing},
                          Case{ArchivePlayer::Initializing, ArchivePlayer::Initializing}}) {
        Fixture f(recordingWithSupersededEvent());
        f.player.buildMediaSegments();
        f.player.setPlayState(c.from);
        f.player.goToPosition(3.0);
        EXPECT_EQ(f.player.playState(), c.to) << c.from;
        if (c.to == ArchivePlayer::Playing) {
            EXPECT_TRUE(f.current().isPlaying());
            f.current().stop();
        }
    }
}

TEST(ArchivePlayer, StopReturnsToReadyAtZero) {
    Fixture f(recordingWithSupersededEvent());
    f.prepare();
    f.player.slotPlay();
    f.player.goToPosition(5.0);
    CountingHandler::instance().dispatched.clear();
    CountingView view;
    f.player.slotStop();
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Ready);
    EXPECT_EQ(f.player.position(), 0.0);
    EXPECT_GE(view.resets, 1);
    EXPECT_EQ(f.dispatched(), (std::vector<unsigned>{0}));
    EXPECT_TRUE(f.current().isStopped());
}

TEST(ArchivePlayer, HeldSliderFreezesTheDisplayUntilRelease) {
    Fixture f(recordingWithSupersededEvent());
    f.prepare();
    f.player.slotPlay();
    auto* slider = f.player.findChild<QSlider*>("m_slider");
    slider->setSliderDown(true);
    emit f.current().positionChanged(3.0);
    EXPECT_EQ(f.player.position(), 0.0);
    slider->setValue(6);
    slider->setSliderDown(false);
    EXPECT_EQ(f.player.position(), 6.0);
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Playing);
    f.current().stop();
}

// A recording of 63 s, its slider shown, paused at 20 s on a clock the test drives.
struct SliderFixture : Fixture {
    SliderFixture() : Fixture(longRecording(), Players::Fake) {
        prepare();
        player.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&player));
        slider = player.findChild<QSlider*>("m_slider");
        player.goToPosition(20.0);
    }
    static RecordingWriter longRecording() {
        RecordingWriter writer;
        addEventAfterFillers(writer, 63.9, EventType::SLIDES_10, kRecord);
        return writer;
    }
    // Where the style draws a part of the slider.
    QRect part(QStyle::SubControl control) const { return SliderGeometry::part(*slider, control); }
    // A point on the groove at a share of the slider's width.
    QPoint groove(double share) const {
        return QPoint(static_cast<int>(slider->width() * share),
                      part(QStyle::SC_SliderGroove).center().y());
    }
    QSlider* slider = nullptr;
};

// A click on the groove, a key or the wheel moves the handle without a press of it; each seeks
// to where the handle lands, and the handle stays there.
TEST(ArchivePlayer, EverySliderActionSeeksWhereTheHandleLands) {
    struct Case {
        const char* name;
        std::function<void(SliderFixture&)> act;
        double position;
    };
    const auto key = [](Qt::Key k) {
        return [k](SliderFixture& f) { QTest::keyClick(f.slider, k); };
    };
    const auto wheel = [](int delta) {
        return [delta](SliderFixture& f) {
            const QPointF at = f.groove(0.5);
            QWheelEvent event(at, f.slider->mapToGlobal(at), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(f.slider, &event);
        };
    };
    const auto click = [](double share) {
        return [share](SliderFixture& f) {
            QTest::mouseClick(f.slider, Qt::LeftButton, {}, f.groove(share));
        };
    };
    const Case cases[] = {
        {"right arrow", key(Qt::Key_Right), 21},
        {"left arrow", key(Qt::Key_Left), 19},
        {"page up", key(Qt::Key_PageUp), 30},
        {"page down", key(Qt::Key_PageDown), 10},
        {"end", key(Qt::Key_End), 63},
        {"home", key(Qt::Key_Home), 0},
        {"wheel up", wheel(120), 23},
        {"wheel down", wheel(-120), 17},
        {"click right of the handle", click(0.95), 30},
        {"click left of the handle", click(0.05), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderFixture f;
        ASSERT_EQ(f.slider->value(), 20);
        c.act(f);
        EXPECT_EQ(f.player.position(), c.position);
        EXPECT_EQ(f.slider->value(), c.position);
        EXPECT_EQ(f.player.playState(), ArchivePlayer::Paused);
        // The next report of the media player, where the seek left it, keeps the handle there.
        f.player.slotPlay();
        f.current().advance(0.5);
        EXPECT_EQ(f.slider->value(), c.position);
        EXPECT_EQ(f.player.position(), c.position + 0.5);
    }
}

// Dragging the handle seeks once, where it is let go.
TEST(ArchivePlayer, DraggingTheHandleSeeksOnlyOnRelease) {
    SliderFixture f;
    QSignalSpy positions(&f.player, &ArchivePlayer::positionChanged);
    const QPoint handle = f.part(QStyle::SC_SliderHandle).center();
    QTest::mousePress(f.slider, Qt::LeftButton, {}, handle);
    for (const double share : {0.6, 0.7, 0.8}) {
        QMouseEvent move(QEvent::MouseMove, f.groove(share), f.slider->mapToGlobal(f.groove(share)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.slider, &move);
    }
    const int landed = f.slider->value();
    EXPECT_GT(landed, 40);
    EXPECT_EQ(f.player.position(), 20.0);
    EXPECT_EQ(positions.size(), 0);
    QTest::mouseRelease(f.slider, Qt::LeftButton, {}, f.groove(0.8));
    EXPECT_EQ(f.player.position(), landed);
    EXPECT_EQ(positions.size(), 1);
}

// A seek disables the slider while it scans, which moves the keyboard focus on; the slider takes
// it back afterwards, unless the user has put it elsewhere while the seek ran.
TEST(ArchivePlayer, TheSliderTakesTheFocusBackAfterASeekUnlessItWasMovedMeanwhile) {
    for (const bool movedMeanwhile : {false, true}) {
        SCOPED_TRACE(movedMeanwhile ? "moved meanwhile" : "left alone");
        QWidget window;
        Fixture f(SliderFixture::longRecording());
        f.prepare();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&f.player);
        auto* next = new QLineEdit(&window);
        auto* elsewhere = new QLineEdit(&window);
        layout->addWidget(next);
        layout->addWidget(elsewhere);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* slider = f.player.findChild<QSlider*>("m_slider");
        slider->setFocus();
        f.player.slotPlay();
        f.current().onCall = [&](const QString& call) {
            if (call == "pause()" && movedMeanwhile) {
                EXPECT_EQ(QApplication::focusWidget(), next);
                elsewhere->setFocus();
            }
        };
        QTest::keyClick(window.windowHandle(), Qt::Key_Right);
        f.current().onCall = nullptr;
        EXPECT_EQ(f.player.position(), 1.0);
        EXPECT_EQ(f.player.playState(), ArchivePlayer::Playing);
        EXPECT_EQ(QApplication::focusWidget(),
                  movedMeanwhile ? static_cast<QWidget*>(elsewhere) : slider);
    }
}

TEST(ArchivePlayer, ClipEndingEarlyIsBridgedWithSilence) {
    Fixture f(recordingWithClips({{0.0, 0, 3}, {3.0, 0, 3}}, 6.0), Players::Fake);
    f.prepare();
    f.player.slotPlay();
    f.audio().audioLength = 1.3; // the clip ends 1.7 s before the next one starts
    f.audio().advance(1.3);

    FakeMediaPlayer& bridge = f.current();
    EXPECT_EQ(&bridge, &f.silence());
    EXPECT_DOUBLE_EQ(f.segmentStart(), 0.0);
    EXPECT_TRUE(bridge.isPlaying());
    EXPECT_NEAR(bridge.getPosition(), 1.3, 0.01);
    EXPECT_NEAR(bridge.getDuration(), 3.0, 0.001);
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Playing);

    bridge.advance(1.0);
    EXPECT_NEAR(f.player.position(), 2.3, 0.001);
    bridge.advance(1.0);
    EXPECT_EQ(&f.current(), &f.audio());
    EXPECT_DOUBLE_EQ(f.segmentStart(), 3.0);
    EXPECT_TRUE(f.audio().isPlaying());
    EXPECT_NEAR(f.player.position(), 3.0, 0.001);
}

TEST(ArchivePlayer, ClipErrorIsBridgedWithSilence) {
    Fixture f(recordingWithClips({{0.0, 0, 3}, {3.0, 0, 3}}, 6.0));
    f.prepare();
    f.player.slotPlay();
    FakeMediaPlayer* audio = &f.current();
    f.player.setPosition(2.0);
    emit audio->error(-1, "cannot open");
    FakeMediaPlayer* bridge = &f.current();
    EXPECT_EQ(bridge, &f.silence());
    EXPECT_TRUE(bridge->isPlaying());
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Playing);
    bridge->stop();
    audio->stop();
}

// A media player may process events while it waits for its control, as the RealMedia player
// does: what arrives during the wait of a seek runs after the seek, never in its middle. A seek
// that arrives then is carried out after it; a clip's end that arrives then is stale (the clip
// was sought) and leaves the clip playing.
TEST(ArchivePlayer, WhatArrivesWhileASeekWaitsForItsPlayerRunsAfterTheSeek) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> arrival;
        double position;
        double segmentStart;
    };
    const Case cases[] = {
        {"a second seek", [](Fixture& f) { f.player.goToPosition(40.0); }, 40.0, 30.0},
        {"the clip's end", [](Fixture& f) { emit f.audio().endOfMedia(); }, 10.0, 0.0},
    };
    for (const Case& c : cases) {
        Fixture f(recordingWithClips({{0.0, 0, 30}, {30.0, 0, 30}}, 60.0));
        f.prepare();
        f.player.slotPlay();
        f.audio().advance(5.0);
        bool arrived = false;
        f.audio().onCall = [&](const QString& call) {
            if (call == QLatin1String("pause()") && !arrived) {
                arrived = true;
                c.arrival(f);
            }
        };
        f.player.goToPosition(10.0);
        f.audio().onCall = nullptr;
        EXPECT_TRUE(arrived) << c.name;
        EXPECT_EQ(f.player.playState(), ArchivePlayer::Playing) << c.name;
        EXPECT_EQ(&f.current(), &f.audio()) << c.name;
        EXPECT_TRUE(f.audio().isPlaying()) << c.name;
        EXPECT_DOUBLE_EQ(f.segmentStart(), c.segmentStart) << c.name;
        EXPECT_DOUBLE_EQ(f.player.position(), c.position) << c.name;
        f.audio().stop();
    }
}

TEST(ArchivePlayer, LastSegmentEndPauses) {
    Fixture f(recordingWithSupersededEvent());
    f.prepare();
    f.player.slotPlay();
    f.player.setPosition(7.9);
    emit f.current().endOfMedia();
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Paused);
    EXPECT_DOUBLE_EQ(f.player.position(), 7.9);
    f.current().stop();
}

TEST(ArchivePlayer, MuteBeforeTheAudioPlayerExistsIsApplied) {
    Fixture f(recordingWithClips({{0.0, 0, 3}}, 3.0));
    button(f.player, "m_muteButton")->setChecked(true);
    f.player.buildMediaSegments();
    EXPECT_TRUE(f.audio().muted);
}

TEST(ArchivePlayer, BufferingReportsAndStates) {
    Fixture f(recordingWithSupersededEvent());
    f.prepare();
    struct Case {
        ArchivePlayer::PlayState from;
        bool buffering;
        ArchivePlayer::PlayState to;
    };
    for (const Case& c : {Case{ArchivePlayer::Playing, true, ArchivePlayer::Buffering},
                          Case{ArchivePlayer::Buffering, false, ArchivePlayer::Playing},
                          Case{ArchivePlayer::Paused, true, ArchivePlayer::Paused},
                          Case{ArchivePlayer::Ready, false, ArchivePlayer::Ready}}) {
        f.player.setPlayState(c.from);
        emit f.current().buffering(c.buffering);
        EXPECT_EQ(f.player.playState(), c.to);
    }
    emit f.current().bufferingProgress(40);
    EXPECT_TRUE(f.player.findChild<MediaDisplay*>("m_mediaDisplay")
                    ->displayText()
                    .endsWith("Buffering 40%"));
}

// Stands in for the RealPlayer control: it confirms every command by posting the events a
// control sends, and opens a clip by playing it.
class ConfirmingRealControl : public AxControl {
    Q_OBJECT
public:
    static constexpr const char* k_classId = "CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA";

    Q_INVOKABLE int GetPlayState() { return state; }
    Q_INVOKABLE int GetLength() { return 5000; }
    Q_INVOKABLE int GetPosition() { return 0; }
    Q_INVOKABLE void SetSource(const QString&) {}
    Q_INVOKABLE void DoPlay() {
        state = 3;
        postControlEvent("OnClipOpened()");
        postControlEvent("OnStateChange(int)", {state});
    }
    Q_INVOKABLE void DoPause() {
        state = 4;
        postControlEvent("OnStateChange(int)", {state});
    }
    Q_INVOKABLE void DoStop() {
        state = 0;
        postControlEvent("OnClipClosed()");
    }

    int state = 0;

signals:
    void OnBuffering(int flags, int percent);
};

// Puts ConfirmingRealControl in place of the RealPlayer control while it lives.
class RealControlInstaller {
public:
    RealControlInstaller()
        : m_original(AxControlRegistry::instance().factory(ConfirmingRealControl::k_classId)) {
        AxControlRegistry::instance().registerControl(ConfirmingRealControl::k_classId, [] {
            auto control = std::make_unique<ConfirmingRealControl>();
            latest = control.get();
            return control;
        });
    }
    ~RealControlInstaller() {
        AxControlRegistry::instance().registerControl(ConfirmingRealControl::k_classId, m_original);
    }
    static inline QPointer<ConfirmingRealControl> latest;

private:
    AxControlRegistry::Factory m_original;
};

TEST(ArchivePlayer, AClipEndDuringAPauseSelectsTheNextSegmentWithoutPlaying) {
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        double end;
        double position;
        bool clipFirst;
    };
    // A clip whose silence follows; silence whose RealMedia clip follows (the player opens it
    // by playing it, so it must be paused again). Each player plays one of the two segments.
    const Case cases[] = {
        {"clip then silence", {{0.0, 0, 3}}, 6.0, 2.0, true},
        {"silence then clip", {{2.5, 1, 3}}, 5.5, 1.5, false},
    };
    RealControlInstaller realControl;
    for (const Case& c : cases) {
        Fixture f(recordingWithClips(c.clips, c.end), Players::Real);
        f.prepare();
        f.player.setPosition(c.position);
        IMediaPlayer* ended = c.clipFirst ? f.controls->audio : f.controls->silence;
        IMediaPlayer* next = c.clipFirst ? f.controls->silence : f.controls->audio;
        emit ended->endOfMedia();
        EXPECT_EQ(f.player.playState(), ArchivePlayer::Paused) << c.name;
        EXPECT_FALSE(next->isPlaying()) << c.name;

        // Play goes to the player of the next segment, which was selected.
        f.player.slotPlay();
        EXPECT_EQ(f.player.playState(), ArchivePlayer::Playing) << c.name;
        EXPECT_TRUE(next->isPlaying()) << c.name;
        EXPECT_FALSE(ended->isPlaying()) << c.name;
        next->stop();
    }
}

TEST(ArchivePlayer, TheLastClipEndingEarlyIsFollowedBySilenceToTheRecordingsEnd) {
    Fixture f(recordingWithClips({{0.0, 0, 3}}, 3.0), Players::Fake);
    f.prepare();
    f.player.slotPlay();
    f.audio().audioLength = 1.0;
    f.audio().advance(1.0);

    ASSERT_EQ(&f.current(), &f.silence());
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Playing);
    EXPECT_DOUBLE_EQ(f.segmentStart(), 0.0);
    EXPECT_NEAR(f.silence().getDuration(), 3.0, 0.001);
    EXPECT_NEAR(f.silence().getPosition(), 1.0, 0.001);
    EXPECT_TRUE(f.silence().isPlaying());

    f.silence().advance(5.0);
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Paused);
    EXPECT_DOUBLE_EQ(f.player.position(), 3.0);
    EXPECT_DOUBLE_EQ(f.segmentStart(), 0.0);
}

// A clip that fails once plays on the silent clock whenever its segment is selected again, and
// the position moves on (the Windows Media player ignores the url it already has, so handing the
// failed clip to it again would stall playback).
TEST(ArchivePlayer, ASegmentWhoseClipFailedPlaysOnTheSilentClockWhenSelectedAgain) {
    struct Case {
        const char* name;
        std::function<void(ArchivePlayer&)> reselect;
        double from; // the position after reselecting
    };
    const Case cases[] = {
        {"pause, play",
         [](ArchivePlayer& p) {
             p.slotPause();
             p.slotPlay();
         },
         1.0},
        {"stop, play",
         [](ArchivePlayer& p) {
             p.slotStop();
             p.slotPlay();
         },
         0.0},
        {"seek back", [](ArchivePlayer& p) { p.goToPosition(0.5); }, 0.5},
    };
    for (const Case& c : cases) {
        Fixture f(recordingWithClips({{0.0, 0, 3}}, 6.0), Players::Fake);
        f.player.loadLocal("recording.vrk", nullptr);
        emit f.audio().error(-1, "cannot open");
        ASSERT_EQ(&f.current(), &f.silence()) << c.name;
        f.silence().advance(1.0);

        c.reselect(f.player);
        EXPECT_EQ(f.player.playState(), ArchivePlayer::Playing) << c.name;
        EXPECT_DOUBLE_EQ(f.segmentStart(), 0.0) << c.name;
        ASSERT_EQ(&f.current(), &f.silence()) << c.name;
        EXPECT_TRUE(f.silence().isPlaying()) << c.name;
        f.silence().advance(0.5);
        EXPECT_NEAR(f.player.position(), c.from + 0.5, 0.001) << c.name;
    }
}

// The same with a Windows Media clip of 100 bytes that no decoder takes, on the real players.
TEST(ArchivePlayer, AnUndecodableClipIsSilencedForGood) {
    Fixture f(recordingWithClips({{0.0, 0, 3}}, 6.0), Players::Real);
    f.player.loadLocal("recording.vrk", nullptr);
    // The clip's error hands its segment to the silent clock, which plays on.
    IMediaPlayer* silence = f.controls->silence;
    ASSERT_TRUE(QTest::qWaitFor([&] { return silence->isPlaying(); }, 10000));
    f.player.slotPause();
    f.player.slotPlay();
    EXPECT_NE(qobject_cast<NoAudioMediaPlayer*>(silence), nullptr);
    EXPECT_TRUE(silence->isPlaying());
    const double from = f.player.position();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.player.position() > from + 0.15; }, 10000));
    f.player.slotStop();
}

// The RealPlayer processes events while it waits for its control; the window closing then
// destroys the player in the middle of its own command.
TEST(ArchivePlayer, APlayerDestroyedInsideAMediaPlayersWaitLeavesSafely) {
    TempDirGuard tmp;
    RealControlInstaller realControl;
    auto* controls = new KeptControlPlayerFactory;
    auto* player = new ArchivePlayer(
        nullptr, std::make_unique<FakeArchive>(recordingWithClips({{0.0, 1, 5}}, 5.0)),
        std::unique_ptr<MediaPlayerFactory>(controls));
    player->buildMediaSegments();
    const QPointer<IMediaPlayer> realPlayer = controls->audio;
    QMetaObject::invokeMethod(
        qApp, [player] { delete player; }, Qt::QueuedConnection);
    player->slotPlay(); // opening the clip waits for the control
    deletePlayersLeftBehind();
    EXPECT_TRUE(realPlayer.isNull());
    EXPECT_TRUE(tmp.files().isEmpty());
}

TEST(ArchivePlayer, SelectingWithoutSegmentsFailsItsAssertion) {
    ArchivePlayer player(nullptr, std::make_unique<FakeArchive>());
    EXPECT_DEATH(player.slotPlay(), "select\\(\\) before build\\(\\)");
}

class LoadCallback : public Archive::ProgressCallback {};

// A player over the given archive on the fake media players.
struct PlayerOnFakes {
    explicit PlayerOnFakes(std::unique_ptr<Archive> archive)
        : fakes(new FakeMediaPlayerFactory),
          player(nullptr, std::move(archive), std::unique_ptr<MediaPlayerFactory>(fakes)) {}

    // Moves the silent clock on in steps of 50 ms while the player plays; true once it pauses.
    bool playUntilPaused() {
        for (int step = 0; step < 1000 && player.playState() == ArchivePlayer::Playing; ++step) {
            fakes->silence->advance(kClockStep);
        }
        return player.playState() == ArchivePlayer::Paused;
    }

    // Runs the event loop until the player is in the state (a streamed load).
    bool waitFor(ArchivePlayer::PlayState state) {
        return QTest::qWaitFor([&] { return player.playState() == state; }, 10000);
    }

    static constexpr double kClockStep = 0.05;

    PlayersCleanup cleanup;
    FakeMediaPlayerFactory* fakes; // owned by the player
    ArchivePlayer player;
};

// The position at which each event was dispatched while a player plays: the player announces a
// position, then dispatches what has become due.
struct DispatchLog {
    explicit DispatchLog(ArchivePlayer& player) {
        CountingHandler::instance().dispatched.clear();
        QObject::connect(&player, &ArchivePlayer::positionChanged, [this](double seconds) {
            record();
            m_position = seconds;
        });
    }
    const std::vector<double>& positions() {
        record();
        return m_at;
    }

private:
    void record() {
        while (m_at.size() < CountingHandler::instance().dispatched.size()) {
            m_at.push_back(m_position);
        }
    }
    double m_position = 0.0;
    std::vector<double> m_at;
};

// Event i, due at i times the spacing, was dispatched at the first position the clock reported
// from then on.
void expectDispatchedInTime(const std::vector<double>& positions, double spacing) {
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const double due = spacing * static_cast<double>(i);
        EXPECT_GE(positions[i], due - 1e-9) << i;
        EXPECT_LT(positions[i], due + PlayerOnFakes::kClockStep) << i;
    }
}

// A recording with events at 0, 0.25 and 0.5 s and no audio, written as a local file.
QString writeShortRecording(const QString& dir, const QString& name, unsigned versionWord) {
    RecordingWriter writer;
    writer.setVersionWord(versionWord);
    writer.addEvent(0.0, EventType::SLIDES_10, kRecord);
    writer.addEvent(0.25, EventType::SLIDES_10, kRecord);
    writer.addEvent(0.5, EventType::SLIDES_10, kRecord);
    const QString path = dir + "/" + name;
    EXPECT_TRUE(writer.writeTo(path));
    return path;
}

TEST(ArchivePlayer, LocalLoadPlaysOnTheSilentClockAndDispatchesInTime) {
    TempDirGuard tmp;
    const QString path = writeShortRecording(tmp.path(), "récital.vrk", 0x40);
    LoadCallback callback;
    PlayerOnFakes p(std::make_unique<LocalArchive>());
    DispatchLog dispatch(p.player);
    p.player.loadLocal(path, &callback);
    ASSERT_FALSE(callback.m_error) << callback.getErrorMessage().toStdString();
    EXPECT_EQ(p.player.playState(), ArchivePlayer::Playing);
    EXPECT_EQ(CountingHandler::instance().dispatched, (std::vector<unsigned>{0}));

    ASSERT_TRUE(p.playUntilPaused());
    EXPECT_EQ(CountingHandler::instance().dispatched, (std::vector<unsigned>{0, 1, 2}));
    expectDispatchedInTime(dispatch.positions(), 0.25);
    EXPECT_DOUBLE_EQ(p.player.position(), 0.5);
}

TEST(ArchivePlayer, NewerMinorVersionWarnsOnceThenPlays) {
    TempDirGuard tmp;
    const QString path = writeShortRecording(tmp.path(), "newer.vrk", 0x41);
    LoadCallback callback;
    PlayerOnFakes p(std::make_unique<LocalArchive>());
    ModalAnswerer answerer;
    p.player.loadLocal(path, &callback);
    EXPECT_EQ(answerer.answered(), QStringList{"Player is obsolete"});
    EXPECT_FALSE(callback.m_cancelled);
    EXPECT_EQ(p.player.playState(), ArchivePlayer::Playing);
}

TEST(ArchivePlayer, FailedLoadStaysLoading) {
    PlayersCleanup cleanup;
    TempDirGuard tmp;
    LoadCallback callback;
    ArchivePlayer player;
    player.loadLocal(tmp.path() + "/missing.vrk", &callback);
    EXPECT_TRUE(callback.m_error);
    EXPECT_EQ(player.playState(), ArchivePlayer::Loading);
    EXPECT_FALSE(button(player, "m_playButton")->isEnabled());
}

// A 2.5 s clip whose record says 2 s: silence from 2 s to the end at 3 s.
TEST(ArchivePlayer, PlaysAnEmbeddedClipThenSilenceToTheEnd) {
    PlayersCleanup cleanup;
    TempDirGuard tmp;
    const QString clipPath = tmp.path() + "/tone.wma";
    ASSERT_TRUE(AudioClipMaker::toneWma(clipPath, 2.5));
    QFile clipFile(clipPath);
    ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
    const QByteArray clip = clipFile.readAll();
    clipFile.remove();

    RecordingWriter writer;
    const unsigned offset = writer.addMedia(clip);
    writer.addEvent(
        0.0, EventType::AUDIO_STREAM,
        EventRecordEncoder::audioStream(0, 2, offset, static_cast<quint32>(clip.size()), ""));
    writer.addEvent(0.5, EventType::SLIDES_10, kRecord);
    writer.addEvent(2.5, EventType::SLIDES_10, kRecord);
    writer.addEvent(3.0, EventType::SLIDES_10, kRecord);
    const QString path = tmp.path() + "/with-audio.vrk";
    ASSERT_TRUE(writer.writeTo(path));

    CountingHandler::instance().dispatched.clear();
    LoadCallback callback;
    {
        auto* controls = new KeptControlPlayerFactory;
        ArchivePlayer player(nullptr, std::make_unique<LocalArchive>(),
                             std::unique_ptr<MediaPlayerFactory>(controls));
        player.loadLocal(path, &callback);
        // The clip plays first; the silent clock waits for its second.
        ASSERT_NE(controls->silence, nullptr);
        EXPECT_EQ(player.playState(), ArchivePlayer::Playing);
        EXPECT_FALSE(controls->silence->isPlaying());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player.playState() == ArchivePlayer::Paused; }, 10000));
        // The silent clock has played the last second.
        EXPECT_EQ(controls->silence->getDuration(), 1.0);
        EXPECT_EQ(CountingHandler::instance().dispatched, (std::vector<unsigned>{1, 2, 3}));
        EXPECT_DOUBLE_EQ(player.position(), 3.0);
    }
    EXPECT_EQ(tmp.files(), QStringList{"with-audio.vrk"});
}

// Streamed recordings.

std::unique_ptr<StreamingArchive> quickStreamingArchive() {
    StreamingTimings timings;
    timings.retryIntervalMs = 150;
    timings.transferTimeoutMs = 2000;
    return std::make_unique<StreamingArchive>(timings);
}

// A streamed recording becomes Ready once an event after its start has arrived, and plays with
// the events, order and times of the same recording loaded from its file.
TEST(ArchivePlayer, AStreamedRecordingPlaysLikeTheSameRecordingLoadedLocally) {
    TempDirGuard tmp;
    MessageLog log;
    ErrorCapture errors;
    RecordingWriter writer;
    for (double time : {0.0, 0.25, 0.5, 0.75}) {
        writer.addEvent(time, EventType::SLIDES_10, kRecord);
    }
    const QString path = tmp.path() + "/local.vrk";
    ASSERT_TRUE(writer.writeTo(path));
    RecordingServlet servlet(writer);
    ASSERT_TRUE(servlet.listen());

    std::vector<std::vector<unsigned>> dispatched;
    std::vector<std::vector<double>> times;
    for (const bool streamed : {false, true}) {
        PlayerOnFakes p(streamed ? std::unique_ptr<Archive>(quickStreamingArchive())
                                 : std::make_unique<LocalArchive>());
        DispatchLog dispatch(p.player);
        if (streamed) {
            QSignalSpy everything(static_cast<StreamingArchive*>(p.player.archive()),
                                  &StreamingArchive::allDataDownloaded);
            p.player.loadStreaming(servlet.url());
            EXPECT_EQ(p.player.playState(), ArchivePlayer::Loading);
            ASSERT_TRUE(p.waitFor(ArchivePlayer::Ready));
            EXPECT_EQ(CountingHandler::instance().dispatched, std::vector<unsigned>{0});
            // The test's clock runs without the event loop: the whole recording is there first.
            ASSERT_TRUE(everything.size() > 0 || everything.wait(10000));
            p.player.slotPlay();
        } else {
            LoadCallback callback;
            p.player.loadLocal(path, &callback);
        }
        ASSERT_TRUE(p.playUntilPaused()) << streamed;
        dispatched.push_back(CountingHandler::instance().dispatched);
        times.push_back(dispatch.positions());
    }
    EXPECT_EQ(dispatched[0], (std::vector<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(dispatched[1], dispatched[0]);
    for (const auto& run : times) {
        ASSERT_EQ(run.size(), 4u);
        expectDispatchedInTime(run, 0.25);
    }
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.first().toStdString();
}

// The test servlet serves a recording file as a recording's web site does: the demonstration
// recording streamed from it has the audio timeline of the same file played locally, and its
// clips come from URLs that answer with the clips the file carries.
TEST(ArchivePlayer, TheTestServletStreamsTheDemonstrationWithItsAudio) {
    TempDirGuard tmp;
    MessageLog log;
    const QString path = tmp.path() + "/demo.vrk";
    ASSERT_TRUE(DemoRecording::write(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    RecordingFileServlet servlet;
    QString error;
    ASSERT_TRUE(servlet.start(file.readAll(), error)) << error.toStdString();

    PlayerOnFakes local(std::make_unique<LocalArchive>());
    LoadCallback callback;
    local.player.loadLocal(path, &callback);
    // The streamed recording plays in the embedded control, as the container program plays it.
    struct ControlMode {
        ControlMode() { g_isStandalone = false; }
        ~ControlMode() { g_isStandalone = true; }
    } controlMode;
    PlayerOnFakes streamed(quickStreamingArchive());
    streamed.player.loadStreaming(servlet.url());
    ASSERT_TRUE(streamed.waitFor(ArchivePlayer::Ready));

    // The audio timelines of what the two players loaded, the local one with its clips.
    const auto noChange = [](IMediaPlayer*, IMediaPlayer*) {};
    FakeMediaPlayerFactory localPlayers;
    AudioTimeline localTimeline(localPlayers, noChange);
    localTimeline.build(*local.player.archive(), true);
    FakeMediaPlayerFactory streamedPlayers;
    AudioTimeline streamedTimeline(streamedPlayers, noChange);
    streamedTimeline.build(*streamed.player.archive(), false);

    const std::vector<MediaSegment>& played = localTimeline.segments();
    const std::vector<MediaSegment>& streamedSegments = streamedTimeline.segments();
    ASSERT_EQ(streamedSegments.size(), played.size());
    QNetworkAccessManager network;
    int clips = 0;
    for (std::size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        const bool audio = played[i].player == localPlayers.audio;
        EXPECT_EQ(streamedSegments[i].start, played[i].start);
        EXPECT_EQ(streamedSegments[i].player == streamedPlayers.audio, audio);
        if (!audio) {
            continue;
        }
        ++clips;
        const QUrl url(streamedSegments[i].url);
        EXPECT_EQ(url.scheme(), "http");
        localTimeline.select(played[i].start); // copies the clip out
        QFile clip(played[i].url);
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        EXPECT_TRUE(reply->readAll() == clip.readAll());
    }
    EXPECT_EQ(clips, 1);
    EXPECT_EQ(log.linesStartingWith("WARNING").join("\n").toStdString(), "");
}

// The download's progress bar reaches its end with the recording; a recording whose events are
// all at its start becomes Ready once everything has arrived; and every player of the process
// gets there, not only the first.
TEST(ArchivePlayer, StreamedPlayersBecomeReadyAndShowTheDownloadReachingTheEnd) {
    PlayersCleanup cleanup;
    TempDirGuard tmp;
    MessageLog log;
    RecordingWriter timed;
    timed.addEvent(0.0, EventType::SLIDES_10, kRecord);
    timed.addEvent(3.5, EventType::SLIDES_10, kRecord);
    RecordingWriter atStart;
    atStart.addEvent(0.0, EventType::SLIDES_10, kRecord);
    atStart.addEvent(0.0, EventType::SLIDES_12, EventRecordEncoder::slides12(0, 0));
    for (const RecordingWriter* writer : {&timed, &atStart, &timed}) {
        RecordingServlet servlet(*writer);
        ASSERT_TRUE(servlet.listen());
        PlayerOnFakes p(quickStreamingArchive());
        ArchivePlayer& player = p.player;
        auto* bar = player.findChild<QProgressBar*>("streamingProgressBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->toolTip(), "Recording download progress");
        EXPECT_EQ(bar->maximumHeight(), 10);
        player.loadStreaming(servlet.url());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player.playState() == ArchivePlayer::Ready; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 10000));
        EXPECT_EQ(bar->maximum(), writer == &timed ? 3 : 0);
        EXPECT_TRUE(button(player, "m_playButton")->isEnabled());
    }
}

// Playback stops where the complete events end, while the rest is still on its way.
TEST(ArchivePlayer, AStreamedRecordingPausesWhenPlaybackCatchesUpWithTheDownload) {
    PlayersCleanup cleanup;
    TempDirGuard tmp;
    MessageLog log;
    ErrorCapture errors;
    RecordingWriter writer;
    const unsigned image = writer.addMedia(QByteArray(300, 'i'));
    writer.addEvent(0.0, EventType::SLIDES_10, kRecord);
    writer.addEvent(0.25, EventType::SLIDES_10, kRecord);
    writer.addEvent(0.5, EventType::SLIDE_IMAGE,
                    EventRecordEncoder::slideImage(1, 0, 1, image, 300));
    writer.addEvent(0.75, EventType::SLIDES_10, kRecord);
    RecordingServlet servlet(writer);
    ASSERT_TRUE(servlet.listen());
    servlet.setFault(RecordingServlet::Fault::BadMagic, 2);
    PlayerOnFakes p(quickStreamingArchive());
    CountingHandler::instance().dispatched.clear();
    p.player.loadStreaming(servlet.url());
    ASSERT_TRUE(p.waitFor(ArchivePlayer::Ready));
    p.player.slotPlay();
    ASSERT_TRUE(p.playUntilPaused());
    EXPECT_EQ(CountingHandler::instance().dispatched, (std::vector<unsigned>{0, 1}));
    EXPECT_LT(p.player.position(), 0.5);
}

TEST(ArchivePlayer, ALocalRecordingHasNoDownloadProgressBar) {
    ArchivePlayer player;
    EXPECT_EQ(player.findChild<QProgressBar*>("streamingProgressBar"), nullptr);
}

} // namespace

#include "ArchivePlayerTest.moc"
