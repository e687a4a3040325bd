#include "EventRecordEncoder.h"
#include "RecordingServlet.h"
#include "RecordingWriter.h"
#include "TempDirGuard.h"
#include "events/EventType.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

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
    container.setProcessEnvironment(offscreen(tmp.path()));
    container.start(OMBREVIA_CONTAINER, {servlet.url()});
    QString seen;
    EXPECT_TRUE(waitForOutput(container, seen, "ArchivePlayer::slotGotStreamingIndex"))
        << seen.toStdString();
    EXPECT_TRUE(waitForOutput(container, seen, "ArchivePlayer::slotStreamingEventAvailable(3)"))
        << seen.toStdString();
    EXPECT_GE(servlet.requestCount(), 2);
    EXPECT_EQ(container.state(), QProcess::Running) << seen.toStdString();
    stop(container);
}
