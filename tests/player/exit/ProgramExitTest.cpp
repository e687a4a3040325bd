#include "archive/ProgramEnd.h"
#include "player/AVToolBar.h"
#include "player/ArchivePlayer.h"
#include "player/ArchiveViewer.h"
#include "player/OmbreviaApplication.h"
#include "player/OmbreviaMain.h"
#include "player/TerminationSignals.h"

#include "TempDirGuard.h"
#include "ToneClipRecording.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

// Ending the program after seeks, as a user does: the program plays a two-hour recording whose
// audio switches from a Windows Media clip to a RealMedia clip, is sought several times (the
// last seeks into the RealMedia clip), and is then ended by closing its window, by SIGTERM or by
// SIGINT, on the silent clock or, run by run-with-null-sink.sh, on a sound server's sink. Each
// run is a process of its own (this executable, started with kChildSwitch), since
// a damaged heap shows when the process ends.

namespace {

const char* const kChildSwitch = "--play-seek-and-end";

// The recording: the Windows Media clip from 0, the RealMedia clip from an hour on, the end at two
// hours; the clips are shorter than their segments, so that making them stays quick, and every
// seek lands inside a clip's audio.
const ToneClipRecording kRecording{300.0, 120.0, 3660.0, 7200.0, 60.0};
const double kSwitchSeconds = kRecording.switchSeconds;
// How far playback goes after a seek before the next one.
constexpr double kPlayedAfterSeek = 0.5;

const char* const kEndings[] = {"close", "SIGTERM", "SIGINT"};

// Plays, seeks to each target once playback has gone on past the previous one, then ends the
// program as told.
class SeekingUser : public QObject {
public:
    SeekingUser(std::vector<double> targets, QString ending)
        : m_targets(std::move(targets)), m_ending(std::move(ending)) {
        connect(&m_poll, &QTimer::timeout, this, &SeekingUser::act);
        m_poll.start(20);
    }

private:
    void act() {
        ArchiveViewer* window = ArchiveViewer::instance();
        if (window == nullptr || !window->isVisible()) {
            return;
        }
        ArchivePlayer* player = window->toolBar()->archivePlayer();
        if (player->playState() != ArchivePlayer::Playing) {
            return;
        }
        if (m_done > 0 && player->position() < m_targets[m_done - 1] + kPlayedAfterSeek) {
            return;
        }
        if (m_done < m_targets.size()) {
            player->goToPosition(m_targets[m_done++]);
            return;
        }
        m_poll.stop();
        end(window);
    }

    void end(ArchiveViewer* window) const {
        if (m_ending == QLatin1String("SIGTERM")) {
            std::raise(SIGTERM);
        } else if (m_ending == QLatin1String("SIGINT")) {
            std::raise(SIGINT);
        } else {
            window->close();
        }
    }

    std::vector<double> m_targets;
    QString m_ending;
    QTimer m_poll;
    size_t m_done = 0;
};

// The child's arguments: kChildSwitch, the recording, the ending, the seek targets.
int runChild(int argc, char** argv) {
    OmbreviaApplication app(argc, argv);
    TerminationSignals terminationSignals;
    const QStringList arguments = app.arguments();
    std::vector<double> targets;
    for (qsizetype i = 4; i < arguments.size(); ++i) {
        targets.push_back(arguments[i].toDouble());
    }
    SeekingUser user(targets, arguments[3]);
    return ombreviaMain(app, {QStringLiteral("ombrevia"), arguments[2]}, terminationSignals);
}

// A first seek into the Windows Media clip, then three into the RealMedia clip; they differ
// from run to run.
QStringList seekTargets(int run) {
    const double windowsMedia = 20.0 + (run * 37) % 260;
    QStringList targets{QString::number(windowsMedia)};
    for (int step : {53, 71, 29}) {
        targets << QString::number(kSwitchSeconds + 2.0 + (run * step) % 100);
    }
    return targets;
}

bool writeRecording(const QString& dir, const QString& path) {
    const QString windowsMedia = dir + "/clip.wma";
    const QString realMedia = dir + "/clip.rm";
    const bool written = kRecording.writeClips(windowsMedia, realMedia) &&
                         kRecording.writeRecording(windowsMedia, realMedia, path);
    QFile::remove(windowsMedia);
    QFile::remove(realMedia);
    return written;
}

// How many runs per ending: OMBREVIA_EXIT_RUNS, else 2.
int runsPerEnding() {
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("OMBREVIA_EXIT_RUNS", &ok);
    return ok && runs > 0 ? runs : 2;
}

struct Outcome {
    bool normal = false;
    QString description;
};

Outcome runOnce(const QString& recording, const QString& ending, int run) {
    QTemporaryDir tmp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TMPDIR", tmp.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{kChildSwitch, recording, ending} + seekTargets(run));
    Outcome outcome;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        outcome.description = QStringLiteral("did not end");
        return outcome;
    }
    const QString leftBehind = QDir(tmp.path()).entryList(QDir::Files).join(' ');
    outcome.normal =
        child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && leftBehind.isEmpty();
    outcome.description =
        QStringLiteral("exit status %1, code %2, error output: %3, left behind: %4")
            .arg(int(child.exitStatus()))
            .arg(child.exitCode())
            .arg(QString::fromLocal8Bit(child.readAllStandardError()).right(1000), leftBehind);
    return outcome;
}

TEST(ProgramExit, EndingAfterSeeksIntoTheRealMediaClipIsNormalEveryTime) {
    if (qEnvironmentVariableIsSet("OMBREVIA_EXIT_NEEDS_SINK") &&
        qEnvironmentVariableIsEmpty("OMBREVIA_NULL_SINK")) {
        GTEST_SKIP() << "no PulseAudio server to play into";
    }
    TempDirGuard tmp;
    const QString recording = tmp.path() + "/two-hours.vrk";
    ASSERT_TRUE(writeRecording(tmp.path(), recording));
    int abnormal = 0;
    int runs = 0;
    for (const char* ending : kEndings) {
        for (int run = 0; run < runsPerEnding(); ++run) {
            const Outcome outcome = runOnce(recording, ending, run);
            ++runs;
            abnormal += outcome.normal ? 0 : 1;
            EXPECT_TRUE(outcome.normal)
                << ending << ", run " << run << ": " << outcome.description.toStdString();
        }
    }
    std::printf("abnormal exits: %d of %d runs\n", abnormal, runs);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildSwitch) == 0) {
        ProgramEnd::exitProcess(runChild(argc, argv));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
