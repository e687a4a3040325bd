/*
 * Tests the RealPlayer wrapper against a ScriptedRealControl that the registry hands out under the
 * RealPlayer class id. Each command is checked by what it sends the control, as recorded in the
 * shared journal, and by the MessageLog lines of its wait: `waitFor(n)` names the awaited
 * condition and a following line tells how the wait ended. The control confirms a command by
 * posting the events scripted in its `replies`. Tests swap in other events to see which ones end
 * which wait, and whether signals are sent inside the wait or only after it. The control's state
 * fields never change by themselves, so a test sets them before each command.
 */
#include "media/RealPlayer.h"

#include "platform/AxControlRegistry.h"

#include "MessageLog.h"
#include "ScriptedRealControl.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Event = ScriptedRealControl::Event;

// Scripted after another event, this ends any wait the earlier event left armed, and the player
// then logs `k_endedByError`. If that line is absent, the earlier event met the condition.
const Event k_errorEvent{"OnErrorMessage(int,QString)", {42, QStringLiteral("Clip not found")}};
const char* const k_endedByError = "  WAIT_FOR ended: the control reported an error";

class RealPlayerTest : public ::testing::Test {
protected:
    // The scripted factory must be registered before the player is built, because the player's
    // constructor takes its control from the registry and the factory stores that control in
    // `control`.
    void SetUp() override {
        ScriptedRealControl::install(journal, &control);
        createPlayer();
    }

    // Undoes `SetUp` in reverse order, so the player is destroyed while the scripted factory is
    // still registered.
    void TearDown() override {
        player.reset();
        ScriptedRealControl::uninstall();
    }

    // Destroying the old player first puts its `DoStop()` in the journal before the clear.
    // Clearing after construction removes the configuration calls, so tests see only the calls
    // that their own commands make.
    void createPlayer(int waitLimitMs = RealPlayer::k_defaultWaitLimitMs) {
        player.reset();
        player = std::make_unique<RealPlayer>(false, waitLimitMs);
        journal->clear();
        log.clear();
    }

    // Delivers what the control has posted and what the player queued for after a wait.
    static void settle() {
        // Several passes let an event posted while an earlier pass is delivering, such as an end
        // or an error kept until a wait is over, be delivered too.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
        }
    }

    QStringList waitLines() const {
        return log.linesStartingWith(QStringLiteral("RealPlayer::waitFor"));
    }

    // Shared with every control the factory creates, so calls made by a control that the player
    // has already destroyed stay readable.
    ScriptedRealControl::Journal journal = std::make_shared<QStringList>();
    // Set by the factory each time a control is created, so after `createPlayer` it points at that
    // player's control.
    ScriptedRealControl* control = nullptr;
    MessageLog log;
    std::unique_ptr<RealPlayer> player;
};

// The fixture's player already exists, so the journal is cleared first and holds only this second
// player's constructor calls, in order.
TEST_F(RealPlayerTest, ConstructionConfiguresTheControl) {
    journal->clear();
    RealPlayer autoStarting(true);
    EXPECT_EQ(*journal,
              (QStringList{"SetAutoStart(true)", "SetAutoGoToURL(false)", "SetImageStatus(false)",
                           "SetWantErrors(true)", "SetVolume(100)"}));
    EXPECT_EQ(autoStarting.getBufferingProgress(), 0);
    EXPECT_TRUE(waitLines().isEmpty());
}

// With the class id unregistered, construction throws; `TearDown` puts the registration back. Only
// the frame of the second line is checked.
TEST_F(RealPlayerTest, AMissingControlRaisesTheTwoLineMessage) {
    AxControlRegistry::instance().unregisterControl(QString::fromLatin1(RealPlayer::k_classId));
    try {
        RealPlayer missing(false);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        const QStringList lines = QString::fromUtf8(error.what()).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("To play this recording, you need RealPlayer version 5 "
                                           "or higher installed on your computer."));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Visit "))) << lines[1].toStdString();
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" to download it.")))
            << lines[1].toStdString();
    }
}

// State 3 is playing, as the "3 = Playing" log line shows. The player sends `DoStop()` on
// destruction but logs no `waitFor`.
TEST_F(RealPlayerTest, DestructionStopsTheControlWithoutWaiting) {
    control->state = 3;
    player.reset();
    EXPECT_EQ(*journal, QStringList{"DoStop()"});
    EXPECT_TRUE(waitLines().isEmpty());
}

