#include "audio/AudioDecoder.h"
#include "audio/MediaLocation.h"

#include "archive/DiagnosticLog.h"

#include "AudioClipMaker.h"
#include "HttpFileServer.h"
#include "MessageLog.h"
#include "TempDirGuard.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// Sends what is written to the process's error output to a file for its life.
class StderrCapture {
public:
    explicit StderrCapture(const QString& path) {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int file =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
        m_path = path;
    }
    ~StderrCapture() { restore(); }

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture; returns what was written.
    QByteArray restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    int m_saved = -1;
    QString m_path;
};

// A file server on a thread of its own, so that a decoder may block the test's thread on it.
class ServerThread {
public:
    explicit ServerThread(const QByteArray& body) : m_server(new HttpFileServer(body)) {
        m_server->moveToThread(&m_thread);
        m_thread.start();
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(m_server, &QObject::deleteLater);
        m_thread.quit();
        m_thread.wait();
    }

    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    bool listen(bool rangesRefused) {
        bool listening = false;
        QMetaObject::invokeMethod(
            m_server,
            [this, rangesRefused] {
                if (rangesRefused) {
                    m_server->refuseRanges();
                }
                return m_server->listen();
            },
            Qt::BlockingQueuedConnection, &listening);
        return listening;
    }
    // Has the server answer each request for a range after the first byte once the delay has
    // passed.
    void delayRanges(int milliseconds) {
        QMetaObject::invokeMethod(
            m_server, [this, milliseconds] { m_server->delayRanges(milliseconds); },
            Qt::BlockingQueuedConnection);
    }
    int rangeRequestCount() const { return m_server->rangeRequestCount(); }
    QString url(const QString& path) const { return m_server->url(path); }

private:
    QThread m_thread;
    HttpFileServer* m_server;
};

// A clip the tests make: its file name, codec, container format and sample rate.
struct ClipKind {
    const char* name;
    const char* codec;
    const char* format;
    int rate;
};

class AudioDecoderTest : public ::testing::Test {
protected:
    QString clip(const char* name) const { return QDir(guard.path()).filePath(name); }

    // Decodes the rest of the clip, which must end without a failure; returns its PCM.
    static QByteArray readToEnd(AudioDecoder& decoder) {
        QByteArray pcm;
        AudioDecoder::Status status = AudioDecoder::Status::Data;
        while (status == AudioDecoder::Status::Data) {
            status = decoder.read(pcm);
        }
        EXPECT_EQ(status, AudioDecoder::Status::End);
        return pcm;
    }

    // Decodes the rest of the clip; returns its samples (mono).
    static std::vector<int16_t> decodeAll(AudioDecoder& decoder) {
        const QByteArray pcm = readToEnd(decoder);
        std::vector<int16_t> samples(size_t(pcm.size()) / 2);
        if (!samples.empty()) {
            std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
        }
        return samples;
    }

    // Runs the ffmpeg program quietly with the arguments; true when it succeeded.
    static bool runFfmpeg(const QStringList& arguments) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} +
                         arguments);
        return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
               ffmpeg.exitCode() == 0;
    }

    static double firstLoudSecond(const std::vector<int16_t>& samples, int rate) {
        for (size_t index = 0; index < samples.size(); ++index) {
            if (std::abs(samples[index]) > 3000) {
                return double(index) / rate;
            }
        }
        return -1.0;
    }

    TempDirGuard guard;
};

TEST_F(AudioDecoderTest, FindsTheLengthFromTheContainerOrByAScanAndSeeksInBoth) {
    const ClipKind cases[] = {
        {"tone.wma", "wmav2", "asf", 22050},
        {"tone.rm", "real_144", "rm", 8000},
        {"tone-ac3.rm", "ac3", "rm", 48000},
    };
    for (const ClipKind& item : cases) {
        const QString path = clip(item.name);
        ASSERT_TRUE(AudioClipMaker::make(
            path, QStringLiteral("sine=frequency=1000:sample_rate=%1:duration=2.5").arg(item.rate),
            item.codec, item.format, item.rate));
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(MediaLocation(path))) << qPrintable(decoder.errorText());
        EXPECT_NEAR(decoder.duration(), 2.5, 0.1) << item.name;
        const std::vector<int16_t> samples = decodeAll(decoder);
        EXPECT_NEAR(double(samples.size()) / decoder.sampleRate(), 2.5, 0.1) << item.name;
        ASSERT_EQ(decoder.seek(1.0), AudioDecoder::Placement::Placed);
        EXPECT_NEAR(double(decodeAll(decoder).size()) / decoder.sampleRate(), 1.5, 0.05)
            << item.name;
    }
}

