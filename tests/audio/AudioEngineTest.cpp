#include "audio/AudioEngine.h"

#include "AudioClipMaker.h"
#include "HttpFileServer.h"
#include "TempDirGuard.h"
#include "WaitWithoutEvents.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>

namespace {

class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        clip = QDir(guard.path()).filePath("tone.wma");
        ASSERT_TRUE(AudioClipMaker::toneWma(clip, 1.0));
    }

    // Plays until the end; returns the positions seen on the way.
    std::vector<double> playToEnd(AudioEngine& engine, QSignalSpy& ended) {
        std::vector<double> positions;
        engine.play();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                positions.push_back(engine.position());
                return ended.count() > 0;
            },
            5000));
        return positions;
    }

    // Waits until the position holds still for 100 ms (a pause has reached the audio thread);
    // returns it.
    static double settledPosition(const AudioEngine& engine) {
        double last = engine.position();
        for (int attempt = 0; attempt < 50; ++attempt) {
            QTest::qWait(100);
            const double now = engine.position();
            if (now == last) {
                break;
            }
            last = now;
        }
        return last;
    }

    TempDirGuard guard;
    QString clip;
};

TEST_F(AudioEngineTest, PlaysInRealTimeWithMonotonicPositionsAndOneEnd) {
    AudioEngine engine;
    ASSERT_EQ(engine.open(clip), AudioEngine::OpenResult::Opened);
    EXPECT_NEAR(engine.duration(), 1.0, 0.1);
    EXPECT_EQ(engine.position(), 0.0);
    QSignalSpy ended(&engine, &AudioEngine::ended);

    QElapsedTimer clock;
    clock.start();
    const std::vector<double> positions = playToEnd(engine, ended);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // The positions this test happened to see rise through the clip rather than jump to its end.
    const double duration = engine.duration();
    std::set<double> inside;
    std::copy_if(positions.begin(), positions.end(), std::inserter(inside, inside.end()),
                 [duration](double p) { return p > 0.0 && p < duration; });
    EXPECT_GE(inside.size(), 2u);
    EXPECT_DOUBLE_EQ(engine.position(), engine.duration());

    // No second end follows the first.
    EXPECT_FALSE(ended.wait(100));
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(AudioEngineTest, SeeksPausesAndStopsKeepingThePosition) {
    AudioEngine engine;
    ASSERT_EQ(engine.open(clip), AudioEngine::OpenResult::Opened);
    QSignalSpy ended(&engine, &AudioEngine::ended);

    engine.seek(0.6);
    EXPECT_DOUBLE_EQ(engine.position(), 0.6);
    engine.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.position() > 0.7; }, 2000));
    engine.pause();
    const double paused = settledPosition(engine);
    // Gives a moving position the time to show: it must hold.
    QTest::qWait(150);
    EXPECT_DOUBLE_EQ(engine.position(), paused);
    EXPECT_LT(paused, engine.duration());
    EXPECT_EQ(ended.count(), 0);

    engine.stop();
    EXPECT_DOUBLE_EQ(engine.position(), paused);
    engine.seek(0.2);
    EXPECT_DOUBLE_EQ(engine.position(), 0.2);
    const std::vector<double> positions = playToEnd(engine, ended);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GE(positions.front(), 0.2);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(AudioEngineTest, AnEndReachedBeforeASeekOrAnotherClipIsNeverDelivered) {
    for (bool newClip : {false, true}) {
        AudioEngine engine;
        ASSERT_EQ(engine.open(clip), AudioEngine::OpenResult::Opened);
        QSignalSpy ended(&engine, &AudioEngine::ended);
        engine.seek(0.8);
        engine.play();
        // The audio thread reaches the end while this thread delivers nothing.
        ASSERT_TRUE(waitWithoutEvents([&] { return engine.position() >= engine.duration(); }, 5000))
            << newClip;
        if (newClip) {
            ASSERT_EQ(engine.open(clip), AudioEngine::OpenResult::Opened);
        } else {
            engine.seek(0.0);
        }
        EXPECT_DOUBLE_EQ(engine.position(), 0.0) << newClip;
        // Held at the restart, so that no new end can come however slow the machine.
        engine.pause();
        // The queued end is delivered within this window and must be dropped.
        EXPECT_FALSE(ended.wait(100)) << newClip;
        // Neither the old end's report nor its signal moved the position back to that end.
        EXPECT_LT(engine.position(), engine.duration()) << newClip;
    }
}

TEST_F(AudioEngineTest, FailuresAreReportedWithinTheTimeout) {
    AudioEngine engine;
    for (const QString& location :
         {QDir(guard.path()).filePath("missing.wma"), QStringLiteral("file:") + clip,
          QStringLiteral("concat:") + clip + "|" + clip}) {
        EXPECT_EQ(engine.open(location), AudioEngine::OpenResult::Failed);
        EXPECT_NE(engine.errorCode(), 0);
        EXPECT_FALSE(engine.isOpen());
    }

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 closedPort = server.serverPort();
    server.close();
    QSignalSpy failed(&engine, &AudioEngine::failed);
    ASSERT_EQ(engine.open(QStringLiteral("http://127.0.0.1:%1/clip.wma").arg(closedPort)),
              AudioEngine::OpenResult::Pending);
    engine.seek(0.5);
    engine.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 9000));
    EXPECT_FALSE(engine.isOpen());
}