// In each case the control already reports the target state (3 playing, 4 paused, 0 stopped, or
// the mute flag), so the player neither calls the control nor waits.
TEST_F(RealPlayerTest, CommandsMakeNoCallAndNoWaitWhenTheControlIsAlreadyThere) {
    struct Case {
        const char* name;
        int state;
        bool muted;
        std::function<void(RealPlayer&)> command;
    };
    const Case cases[] = {
        {"play while playing", 3, false, [](RealPlayer& p) { p.play(); }},
        {"pause while paused", 4, false, [](RealPlayer& p) { p.pause(); }},
        {"stop while stopped", 0, false, [](RealPlayer& p) { p.stop(); }},
        {"mute while muted", 0, true, [](RealPlayer& p) { p.setMuted(true); }},
        {"unmute while unmuted", 0, false, [](RealPlayer& p) { p.setMuted(false); }},
    };
    for (const Case& c : cases) {
        createPlayer();
        control->state = c.state;
        control->muted = c.muted;
        c.command(*player);
        EXPECT_TRUE(journal->isEmpty()) << c.name << ": " << journal->join(' ').toStdString();
        EXPECT_TRUE(waitLines().isEmpty()) << c.name;
    }
}

// Traces the condition numbers: 1 for play, 4 for seek, 5 for mute, 2 for pause and 3 for stop.
// Each event met during a wait is logged with its arguments before the closing "achieved" line.
TEST_F(RealPlayerTest, EachCommandIsIssuedThenConfirmedWithItsLogLines) {
    control->replies["DoPlay()"] = {{"OnShowStatus(QString)", {QStringLiteral("Playing clip")}},
                                    {"OnStateChange(int,int)", {2, 3}}};
    player->play();
    EXPECT_EQ(*journal, QStringList{"DoPlay()"});
    EXPECT_EQ(log.lines(),
              (QStringList{"RealPlayer::play()", "RealPlayer::waitFor(1)",
                           "RealPlayer::getSignal() : name=OnShowStatus(QString), num args=1",
                           "  status=\"Playing clip\"",
                           "RealPlayer::getSignal() : name=OnStateChange(int,int), num args=2",
                           "  OnStateChange(3 = Playing)", "  WAIT_FOR condition achieved"}));

    log.clear();
    // A length of 5000 ms is shown as duration 5.000000, and `jumpTo(2.5)` sends
    // `SetPosition(2500)`.
    control->length = 5000;
    control->position = 1000;
    control->replies["SetPosition(int)"] = {{"OnPreSeek(int,int)", {1000, 2500}},
                                            {"OnPostSeek(int,int)", {1000, 2500}}};
    player->jumpTo(2.5);
    EXPECT_EQ(
        log.lines(),
        (QStringList{"RealPlayer::jumpTo(2.500000), duration=5.000000", "RealPlayer::waitFor(4)",
                     "RealPlayer::getSignal() : name=OnPreSeek(int,int), num args=2",
                     "  OnPreSeek(from=1000, to=2500)",
                     "RealPlayer::getSignal() : name=OnPostSeek(int,int), num args=2",
                     "  OnPostSeek(from=1000, to=2500)", "  WAIT_FOR_SEEK condition achieved"}));

    log.clear();
    player->setMuted(true);
    EXPECT_EQ(log.lines(),
              (QStringList{"RealPlayer::setMuted(TRUE)", "RealPlayer::waitFor(5)",
                           "RealPlayer::getSignal() : name=OnMuteChange(bool), num args=1",
                           "  WAIT_FOR_MUTE condition achieved"}));

    log.clear();
    // The replies do not change `state`, so setting 3 makes both pause and stop reach the control.
    // The default replies confirm both: state 4 confirms the pause, and state 0 plus clip closed
    // confirm the stop.
    control->state = 3;
    player->pause();
    player->stop();
    EXPECT_EQ(*journal, (QStringList{"DoPlay()", "SetPosition(2500)", "SetMute(true)", "DoPause()",
                                     "DoStop()"}));
    EXPECT_EQ(waitLines(), (QStringList{"RealPlayer::waitFor(2)", "RealPlayer::waitFor(3)"}));
    EXPECT_TRUE(
        log.linesStartingWith(QStringLiteral("RealPlayer::waitFor(2) timed out")).isEmpty());
}