TEST_F(AudioDecoderTest, SeeksExactlyForwardAndBackward) {
    const QString path = clip("step.wma");
    ASSERT_TRUE(AudioClipMaker::silenceThenToneWma(path, 1.0, 2.0));
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(MediaLocation(path)));
    const int rate = decoder.sampleRate();

    for (double target : {0.9, 0.35, 0.7, 0.0}) {
        ASSERT_EQ(decoder.seek(target), AudioDecoder::Placement::Placed);
        const std::vector<int16_t> samples = decodeAll(decoder);
        EXPECT_NEAR(firstLoudSecond(samples, rate), 1.0 - target, 0.05) << target;
        EXPECT_NEAR(double(samples.size()) / rate, 2.0 - target, 0.05) << target;
    }
    ASSERT_EQ(decoder.seek(1.5), AudioDecoder::Placement::Placed);
    EXPECT_NEAR(firstLoudSecond(decodeAll(decoder), rate), 0.0, 0.01);
}

TEST_F(AudioDecoderTest, ASeekHoursAheadOfTheDecodedAudioDropsItAll) {
    // A clip without timestamps goes forward by decoding and dropping; at a high output rate the
    // stretch to drop holds more frames than an int counts.
    const QString path = clip("long-seek.rm");
    ASSERT_TRUE(AudioClipMaker::make(path, "sine=frequency=1000:sample_rate=8000:duration=0.5",
                                     "real_144", "rm", 8000));
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(MediaLocation(path))) << qPrintable(decoder.errorText());
    ASSERT_TRUE(decoder.setOutputFormat(192000, 1));
    for (double target : {20000.0, 40000.0}) {
        ASSERT_EQ(decoder.seek(target), AudioDecoder::Placement::Placed);
        EXPECT_TRUE(decodeAll(decoder).empty()) << target;
    }
}

TEST_F(AudioDecoderTest, AClipNoLongerWantedIsNotOpenedAgainToRewind) {
    // A clip without timestamps rewinds by opening its file again; once its player has let go of
    // it, the file may be gone.
    const QString path = clip("rewound.rm");
    ASSERT_TRUE(AudioClipMaker::make(path, "sine=frequency=1000:sample_rate=8000:duration=1",
                                     "real_144", "rm", 8000));
    bool wanted = true;
    AudioDecoder decoder([&wanted] { return !wanted; });
    ASSERT_TRUE(decoder.open(MediaLocation(path))) << qPrintable(decoder.errorText());
    ASSERT_EQ(decoder.seek(0.5), AudioDecoder::Placement::Placed);
    wanted = false;
    EXPECT_EQ(decoder.seek(0.25), AudioDecoder::Placement::Failed);
    EXPECT_EQ(decoder.errorText(), QStringLiteral("Rewinding %1 was interrupted").arg(path));
}

TEST_F(AudioDecoderTest, AudioThatChangesItsFormatMidStreamIsConvertedThroughout) {
    // Half a second of 48 kHz stereo AC-3, then half a second of 44.1 kHz mono, in RealMedia:
    // the container announces the first format only.
    const QString stereo = clip("stereo.ac3");
    const QString mono = clip("mono.ac3");
    ASSERT_TRUE(
        runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=0.5", "-ac",
                   "2", "-c:a", "ac3", "-f", "ac3", stereo}));
    ASSERT_TRUE(
        runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=0.5", "-ac",
                   "1", "-c:a", "ac3", "-f", "ac3", mono}));
    const QString joined = clip("joined.ac3");
    QFile out(joined);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    for (const QString& part : {stereo, mono}) {
        QFile in(part);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        out.write(in.readAll());
    }
    out.close();
    const QString path = clip("changing.rm");
    ASSERT_TRUE(runFfmpeg({"-f", "ac3", "-i", joined, "-c", "copy", "-f", "rm", path}));

    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(MediaLocation(path))) << qPrintable(decoder.errorText());
    ASSERT_EQ(decoder.sampleRate(), 48000);
    const QByteArray pcm = readToEnd(decoder);
    EXPECT_NEAR(double(pcm.size()) / decoder.bytesPerFrame() / decoder.sampleRate(), 1.0, 0.1);
}