TEST_F(AudioEngineTest, DestructionDuringPlaybackOrAStalledTransferIsPrompt) {
    QTcpServer silentServer;
    ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
    // Far beyond the test's own time limit: a destruction that waited for the stalled transfer
    // to time out would not end within it.
    constexpr int kNetworkTimeoutMs = 1'000'000;
    for (bool network : {false, true}) {
        auto engine = std::make_unique<AudioEngine>(nullptr, kNetworkTimeoutMs);
        if (network) {
            ASSERT_EQ(
                engine->open(
                    QStringLiteral("http://127.0.0.1:%1/clip.wma").arg(silentServer.serverPort())),
                AudioEngine::OpenResult::Pending);
        } else {
            ASSERT_EQ(engine->open(clip), AudioEngine::OpenResult::Opened);
        }
        engine->play();
        // Under way: the clip plays, or the transfer waits on the server's silence.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return network ? silentServer.hasPendingConnections() : engine->position() > 0.0;
            },
            5000))
            << network;
        // Neither the clip nor the stalled transfer holds the destruction up: it returns
        // without the network time limit ending the wait.
        engine.reset();
        EXPECT_EQ(engine, nullptr) << network;
    }
}

// A network clip on a server that answers each range request late: a seek waits, told as
// buffering, however long its ranges take together, and the clip plays on from its target; a
// second seek given while a first one waits supersedes it, and the clip plays on from the second
// target. Nothing ends or fails the clip.
TEST_F(AudioEngineTest, ASeekOnASlowServerIsBufferingAndALaterSeekSupersedesIt) {
    // Each range comes well within the network limit; the first seek asks for several, which
    // together take longer than the limit.
    constexpr int kRangeDelayMs = 600;
    constexpr int kNetworkLimitMs = 2000;
    const QString path = QDir(guard.path()).filePath("long.wma");
    ASSERT_TRUE(AudioClipMaker::toneWma(path, 60.0));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    HttpFileServer server(file.readAll());
    ASSERT_TRUE(server.listen());
    server.delayRanges(kRangeDelayMs);

    AudioEngine engine(nullptr, kNetworkLimitMs);
    QSignalSpy opened(&engine, &AudioEngine::opened);
    QSignalSpy failed(&engine, &AudioEngine::failed);
    QSignalSpy ended(&engine, &AudioEngine::ended);
    QSignalSpy buffering(&engine, &AudioEngine::buffering);
    ASSERT_EQ(engine.open(server.url("long.wma")), AudioEngine::OpenResult::Pending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() > 0; }, 10000));
    engine.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.position() > 0.2; }, 5000));

    engine.seek(50.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return buffering.count() > 0; }, 10000));
    EXPECT_TRUE(buffering.at(0).at(0).toBool());
    EXPECT_DOUBLE_EQ(engine.position(), 50.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.position() > 50.3; }, 30000))
        << qPrintable(failed.isEmpty() ? QString() : failed.at(0).at(1).toString());
    EXPECT_GT(server.rangeRequestCount(), kNetworkLimitMs / kRangeDelayMs)
        << "the seek asked for more ranges than the server's delay lets through within the limit";

    const int asked = server.rangeRequestCount();
    engine.seek(10.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.rangeRequestCount() > asked; }, 10000));
    engine.seek(20.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.position() > 20.5; }, 30000))
        << qPrintable(failed.isEmpty() ? QString() : failed.at(0).at(1).toString());
    EXPECT_LT(engine.position(), 50.0);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(ended.isEmpty());
    ASSERT_FALSE(buffering.isEmpty());
    EXPECT_FALSE(buffering.last().at(0).toBool()) << "the wait is over";
}

TEST_F(AudioEngineTest, AnHttpsClipIsRefusedWhenItsCertificateIsNotTrusted) {
    const QString certificatePath = QDir(guard.path()).filePath("certificate.pem");
    const QString keyPath = QDir(guard.path()).filePath("key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keyPath,
                   "-out", certificatePath});
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    QFile certificateFile(certificatePath);
    QFile keyFile(keyPath);
    QFile clipFile(clip);
    ASSERT_TRUE(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly) &&
                clipFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(certificateFile.readAll());
    HttpFileServer server(clipFile.readAll());
    ASSERT_TRUE(server.listenTls(certificate, QSslKey(keyFile.readAll(), QSsl::Rsa)));

    // A client that trusts the certificate gets the clip, so the server works.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.url("tone.wma")));
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setCaCertificates({certificate});
    request.setSslConfiguration(trusting);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << qPrintable(reply->errorString());
    EXPECT_EQ(reply->readAll().size(), QFileInfo(clip).size());

    AudioEngine engine;
    QSignalSpy failed(&engine, &AudioEngine::failed);
    QSignalSpy opened(&engine, &AudioEngine::opened);
    ASSERT_EQ(engine.open(server.url("tone.wma")), AudioEngine::OpenResult::Pending);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed.count() + opened.count() > 0; }, 9000));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(opened.count(), 0);
}

} // namespace