// Each command's wait is offered one event and then an error, which ends any wait still
// armed; the event met the condition exactly when the error found nothing left to end.
TEST_F(RealPlayerTest, ConditionAndEventTable) {
    // `condition` is the n of the logged `waitFor(n)`; `repliedBy` is the `replies` key of the
    // control call whose answer is scripted.
    struct Command {
        const char* name;
        int condition;
        QByteArray repliedBy;
        std::function<void(RealPlayer&, ScriptedRealControl&)> run;
    };
    // Pause and stop set state 3 so they are not skipped. The seek sets a length so that `jumpTo`
    // seeks instead of opening, while OPEN jumps on an unopened clip, whose `DoPlay()` is then
    // awaited as condition 6.
    const Command commands[] = {
        {"PLAY", 1, "DoPlay()", [](RealPlayer& p, ScriptedRealControl&) { p.play(); }},
        {"PAUSE", 2, "DoPause()",
         [](RealPlayer& p, ScriptedRealControl& c) {
             c.state = 3;
             p.pause();
         }},
        {"STOP", 3, "DoStop()",
         [](RealPlayer& p, ScriptedRealControl& c) {
             c.state = 3;
             p.stop();
         }},
        {"SEEK", 4, "SetPosition(int)",
         [](RealPlayer& p, ScriptedRealControl& c) {
             c.length = 5000;
             p.jumpTo(2.0);
         }},
        {"MUTE", 5, "SetMute(bool)", [](RealPlayer& p, ScriptedRealControl&) { p.setMuted(true); }},
        {"OPEN", 6, "DoPlay()", [](RealPlayer& p, ScriptedRealControl&) { p.jumpTo(0.0); }},
    };
    struct Offered {
        const char* name;
        Event event;
        QStringList meets;
    };
    // `meets` lists the commands whose wait this event ends. For example, state 0 ends play, pause
    // and seek waits, but only clip closed ends a stop wait.
    const Offered events[] = {
        {"state 3", {"OnStateChange(int,int)", {2, 3}}, {"PLAY"}},
        {"state 4", {"OnStateChange(int,int)", {3, 4}}, {"PAUSE", "SEEK"}},
        {"state 0", {"OnStateChange(int,int)", {1, 0}}, {"PLAY", "PAUSE", "SEEK"}},
        {"state 5", {"OnStateChange(int,int)", {3, 5}}, {}},
        {"post-seek", {"OnPostSeek(int,int)", {0, 2000}}, {"SEEK"}},
        {"pre-seek", {"OnPreSeek(int,int)", {0, 2000}}, {}},
        {"mute change", {"OnMuteChange(bool)", {true}}, {"MUTE"}},
        {"clip opened", {"OnClipOpened()", {}}, {"OPEN"}},
        {"clip closed", {"OnClipClosed()", {}}, {"STOP"}},
        {"position", {"OnPositionChange(int,int)", {100, 5000}}, {}},
        {"status", {"OnShowStatus(QString)", {QStringLiteral("x")}}, {}},
        {"buffering", {"OnBuffering(int,int)", {0, 50}}, {}},
    };
    for (const Command& command : commands) {
        for (const Offered& offered : events) {
            createPlayer();
            // Replaces only this command's reply; the other defaults stay, so the setup calls a
            // command makes are still confirmed.
            control->replies[command.repliedBy] = {offered.event, k_errorEvent};
            command.run(*player, *control);
            const QString context = QStringLiteral("%1 / %2").arg(command.name, offered.name);
            ASSERT_TRUE(
                log.contains(QStringLiteral("RealPlayer::waitFor(%1)").arg(command.condition)))
                << context.toStdString();
            const bool met = !log.contains(QLatin1String(k_endedByError));
            EXPECT_EQ(met, offered.meets.contains(QLatin1String(command.name)))
                << context.toStdString();
            // Delivers the queued error or end before `createPlayer` replaces the player for the
            // next pair.
            settle();
        }
    }
}

TEST_F(RealPlayerTest, PositionsAreForwardedOnlyWhenNonZeroAndOutsideAWait) {
    QSignalSpy positions(player.get(), &IMediaPlayer::positionChanged);
    // The 700 arrives inside the play wait, so it is only logged. Afterwards 0 is dropped and 1500
    // ms is sent as 1.5 s, which makes one signal.
    control->replies["DoPlay()"] = {{"OnPositionChange(int,int)", {700, 5000}},
                                    {"OnStateChange(int,int)", {2, 3}}};
    player->play();
    control->post({"OnPositionChange(int,int)", {0, 5000}});
    control->post({"OnPositionChange(int,int)", {1500, 5000}});
    settle();
    ASSERT_EQ(positions.count(), 1);
    EXPECT_DOUBLE_EQ(positions.at(0).at(0).toDouble(), 1.5);
    EXPECT_TRUE(log.contains(QStringLiteral("  OnPositionChange(pos=700, len=5000)")));
}

