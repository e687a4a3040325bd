#include "audio/internal/AudioWorker.h"
#include "audio/MediaLocation.h"
#include "audio/PlaybackPosition.h"

#include <QAudioDevice>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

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
