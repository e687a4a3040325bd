#include "audio/internal/AudioWorker.h"
#include "audio/MediaLocation.h"
#include "audio/PlaybackPosition.h"

#include "AudioClipMaker.h"
#include "TempDirGuard.h"

#include <QAudioDevice>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

namespace {

// Makes a decoder in storage that outlives it: destroying the decoder wipes its bytes, so that
// anything still reading the destroyed decoder finds an empty object, never what happened to
// remain in freed memory.
class WipedOnDestruction {
public:
    WipedOnDestruction() = default;
    WipedOnDestruction(const WipedOnDestruction&) = delete;
    WipedOnDestruction& operator=(const WipedOnDestruction&) = delete;

    std::shared_ptr<AudioDecoder> decoder(std::function<bool()> interrupted) {
        auto* made = new (&m_storage) AudioDecoder(std::move(interrupted));
        return std::shared_ptr<AudioDecoder>(made, [this](AudioDecoder* destroyed) {
            destroyed->~AudioDecoder();
            std::memset(&m_storage, 0, sizeof m_storage);
        });
    }

private:
    std::aligned_storage_t<sizeof(AudioDecoder), alignof(AudioDecoder)> m_storage;
};

// A decoder that fails while the worker plays its clip releases the clip; the failure still
// carries the decoder's own text. A RealMedia clip of this kind rewinds by opening its file
// again, so a seek fails once the file is gone; a read fails once the clip is no longer wanted.
TEST(AudioWorkerTest, AFailureCarriesTheDecodersTextAfterTheClipIsReleased) {
    TempDirGuard tmp;
    const QString clip = tmp.path() + "/tone.rm";
    struct Case {
        const char* name;
        std::function<void(AudioWorker&, bool& interrupted)> fault;
        QString text;
    };
    const Case cases[] = {
        {"seek",
         [&clip](AudioWorker& worker, bool&) {
             QFile::remove(clip);
             worker.seek(2, 1.0);
         },
         QStringLiteral("Cannot open %1: No such file or directory").arg(clip)},
        {"read",
         [](AudioWorker& worker, bool& interrupted) {
             interrupted = true;
             worker.play();
         },
         QStringLiteral("Reading %1 was interrupted").arg(clip)},
    };
    for (const Case& item : cases) {
        ASSERT_TRUE(AudioClipMaker::make(clip, "sine=frequency=1000:sample_rate=8000:duration=2",
                                         "real_144", "rm", 8000));
        WipedOnDestruction storage;
        PlaybackPosition position;
        AudioWorker worker(position);
        bool interrupted = false;
        std::shared_ptr<AudioDecoder> decoder = storage.decoder([&] { return interrupted; });
        ASSERT_TRUE(decoder->open(MediaLocation(clip))) << qPrintable(decoder->errorText());
        worker.load(7, std::move(decoder), QAudioDevice());
        QSignalSpy failed(&worker, &AudioWorker::failed);
        item.fault(worker, interrupted);
        ASSERT_TRUE(failed.count() == 1 || failed.wait(10000)) << item.name;
        EXPECT_EQ(failed[0][0].toULongLong(), 7u) << item.name;
        EXPECT_NE(failed[0][1].toInt(), 0) << item.name;
        EXPECT_EQ(failed[0][2].toString().toStdString(), item.text.toStdString()) << item.name;
    }
}

// A close keeps the clip's output, silent, for the next clip, but lets go of the clip itself at
// once: the player removes an extracted clip's file right after the close.
TEST(AudioWorkerTest, ACloseDuringPlaybackReleasesTheDecoderAtOnce) {
    TempDirGuard tmp;
    const QString clip = tmp.path() + "/tone.wma";
    ASSERT_TRUE(AudioClipMaker::toneWma(clip, 2.0));
    PlaybackPosition position;
    AudioWorker worker(position);
    auto decoder = std::make_shared<AudioDecoder>([] { return false; });
    ASSERT_TRUE(decoder->open(MediaLocation(clip))) << qPrintable(decoder->errorText());
    const std::weak_ptr<AudioDecoder> held = decoder;
    worker.load(1, std::move(decoder), QAudioDevice());
    worker.play();
    worker.close(2);
    EXPECT_TRUE(held.expired());
}

// A command that reaches the worker on any thread but the audio thread is a fault of the
// engine, caught at once instead of racing the audio thread.
TEST(AudioWorkerTest, EveryCommandFromAnotherThreadAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void(AudioWorker&)> command;
    };
    const Case cases[] = {
        {"load", [](AudioWorker& worker) { worker.load(1, nullptr, QAudioDevice()); }},
        {"openNetwork",
         [](AudioWorker& worker) {
             worker.openNetwork(1, nullptr, MediaLocation(QStringLiteral("http://a/b.wma")),
                                QAudioDevice());
         }},
        {"close", [](AudioWorker& worker) { worker.close(1); }},
        {"seek", [](AudioWorker& worker) { worker.seek(1, 0.5); }},
        {"play", [](AudioWorker& worker) { worker.play(); }},
        {"pause", [](AudioWorker& worker) { worker.pause(); }},
        {"stop", [](AudioWorker& worker) { worker.stop(1, 0.5); }},
        {"setVolume", [](AudioWorker& worker) { worker.setVolume(0.5); }},
        {"shutdown", [](AudioWorker& worker) { worker.shutdown(); }},
    };
    for (const Case& item : cases) {
        PlaybackPosition position;
        QThread audioThread;
        AudioWorker worker(position);
        worker.moveToThread(&audioThread);
        EXPECT_DEATH(item.command(worker),
                     "Assertion failed: QThread::currentThread\\(\\) == thread\\(\\)")
            << item.name;
    }
}

} // namespace