TEST_F(AudioDecoderTest, RefusesWhatItMustNotOpen) {
    const QString text = clip("plain.wma");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF this is no media file at all, just some text of some length..........");
    file.close();
    const QString wav = clip("tone.wav");
    ASSERT_TRUE(AudioClipMaker::make(wav, "sine=duration=0.2", "pcm_s16le", "wav", 8000));

    for (const QString& location : {clip("missing.wma"), text, wav, QStringLiteral("concat:") + wav,
                                    QStringLiteral("file:") + wav}) {
        AudioDecoder decoder;
        EXPECT_FALSE(decoder.open(MediaLocation(location))) << qPrintable(location);
        EXPECT_NE(decoder.errorCode(), 0);
        EXPECT_FALSE(decoder.errorText().isEmpty());
    }
}

// A server without byte ranges serves a clip from its start only: a seek forward decodes up to
// the target and a seek back reads the clip again from its start, both landing exactly. The
// clips are longer than what FFmpeg keeps read ahead, so that a seek back cannot be served from
// there.
TEST_F(AudioDecoderTest, SeeksExactlyInAClipFromAServerWithOrWithoutByteRanges) {
    constexpr double kSilent = 40.0;
    constexpr double kLength = 60.0;
    const ClipKind cases[] = {
        {"step.wma", "wmav2", "asf", 22050},
        {"step.rm", "real_144", "rm", 8000},
    };
    for (const ClipKind& item : cases) {
        const QString path = clip(item.name);
        ASSERT_TRUE(
            AudioClipMaker::make(path,
                                 QStringLiteral("sine=frequency=1000:sample_rate=%1:duration=%2,"
                                                "volume=enable='lt(t,%3)':volume=0")
                                     .arg(item.rate)
                                     .arg(kLength)
                                     .arg(kSilent),
                                 item.codec, item.format, item.rate));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray body = file.readAll();
        for (const bool rangesRefused : {false, true}) {
            const std::string what =
                std::string(item.name) + (rangesRefused ? " without" : " with");
            ServerThread server(body);
            ASSERT_TRUE(server.listen(rangesRefused));
            AudioDecoder decoder;
            ASSERT_TRUE(decoder.open(MediaLocation(server.url(item.name))))
                << what << ": " << qPrintable(decoder.errorText());
            const int rate = decoder.sampleRate();
            // Where the tone is heard when the clip is decoded from its start, which the codec
            // may place a little after its nominal start.
            const double onset = firstLoudSecond(decodeAll(decoder), rate);
            EXPECT_NEAR(onset, kSilent, 0.1) << what;
            // Each seek comes while the clip plays, forward and back, and one after its end.
            const std::pair<double, double> seeks[] = {
                {0.0, 50.0}, {45.0, 5.0}, {6.0, 39.5}, {55.0, 0.0}, {kLength, 41.0}};
            for (const auto& [from, target] : seeks) {
                ASSERT_EQ(decoder.seek(from), AudioDecoder::Placement::Placed)
                    << what << ": " << qPrintable(decoder.errorText());
                QByteArray played;
                while (from < kLength && played.size() < decoder.bytesPerFrame() * rate / 4) {
                    ASSERT_EQ(decoder.read(played), AudioDecoder::Status::Data)
                        << what << " at " << from << ": " << qPrintable(decoder.errorText());
                }
                ASSERT_EQ(decoder.seek(target), AudioDecoder::Placement::Placed)
                    << what << ": " << qPrintable(decoder.errorText());
                const std::vector<int16_t> samples = decodeAll(decoder);
                EXPECT_NEAR(firstLoudSecond(samples, rate), std::max(0.0, onset - target), 0.01)
                    << what << " to " << target;
                EXPECT_NEAR(double(samples.size()) / rate, kLength - target, 0.05)
                    << what << " to " << target;
            }
        }
    }
}