// Covers three phases: an unawaited clip closed becomes an end; one that confirms a stop is no
// end; and one that arrives during a play wait is sent once, after the wait.
TEST_F(RealPlayerTest, ClipClosedEndsTheMediaMeetsAStopOrWaitsForTheEndOfAnotherWait) {
    QSignalSpy ends(player.get(), &IMediaPlayer::endOfMedia);

    control->post({"OnClipClosed()", {}});
    settle();
    EXPECT_EQ(ends.count(), 1) << "nothing awaited";

    control->state = 3;
    player->stop();
    settle();
    EXPECT_EQ(ends.count(), 1) << "a stop awaited";
    EXPECT_TRUE(
        log.linesStartingWith(QStringLiteral("RealPlayer::waitFor(3) timed out")).isEmpty());

    control->state = 0;
    control->replies["DoPlay()"] = {{"OnClipClosed()", {}}, {"OnStateChange(int,int)", {2, 3}}};
    player->play();
    EXPECT_EQ(ends.count(), 1) << "not sent inside the command";
    settle();
    EXPECT_EQ(ends.count(), 2) << "sent after the play wait";
    settle();
    EXPECT_EQ(ends.count(), 2);

    // State is still 0 and the reply still closes the clip, so an end is queued again. Changing
    // the URL before `settle` drops it.
    player->play();
    player->setMediaFileUrl(QStringLiteral("next.rm"));
    settle();
    EXPECT_EQ(ends.count(), 2) << "an end kept for after a wait belongs to the clip it ended";
}

TEST_F(RealPlayerTest, JumpToOpensTheClipWhenNeededAndSeeksOnlyBeyondATenthOfASecond) {
    struct Case {
        const char* name;
        int length;
        QString newUrl;
        int position;
        double target;
        QStringList calls;
    };
    const Case cases[] = {
        {"exactly 0.1 ahead", 5000, {}, 1000, 1.1, {}},
        {"exactly 0.1 behind", 5000, {}, 1000, 0.9, {}},
        {"beyond 0.1, truncated", 5000, {}, 1000, 1.2345, {"SetPosition(1234)"}},
        {"same url again", 5000, "clip.rm", 0, 0.05, {}},
        {"length 0", 0, {}, 0, 0.0, {"SetSource(clip.rm)", "DoPlay()"}},
        {"length 0 and away",
         0,
         {},
         0,
         2.5,
         {"SetSource(clip.rm)", "DoPlay()", "SetPosition(2500)"}},
        {"new clip",
         5000,
         "next.rm",
         0,
         0.0,
         {"SetSource(next.rm)", "SetSource(next.rm)", "DoPlay()"}},
    };
    for (const Case& c : cases) {
        createPlayer();
        control->length = 5000;
        player->setMediaFileUrl(QStringLiteral("clip.rm"));
        player->jumpTo(0.0);
        // This baseline shows `setMediaFileUrl` and the open each sending `SetSource`, followed by
        // `DoPlay()`.
        ASSERT_EQ(*journal, (QStringList{"SetSource(clip.rm)", "SetSource(clip.rm)", "DoPlay()"}));
        journal->clear();

        control->length = c.length;
        control->position = c.position;
        if (!c.newUrl.isEmpty()) {
            player->setMediaFileUrl(c.newUrl);
        }
        player->jumpTo(c.target);
        EXPECT_EQ(*journal, c.calls) << c.name << ": " << journal->join(' ').toStdString();
        settle();
    }
}

TEST_F(RealPlayerTest, BufferingProgressCarriesTheSecondArgument) {
    QSignalSpy progress(player.get(), &IMediaPlayer::bufferingProgress);
    // The first argument (1) is not forwarded; 42 goes out in the signal and is stored.
    control->post({"OnBuffering(int,int)", {1, 42}});
    settle();
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toInt(), 42);
    EXPECT_EQ(player->getBufferingProgress(), 42);
}

TEST_F(RealPlayerTest, AnErrorEndsTheWaitAtOnceAndIsReportedAfterIt) {
    QSignalSpy errors(player.get(), &IMediaPlayer::error);
    control->errorCode = 42;
    control->errorText = QStringLiteral("Clip not found");
    // The error comes first, so it ends the open wait inside `jumpTo`; the error signal is held
    // until `settle`.
    control->replies["DoPlay()"] = {k_errorEvent, {"OnStateChange(int,int)", {1, 0}}};
    player->setMediaFileUrl(QStringLiteral("missing.rm"));

    player->jumpTo(0.0);
    EXPECT_EQ(errors.count(), 0) << "not sent inside the command";
    EXPECT_TRUE(log.contains(QLatin1String(k_endedByError)));
    settle();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toInt(), 42);
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("Clip not found"));
    EXPECT_EQ(player->getErrorCode(), 42);
    EXPECT_EQ(player->getErrorDescription(), QStringLiteral("Clip not found"));

    // With no wait armed, an error is reported on its next delivery.
    control->post(k_errorEvent);
    settle();
    EXPECT_EQ(errors.count(), 2) << "outside a wait";
}

