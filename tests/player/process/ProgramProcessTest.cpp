#include "EventRecordEncoder.h"
#include "RecordingServlet.h"
#include "RecordingWriter.h"
#include "TempDirGuard.h"
#include "events/EventType.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The environment of a started program: debug lines on, and a platform plugin that does not
// exist, so that a program that made its application object (to show any window) dies at once.
QProcessEnvironment withoutWindows() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    return environment;
}

QProcessEnvironment offscreen(const QString& tmpDir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_LOGGING_RULES", "default.debug=true");
    environment.insert("OMBREVIA_DEBUG", "1");
    environment.insert("TMPDIR", tmpDir);
    return environment;
}

struct Finished {
    int exitCode = -1;
    QString errors;
};

Finished runToEnd(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished finished;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    finished.exitCode = process.exitCode();
    finished.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return finished;
}

// Reads the program's error output until it holds the text or the bound passes.
bool waitForOutput(QProcess& process, QString& seen, const QString& text, int boundMs = 30000) {
    return QTest::qWaitFor(
               [&] {
                   seen += QString::fromLocal8Bit(process.readAllStandardError());
                   return seen.contains(text) || process.state() == QProcess::NotRunning;
               },
               boundMs) &&
           seen.contains(text);
}

// Waits for the program to end while this thread's event loop runs, as a servlet in this
// process needs it to.
bool waitForEnd(QProcess& process, int boundMs = 60000) {
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, boundMs);
}

// Starts the container on the servlet's recording, offscreen and with its temporary files in
// tmpPath, and waits until it has the recording's index; seen gathers its error output.
bool startContainerUntilIndexed(QProcess& container, const QString& tmpPath, const QString& url,
                                QString& seen) {
    container.setProcessEnvironment(offscreen(tmpPath));
    container.start(OMBREVIA_CONTAINER, {url});
    return waitForOutput(container, seen, "ArchivePlayer::slotGotStreamingIndex");
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(30000);
}

} // namespace

// The control-server switches end the player before it makes its application object, with one
// line on the error output and a failure code.
TEST(ProgramProcess, TheServerSwitchesAreRefusedWithOneLineAndNoWindow) {
    struct Case {
        QStringList arguments;
        QString line;
    };
    const QString registration = "control registration does not exist on this platform";
    const QString container = "ombrevia-container <servlet URL>";
    const Case cases[] = {
        {{"-regserver"}, registration},
        {{"/regserver"}, registration},
        {{"-unregserver"}, registration},
        {{"/unregserver"}, registration},
        {{"-dumpidl", "out.idl"}, registration},
        {{"/dumpidl", "out.idl", "-version", "2.0"}, registration},
        {{"-activex"}, container},
        {{"/activex"}, container},
        {{"recording.vrk", "-activex"}, container},
    };
    for (const Case& c : cases) {
        const Finished finished = runToEnd(OMBREVIA_PROGRAM, c.arguments, withoutWindows());
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(finished.exitCode, 1) << what;
        EXPECT_TRUE(finished.errors.contains(c.line))
            << what << ": " << finished.errors.toStdString();
        EXPECT_TRUE(finished.errors.contains(c.arguments.filter(QRegularExpression("^[-/]"))[0]))
            << what;
        EXPECT_EQ(finished.errors.count('\n'), 1) << what << ": " << finished.errors.toStdString();
    }
}

// A path that merely contains a switch's name is a recording to open, not a switch.
TEST(ProgramProcess, APathNamedLikeASwitchIsOpenedAsARecording) {
    TempDirGuard tmp;
    QProcess program;
    program.setProcessEnvironment(offscreen(tmp.path()));
    program.start(OMBREVIA_PROGRAM, {tmp.path() + "/regserver.vrk"});
    QString seen;
    EXPECT_TRUE(waitForOutput(program, seen, "AVToolBar::openArchive: loading archive"))
        << seen.toStdString();
    EXPECT_FALSE(seen.contains("registration")) << seen.toStdString();
    stop(program);
}

TEST(ProgramProcess, TheContainerRefusesAUrlTheControlDoesNotTake) {
    TempDirGuard tmp;
    const Finished finished =
        runToEnd(OMBREVIA_CONTAINER, {"ftp://127.0.0.1/recording.vrk"}, offscreen(tmp.path()));
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_TRUE(finished.errors.contains("ftp://127.0.0.1/recording.vrk: not a servlet URL"))
        << finished.errors.toStdString();
    EXPECT_TRUE(tmp.files().isEmpty()) << tmp.files().join(' ').toStdString();
}