// A clip server that answers each range request late, as a slow one does: a seek that asks for
// several ranges lands once they have arrived, however long they take together, as long as the
// server never stays silent for the network limit; a later command makes a seek that waits give
// way, and the next seek still lands exactly; a server that stays silent longer fails the seek
// with the reason.
TEST_F(AudioDecoderTest, ASeekOnASlowServerLandsOnceTheDataArriveOrGivesWayToALaterOne) {
    constexpr double kSilent = 40.0;
    constexpr double kLength = 60.0;
    // Each range comes well within the limit; the first seek asks for several, which together
    // take longer than the limit.
    constexpr int kRangeDelayMs = 600;
    constexpr int kNetworkLimitMs = 2000;
    const QString path = clip("step.wma");
    ASSERT_TRUE(AudioClipMaker::make(path,
                                     QStringLiteral("sine=frequency=1000:sample_rate=22050:"
                                                    "duration=%1,volume=enable='lt(t,%2)':volume=0")
                                         .arg(kLength)
                                         .arg(kSilent),
                                     "wmav2", "asf", 22050));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Where the tone is heard when the clip is decoded from its start.
    AudioDecoder local;
    ASSERT_TRUE(local.open(MediaLocation(path))) << qPrintable(local.errorText());
    const double onset = firstLoudSecond(decodeAll(local), local.sampleRate());
    EXPECT_NEAR(onset, kSilent, 0.1);

    ServerThread server(file.readAll());
    ASSERT_TRUE(server.listen(false));
    server.delayRanges(kRangeDelayMs);
    AudioDecoder decoder({}, kNetworkLimitMs);
    ASSERT_TRUE(decoder.open(MediaLocation(server.url("step.wma"))))
        << qPrintable(decoder.errorText());
    const int rate = decoder.sampleRate();
    const auto expectPlacedAt = [&](double target) {
        const std::vector<int16_t> samples = decodeAll(decoder);
        EXPECT_NEAR(firstLoudSecond(samples, rate), std::max(0.0, onset - target), 0.01) << target;
        EXPECT_NEAR(double(samples.size()) / rate, kLength - target, 0.05) << target;
    };

    ASSERT_EQ(decoder.seek(50.0), AudioDecoder::Placement::Placed)
        << qPrintable(decoder.errorText());
    EXPECT_GT(server.rangeRequestCount(), kNetworkLimitMs / kRangeDelayMs)
        << "the seek asked for more ranges than the server's delay lets through within the limit";
    expectPlacedAt(50.0);

    const int asked = server.rangeRequestCount();
    EXPECT_EQ(decoder.seek(10.0, [&] { return server.rangeRequestCount() > asked; }),
              AudioDecoder::Placement::Superseded);
    ASSERT_EQ(decoder.seek(39.5), AudioDecoder::Placement::Placed)
        << qPrintable(decoder.errorText());
    expectPlacedAt(39.5);

    server.delayRanges(10 * kNetworkLimitMs);
    EXPECT_EQ(decoder.seek(20.0), AudioDecoder::Placement::Failed);
    EXPECT_EQ(decoder.errorCode(), -ETIMEDOUT);
    EXPECT_EQ(decoder.errorText(),
              QStringLiteral("Cannot seek in %1: the server did not answer in time")
                  .arg(server.url("step.wma")));
}

// A server that takes the connection and never answers: the open fails at the limit, saying so.
TEST_F(AudioDecoderTest, AnOpenThatTheServerNeverAnswersFailsAsTimedOut) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/clip.wma").arg(silent.serverPort());
    AudioDecoder decoder({}, 300);
    EXPECT_FALSE(decoder.open(MediaLocation(url)));
    EXPECT_EQ(decoder.errorCode(), -ETIMEDOUT);
    EXPECT_EQ(decoder.errorText(),
              QStringLiteral("Cannot open %1: the server did not answer in time").arg(url));
}

// FFmpeg's own messages are debug lines of the program: with the debug lines off, seeks inside
// either kind of clip print nothing, and with them on, FFmpeg's messages are among the lines.
TEST_F(AudioDecoderTest, FfmpegsMessagesAreDebugLines) {
    const QString wma = clip("tone.wma");
    ASSERT_TRUE(AudioClipMaker::toneWma(wma, 3.0));
    const QString rm = clip("tone.rm");
    ASSERT_TRUE(AudioClipMaker::make(rm, "sine=frequency=1000:sample_rate=8000:duration=3",
                                     "real_144", "rm", 8000));
    const auto seekInside = [&] {
        for (const QString& path : {wma, rm}) {
            AudioDecoder decoder;
            ASSERT_TRUE(decoder.open(MediaLocation(path))) << qPrintable(decoder.errorText());
            for (double target : {2.0, 0.5, 1.25}) {
                ASSERT_EQ(decoder.seek(target), AudioDecoder::Placement::Placed)
                    << qPrintable(path);
                QByteArray pcm;
                ASSERT_NE(decoder.read(pcm), AudioDecoder::Status::Failed) << qPrintable(path);
            }
        }
    };

    DiagnosticLog::setDebugEnabled(false);
    StderrCapture quiet(clip("stderr.txt"));
    seekInside();
    const QByteArray printed = quiet.restore();
    DiagnosticLog::setDebugEnabled(true);
    EXPECT_EQ(printed.toStdString(), "");

    MessageLog log;
    seekInside();
    EXPECT_FALSE(log.linesStartingWith("FFmpeg: ").isEmpty()) << qPrintable(log.lines().join('\n'));
}

} // namespace