// The application sets the clip, jumps to its offset, then plays, in one command: a clip that
// failed to open in the jump is not opened again by the play before the failure has been told,
// so a server that never answers is waited for once. Once told, the owner may try again.
TEST_F(RealPlayerTest, AClipThatFailedIsNotOpenedAgainBeforeTheFailureIsTold) {
    QSignalSpy errors(player.get(), &IMediaPlayer::error);
    // `jumpTo(2.0)` opens the clip, fails, then still seeks to 2000 ms. The later `play` and
    // `jumpTo(1.0)` reach the control with no call, because the failure has not been told yet.
    control->replies["DoPlay()"] = {k_errorEvent, {"OnStateChange(int,int)", {1, 0}}};
    player->setMediaFileUrl(QStringLiteral("unreachable.rm"));
    player->jumpTo(2.0);
    player->play();
    player->jumpTo(1.0);
    EXPECT_EQ(*journal, (QStringList{"SetSource(unreachable.rm)", "SetSource(unreachable.rm)",
                                     "DoPlay()", "SetPosition(2000)"}));
    settle();
    ASSERT_EQ(errors.count(), 1);

    journal->clear();
    // Once `settle` has sent the error, `play` issues `DoPlay()` again.
    control->replies["DoPlay()"] = {{"OnStateChange(int,int)", {0, 3}}};
    player->play();
    EXPECT_EQ(*journal, QStringList{"DoPlay()"});
}

TEST_F(RealPlayerTest, EventsWithTooFewParametersAreIgnored) {
    QSignalSpy positions(player.get(), &IMediaPlayer::positionChanged);
    // Every signature here has fewer arguments than its handler reads.
    const QList<Event> shortEvents = {{"OnStateChange()", {}},
                                      {"OnPositionChange(int)", {500}},
                                      {"OnPostSeek(int)", {1}},
                                      {"OnPreSeek()", {}},
                                      {"OnShowStatus()", {}}};
    for (const Event& event : shortEvents) {
        control->post(event);
    }
    settle();

    control->length = 5000;
    // The seek wait is offered only the short events, so only the appended error can end it.
    control->replies["SetPosition(int)"] = shortEvents;
    control->replies["SetPosition(int)"] << k_errorEvent;
    player->jumpTo(3.0);
    EXPECT_TRUE(log.contains(QLatin1String(k_endedByError)));
    settle();
    EXPECT_EQ(positions.count(), 0);
}

TEST_F(RealPlayerTest, ThePlayerMayBeDestroyedDuringItsOwnWait) {
    // An empty reply leaves the open wait unconfirmed, and the timer destroys the player from
    // inside that wait's event loop.
    control->replies["DoPlay()"] = {};
    player->setMediaFileUrl(QStringLiteral("clip.rm"));
    QTimer::singleShot(50, [this] { player.reset(); });
    // A raw pointer is kept because `player.reset()` nulls the `unique_ptr` while `jumpTo` is
    // still running.
    RealPlayer* waiting = player.get();
    waiting->jumpTo(1.0);
    EXPECT_EQ(player, nullptr);
    EXPECT_TRUE(
        log.linesStartingWith(QStringLiteral("RealPlayer::waitFor")).filter("timed out").isEmpty())
        << "the destruction, not the time limit, ended the wait";
    EXPECT_EQ(journal->last(), QStringLiteral("DoStop()"));
}

TEST_F(RealPlayerTest, AnUnconfirmedCommandTimesOutAtTheWaitLimitAndTheNextOneWaitsNormally) {
    // A short limit keeps the test fast. The limit is given to the constructor, and the default is
    // `k_defaultWaitLimitMs`.
    const int waitLimitMs = 300;
    createPlayer(waitLimitMs);
    QSignalSpy ends(player.get(), &IMediaPlayer::endOfMedia);
    control->replies["DoPlay()"] = {};
    player->play();
    EXPECT_TRUE(log.contains(QStringLiteral("RealPlayer::waitFor(1) timed out")));

    log.clear();
    control->state = 3;
    player->pause();
    EXPECT_TRUE(log.contains(QStringLiteral("  WAIT_FOR condition achieved")));
    EXPECT_TRUE(
        log.linesStartingWith(QStringLiteral("RealPlayer::waitFor(2) timed out")).isEmpty());

    // The timed-out play wait must not remain armed: this clip closed counts as an end.
    control->post({"OnClipClosed()", {}});
    settle();
    EXPECT_EQ(ends.count(), 1);
}

} // namespace