// The container program streams the recording the servlet serves: the index first, then every
// event up to the last, which lies after the start and so makes the player ready to play.
TEST(ProgramProcess, TheContainerStreamsARecordingFromTheServlet) {
    TempDirGuard tmp;
    RecordingWriter writer;
    for (double time : {0.0, 0.5, 1.0, 1.5}) {
        writer.addEvent(time, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    }
    RecordingServlet servlet(writer);
    ASSERT_TRUE(servlet.listen());
    QProcess container;
    QString seen;
    EXPECT_TRUE(startContainerUntilIndexed(container, tmp.path(), servlet.url(), seen))
        << seen.toStdString();
    EXPECT_TRUE(waitForOutput(container, seen, "ArchivePlayer::slotStreamingEventAvailable(3)"))
        << seen.toStdString();
    EXPECT_GE(servlet.requestCount(), 2);
    EXPECT_EQ(container.state(), QProcess::Running) << seen.toStdString();
    stop(container);
}

// Asked to terminate, the player and the container end as a closed window would: normally, and
// with every temporary file of the recording removed.
TEST(ProgramProcess, TerminatingEndsNormallyAndLeavesNoTemporaryFile) {
    TempDirGuard tmp;
    RecordingWriter writer;
    for (double time : {0.0, 30.0, 60.0}) {
        writer.addEvent(time, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    }
    const QString recording = tmp.path() + "/recording.vrk";
    ASSERT_TRUE(writer.writeTo(recording));
    RecordingServlet servlet(writer);
    ASSERT_TRUE(servlet.listen());
    struct Case {
        const char* program;
        QString argument;
        QString running;
    };
    const Case cases[] = {
        {OMBREVIA_PROGRAM, recording, "LocalArchive::_loadArchiveFile(callback): done"},
        {OMBREVIA_CONTAINER, servlet.url(), "ArchivePlayer::slotStreamingEventAvailable(2)"},
    };
    for (const Case& c : cases) {
        QProcess program;
        program.setProcessEnvironment(offscreen(tmp.path()));
        program.start(c.program, {c.argument});
        QString seen;
        EXPECT_TRUE(waitForOutput(program, seen, c.running)) << seen.toStdString();
        EXPECT_GT(tmp.files().filter(QRegularExpression("^temp")).size(), 0)
            << "the program made no temporary file";
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.program;
        EXPECT_EQ(program.exitCode(), 0) << c.program;
        // Qt keeps its runtime folder there too when XDG_RUNTIME_DIR is not set.
        EXPECT_EQ(tmp.files().filter(QRegularExpression("^(?!runtime-)")),
                  QStringList{"recording.vrk"})
            << c.program;
    }
}

// Asked to terminate while a large recording loads, the player ends all the same: normally, and
// with no temporary file left, whether the signal came during the load or just after it.
TEST(ProgramProcess, TerminatingDuringALoadEndsNormallyAndLeavesNoTemporaryFile) {
    TempDirGuard tmp;
    RecordingWriter writer;
    writer.addEvent(0.0, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    writer.addEvent(60.0, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    QByteArray noise(32 * 1024 * 1024, '\0');
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    writer.addMedia(noise);
    const QString recording = tmp.path() + "/large.vrk";
    ASSERT_TRUE(writer.writeTo(recording));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess program;
        program.setProcessEnvironment(offscreen(tmp.path()));
        program.start(OMBREVIA_PROGRAM, {recording});
        QString seen;
        EXPECT_TRUE(waitForOutput(program, seen, "In LocalArchive::_loadArchiveFile(callback)"))
            << seen.toStdString();
        ::kill(static_cast<pid_t>(program.processId()), signal);
        const bool ended = program.waitForFinished(60000);
        EXPECT_TRUE(ended) << "the program went on after the signal";
        if (!ended) {
            stop(program);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(tmp.files().filter(QRegularExpression("^(?!runtime-)")),
                  QStringList{"large.vrk"});
    }
}

// Asked to terminate while a reply arrives that never ends or is large, the container ends all
// the same: normally, and with no temporary file left. The endless reply drips its body a byte
// at a time, within every bound; the large one is the media of one record naming far more than a
// reply holds.
TEST(ProgramProcess, TerminatingDuringAnEndlessOrLargeReplyEndsNormallyAndLeavesNoTemporaryFile) {
    constexpr unsigned kBlockBytes = 0xFFFFFF;
    constexpr unsigned kBlocks = 60;
    constexpr int kMediaRequest = 2;
    RecordingWriter writer;
    QByteArray rects;
    for (unsigned i = 0; i < kBlocks; ++i) {
        rects += EventRecordEncoder::updateRectangle(1, 0, 0, i * kBlockBytes, kBlockBytes);
    }
    writer.addEvent(0.0, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    writer.addEvent(1.0, EventType::APPSHARE_UPDATE,
                    EventRecordEncoder::appShareUpdate(2, kBlocks, rects));
    writer.addEvent(60.0, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    for (const bool endless : {true, false}) {
        SCOPED_TRACE(endless ? "endless" : "large");
        TempDirGuard tmp;
        RecordingServlet servlet(writer);
        servlet.setMediaSource(
            [](unsigned, unsigned length) { return QByteArray(qsizetype{length}, '\x5A'); });
        if (endless) {
            servlet.setFault(RecordingServlet::Fault::Drip, kMediaRequest);
        }
        ASSERT_TRUE(servlet.listen());
        QProcess container;
        QString seen;
        EXPECT_TRUE(startContainerUntilIndexed(container, tmp.path(), servlet.url(), seen))
            << seen.toStdString();
        // The reply under way: the dripping reply begun, or the large media's first replies
        // complete and the next requests made.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return servlet.requestCount(kMediaRequest) > (endless ? 0 : 2); }, 60000));
        ASSERT_EQ(container.state(), QProcess::Running);
        container.terminate();
        const bool ended = waitForEnd(container);
        EXPECT_TRUE(ended) << "the program went on after the signal";
        if (!ended) {
            stop(container);
        }
        EXPECT_EQ(container.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(container.exitCode(), 0);
        EXPECT_EQ(tmp.files().filter(QRegularExpression("^(?!runtime-)")), QStringList{});
    }
}
